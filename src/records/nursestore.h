#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>

// Owns nurse_observation: the nurse windows' observations.
namespace recordstables {

// One row of nurse_observation.
struct NurseObservation
{
    QString nurseName;
    qint64 patientId = 0;
    QDateTime time;
    // The time as stored, shown as it is when it is not in the program's form.
    QString storedTime;
    QString observation;
};

// The column names of nurse_observation, in order (the nurse chart's header row).
QStringList nurseObservationColumns();
// A patient's observations in the order they were saved. Throws RuntimeError.
QVector<NurseObservation> nurseObservations(qint64 patientId);
// Appends one observation. Throws RuntimeError; nothing is stored then.
void appendNurseObservation(const NurseObservation &row);
// An observation's time as the grids show it: the short date, a blank, the long time.
QString observationTimeText(const NurseObservation &row);
// The same as its parts: the date and the time, or the stored text of a time that reads as none.
QStringList observationTimeParts(const NurseObservation &row);

} // namespace recordstables
