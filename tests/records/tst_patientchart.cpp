/*
 * Drives the patient information window through its chart, tests and report tabs, checking
 * widgets, stored rows and shown messages. init gives each test a fresh environment and recording
 * shell, seeds patients 7 and 8, pins the clock to a fixed opening moment and installs fresh
 * autocomplete lists in the session. cleanup unloads every form before dropping the environment.
 * Each test opens patient 7 through openPatient, which fills the general tab and, when the
 * window's load has not, the chart titles and test grids. Messages are read back through
 * msgboxscript, and pinNow moves the clock so the opening moment can be told from a later one.
 */
#include "support/recordingshell.h"
#include "support/sectiontitles.h"
#include "support/testenv.h"

#include "platform/dates.h"
#include "platform/flexgrid.h"
#include "platform/forms.h"
#include "platform/msgbox.h"
#include "platform/program.h"
#include "platform/twips.h"
#include "records/frmmedication.h"
#include "records/frmnursechart.h"
#include "records/frmpatientinfo.h"
#include "records/nursestore.h"
#include "records/sectiontitle.h"
#include "reference/referencetables.h"
#include "reports/frmprintpreview.h"
#include "services/clsautocomplete.h"
#include "services/session.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

using namespace platform;

namespace {
// The two moments pinned as the current time, a day and some hours apart, so date and time labels
// show which one was read.
const QDateTime Opened(QDate(2024, 3, 5), QTime(10, 0, 0));
const QDateTime Later(QDate(2024, 3, 6), QTime(16, 45, 30));

// Builds the stamp expected above each inserted chart entry: short date, two spaces, long time,
// using the platform's own formatting so the expectation follows its locale.
QString stampOf(const QDateTime &t)
{
    return shortDate(t.date()) + "  " + longTime(t.time());
}

// Returns a grid row's text from column 1 on, skipping the fixed first column, so a header row
// compares with the column names alone.
QStringList gridRow(const FlexGrid *grid, int row)
{
    QStringList out;
    for (int c = 1; c < grid->Cols(); ++c)
        out.append(grid->TextMatrix(row, c));
    return out;
}

// Runs a query on the live database and collects its first column as strings, for comparing stored
// values in order.
QStringList column(const QString &sql)
{
    QStringList out;
    for (const db::Row &r : db::live().select(sql))
        out.append(r.value(0).toString());
    return out;
}

// The cell is scrolled into view first so its rectangle is on screen; clicking its centre then
// runs the grid's own click handling as a user's click would.
void clickCell(FlexGrid *grid, int row, int col)
{
    grid->scrollToItem(grid->item(row, col));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      grid->visualItemRect(grid->item(row, col)).center());
}
} // namespace

// One test per behaviour of the patient window; each row of a _data slot reruns its test against a
// fresh environment built by init.
class tst_patientchart : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void chartLoad();
    void sectionTitlesAsTyped();
    void unsavedWork_data();
    void unsavedWork();
    void insert_data();
    void insert();
    void save();
    void recordResult();
    void nextSuggestionThenResult();
    void recordRefusals();
    void slide_data();
    void slide();
    void printRequests_data();
    void printRequests();
    void nurseChartAndMedication();

private:
    // Patient 7, Ann Lee without a middle name, opened the way the program opens a patient, on
    // the tab given.
    frmpatientinfo *openPatient(int tab);

    // Database and settings for one test; recreated in init so no test sees another's rows.
    std::unique_ptr<TestEnv> m_env;
    // Records calls out to the shell; dropped after the environment in cleanup.
    std::unique_ptr<RecordingShell> m_shell;
};

void tst_patientchart::init()
{
    m_env = std::make_unique<TestEnv>();
    m_shell = std::make_unique<RecordingShell>();
    // Fresh clinical and test word lists each test, so words learned from one test's inserts never
    // reach the next.
    session().AcClinical = std::make_unique<clsAutoComplete>();
    session().AcTests = std::make_unique<clsAutoComplete>();
    session().AutoCompleteOn = true;
    // Every stamp, header date and stored chart moment reads this pinned clock until a test moves
    // it to Later.
    pinNow(Opened);
    // Patient 7 is the one opened; patient 8 exists so tests can show its rows are neither shown
    // nor touched. Both have empty middle names, which is why names built from the three parts
    // show two spaces.
    db::live().exec("INSERT INTO generalinfo (patientId, firstname, middlename, lastname)"
                    " VALUES (7, 'Ann', '', 'Lee'), (8, 'Bo', '', 'Other')");
}

void tst_patientchart::cleanup()
{
    // Forms are unloaded before the environment they were opened against is dropped.
    Forms::unloadAll();
    m_env.reset();
    m_shell.reset();
}

