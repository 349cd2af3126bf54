/*
 * Builds and runs the tests tab of the patient information form: two grids list the patient's
 * performed and suggested tests, and a lower pair of frames either records a result for a chosen
 * suggestion or adds a new suggestion. buildTestsTab makes the widgets and wires them as its last
 * step, so it must run before any handler can fire. bindTestGrids fills both grids from the store,
 * and testsTabShown stamps the header. Each suggested row carries its store rowid in column 0; a
 * click copies it into m_chosenSuggestion, and cmdupdate1_Click looks it up again before it stores
 * the result and moves the row to the performed grid. Four timers slide either list wider or back
 * by changing frame7Width, grid1Width, frame8Left, frame8Width, grid2Left and grid2Width, which
 * placeSlidingLists applies on each tick.
 */
#include "records/frmpatientinfo.h"

#include "platform/controls.h"
#include "platform/flexgrid.h"
#include "platform/msgbox.h"
#include "platform/program.h"
#include "records/chartstore.h"
#include "records/patientprocedures.h"
#include "records/patientsearch.h"
#include "services/auocomplete.h"
#include "services/clsautocomplete.h"
#include "services/mainmodule.h"
#include "services/session.h"

#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

using platform::control;
using platform::msgBox;

namespace {
// A slide moves its list by this much per tick, every SlideTick milliseconds.
constexpr int SlideStep = 100;
constexpr int SlideTick = 15;
// NarrowWidth is the width both list frames are built with and the lower limit of a narrowing;
// WideWidth is the limit that widening the performed list runs up to.
constexpr int NarrowWidth = 6615;
constexpr int WideWidth = 13335;
// SuggestedLeft is where the suggested list stands when narrow; WideLeft is the left limit it
// slides to when widened.
constexpr int SuggestedLeft = 6840;
constexpr int WideLeft = 120;
// Both list frames share this top, so a widened frame lies exactly over the other one.
constexpr int ListTop = 1320;

// The grids keep each row's rowid in its fixed column 0.
constexpr int RowIdRole = Qt::UserRole;

// Ties the label to the box it names, so a shortcut in the label's text moves focus to that box;
// every caption is 255 high.
QLabel *caption(QWidget *parent, const char *name, const char *text, int left, int top, int width,
                QWidget *buddy)
{
    auto *l = control<QLabel>(parent, name, QString::fromLatin1(text), left, top, width, 255);
    l->setBuddy(buddy);
    return l;
}

// The date box opens on today's date, shows a calendar drop-down and displays the platform's short
// date form.
QDateEdit *datePicker(QWidget *parent, const char *name, int left, int top)
{
    auto *d = control<QDateEdit>(parent, name, left, top, 2040, 315);
    d->setCalendarPopup(true);
    d->setDisplayFormat(platform::shortDateFormat());
    d->setDate(platform::now().date());
    return d;
}

// The dates are shown in the short date form, texts with their line breaks.
void fillGrid(platform::FlexGrid *grid, const patientstore::TestRows &result)
{
    // The rows are copied so that the date column can be rewritten for display: column 1 comes as
    // ISO text, and a cell that does not parse as an ISO date is shown just as it came.
    QVector<QVector<QVariant>> rows = result.rows;
    for (auto &r : rows)
        if (r.size() > 1) {
            const QDate d = QDate::fromString(r[1].toString(), Qt::ISODate);
            if (d.isValid())
                r[1] = platform::shortDate(d);
        }
    // Painting is held off while the whole grid is replaced, and turned back on only after the
    // rowids are in place.
    grid->setUpdatesEnabled(false);
    grid->showResult(result.columns, rows);
    // Rowids are matched to data rows by position: rowIds[0] goes into grid row 1, below header
    // row 0, in the fixed column 0 where the click handler and cmdupdate1_Click read them back.
    for (int i = 0; i < result.rowIds.size(); ++i)
        grid->item(i + 1, 0)->setData(RowIdRole, result.rowIds.at(i));
    grid->setUpdatesEnabled(true);
}

// Stores the words for completion, then adds them to the session's live test list, if there is
// one, so they are offered at once. A store failure is reported, but the words still reach the
// live list.
void addTestWords(const QStringList &words)
{
    try {
        Auocomplete::AddTestWords(words);
    } catch (const RuntimeError &e) {
        mainmodule::ReportError(e);
    }
    if (clsAutoComplete *list = session().AcTests.get())
        for (const QString &w : words)
            list->AddItem(w);
}
} // namespace

