#include "records/nursegrid.h"

#include "platform/flexgrid.h"

namespace nursegrid {

void setUp(platform::FlexGrid *grid, Time time)
{
    grid->setCols(4);
    grid->setFixedCols(0);
    grid->setRows(1);
    grid->setFixedRows(1);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A grid's accessible name does not come from a buddy label.
    grid->setAccessibleName(QStringLiteral("Nurse Chart"));
    // The observation, the last column, is read whole: long ones wrap, each line shows, nothing
    // scrolls sideways. It keeps about two fifths of the room, so that it wraps at its words
    // (a little less, so that a usual surname keeps its line beside it): a nurse's name narrows
    // down to its longest word, and only a word wider than the room the observation's share
    // leaves it (a name of thousands of letters another program stored) breaks anywhere. The
    // headers read whole. The patient
    // number reads on one line; so does the time, or its date above its time in a narrow grid.
    grid->setFitColumns(true, 0.38, platform::FlexGrid::Narrowing::KeepLastShare);
    grid->setWholeColumn(1);
    grid->setWholeColumn(2, time == Time::OneLine);
}

void setRow(platform::FlexGrid *grid, int r, const recordstables::NurseObservation &o, Time time)
{
    grid->setTextMatrix(r, 0, o.nurseName);
    grid->setTextMatrix(r, 1, QString::number(o.patientId));
    if (time == Time::DateAboveTime)
        grid->setTextParts(r, 2, recordstables::observationTimeParts(o));
    else
        grid->setTextMatrix(r, 2, recordstables::observationTimeText(o));
    grid->setTextMatrix(r, 3, o.observation);
}

void fill(platform::FlexGrid *grid, qint64 patientId, Time time)
{
    const auto rows = recordstables::nurseObservations(patientId);
    grid->setUpdatesEnabled(false);
    grid->setRows(1 + int(rows.size()));
    int r = 1;
    for (const auto &o : rows)
        setRow(grid, r++, o, time);
    grid->setUpdatesEnabled(true);
}

} // namespace nursegrid