frmpatientinfo *tst_patientchart::openPatient(int tab)
{
    // The session's current patient is set before the window is shown, so its load sees patient 7.
    session().CurrentPatientID = 7;
    auto *f = Forms::show<frmpatientinfo>();
    // The general tab's fields are filled by hand; the chart and test headers later take the name
    // and number from them.
    f->txtpatientid->setText("7");
    f->txtfirstname->setText("Ann");
    f->txtmiddlename->clear();
    f->txtlastname->setText("Lee");
    // What the window's load does for these tabs, when it has not done it itself.
    if (f->cmbclinicaldata->count() == 0) {
        // Six titles in the fixed order cc, pmh, fh, pe, map, pnafv; value(i) gives an empty title
        // where fewer were stored.
        const QStringList titles = referencetables::readChartTitles();
        QLabel *labels[] = {f->lblcc, f->lblpmh, f->lblfh, f->lblpe, f->lblmap, f->lblpnafv};
        for (int i = 0; i < 6; ++i)
            labels[i]->setText(titles.value(i));
        // The insert combo lists the same titles in the same order, so its index picks the
        // section: index 2 is family history.
        f->cmbclinicaldata->addItems(titles);
        f->cmbclinicaldata->setCurrentIndex(0);
    }
    // Binds the test grids only when the header row still has no column name, so a load that
    // already bound them is not repeated.
    if (f->MSFlexGrid1->TextMatrix(0, 1).isEmpty())
        f->bindTestGrids();
    // Switching tab last runs that tab's own loading, as a user choosing it would.
    f->SSTab1->setCurrentIndex(tab);
    return f;
}

void tst_patientchart::chartLoad()
{
    // No chart row: the message, the header from the general tab, the boxes keep their text.
    auto *f = openPatient(0);
    // Text set before the chart tab loads, with the changed flag cleared, shows that a patient
    // without a chart row leaves the boxes as they were rather than clearing them.
    f->txtfh->setPlainText("left from before");
    f->m_chartChanged = false;
    f->SSTab1->setCurrentIndex(1);
    // Entering tab 1 with no clinicalinfo row for patient 7 shows exactly one message.
    QCOMPARE(msgboxscript::shownTexts(), QStringList{"No data available"});
    QCOMPARE(f->lblcpatientname->text(), QStringLiteral("Ann  Lee"));
    QCOMPARE(f->lblchartid->text(), QStringLiteral("7"));
    // The header date and time come from the clock at activation, not from any stored row.
    QCOMPARE(f->lblcdate->text(), shortDate(Opened.date()));
    QCOMPARE(f->lblctime->text(), longTime(Opened.time()));
    QCOMPARE(f->txtfh->toPlainText(), QStringLiteral("left from before"));
    QVERIFY(!f->cmdcsave->isEnabled());

    // A stored row: its name and number, the moment of activation, a section without a value
    // empty, CR LF shown as line breaks; the first of two rows.
    db::live().exec("INSERT INTO clinicalinfo (patientname, chartid, chartdate, charttime,"
                    " chiefcomplaint, familyhistory, medicationprescription, pastmedicalhistory,"
                    " physicalexamination, progressnotes) VALUES"
                    " ('Ann Lee (stored)', 7, '2020-01-01', '08:00:00', 'cc', NULL, ?, 'pmh', 'pe',"
                    " 'notes'), ('second', 7, NULL, NULL, 'x', 'x', 'x', 'x', 'x', 'x')",
                    {QStringLiteral("line 1\r\nline 2")});
    // Cleared so only the messages from the reload below are checked.
    msgboxscript::clear();
    // Pinning Later before leaving and re-entering tab 1 shows the header takes the moment of
    // reactivation even though the stored row has its own date and time.
    pinNow(Later);
    f->SSTab1->setCurrentIndex(0);
    f->SSTab1->setCurrentIndex(1);
    QVERIFY(msgboxscript::shownTexts().isEmpty());
    QCOMPARE(f->lblcpatientname->text(), QStringLiteral("Ann Lee (stored)"));
    QCOMPARE(f->lblcdate->text(), shortDate(Later.date()));
    QCOMPARE(f->lblctime->text(), longTime(Later.time()));
    const QStringList shown = {f->txtcc->toPlainText(),  f->txtfh->toPlainText(),
                               f->txtmap->toPlainText(), f->txtpmh->toPlainText(),
                               f->txtpe->toPlainText(),  f->txtpnafv->toPlainText()};
    // Order follows the list above: the NULL family history comes back empty and the CR LF stored
    // for medication becomes one line break. None of the second row's x values appear, so only the
    // first row is read.
    QCOMPARE(shown, (QStringList{"cc", "", "line 1\nline 2", "pmh", "pe", "notes"}));
    // Filling the boxes from the database does not count as a change.
    QVERIFY(!f->chartChanged());
}

void tst_patientchart::unsavedWork_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("kept");
    // kept is true where the window holds unsaved work that a reload must not overwrite; Edit
    // alone and a finished Save leave nothing unsaved.
    QTest::newRow("nothing done") << "" << false;
    QTest::newRow("Edit alone") << "edit" << false;
    QTest::newRow("typed after Edit") << "type" << true;
    QTest::newRow("Insert not saved") << "insert" << true;
    QTest::newRow("typed and saved") << "save" << false;
}

