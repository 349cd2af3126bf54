#include "support/gridcells.h"
#include "support/testenv.h"

#include "platform/dates.h"
#include "platform/flexgrid.h"
#include "platform/forms.h"
#include "platform/msgbox.h"
#include "platform/program.h"
#include "records/frmnurse.h"
#include "records/frmnursechart.h"
#include "records/nursestore.h"
#include "services/database.h"
#include "services/shellservices.h"
#include "shell/mdifrmzevra.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

#include <algorithm>
#include <ctime>

using namespace platform;

namespace {
// Whether word stands whole on one of the lines.
bool wholeIn(const QStringList &lines, const QString &word)
{
    return std::any_of(lines.begin(), lines.end(),
                       [&word](const QString &line) { return line.contains(word); });
}

const QDateTime T1(QDate(2026, 3, 2), QTime(9, 15, 30));
const QDateTime T2(QDate(2026, 3, 2), QTime(11, 5, 0));

// Patient 12 with two chart rows and two observations; patient 7 with one of each, interleaved.
void seed()
{
    db::live().exec("INSERT INTO generalinfo (patientId, firstname, middlename, lastname)"
                    " VALUES (12, 'Asha', '', 'Rao'), (7, 'Ravi', 'K', 'Iyer')");
    db::live().exec("INSERT INTO clinicalinfo (chartid, medicationprescription) VALUES"
                    " (7, 'other patient'), (12, ?), (12, 'second row')",
                    {QStringLiteral("01/02/2026 10:00\nAmoxicillin 500 mg\nParacetamol")});
    db::live().exec(
        "INSERT INTO nurse_observation VALUES ('Mary', 12, '2026-03-01 08:00:00', 'slept'),"
        " ('Lena', 7, '2026-03-01 08:30:00', 'not here'),"
        " ('Lena', 12, '2026-03-01 09:00:00', ?)",
        {QStringLiteral("ate well\nno fever")});
}

QString timeText(const QDateTime &t)
{
    return shortDate(t.date()) + QLatin1Char(' ') + longTime(t.time());
}

QStringList gridRows(const FlexGrid *g)
{
    QStringList out;
    for (int r = 0; r < g->Rows(); ++r) {
        QStringList cells;
        for (int c = 0; c < g->Cols(); ++c)
            cells << g->TextMatrix(r, c);
        out << cells.join('|');
    }
    return out;
}

// The patient's stored rows as the grids show them, header first.
QStringList storedRows(qint64 patient, const QStringList &header)
{
    QStringList out{header.join('|')};
    for (const auto &o : recordstables::nurseObservations(patient))
        out << QStringList{o.nurseName, QString::number(o.patientId),
                           recordstables::observationTimeText(o), o.observation}
                   .join('|');
    return out;
}

const QStringList NurseHeader = {"Name of Nurse", "Patient ID", "Time", "Observations"};

// Renames the observations away through a second connection, as another copy might.
void renameTable(const QString &from, const QString &to)
{
    const QString name = QStringLiteral("other");
    {
        QSqlDatabase c = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        c.setDatabaseName(db::databasePath());
        QVERIFY(c.open());
        QSqlQuery q(c);
        QVERIFY(q.exec(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(from, to)));
    }
    QSqlDatabase::removeDatabase(name);
}

// The search list's selection, as the search window would provide it.
struct Selection
{
    QObject owner;
    std::optional<qint64> patient;
    Selection()
    {
        services::shell().setSelectedPatientProvider(
            &owner, [this]() -> std::optional<services::ListedPatient> {
                if (!patient)
                    return std::nullopt;
                return services::ListedPatient{patient};
            });
    }
};
} // namespace

class tst_nurse : public QObject
{
    Q_OBJECT
private slots:
    void endToEnd();
    void refusals_data();
    void refusals();
    void nurseChart();
    void nurseChartLoadFailure();
    void timeInADaylightSavingGapShowsAsWritten();
    void addNew_data();
    void addNew();
    void longTextStaysInTheGrid_data();
    void longTextStaysInTheGrid();
    void observationWindowColumns_data();
    void observationWindowColumns();
    void chartColumns_data();
    void chartColumns();
};