void frmpatientinfo::buildTestsTab(QWidget *page)
{
    // Each header is a frame at top 60 holding a plain-text value label inset by 120 on each side;
    // for example, the 5040-wide name frame holds a 4800-wide label.
    const auto header = [page](const char *frameName, const char *title, const char *name, int left,
                               int width) {
        auto *frame =
            control<QGroupBox>(page, frameName, QString::fromLatin1(title), left, 60, width, 615);
        auto *value = control<QLabel>(frame, name, 120, 270, width - 240, 285);
        value->setTextFormat(Qt::PlainText);
        return value;
    };
    lbltpatientname = header("fraTPatientName", "Patient Name", "lbltpatientname", 120, 5040);
    lbltestid = header("fraTestID", "Test ID", "lbltestid", 5280, 2520);
    lbltdate = header("fraTDate", "Date", "lbltdate", 7920, 2640);
    lblttime = header("fraTTime", "Time", "lblttime", 10680, 2775);

    Frame7 = control<QGroupBox>(page, "Frame7", QStringLiteral("Test Performaed"), 120, ListTop,
                                NarrowWidth, 4455);
    MSFlexGrid1 = control<platform::FlexGrid>(Frame7, "MSFlexGrid1", 120, 360, 6375, 3975);
    MSFlexGrid1->setAccessibleName(QStringLiteral("Test Performed"));
    MSFlexGrid1->setFitColumns();
    // Command1 and Command6 share one spot in Frame7's corner, and only one of them is shown at a
    // time; the timer that ends a widening or narrowing swaps them.
    Command1 = control<QPushButton>(Frame7, "Command1", QStringLiteral(">"), 6120, 60, 375, 255);
    Command6 = control<QPushButton>(Frame7, "Command6", QStringLiteral(">"), 6120, 60, 375, 255);
    Command1->setAccessibleName(QStringLiteral("Widen tests performed"));
    Command6->setAccessibleName(QStringLiteral("Narrow tests performed"));
    Command6->hide();
    Frame8 = control<QGroupBox>(page, "Frame8", QStringLiteral("Test Suggested"), SuggestedLeft,
                                ListTop, NarrowWidth, 4455);
    MSFlexGrid2 = control<platform::FlexGrid>(Frame8, "MSFlexGrid2", 120, 360, 6375, 3975);
    MSFlexGrid2->setAccessibleName(QStringLiteral("Test Suggested"));
    MSFlexGrid2->setFitColumns();
    // Command7 and Command4 likewise share one spot in Frame8, and Command4 starts hidden because
    // the list starts narrow.
    Command7 = control<QPushButton>(Frame8, "Command7", QStringLiteral("<"), 6000, 60, 375, 255);
    Command4 = control<QPushButton>(Frame8, "Command4", QStringLiteral(">"), 6000, 60, 375, 255);
    Command7->setAccessibleName(QStringLiteral("Widen tests suggested"));
    Command4->setAccessibleName(QStringLiteral("Narrow tests suggested"));
    Command4->hide();
    // A widened list covers the other one.
    Frame7->setAutoFillBackground(true);
    Frame8->setAutoFillBackground(true);
    // Each grid starts with only its header row and one fixed column; in the suggested grid that
    // column holds each row's rowid.
    for (platform::FlexGrid *g : {MSFlexGrid1, MSFlexGrid2}) {
        g->setFixedCols(1);
        g->setFixedRows(1);
        g->setRows(1);
    }
    cmdprintp = control<QPushButton>(page, "cmdprintp", QStringLiteral("Print Report"), 120, 5835,
                                     1800, 420);
    cmdprints = control<QPushButton>(page, "cmdprints", QStringLiteral("Print Report"), 6840, 5835,
                                     1800, 420);

    Frame9 = control<QGroupBox>(page, "Frame9", QStringLiteral("Test Result Of Suggested Test"),
                                120, 6360, 6615, 2880);
    DTPicker1 = datePicker(Frame9, "DTPicker1", 120, 510);
    caption(Frame9, "lbldateoftest1", "Date Of Test", 120, 270, 2040, DTPicker1);
    txtnameoftest1 = control<QLineEdit>(Frame9, "txtnameoftest1", 2280, 510, 4215, 315);
    txtnameoftest1->setReadOnly(true);
    txtnameoftest1->setToolTip(QStringLiteral("Click a suggested test to choose it"));
    caption(Frame9, "lblnameoftest1", "Name Of Test", 2280, 270, 4215, txtnameoftest1);
    txttestresult1 = control<QPlainTextEdit>(Frame9, "txttestresult1", 120, 1140, 6375, 840);
    txttestresult1->setTabChangesFocus(true);
    caption(Frame9, "lbltestresult1", "Test Result", 120, 900, 4000, txttestresult1);
    Txttestcenter1 = control<QLineEdit>(Frame9, "Txttestcenter1", 120, 2370, 4215, 315);
    caption(Frame9, "lbltestcenter1", "Test Center", 120, 2130, 4000, Txttestcenter1);
    cmdupdate1 =
        control<QPushButton>(Frame9, "cmdupdate1", QStringLiteral("Update"), 4455, 2310, 2040, 420);

    Frame10 = control<QGroupBox>(page, "Frame10", QStringLiteral("Next Suggestion"), 6840, 6360,
                                 6615, 2880);
    DTPicker2 = datePicker(Frame10, "DTPicker2", 120, 510);
    caption(Frame10, "lbldateoftest2", "Date Of Test", 120, 270, 2040, DTPicker2);
    txtnameoftest2 = control<QLineEdit>(Frame10, "txtnameoftest2", 2280, 510, 4215, 315);
    caption(Frame10, "lblnameoftest2", "Name Of Test", 2280, 270, 4215, txtnameoftest2);
    txttestdescription =
        control<QPlainTextEdit>(Frame10, "txttestdescription", 120, 1140, 6375, 1080);
    txttestdescription->setTabChangesFocus(true);
    caption(Frame10, "lbltestdescription", "Test Description", 120, 900, 4000, txttestdescription);
    cmdupdate2 = control<QPushButton>(Frame10, "cmdupdate2", QStringLiteral("Update"), 4455, 2310,
                                      2040, 420);
    // Auto-default is turned off for every button, so none of them becomes a default button that
    // Enter in a text box would press.
    for (QPushButton *b :
         {Command1, Command6, Command7, Command4, cmdprintp, cmdprints, cmdupdate1, cmdupdate2})
        b->setAutoDefault(false);

    // The four timers share the slide tick as their interval and are parented to the form. Each
    // runs only from its button's click until the tick that finds its limit reached.
    Timer1 = new QTimer(this);
    Timer2 = new QTimer(this);
    Timer3 = new QTimer(this);
    Timer4 = new QTimer(this);
    for (QTimer *t : {Timer1, Timer2, Timer3, Timer4})
        t->setInterval(SlideTick);
    // Wiring comes last because it connects to every widget and timer made above.
    wireTestsTab();
}