void tst_patientchart::unsavedWork()
{
    QFETCH(QString, action);
    QFETCH(bool, kept);
    db::live().exec("INSERT INTO clinicalinfo (patientname, chartid, chiefcomplaint, familyhistory)"
                    " VALUES ('Ann  Lee', 7, 'cough', 'none')");
    auto *f = openPatient(1);
    QCOMPARE(f->txtcc->toPlainText(), QStringLiteral("cough"));
    // The actions build on each other: type is Edit plus typing, and save is type plus Save.
    if (action == "edit" || action == "type" || action == "save")
        f->cmdcedit->click();
    if (action == "type" || action == "save") {
        // Typed with real key clicks at the end of the box, after Edit has unlocked it.
        f->txtfh->setFocus();
        f->txtfh->moveCursor(QTextCursor::End);
        QTest::keyClicks(f->txtfh, " known");
    }
    if (action == "save")
        f->cmdcsave->click();
    if (action == "insert") {
        // Index 2 is family history, so the inserted entry lands in txtfh and changes the text
        // captured below.
        f->cmbclinicaldata->setCurrentIndex(2);
        f->txtclinicaldata->setPlainText("asthma");
        f->cmdcupdate->click();
    }
    // Captured before the reload, to compare with what the boxes and header show after it.
    const QString before = f->txtfh->toPlainText();
    const QString dateBefore = f->lblcdate->text();
    // Another window stores a different chart meanwhile.
    db::live().exec("UPDATE clinicalinfo SET familyhistory = 'stored elsewhere'");
    pinNow(Later);
    f->SSTab1->setCurrentIndex(2);
    f->SSTab1->setCurrentIndex(1);
    // Unsaved work survives the reload: the text, the enabled Save, the header date of the first
    // load and the changed flag all stay.
    if (kept) {
        QCOMPARE(f->txtfh->toPlainText(), before);
        QVERIFY(before != "none");
        QVERIFY(f->cmdcsave->isEnabled());
        QCOMPARE(f->lblcdate->text(), dateBefore);
        QVERIFY(f->chartChanged());
    } else {
        // Nothing unsaved: the reload takes the newly stored text, disables Save and restamps the
        // header with Later.
        QCOMPARE(f->txtfh->toPlainText(), QStringLiteral("stored elsewhere"));
        QVERIFY(!f->cmdcsave->isEnabled());
        QCOMPARE(f->lblcdate->text(), shortDate(Later.date()));
        QVERIFY(!f->chartChanged());
    }
    // Edit's unlock outlives a reload; Save locks again.
    QCOMPARE(f->txtfh->isReadOnly(), action.isEmpty() || action == "insert" || action == "save");
}

// Titles are shown as typed, "&" and all (no access key), a long one cut with an ellipsis and
// whole as its tool tip; the boxes are named after them for screen readers and the print icons'
// tool tips follow them.
void tst_patientchart::sectionTitlesAsTyped()
{
    // Each title tests one case: an ampersand that must not become an access key, a long title for
    // the ellipsis, markup that must show as plain text, and a doubled ampersand that stays
    // doubled.
    const QStringList titles = {
        "Chief Complaint",
        "Past &Medical History, Previous Operations, Hospital Stays And Vaccinations",
        "R&D",
        "Exam &Vitals",
        "<b>Drugs</b> given, prescriptions written and allergies to medicines noted",
        "Notes && more"};
    // Stored before opening, so the window's load or openPatient reads these titles.
    referencetables::writeChartTitles(titles);
    auto *f = openPatient(1);
    SectionTitle *const labels[] = {f->lblcc, f->lblpmh, f->lblfh,
                                    f->lblpe, f->lblmap, f->lblpnafv};
    QPlainTextEdit *const boxes[] = {f->txtcc, f->txtpmh, f->txtfh,
                                     f->txtpe, f->txtmap, f->txtpnafv};
    // Image6 prints the medication section here, Image5 the progress notes.
    QLabel *const icons[] = {f->Image1, f->Image2, f->Image3, f->Image4, f->Image6, f->Image5};
    // checkSectionTitle reports through QTest, so the loop stops at the first failure instead of
    // piling up later ones.
    for (int i = 0; i < 6; ++i) {
        checkSectionTitle(labels[i], boxes[i], icons[i], titles[i]);
        if (QTest::currentTestFailed())
            return;
    }
    // The insert combo carries the same text, ampersand included.
    QCOMPARE(f->cmbclinicaldata->itemText(3), titles[3]);
}