void tst_nurse::endToEnd()
{
    TestEnv env;
    mdifrmzevra *main = env.login();
    seed();
    Selection sel;
    sel.patient = 12;
    main->menuItem(QStringLiteral("mnunurseobservation"))->trigger();
    auto *f = Forms::loaded<frmnurse>();
    QVERIFY(f && f->isVisible());
    QCOMPARE(f->windowTitle(), QStringLiteral("Nurse Observation Chart"));
    QCOMPARE(f->lblpatient->text(), QStringLiteral("Patient : 12-Asha  Rao"));
    QCOMPARE(f->lblpatient->toolTip(), f->lblpatient->text());
    QCOMPARE(f->Text2->toPlainText(),
             QStringLiteral("01/02/2026 10:00\nAmoxicillin 500 mg\nParacetamol"));
    QVERIFY(f->Text2->isReadOnly() && f->Text2->isEnabled());
    QVERIFY(!f->Command1->isEnabled());
    QVERIFY(!f->Command2->isEnabled());
    QCOMPARE(gridRows(f->MSFlexGrid1), storedRows(12, NurseHeader));
    QCOMPARE(f->MSFlexGrid1->Rows(), 3);
    QCOMPARE(f->MSFlexGrid1->TextMatrix(2, 2), timeText(QDateTime(QDate(2026, 3, 1), QTime(9, 0))));
    // A new selection in the search list does not change an open window's patient.
    sel.patient = 7;
    main->menuItem(QStringLiteral("mnunurseobservation"))->trigger();
    QCOMPARE(Forms::loaded<frmnurse>(), f);
    QCOMPARE(f->patientId(), std::optional<qint64>(12));

    // Two observations, the name typed once.
    QTest::keyClicks(f->Text1, QStringLiteral("Mary"));
    QTest::keyClicks(f->Text3, QStringLiteral("pulse 80"));
    QVERIFY(f->Command1->isEnabled() && f->Command2->isEnabled());
    pinNow(T1);
    f->Command1->click();
    QCOMPARE(f->Text3->toPlainText(), QString());
    QCOMPARE(f->Text1->text(), QStringLiteral("Mary"));
    QVERIFY(f->Command1->isEnabled() && f->Command2->isEnabled());
    QTest::keyClicks(f->Text3, QStringLiteral("walked"));
    pinNow(T2);
    f->Command1->click();
    QCOMPARE(f->MSFlexGrid1->Rows(), 5);
    QCOMPARE(f->MSFlexGrid1->Row(), 4);
    QCOMPARE(gridRows(f->MSFlexGrid1).mid(3), (QStringList{"Mary|12|" + timeText(T1) + "|pulse 80",
                                                           "Mary|12|" + timeText(T2) + "|walked"}));
    QCOMPARE(gridRows(f->MSFlexGrid1), storedRows(12, NurseHeader));
    const auto raw = TestEnv::rows(QStringLiteral("nurse_observation"));
    QCOMPARE(raw.size(), 5);
    QCOMPARE(raw.at(3).at(2).toString(), QStringLiteral("2026-03-02 09:15:30"));
    QCOMPARE(raw.at(4).at(1).toLongLong(), 12);

    // A long observation with line breaks comes back whole.
    QString longText;
    for (int i = 0; longText.size() < 10000; ++i)
        longText += QStringLiteral("line %1 of the night's notes\r\n").arg(i);
    longText.truncate(10000);
    f->Text3->setPlainText(longText);
    const QString typed = f->Text3->toPlainText();
    f->Command1->click();
    const auto rows = recordstables::nurseObservations(12);
    QCOMPARE(rows.last().observation, typed);
    QCOMPARE(f->MSFlexGrid1->TextMatrix(5, 3), typed);
    QCOMPARE(msgboxscript::shownTexts(), QStringList());

    // Clear empties the box and leaves both buttons on.
    QTest::keyClicks(f->Text3, QStringLiteral("x"));
    f->Command2->click();
    QCOMPARE(f->Text3->toPlainText(), QString());
    QVERIFY(f->Command1->isEnabled() && f->Command2->isEnabled());

    // Close, another patient, open again: the other patient's record.
    f->Command3->click();
    QVERIFY(!Forms::loaded<frmnurse>());
    main->menuItem(QStringLiteral("mnunurseobservation"))->trigger();
    f = Forms::loaded<frmnurse>();
    QVERIFY(f);
    QCOMPARE(f->Text2->toPlainText(), QStringLiteral("other patient"));
    QCOMPARE(gridRows(f->MSFlexGrid1), storedRows(7, NurseHeader));
}