void frmpatientinfo::wireTestsTab()
{
    // Only the suggested grid reacts to clicks; rows of the performed grid are never chosen.
    connect(MSFlexGrid2, &QTableWidget::cellClicked, this, [this](int row, int) {
        // A click on the fixed column chooses its row as well.
        if (row >= 1)
            MSFlexGrid2->setCurrentCell(row, 3);
        // A click on header row 0 still reaches MSFlexGrid2_Click, which ignores it.
        MSFlexGrid2_Click();
    });
    connect(cmdupdate1, &QPushButton::clicked, this, &frmpatientinfo::cmdupdate1_Click);
    connect(cmdupdate2, &QPushButton::clicked, this, &frmpatientinfo::cmdupdate2_Click);
    connect(Command1, &QPushButton::clicked, this, &frmpatientinfo::Command1_Click);
    connect(Command6, &QPushButton::clicked, this, &frmpatientinfo::Command6_Click);
    connect(Command7, &QPushButton::clicked, this, &frmpatientinfo::Command7_Click);
    connect(Command4, &QPushButton::clicked, this, &frmpatientinfo::Command4_Click);
    connect(Timer1, &QTimer::timeout, this, &frmpatientinfo::Timer1_Timer);
    connect(Timer2, &QTimer::timeout, this, &frmpatientinfo::Timer2_Timer);
    connect(Timer3, &QTimer::timeout, this, &frmpatientinfo::Timer3_Timer);
    connect(Timer4, &QTimer::timeout, this, &frmpatientinfo::Timer4_Timer);
    connect(cmdprintp, &QPushButton::clicked, this, &frmpatientinfo::cmdprintp_Click);
    connect(cmdprints, &QPushButton::clicked, this, &frmpatientinfo::cmdprints_Click);
}

void frmpatientinfo::bindTestGrids()
{
    // The patient id is read once, so both grids are filled for the same patient.
    const qint64 patient = session().CurrentPatientID;
    try {
        // Both grids share one try: if the suggested list fails, the performed list is not read
        // either, and the single error is reported.
        fillGrid(MSFlexGrid2, patientstore::testsSuggested(patient));
        fillGrid(MSFlexGrid1, patientstore::testsPerformed(patient));
    } catch (const RuntimeError &e) {
        mainmodule::ReportError(e);
    }
    // The earlier choice is dropped whether or not the fill worked, since its rowid may no longer
    // be listed. 0 means nothing is chosen, and cmdupdate1_Click refuses to record with it.
    m_chosenSuggestion = 0;
    txtnameoftest1->clear();
}