void tst_patientchart::insert_data()
{
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("box");
    for (int i = 0; i < 6; ++i) {
        const char *boxes[] = {"txtcc", "txtpmh", "txtfh", "txtpe", "txtmap", "txtpnafv"};
        // An empty title list keeps the environment's default titles; position is the combo index
        // and box the section it must fill.
        QTest::addRow("position %d", i) << QStringList() << i << QString::fromLatin1(boxes[i]);
    }
    // Title order is cc, pmh, fh, pe, map, pnafv; the second of two equal titles is pe.
    QTest::newRow("equal titles, second")
        << QStringList{"A", "Same", "B", "Same", "C", "D"} << 3 << "txtpe";
    // With equal titles the index still decides, so the first Same picks pmh and the second picks
    // pe, not whichever title matches first by text.
    QTest::newRow("equal titles, first")
        << QStringList{"A", "Same", "B", "Same", "C", "D"} << 1 << "txtpmh";
}

void tst_patientchart::insert()
{
    QFETCH(QStringList, titles);
    QFETCH(int, position);
    QFETCH(QString, box);
    // Titles are stored only when a row gives them, so the plain position rows use the starting
    // titles.
    if (!titles.isEmpty())
        referencetables::writeChartTitles(titles);
    auto *f = openPatient(1);
    msgboxscript::clear();
    // Found by object name, so each data row can name its box as a string.
    auto *target = f->findChild<QPlainTextEdit *>(box);
    QVERIFY(target);

    // An empty entry: the message, Save enabled, nothing inserted.
    f->cmbclinicaldata->setCurrentIndex(position);
    f->cmdcupdate->click();
    QCOMPARE(msgboxscript::shownTexts(), QStringList{"please enter the clinical detail"});
    QCOMPARE(msgboxscript::shown().first().icon, Icon::Information);
    QVERIFY(f->cmdcsave->isEnabled());
    QVERIFY(target->toPlainText().isEmpty());

    // Two entries into the empty section: each under its own stamp, no leading line break.
    f->txtclinicaldata->setPlainText("fever");
    // The first entry is stamped with Opened; pinning Later before the second shows each entry
    // takes the clock at its own insert.
    f->cmdcupdate->click();
    pinNow(Later);
    f->txtclinicaldata->setPlainText("cough\nat night");
    f->cmdcupdate->click();
    // The expected text is stamp, line break, fever, line break, second stamp, line break, then
    // the entry with its own line break kept: no blank line between entries and none at the start.
    QCOMPARE(target->toPlainText(),
             stampOf(Opened) + "\nfever\n" + stampOf(Later) + "\ncough\nat night");
    // The entry box is emptied after each insert, and the section stays read-only: inserting does
    // not unlock it.
    QVERIFY(f->txtclinicaldata->toPlainText().isEmpty());
    QVERIFY(target->isReadOnly());
    QVERIFY(f->cmdcsave->isEnabled());
    for (QPlainTextEdit *other : {f->txtcc, f->txtpmh, f->txtfh, f->txtpe, f->txtmap, f->txtpnafv})
        if (other != target)
            QVERIFY2(other->toPlainText().isEmpty(), qPrintable(other->objectName()));
    // Each inserted entry is stored whole as one word of the clinical dictionary, line break
    // included, in insert order.
    QCOMPARE(column("SELECT word FROM autocomplete_dictionaryc ORDER BY rowid"),
             (QStringList{"fever", "cough\nat night"}));
    QVERIFY(session().AcClinical->GetList().contains("fever"));
    // Only the empty-entry message was shown; successful inserts show none.
    QCOMPARE(msgboxscript::shown().size(), 1);
}

void tst_patientchart::save()
{
    // Patient 8's row checks that saving addresses chartid 7 alone.
    db::live().exec("INSERT INTO clinicalinfo (patientname, chartid, chiefcomplaint)"
                    " VALUES ('Bo  Other', 8, 'theirs')");
    auto *f = openPatient(1); // "No data available"
    msgboxscript::clear();

    // Without a chief complaint: the message, the focus, nothing stored.
    f->cmdcedit->click();
    f->txtfh->setPlainText("diabetes");
    f->cmdcsave->click();
    // Chief complaint is the required field: Save refuses, moves focus to it, stores nothing and
    // leaves the boxes editable.
    QCOMPARE(msgboxscript::shownTexts(), QStringList{"'*' fields are required..."});
    QCOMPARE(f->focusWidget(), f->txtcc);
    QCOMPARE(TestEnv::rows("clinicalinfo").size(), 1);
    QVERIFY(f->cmdcsave->isEnabled());
    QVERIFY(!f->txtfh->isReadOnly());

    // The first Save adds the patient's row with the header's moment; the boxes as they are.
    msgboxscript::clear();
    f->txtcc->setPlainText("cough\nsince Monday");
    pinNow(Later); // saving later than the tab was opened
    // The stored date and time are the header's, taken when the tab was opened, not the Later
    // moment of saving.
    f->cmdcsave->click();
    QCOMPARE(msgboxscript::shownTexts(), QStringList{"Clinical Data Saved"});
    QCOMPARE(msgboxscript::shown().first().icon, Icon::Information);
    QVERIFY(!f->cmdcsave->isEnabled());
    QVERIFY(f->txtcc->isReadOnly() && f->txtfh->isReadOnly() && f->txtpnafv->isReadOnly());
    auto rows =
        db::live().select("SELECT patientname, chartid, chartdate, charttime, chiefcomplaint,"
                          " familyhistory, medicationprescription FROM clinicalinfo"
                          " WHERE chartid = 7");
    QCOMPARE(rows.size(), 1);
    // The stored name is the header's, with two spaces; line breaks are stored as CR LF; an
    // untouched box is stored as an empty string, not NULL.
    QCOMPARE(rows[0], (db::Row{"Ann  Lee", 7, "2024-03-05", "10:00:00", "cough\r\nsince Monday",
                               "diabetes", ""}));

    // Saving again rewrites that row; the other patient's row is untouched.
    f->cmdcedit->click();
    f->txtmap->setPlainText("aspirin");
    f->cmdcsave->click();
    QCOMPARE(column("SELECT medicationprescription FROM clinicalinfo WHERE chartid = 7"),
             QStringList{"aspirin"});
    // Rowid order shows the rewritten row stays after patient 8's, in place.
    QCOMPARE(column("SELECT chiefcomplaint FROM clinicalinfo ORDER BY rowid"),
             (QStringList{"theirs", "cough\r\nsince Monday"}));
}