void tst_nurse::refusals_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("observation");
    QTest::addColumn<bool>("emptyAfterTyping");
    QTest::addColumn<bool>("patient");
    QTest::addColumn<bool>("writeFails");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty name") << ""
                                << "fever" << false << true << false << "please enter the name";
    QTest::newRow("observation emptied after typing")
        << "Mary"
        << "fever" << true << true << false << "Please enter the observation";
    QTest::newRow("no patient") << "Mary"
                                << "fever" << false << false << false << "No Patient Selected";
    QTest::newRow("write fails") << "Mary"
                                 << "fever" << false << true << true
                                 << "The observation could not be saved. Please try again.";
}

void tst_nurse::refusals()
{
    QFETCH(QString, name);
    QFETCH(QString, observation);
    QFETCH(bool, emptyAfterTyping);
    QFETCH(bool, patient);
    QFETCH(bool, writeFails);
    QFETCH(QString, message);
    TestEnv env;
    env.login();
    seed();
    Selection sel;
    if (patient)
        sel.patient = 12;
    auto *f = Forms::show<frmnurse>();
    QTest::keyClicks(f->Text1, name);
    QTest::keyClicks(f->Text3, observation);
    if (emptyAfterTyping)
        f->Text3->selectAll(), QTest::keyClick(f->Text3, Qt::Key_Delete);
    const QStringList gridBefore = gridRows(f->MSFlexGrid1);
    const QString textBefore = f->Text3->toPlainText();
    if (writeFails)
        renameTable(QStringLiteral("nurse_observation"), QStringLiteral("away"));
    msgboxscript::clear();
    f->Command1->click();
    QCOMPARE(msgboxscript::shownTexts(), QStringList{message});
    QCOMPARE(msgboxscript::shown().first().icon, Icon::Warning);
    if (writeFails)
        renameTable(QStringLiteral("away"), QStringLiteral("nurse_observation"));
    QCOMPARE(TestEnv::rows(QStringLiteral("nurse_observation")).size(), 3);
    QCOMPARE(gridRows(f->MSFlexGrid1), gridBefore);
    QCOMPARE(f->Text1->text(), name);
    QCOMPARE(f->Text3->toPlainText(), textBefore);
}

void tst_nurse::nurseChart()
{
    TestEnv env;
    env.login();
    seed();
    const QStringList header = {"nursename", "patient_id", "observationtime", "observation"};
    auto patientWindow = std::make_unique<QObject>();
    frmnursechart::setPatientSource(patientWindow.get(), [] { return qint64(12); });
    auto *c = Forms::show<frmnursechart>();
    QVERIFY(c->isVisible());
    QCOMPARE(c->windowTitle(), QStringLiteral("Nurse Chart"));
    QCOMPARE(gridRows(c->MSFlexGrid1), storedRows(12, header));
    QCOMPARE(c->MSFlexGrid1->TextMatrix(1, 0), QStringLiteral("Mary"));
    QCOMPARE(c->MSFlexGrid1->TextMatrix(2, 3), QStringLiteral("ate well\nno fever"));

    // The patient window closes; a new observation shows after Refresh, for the same patient.
    patientWindow.reset();
    recordstables::appendNurseObservation({"Ina", 12, T1, {}, "new"});
    c->Command3->click();
    QVERIFY(!c->isVisible() || Forms::loaded<frmnursechart>() != c);
    c = Forms::loaded<frmnursechart>();
    QVERIFY(c && c->isVisible());
    QCOMPARE(c->patientId(), std::optional<qint64>(12));
    QCOMPARE(c->MSFlexGrid1->Rows(), 4);
    QCOMPARE(c->MSFlexGrid1->TextMatrix(3, 0) + "|" + c->MSFlexGrid1->TextMatrix(3, 2),
             "Ina|" + timeText(T1));

    // Opened anew with no patient window: only the header row, nobody listed.
    c->Command2->click();
    QVERIFY(!Forms::loaded<frmnursechart>());
    c = Forms::show<frmnursechart>();
    QCOMPARE(c->MSFlexGrid1->Rows(), 1);
    QCOMPARE(c->patientId(), std::nullopt);
}