void frmpatientinfo::testsTabShown()
{
    // The clock is read once, so the date and time shown come from the same moment.
    const QDateTime shown = platform::now();
    lbltpatientname->setText(headerPatientName());
    // The test ID shown is the patient id from the general tab; both update handlers turn it back
    // into a patient number through patientsearch.
    lbltestid->setText(txtpatientid->text());
    lbltdate->setText(platform::shortDate(shown.date()));
    lblttime->setText(platform::longTime(shown.time()));
}

void frmpatientinfo::MSFlexGrid2_Click()
{
    // Header row 0 and rows past the last are ignored, which leaves any earlier choice in place.
    const int row = MSFlexGrid2->currentRow();
    if (row < 1 || row >= MSFlexGrid2->Rows())
        return;
    MSFlexGrid2->setCurrentCell(row, 3);
    // The choice is kept as a rowid rather than a row number, because rows are appended and
    // removed while a choice stands.
    m_chosenSuggestion = MSFlexGrid2->item(row, 0)->data(RowIdRole).toLongLong();
    txtnameoftest1->setText(MSFlexGrid2->TextMatrix(row, 3));
}

void frmpatientinfo::cmdupdate1_Click()
{
    // A result, a name and a chosen rowid are all needed. The name box is read-only, so it is
    // filled only by choosing a row.
    if (txttestresult1->toPlainText().isEmpty() || txtnameoftest1->text().isEmpty() ||
        m_chosenSuggestion == 0) {
        msgBox(QStringLiteral("Please Select The Test And Enter The Test Result"));
        txttestresult1->setFocus();
        return;
    }
    // The chosen rowid is searched for again because appending or removing rows moves grid rows;
    // if it is no longer listed, the click does nothing.
    int chosenRow = -1;
    for (int r = 1; r < MSFlexGrid2->Rows(); ++r)
        if (MSFlexGrid2->item(r, 0)->data(RowIdRole).toLongLong() == m_chosenSuggestion)
            chosenRow = r;
    if (chosenRow < 0)
        return;
    const QString id = lbltestid->text();
    const QDate date = DTPicker1->date();
    // The description comes from column 4 of the chosen row rather than from a box, so the
    // recorded result keeps the suggestion's own description.
    const QString name = txtnameoftest1->text(),
                  description = MSFlexGrid2->TextMatrix(chosenRow, 4),
                  result = txttestresult1->toPlainText(), centre = Txttestcenter1->text();
    bool recorded = false;
    try {
        // The patient number is derived from the shown id. A false return means nothing was stored
        // for that rowid.
        recorded = patientstore::recordSuggestedResult(m_chosenSuggestion,
                                                       patientsearch::patientNumberOf(id), date,
                                                       name, description, result, centre);
    } catch (const RuntimeError &e) {
        mainmodule::ReportError(e);
        return;
    }
    if (!recorded) {
        // Someone else recorded or removed this suggestion meanwhile: nothing was stored.
        mainmodule::ReportError(
            RuntimeError(err::NoCurrentRecord,
                         QStringLiteral("the suggested test was recorded or removed meanwhile")));
        return;
    }
    // The grids follow the committed rows.
    const int r = MSFlexGrid1->appendRow();
    // The new performed row is written into columns 1 to 6, after the fixed column 0, in the order
    // id, date, name, description, result and centre.
    const QString cells[] = {id, platform::shortDate(date), name, description, result, centre};
    for (int c = 0; c < 6; ++c)
        MSFlexGrid1->setTextMatrix(r, c + 1, cells[c]);
    // The suggestion leaves its grid now that it has been performed; when data rows remain, the
    // grid's row is set to the last one.
    MSFlexGrid2->removeRow(chosenRow);
    if (MSFlexGrid2->Rows() > 1)
        MSFlexGrid2->setRow(MSFlexGrid2->Rows() - 1);
    m_chosenSuggestion = 0;
    // Name, centre and result become completion words; the description does not.
    addTestWords({name, centre, result});
    txtnameoftest1->clear();
    txttestresult1->setPlainText(QString());
    Txttestcenter1->clear();
}