namespace {
// Seeds three suggestions for patient 7, A, B and C in that order, with one for patient 8 between
// them, plus one performed test for 7; the tests rely on A, B and C being grid rows 1 to 3.
void seedSuggestions()
{
    db::live().exec("INSERT INTO test_suggested VALUES (7, '2024-02-01', 'A', 'first'),"
                    " (8, '2024-02-01', 'B', 'other patient'), (7, '2024-02-02', 'B', 'second'),"
                    " (7, '2024-02-03', 'C', 'third')");
    db::live().exec(
        "INSERT INTO test_performed VALUES (7, '2024-01-15', 'X-ray', 'chest', 'clear', 'City')");
}
} // namespace

void tst_patientchart::recordResult()
{
    seedSuggestions();
    auto *f = openPatient(2);
    // The tests tab's header takes its name and number from the general tab and its date from the
    // clock.
    QCOMPARE(f->lbltpatientname->text(), QStringLiteral("Ann  Lee"));
    QCOMPARE(f->lbltestid->text(), QStringLiteral("7"));
    QCOMPARE(f->lbltdate->text(), shortDate(Opened.date()));
    // The grids: the column names behind one fixed column, the patient's rows in stored order.
    QCOMPARE(gridRow(f->MSFlexGrid1, 0),
             (QStringList{"Test_Report_ID", "testdate", "testname", "testdescription", "testresult",
                          "testcenter"}));
    QCOMPARE(gridRow(f->MSFlexGrid1, 1),
             (QStringList{"7", shortDate(QDate(2024, 1, 15)), "X-ray", "chest", "clear", "City"}));
    // Header plus the three suggestions for patient 7; patient 8's row is left out.
    QCOMPARE(f->MSFlexGrid2->Rows(), 4);
    QCOMPARE(f->MSFlexGrid2->FixedCols(), 1);
    // Both date pickers start at the clock's date.
    QCOMPARE(f->DTPicker1->date(), Opened.date());
    QCOMPARE(f->DTPicker2->date(), Opened.date());

    // Any cell of a row chooses its suggestion; this test chooses from columns 1, 2 and 4.
    clickCell(f->MSFlexGrid2, 2, 1);
    QCOMPARE(f->txtnameoftest1->text(), QStringLiteral("B"));
    QCOMPARE(f->MSFlexGrid2->Col(), 3);
    f->DTPicker1->setDate(QDate(2024, 3, 1));
    f->txttestresult1->setPlainText("normal");
    f->Txttestcenter1->setText("Lab 2");
    // Recording takes name and description from the chosen suggestion and date, result and centre
    // from the fields, and shows no message.
    f->cmdupdate1->click();
    QVERIFY(msgboxscript::shownTexts().isEmpty());

    QCOMPARE(TestEnv::rows("test_performed").last(),
             (db::Row{7, "2024-03-01", "B", "second", "normal", "Lab 2"}));
    // Patient 7's B is gone from the suggestions while patient 8's B stays, so the removed row is
    // matched by patient as well as by name.
    QCOMPARE(column("SELECT testname || '/' || Test_Report_ID FROM test_suggested ORDER BY rowid"),
             (QStringList{"A/7", "B/8", "C/7"}));
    QCOMPARE(f->MSFlexGrid1->Rows(), 3);
    QCOMPARE(gridRow(f->MSFlexGrid1, 2),
             (QStringList{"7", shortDate(QDate(2024, 3, 1)), "B", "second", "normal", "Lab 2"}));
    QCOMPARE(f->MSFlexGrid2->Rows(), 3);
    // The suggestions grid shrinks to A and C, and the performed grid gains the new row after the
    // seeded one.
    QCOMPARE(gridRow(f->MSFlexGrid2, 1)[2] + gridRow(f->MSFlexGrid2, 2)[2], QStringLiteral("AC"));
    // After recording, the grid's current row is 2 while chosenSuggestion reads 0, and the three
    // fields are emptied.
    QCOMPARE(f->MSFlexGrid2->Row(), 2);
    QCOMPARE(f->chosenSuggestion(), 0);
    QVERIFY(f->txtnameoftest1->text().isEmpty() && f->txttestresult1->toPlainText().isEmpty() &&
            f->Txttestcenter1->text().isEmpty());
    // The test dictionary gains name, centre and result, in that rowid order.
    QCOMPARE(column("SELECT word FROM autocomplete_dictionaryt ORDER BY rowid"),
             (QStringList{"B", "Lab 2", "normal"}));

    // The last one, then the only one left: the grid keeps its header row alone.
    clickCell(f->MSFlexGrid2, 2, 2);
    f->txttestresult1->setPlainText("high");
    f->cmdupdate1->click();
    // With C gone, A is the only row left and is chosen from column 4.
    clickCell(f->MSFlexGrid2, 1, 4);
    f->txttestresult1->setPlainText("low");
    f->cmdupdate1->click();
    QCOMPARE(f->MSFlexGrid2->Rows(), 1);
    QCOMPARE(column("SELECT testname FROM test_suggested"), QStringList{"B"});
    // Performed rows in the order recorded: the seeded one, then B, C and A.
    QCOMPARE(column("SELECT testname FROM test_performed ORDER BY rowid"),
             (QStringList{"X-ray", "B", "C", "A"}));
}