// A stored time is a wall-clock time: one that the local zone skips (clocks put forward) shows as
// it was written, not moved by an hour.
void tst_nurse::timeInADaylightSavingGapShowsAsWritten()
{
    TestEnv env;
    env.login();
    const QByteArray zone = qgetenv("TZ");
    qputenv("TZ", "America/New_York");
    tzset();
    db::live().exec(
        "INSERT INTO nurse_observation VALUES ('Mary', 12, '2026-03-08 02:30:00', 'gap')");
    const auto rows = recordstables::nurseObservations(12);
    const QString shown = rows.isEmpty() ? QString() : recordstables::observationTimeText(rows[0]);
    if (zone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", zone);
    tzset();
    QCOMPARE(shown, shortDate(QDate(2026, 3, 8)) + QLatin1Char(' ') + longTime(QTime(2, 30)));
}

void tst_nurse::nurseChartLoadFailure()
{
    TestEnv env;
    env.login();
    seed();
    QObject patientWindow;
    frmnursechart::setPatientSource(&patientWindow, [] { return qint64(12); });
    renameTable(QStringLiteral("nurse_observation"), QStringLiteral("away"));
    auto *c = Forms::show<frmnursechart>();
    QVERIFY(c && c->isVisible());
    QCOMPARE(c->MSFlexGrid1->Rows(), 1);
    QCOMPARE(msgboxscript::shown().size(), 1);
    QVERIFY(msgboxscript::shown().first().text.startsWith("Please contact to Software Vendor"));
}

void tst_nurse::addNew_data()
{
    QTest::addColumn<bool>("selected");
    QTest::addColumn<bool>("viaMenu");
    QTest::newRow("Add New, selection") << true << false;
    QTest::newRow("Add New, no selection") << false << false;
    QTest::newRow("menu, no selection") << false << true;
}

void tst_nurse::addNew()
{
    QFETCH(bool, selected);
    QFETCH(bool, viaMenu);
    TestEnv env;
    mdifrmzevra *main = env.login();
    seed();
    Selection sel;
    if (selected)
        sel.patient = 7;
    QObject patientWindow;
    frmnursechart::setPatientSource(&patientWindow, [] { return qint64(12); });
    auto *c = Forms::show<frmnursechart>();
    if (viaMenu)
        main->menuItem(QStringLiteral("mnunurseobservation"))->trigger();
    else
        c->Command1->click();
    auto *f = Forms::loaded<frmnurse>();
    if (!selected) {
        QVERIFY(!f);
        QCOMPARE(msgboxscript::shownTexts(), QStringList{"No Patient Selected"});
        return;
    }
    // The search list's patient, which differs from the chart's: the label says whose it is.
    QVERIFY(f && f->isVisible());
    QCOMPARE(f->patientId(), std::optional<qint64>(7));
    QCOMPARE(f->lblpatient->text(), QStringLiteral("Patient : 7-Ravi K Iyer"));
    QCOMPARE(msgboxscript::shownTexts(), QStringList());
}

void tst_nurse::longTextStaysInTheGrid_data()
{
    QTest::addColumn<bool>("chart");
    QTest::addColumn<QString>("name");
    const QString words = QStringLiteral("Hallie ").repeated(4572).trimmed();
    const QString oneWord = QStringLiteral("Hallie").repeated(5334);
    QTest::newRow("observation window") << false << words;
    QTest::newRow("nurse chart") << true << words;
    QTest::newRow("observation window, a name of one word") << false << oneWord;
    QTest::newRow("nurse chart, a name of one word") << true << oneWord;
}

// Observations as they come: a URL, words joined by slashes, CJK, Thai, and a nurse name of
// 32,000 characters (of words, or one word). Every observation reads without sideways scrolling,
// the patient number and the time stay whole, no row is taller than the grid's view (a cut cell has
// its whole text as its tool tip), and the header row stays in view.
void tst_nurse::longTextStaysInTheGrid()
{
    QFETCH(bool, chart);
    QFETCH(QString, name);
    TestEnv env;
    env.login();
    db::live().exec(
        "INSERT INTO generalinfo (patientId, firstname, lastname) VALUES (12, 'Asha', 'Rao')");
    const QStringList observations = {
        "Dressing as in https://example.org/clinic/protocols/post-operative-care/"
        "wound-dressing-v2.pdf twice a day",
        "left/right/left/right/left/right/left/right/left/right/left/right",
        QStringLiteral(u"\u60a3\u8005\u306f\u591c\u9593\u3088\u304f\u7720\u308a\u3001\u671d"
                       u"\u98df\u3092\u5b8c\u98df\u3057\u305f\u3002"),
        QStringLiteral(u"\u0e1c\u0e39\u0e49\u0e1b\u0e48\u0e27\u0e22\u0e19\u0e2d\u0e19"
                       u"\u0e2b\u0e25\u0e31\u0e1a\u0e2a\u0e1a\u0e32\u0e22\u0e15\u0e25"
                       u"\u0e2d\u0e14\u0e04\u0e37\u0e19"),
        "slept well"};
    for (int i = 0; i < observations.size(); ++i)
        recordstables::appendNurseObservation(
            {i == 4 ? name : QStringLiteral("Mary"), 12, T1.addSecs(i), {}, observations[i]});
    QObject patientWindow;
    frmnursechart::setPatientSource(&patientWindow, [] { return qint64(12); });
    Selection sel;
    sel.patient = 12;
    FlexGrid *g =
        chart ? Forms::show<frmnursechart>()->MSFlexGrid1 : Forms::show<frmnurse>()->MSFlexGrid1;
    QCOMPARE(g->Rows(), 1 + observations.size());
    QTRY_VERIFY(g->isFitted());
    QCOMPARE(widthOfAll(g), g->viewport()->width());
    QCOMPARE(g->horizontalScrollBar()->maximum(), 0);
    for (int r = 1; r < g->Rows(); ++r) {
        QVERIFY(g->rowHeight(r) <= g->viewport()->height());
        QVERIFY2(g->fontMetrics().horizontalAdvance(g->TextMatrix(r, 1)) + 6 < g->columnWidth(1),
                 qPrintable(g->TextMatrix(r, 1)));
        // The time reads on one line; in the observation window's narrow grid, its date may
        // stand above its time.
        const QDateTime t = T1.addSecs(r - 1);
        const QStringList time = cellLines(g, g->model()->index(r, 2));
        QVERIFY2(time == QStringList{g->TextMatrix(r, 2)} ||
                     (!chart && time == QStringList{shortDate(t.date()), longTime(t.time())}),
                 qPrintable(time.join('|')));
        const QString tip = cellToolTip(g, g->model()->index(r, 3));
        QVERIFY2(tip.isEmpty() || tip == observations[r - 1], qPrintable(tip));
    }
    QCOMPARE(cellToolTip(g, g->model()->index(5, 0)), name.left(4000) + QChar(0x2026));
    // The observation keeps its share of the room in both windows, less only what the headers
    // beside it need whole: every header reads whole, and the name narrows (or breaks anywhere)
    // instead.
    QVERIFY2(g->columnWidth(3) >= int(g->viewport()->width() * 0.38) ||
                 g->columnWidth(0) <= g->fontMetrics().horizontalAdvance(g->TextMatrix(0, 0)) + 12,
             qPrintable(QString::number(g->columnWidth(3))));
    for (int c = 0; c < 4; ++c)
        for (const QString &word : g->TextMatrix(0, c).split(QLatin1Char(' ')))
            QVERIFY2(g->columnWidth(c) >= g->fontMetrics().horizontalAdvance(word) + 9,
                     qPrintable(word));
    QCOMPARE(cellToolTip(g, g->model()->index(5, 1)), QString());
    // Scrolled to the last row, the header row is still in view above the rows.
    QVERIFY(g->rowViewportPosition(1) < 0);
    QVERIFY(g->horizontalHeader()->isVisible());
    QVERIFY(g->horizontalHeader()->geometry().bottom() < g->viewport()->geometry().top());
    QCOMPARE(g->model()->headerData(3, Qt::Horizontal).toString(), g->TextMatrix(0, 3));
}

void tst_nurse::observationWindowColumns_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("observation");
    const QString notes =
        QStringLiteral("Stable overnight. Thrombophlebitis at the cannula site resolved; "
                       "physiotherapist mobilised the patient, who tolerated it well. ");
    QTest::newRow("usual") << "Mary Okafor"
                           << "Slept well, ate breakfast.";
    QTest::newRow("long name") << "Wilhelmina Hallie Brandt Okonkwo"
                               << "pulse 80";
    QTest::newRow("a name of one word longer than the room")
        << "Wolfeschlegelsteinhausenbergerdorff" << notes;
    QTest::newRow("long observation") << "Lena" << notes.repeated(3);
    QTest::newRow("long name and observation")
        << QStringLiteral("Hallie Brandt ").repeated(12).trimmed() << notes.repeated(2);
}