void frmpatientinfo::cmdupdate2_Click()
{
    // Only the name is required, since the date box always holds a date.
    if (txtnameoftest2->text().isEmpty()) {
        msgBox(QStringLiteral("Name of test is required field"));
        txtnameoftest2->setFocus();
        return;
    }
    const QString id = lbltestid->text();
    const QDate date = DTPicker2->date();
    const QString name = txtnameoftest2->text(), description = txttestdescription->toPlainText();
    qint64 rowId = 0;
    try {
        // suggestTest returns the new row's rowid, which is kept in column 0 so that the new
        // suggestion can be chosen and recorded like the loaded ones.
        rowId =
            patientstore::suggestTest(patientsearch::patientNumberOf(id), date, name, description);
    } catch (const RuntimeError &e) {
        mainmodule::ReportError(e);
        return;
    }
    const int r = MSFlexGrid2->appendRow();
    MSFlexGrid2->item(r, 0)->setData(RowIdRole, rowId);
    // Columns 1 to 4 take id, date, name and description; column 4 is where cmdupdate1_Click reads
    // the description back.
    const QString cells[] = {id, platform::shortDate(date), name, description};
    for (int c = 0; c < 4; ++c)
        MSFlexGrid2->setTextMatrix(r, c + 1, cells[c]);
    addTestWords({name, description});
    txtnameoftest2->clear();
    txttestdescription->setPlainText(QString());
}

void frmpatientinfo::placeSlidingLists()
{
    // The grids are placed inside their own frames, so only Frame8 and its grid move sideways;
    // tops and heights never change.
    platform::place(Frame7, 120, ListTop, frame7Width, 4455);
    platform::place(MSFlexGrid1, 120, 360, grid1Width, 3975);
    platform::place(Frame8, frame8Left, ListTop, frame8Width, 4455);
    platform::place(MSFlexGrid2, grid2Left, 360, grid2Width, 3975);
}

void frmpatientinfo::Command1_Click()
{
    // Frame7 is raised so that, as it widens, it covers Frame8, whose background is filled.
    Timer1->start();
    Frame7->raise();
}

void frmpatientinfo::Command6_Click()
{
    // Narrowing starts without raising anything: the frame already on top stays there while it
    // shrinks.
    Timer2->start();
}

void frmpatientinfo::Command7_Click()
{
    // Frame8 is raised before its timer starts, so even the first tick draws it over Frame7.
    Frame8->raise();
    Timer3->start();
}

void frmpatientinfo::Command4_Click()
{
    Timer4->start();
}

// Each tick tests for the end before it steps, so the last step may pass the limit.
void frmpatientinfo::Timer1_Timer()
{
    // Starting from 6615, 67 steps reach 13315, which is still under 13335, so one more step gives
    // 13415; the next tick stops, after 69 ticks of 15 ms each.
    if (frame7Width < WideWidth) {
        frame7Width += SlideStep;
        grid1Width += SlideStep;
        placeSlidingLists();
        return;
    }
    Timer1->stop();
    Command6->show();
    Command1->hide();
}

void frmpatientinfo::Timer2_Timer()
{
    // Narrowing from 13415 takes 68 steps back to exactly 6615, where this test fails and the
    // timer stops.
    if (frame7Width > NarrowWidth) {
        frame7Width -= SlideStep;
        grid1Width -= SlideStep;
        placeSlidingLists();
        return;
    }
    Timer2->stop();
    Command1->show();
    Command6->hide();
}

void frmpatientinfo::Timer3_Timer()
{
    // The left edge moves by the same step that the width grows, so the right edge stays put.
    // Starting from 6840, 67 steps reach 140, which is still past 120, so one more step ends at
    // 40.
    if (frame8Left > WideLeft) {
        frame8Width += SlideStep;
        grid2Width += SlideStep;
        // The grid slides in from the right: it stands at the frame's old left edge.
        grid2Left = frame8Left;
        frame8Left -= SlideStep;
        placeSlidingLists();
        return;
    }
    Timer3->stop();
    Command4->show();
    Command7->hide();
}

void frmpatientinfo::Timer4_Timer()
{
    // From 40, 68 steps bring the left edge back to exactly 6840, while the width shrinks by the
    // same amount.
    if (frame8Left < SuggestedLeft) {
        frame8Width -= SlideStep;
        grid2Width -= SlideStep;
        frame8Left += SlideStep;
        placeSlidingLists();
        return;
    }
    Timer4->stop();
    Command7->show();
    Command4->hide();
}

void frmpatientinfo::cmdprintp_Click()
{
    // The report is named by a form key and a report key; this button asks for the performed
    // tests.
    patientprocedures::RequestReport(this, QStringLiteral("patientinfo"),
                                     QStringLiteral("testperformed"));
}

void frmpatientinfo::cmdprints_Click()
{
    // This button asks the same form's reports for the suggested tests.
    patientprocedures::RequestReport(this, QStringLiteral("patientinfo"),
                                     QStringLiteral("testsuggested"));
}