void tst_patientchart::nextSuggestionThenResult()
{
    seedSuggestions();
    auto *f = openPatient(2);
    clickCell(f->MSFlexGrid2, 1, 3); // A
    // The new suggestion is dated by the second picker and named and described from the second set
    // of fields.
    f->DTPicker2->setDate(QDate(2024, 4, 1));
    f->txtnameoftest2->setText("D");
    f->txttestdescription->setPlainText("fourth\nfasting");
    f->cmdupdate2->click();
    // The new suggestion D is appended as row 4 and becomes the grid's current row.
    QCOMPARE(f->MSFlexGrid2->Rows(), 5);
    QCOMPARE(gridRow(f->MSFlexGrid2, 4),
             (QStringList{"7", shortDate(QDate(2024, 4, 1)), "D", "fourth\nfasting"}));
    QCOMPARE(f->MSFlexGrid2->Row(), 4);
    QVERIFY(f->txtnameoftest2->text().isEmpty() && f->txttestdescription->toPlainText().isEmpty());
    // Stored with CR LF where the grid shows a plain line break.
    QCOMPARE(TestEnv::rows("test_suggested").last(),
             (db::Row{7, "2024-04-01", "D", "fourth\r\nfasting"}));

    // A stays chosen: its result is recorded and D stays.
    f->txttestresult1->setPlainText("ok");
    f->cmdupdate1->click();
    // Although the current row moved to D, the recorded test is A, the one chosen by click.
    QCOMPARE(TestEnv::rows("test_performed").last().value(2), QVariant("A"));
    QCOMPARE(column("SELECT testname FROM test_suggested WHERE Test_Report_ID = 7 ORDER BY rowid"),
             (QStringList{"B", "C", "D"}));
    // With A removed, D moves up to row 3.
    QCOMPARE(gridRow(f->MSFlexGrid2, 3)[2], QStringLiteral("D"));

    // D, appended by this window, can be chosen and recorded too.
    clickCell(f->MSFlexGrid2, 3, 3);
    f->txttestresult1->setPlainText("done");
    f->cmdupdate1->click();
    QCOMPARE(column("SELECT testname FROM test_suggested WHERE Test_Report_ID = 7 ORDER BY rowid"),
             (QStringList{"B", "C"}));
    // The dictionary's first two words come from the suggestion insert: name, then description
    // with its plain line break.
    QCOMPARE(column("SELECT word FROM autocomplete_dictionaryt ORDER BY rowid").mid(0, 2),
             (QStringList{"D", "fourth\nfasting"}));
}