// The observation window's narrow grid, with a row stored before and one saved through the
// window: nothing scrolls sideways; the patient number reads on one line; the time shows its date
// above its time, the column as wide as the wider; the observation keeps
// about two fifths of the room and wraps at its words; a nurse's name narrows down to its longest
// word, and breaks only where that would take the observation's room.
void tst_nurse::observationWindowColumns()
{
    QFETCH(QString, name);
    QFETCH(QString, observation);
    TestEnv env;
    env.login();
    db::live().exec(
        "INSERT INTO generalinfo (patientId, firstname, lastname) VALUES (12, 'Asha', 'Rao')");
    recordstables::appendNurseObservation(
        {QStringLiteral("Mary Okafor"), 12, T1, {}, QStringLiteral("Slept well.")});
    Selection sel;
    sel.patient = 12;
    auto *f = Forms::show<frmnurse>();
    f->Text1->setText(name);
    f->Text3->setPlainText(observation);
    pinNow(T2);
    f->Command1->click();
    FlexGrid *g = f->MSFlexGrid1;
    QCOMPARE(g->Rows(), 3);
    QTRY_VERIFY(g->isFitted());
    const int room = g->viewport()->width();
    QCOMPARE(widthOfAll(g), room);
    QCOMPARE(g->horizontalScrollBar()->maximum(), 0);
    const QFontMetrics fm = g->fontMetrics();
    // The room a column needs for text on one line: the cell's margins and grid line.
    const auto wide = [&fm](const QString &text) { return fm.horizontalAdvance(text) + 9; };
    const auto words = [](const QString &text) {
        return text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    };
    const int floor = int(room * 0.38);
    for (int r = 1; r < 3; ++r) {
        const auto cell = [g, r](int c) { return cellLines(g, g->model()->index(r, c)); };
        QCOMPARE(cell(1), QStringList{g->TextMatrix(r, 1)});
        const QDateTime t = r == 1 ? T1 : T2;
        const QStringList parts = {shortDate(t.date()), longTime(t.time())};
        QCOMPARE(cell(2), parts);
        QVERIFY(g->columnWidth(2) <= std::max(wide(parts[0]), wide(parts[1])) + 8);
        // The observation's words stand whole, its column keeps its floor.
        QVERIFY(g->columnWidth(3) >= std::min(wide(g->TextMatrix(r, 3)), floor));
        for (const QString &word : words(g->TextMatrix(r, 3))) {
            QVERIFY2(wide(word) < floor, qPrintable(word));
            QVERIFY2(wholeIn(cell(3), word), qPrintable(word));
        }
        // A name's word is broken only where the room left beside the others cannot take it.
        const QStringList nameWords = words(g->TextMatrix(r, 0));
        int longest = 0;
        for (const QString &word : nameWords)
            longest = std::max(longest, wide(word));
        const int nameRoom = room - g->columnWidth(1) - g->columnWidth(2) - floor;
        QVERIFY(g->columnWidth(0) >= std::min(longest, nameRoom));
        for (const QString &word : nameWords)
            if (wide(word) <= g->columnWidth(0))
                QVERIFY2(wholeIn(cell(0), word), qPrintable(word));
    }
    // A usual surname keeps its line beside an observation that takes the floor.
    QVERIFY(wholeIn(cellLines(g, g->model()->index(1, 0)), QStringLiteral("Okafor")));
    // The name of one word too long for the room breaks rather than narrow the observation.
    if (words(name).size() == 1 && wide(name) > g->columnWidth(0)) {
        QVERIFY(cellLines(g, g->model()->index(2, 0)).size() > 1);
        QVERIFY(g->columnWidth(3) >= floor);
    }
}

void tst_nurse::chartColumns_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("observation");
    const QString forty = QStringLiteral("Temperature normal; resting comfortably");
    const QString longer = QStringLiteral("Stable overnight. Thrombophlebitis at the cannula site "
                                          "resolved; physiotherapist mobilised the patient.");
    QTest::newRow("three rows of forty letters")
        << QStringList{"Mary Jones", "Mary Jones", "Mary Jones"} << forty;
    QTest::newRow("longer observations") << QStringList{"Nurse X", "Nurse Y"} << longer;
    QTest::newRow("usual names") << QStringList{"Mary Okafor", "Wilhelmina Brandt", "Lena Ng"}
                                 << longer.repeated(2);
}

// The nurse chart's usual rows: no header and no word that fits is broken, and the observation
// keeps its share of the room where the words beside it leave it.
void tst_nurse::chartColumns()
{
    QFETCH(QStringList, names);
    QFETCH(QString, observation);
    TestEnv env;
    env.login();
    db::live().exec(
        "INSERT INTO generalinfo (patientId, firstname, lastname) VALUES (12, 'Asha', 'Rao')");
    for (int i = 0; i < names.size(); ++i)
        recordstables::appendNurseObservation({names[i], 12, T1.addSecs(i), {}, observation});
    QObject patientWindow;
    frmnursechart::setPatientSource(&patientWindow, [] { return qint64(12); });
    FlexGrid *g = Forms::show<frmnursechart>()->MSFlexGrid1;
    QCOMPARE(g->Rows(), 1 + names.size());
    QTRY_VERIFY(g->isFitted());
    const int room = g->viewport()->width();
    QCOMPARE(widthOfAll(g), room);
    QCOMPARE(g->horizontalScrollBar()->maximum(), 0);
    const QFontMetrics fm = g->fontMetrics();
    // The room a column needs for a word on one line: the cell's margins and grid line.
    const auto wide = [&fm](const QString &word) { return fm.horizontalAdvance(word) + 9; };
    for (int c = 0; c < 4; ++c)
        for (const QString &word : g->TextMatrix(0, c).split(QLatin1Char(' ')))
            QVERIFY2(g->columnWidth(c) >= wide(word), qPrintable(word));
    for (int r = 1; r < g->Rows(); ++r) {
        for (int c : {0, 3})
            for (const QString &word : g->TextMatrix(r, c).split(QLatin1Char(' '))) {
                QVERIFY2(g->columnWidth(c) >= wide(word), qPrintable(word));
                QVERIFY2(wholeIn(cellLines(g, g->model()->index(r, c)), word),
                         qPrintable(QStringLiteral("%1 in column %2").arg(word).arg(c)));
            }
        QCOMPARE(cellLines(g, g->model()->index(r, 1)), QStringList{g->TextMatrix(r, 1)});
        QCOMPARE(cellLines(g, g->model()->index(r, 2)), QStringList{g->TextMatrix(r, 2)});
    }
    // What the other columns keep whole, the observation has the rest of: its share at least
    // where that leaves them room.
    const int others = g->columnWidth(0) + g->columnWidth(1) + g->columnWidth(2);
    QCOMPARE(g->columnWidth(3), room - others);
    if (wide(observation) >= int(room * 0.38))
        QVERIFY2(g->columnWidth(3) >= int(room * 0.38) ||
                     g->columnWidth(0) <= fm.horizontalAdvance(g->TextMatrix(0, 0)) + 12,
                 qPrintable(QString::number(g->columnWidth(3))));
}

QTEST_MAIN(tst_nurse)
#include "tst_nurse.moc"