void tst_patientchart::recordRefusals()
{
    seedSuggestions();
    auto *f = openPatient(2);
    // No suggestion chosen; then a result missing.
    f->txttestresult1->setPlainText("normal");
    f->cmdupdate1->click();
    clickCell(f->MSFlexGrid2, 1, 3);
    f->txttestresult1->clear();
    f->cmdupdate1->click();
    f->txtnameoftest2->clear();
    f->cmdupdate2->click();
    QCOMPARE(msgboxscript::shownTexts(),
             (QStringList{"Please Select The Test And Enter The Test Result",
                          "Please Select The Test And Enter The Test Result",
                          "Name of test is required field"}));
    // Focus goes to the missing test name.
    QCOMPARE(f->focusWidget(), f->txtnameoftest2);

    // The chosen suggestion was recorded elsewhere meanwhile: nothing stored, grids unchanged.
    msgboxscript::clear();
    // A is deleted behind the window, while the window still has A chosen.
    db::live().exec("DELETE FROM test_suggested WHERE testname = 'A'");
    f->txttestresult1->setPlainText("normal");
    f->cmdupdate1->click();
    // The chosen row is not found, so the no-data message shows, nothing is stored, both grids
    // keep their rows, and the typed result stays for another try.
    QCOMPARE(msgboxscript::shownTexts(), QStringList{"No data available"});
    QCOMPARE(TestEnv::rows("test_performed").size(), 1);
    QCOMPARE(f->MSFlexGrid1->Rows(), 2);
    QCOMPARE(f->MSFlexGrid2->Rows(), 4);
    QCOMPARE(f->txttestresult1->toPlainText(), QStringLiteral("normal"));
}

void tst_patientchart::slide_data()
{
    QTest::addColumn<bool>("performed");
    QTest::newRow("tests performed") << true;
    QTest::newRow("tests suggested") << false;
}

void tst_patientchart::slide()
{
    QFETCH(bool, performed);
    auto *f = openPatient(2);
    // Each grid has its own pair of buttons and timers; the lambda calls the matching tick slot
    // directly.
    QPushButton *widen = performed ? f->Command1 : f->Command7;
    QPushButton *narrow = performed ? f->Command6 : f->Command4;
    QTimer *out = performed ? f->Timer1 : f->Timer3;
    QTimer *back = performed ? f->Timer2 : f->Timer4;
    QGroupBox *frame = performed ? f->Frame7 : f->Frame8;
    FlexGrid *grid = performed ? f->MSFlexGrid1 : f->MSFlexGrid2;
    const auto tick = [f, performed](bool widening) {
        if (performed)
            widening ? f->Timer1_Timer() : f->Timer2_Timer();
        else
            widening ? f->Timer3_Timer() : f->Timer4_Timer();
    };
    QVERIFY(!narrow->isVisibleTo(f) && widen->isVisibleTo(f));

    widen->click();
    QVERIFY(out->isActive());
    QCOMPARE(out->interval(), 15);
    out->stop(); // the test ticks by hand
    int steps = 0;
    QRect before = frame->geometry();
    // Ticks until the frame stops moving; steps counts only the ticks that changed its geometry.
    for (;;) {
        tick(true);
        if (frame->geometry() == before)
            break;
        before = frame->geometry();
        ++steps;
    }
    // The frame widens from 6615 to 13415 twips, 6800 in 68 steps of 100. The suggested frame also
    // moves left from 6840 to 40, so its right edge stays at 13455, and both grids widen by the
    // same 6800.
    QCOMPARE(steps, 68);
    QCOMPARE(frame->geometry(), twipsRect(performed ? 120 : 40, 1320, 13415, 4455));
    QCOMPARE(grid->geometry(), twipsRect(performed ? 120 : 140, 360, 13175, 3975));
    QVERIFY(narrow->isVisibleTo(f) && !widen->isVisibleTo(f));
    QVERIFY(!out->isActive());

    narrow->click();
    QVERIFY(back->isActive());
    back->stop();
    steps = 0;
    // before still holds the widened geometry, so only a tick that moves the frame is counted.
    for (;;) {
        tick(false);
        if (frame->geometry() == before)
            break;
        before = frame->geometry();
        ++steps;
    }
    QCOMPARE(steps, 68);
    // Narrowing takes 68 steps back to the exact starting geometry.
    QCOMPARE(frame->geometry(), twipsRect(performed ? 120 : 6840, 1320, 6615, 4455));
    QCOMPARE(grid->geometry(), twipsRect(performed ? 120 : 140, 360, 6375, 3975));
    QVERIFY(!narrow->isVisibleTo(f) && widen->isVisibleTo(f));
}

void tst_patientchart::printRequests_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("kind");
    QTest::newRow("cmdprintc") << "cmdprintc"
                               << "clinicalall";
    QTest::newRow("Image1") << "Image1"
                            << "clinicalcc";
    QTest::newRow("Image2") << "Image2"
                            << "clinicalpmh";
    QTest::newRow("Image3") << "Image3"
                            << "clinicalfh";
    QTest::newRow("Image4") << "Image4"
                            << "clinicalpe";
    QTest::newRow("Image5 beside the progress notes") << "Image5"
                                                      << "clinicalpnafv";
    QTest::newRow("Image6 beside the medication") << "Image6"
                                                  << "clinicalmap";
    // The two test reports print from tab 2, every other control from the chart tab.
    QTest::newRow("cmdprintp") << "cmdprintp"
                               << "testperformed";
    QTest::newRow("cmdprints") << "cmdprints"
                               << "testsuggested";
}

void tst_patientchart::printRequests()
{
    QFETCH(QString, control);
    QFETCH(QString, kind);
    db::live().exec("INSERT INTO clinical_profile (clinicname) VALUES ('Clinic')");
    db::live().exec("INSERT INTO physician_profile (physicianname) VALUES ('Dr. A')");
    seedSuggestions();
    // The same condition picks the tab again after choosing a suggestion: tab 2 for the test
    // report buttons, tab 1 otherwise.
    auto *f = openPatient(control.startsWith("cmdprint") && control != "cmdprintc" ? 2 : 1);
    // A suggestion chosen before the report stays chosen after it.
    f->SSTab1->setCurrentIndex(2);
    // B is chosen on the tests tab before switching to the tab with the print control.
    clickCell(f->MSFlexGrid2, 2, 3);
    f->SSTab1->setCurrentIndex(control.startsWith("cmdprint") && control != "cmdprintc" ? 2 : 1);
    auto *w = f->findChild<QWidget *>(control);
    QVERIFY(w && w->isVisible());
    // Buttons are clicked; the image labels take a mouse click instead.
    if (auto *b = qobject_cast<QPushButton *>(w))
        b->click();
    else
        QTest::mouseClick(w, Qt::LeftButton);
    // The request reaches the preview through the session: what to print and the calling window,
    // with the preview form loaded.
    QCOMPARE(session().strPrintWhat, kind);
    QCOMPARE(session().strPrintFrom, QStringLiteral("patientinfo"));
    QVERIFY(Forms::loaded<frmprintpreview>());
    // Recording after the preview stores B, so opening the report did not clear the choice.
    f->txttestresult1->setPlainText("normal");
    f->cmdupdate1->click();
    QCOMPARE(TestEnv::rows("test_performed").last().value(2), QVariant("B"));
}

void tst_patientchart::nurseChartAndMedication()
{
    // One observation for patient 7 and one for 8; the chart must list only patient 7's.
    recordstables::appendNurseObservation({"Mary", 7, Opened, {}, "slept"});
    recordstables::appendNurseObservation({"Mary", 8, Opened, {}, "not this one"});
    auto *f = openPatient(1);
    msgboxscript::clear();

    // The nurse chart lists the window's patient; pressed again it comes forward as it is.
    f->Command8->click();
    auto *chart = Forms::loaded<frmnursechart>();
    QVERIFY(chart && chart->isVisible());
    QCOMPARE(chart->patientId(), std::optional<qint64>(7));
    // Header plus patient 7's single observation.
    QCOMPARE(chart->MSFlexGrid1->Rows(), 2);
    // Added after the chart opened; a second press brings the same form forward without reloading,
    // so it still has two rows.
    recordstables::appendNurseObservation({"Ina", 7, Later, {}, "new"});
    f->Command8->click();
    QCOMPARE(Forms::loaded<frmnursechart>(), chart);
    QCOMPARE(chart->MSFlexGrid1->Rows(), 2);

    // The medication chart exports into this window's medication section and enables Save,
    // also when it has no rows.
    QTest::mouseClick(f->Image7, Qt::LeftButton);
    auto *m = Forms::loaded<frmmedication>();
    QVERIFY(m && m->isVisible());
    // The medication form learns through the session that this window called it.
    QCOMPARE(session().MedicationCaller, QStringLiteral("patientinfo"));
    QVERIFY(m->Command1->isEnabled());
    // Exporting an empty list still enables Save, but the chart does not count as changed, so the
    // reload after the tab switch may replace it.
    m->Command1->click();
    QVERIFY(f->cmdcsave->isEnabled());
    QVERIFY(!f->chartChanged());
    f->SSTab1->setCurrentIndex(0);
    f->SSTab1->setCurrentIndex(1);
    msgboxscript::clear();
    m->txtmed->setText("Amoxicillin");
    m->txtmedduration->setText("5 days");
    m->txtdose->setText("Twice daily");
    m->cmdadd->click();
    // The reload after the empty export disabled Save again, and adding a line in the medication
    // form does not enable it; only exporting does.
    QVERIFY(!f->cmdcsave->isEnabled());
    m->Command1->click();
    // The export carries the added medication into the medication section.
    QVERIFY(f->txtmap->toPlainText().contains("Amoxicillin"));
    QVERIFY(f->cmdcsave->isEnabled());
    // The exported medication is unsaved work: a tab switch keeps it.
    const QString exported = f->txtmap->toPlainText();
    f->SSTab1->setCurrentIndex(0);
    f->SSTab1->setCurrentIndex(1);
    QCOMPARE(f->txtmap->toPlainText(), exported);
    QVERIFY(msgboxscript::shownTexts().isEmpty());
}

QTEST_MAIN(tst_patientchart)
#include "tst_patientchart.moc"
