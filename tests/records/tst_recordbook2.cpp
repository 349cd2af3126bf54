/*
 * Qt Test cases drive the record book form through its clinical chart, tests and images tabs, plus
 * the image viewer and section title widgets on their own. Before each test, init builds a fresh
 * TestEnv and RecordingShell and four empty autocomplete lists. Most tests then call savedPatient,
 * which pins the clock and saves a new patient. Message boxes and file dialogs are scripted: an
 * answer is queued before the click that asks, and the shown texts and icons are checked
 * afterwards. Results are read back from database tables through TestEnv::rows and from the form's
 * grids through gridRow. cleanup unloads every form and unpins the clock before the environment is
 * dropped.
 */
#include "support/recordingshell.h"
#include "support/sectiontitles.h"
#include "support/testenv.h"

#include "platform/dates.h"
#include "platform/filedialogs.h"
#include "platform/flexgrid.h"
#include "platform/forms.h"
#include "platform/msgbox.h"
#include "platform/program.h"
#include "platform/twips.h"
#include "records/frmrecordbook.h"
#include "records/imagestore.h"
#include "records/imageviewer.h"
#include "records/sectiontitle.h"
#include "reports/frmprintpreview.h"
#include "services/clsautocomplete.h"
#include "services/picturestore.h"
#include "services/session.h"

#include <QAccessible>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>

using namespace platform;

namespace {
// The clock savedPatient pins. The chart's date and time columns come from it until the chart tab
// is entered again.
const QDateTime Opened(QDate(2024, 3, 5), QTime(10, 0, 0));

// A saved new patient; the general Save's question is answered Yes, so the chart tab is open
// with its header written at Opened.
frmrecordbook *savedPatient()
{
    // The clock is pinned before the form loads, so any time the form takes while loading is
    // Opened.
    pinNow(Opened);
    auto *f = Forms::show<frmrecordbook>();
    f->activateWindow();
    f->txtfirstname->setText("John");
    f->txtlastname->setText("Smith");
    // The two calendars are set through their click handlers, the same path a user's pick takes.
    f->MonthView1_DateClick(QDate(1980, 5, 1));
    f->MonthView2_DateClick(QDate(2024, 3, 1));
    // The answer is queued before the click, because the question is asked inside cmdsave's
    // handler.
    msgboxscript::answer(QMessageBox::Yes);
    f->cmdsave->click();
    msgboxscript::start(); // forget the general tab's boxes
    return f;
}

// Scans the first column of every row of the table and matches the word exactly and
// case-sensitively.
bool wordStored(const QString &table, const QString &word)
{
    for (const db::Row &r : TestEnv::rows(table))
        if (r.value(0).toString() == word)
            return true;
    return false;
}

// Writes a solid-colour BMP whatever the extension of path, and returns the path so it can go
// straight to filedialogscript::answer or a grid comparison.
QString writePicture(const QString &path, const QSize &size)
{
    QImage img(size, QImage::Format_RGB32);
    img.fill(Qt::darkCyan);
    img.save(path, "BMP");
    return path;
}

// Reads every column of one grid row through TextMatrix. In the grids checked here, row 0 is the
// header and data starts at row 1.
QStringList gridRow(const FlexGrid *grid, int row)
{
    QStringList out;
    for (int c = 0; c < grid->Cols(); ++c)
        out.append(grid->TextMatrix(row, c));
    return out;
}
} // namespace

// Each slot starts from the state init builds, and cleanup tears it down, so no test sees another
// test's rows, files or forms.
class tst_recordbook2 : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void insert_data();
    void insert();
    void chartSaveStampsAndRewrites();
    void chartResetAndRequired();
    void testsSaves();
    void testWordTableFails();
    void viewerArithmetic_data();
    void viewerArithmetic();
    void viewerButtonsWithoutPicture();
    void imageSave();
    void imageNames_data();
    void imageNames();
    void imageImportAndListFailures();
    void imageRowFailureRemovesFile();
    void printControls_data();
    void printControls();
    void sectionTitlesAsTyped();
    void sectionTitleFollowsTextFontAndWidth();

private:
    // Owns the test's database and scratch folder, which are used through path() and rows(). It is
    // recreated for every test function.
    std::unique_ptr<TestEnv> m_env;
    std::unique_ptr<RecordingShell> m_shell;
};

void tst_recordbook2::init()
{
    m_env = std::make_unique<TestEnv>();
    m_shell = std::make_unique<RecordingShell>();
    // Each list starts empty, so any word found in GetList was added by the test's own saves.
    session().AcGeneral = std::make_unique<clsAutoComplete>();
    session().AcClinical = std::make_unique<clsAutoComplete>();
    session().AcTests = std::make_unique<clsAutoComplete>();
    session().AcImages = std::make_unique<clsAutoComplete>();
    // With autocomplete on, saves feed both the in-memory lists and the dictionary tables that
    // wordStored reads.
    session().AutoCompleteOn = true;
}

void tst_recordbook2::cleanup()
{
    // Forms are unloaded first, while the environment they were loaded against still exists.
    Forms::unloadAll();
    unpinNow();
    m_env.reset();
    m_shell.reset();
}

// Each row names the chooser position to insert at, the entries typed one after another, and the
// box expected to receive them. "duplicate titles" shows that the box is chosen by index even when
// two titles are equal. "titles changed under the window" shows that renaming the sections after
// the form loads does not move the target.
void tst_recordbook2::insert_data()
{
    QTest::addColumn<QStringList>("titles");   // empty: the shipped titles
    QTest::addColumn<bool>("renameAfterLoad"); // the titles change under the open window
    QTest::addColumn<int>("position");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<int>("section"); // 0-5 as the chooser lists them
    QTest::addColumn<QString>("text");
    for (int i = 0; i < 6; ++i)
        QTest::addRow("position %d", i)
            << QStringList() << false << i << QStringList{"entry"} << i << "entry";
    // Position 3 sits between the two "Same" entries, so choosing by title text would pick the
    // wrong box.
    QTest::newRow("duplicate titles") << QStringList{"A", "Same", "B", "Same", "C", "D"} << false
                                      << 3 << QStringList{"x"} << 3 << "x";
    // Two inserts into the same section are joined with a line break, giving "cough\nfever".
    QTest::newRow("cough then fever")
        << QStringList() << false << 0 << QStringList{"cough", "fever"} << 0 << "cough\nfever";
    QTest::newRow("titles changed under the window")
        << QStringList() << true << 4 << QStringList{"aspirin"} << 4 << "aspirin";
}

void tst_recordbook2::insert()
{
    QFETCH(QStringList, titles);
    QFETCH(bool, renameAfterLoad);
    QFETCH(int, position);
    QFETCH(QStringList, entries);
    QFETCH(int, section);
    QFETCH(QString, text);
    // Only rows that give titles rewrite the configuration. An empty list keeps the titles the
    // environment already holds.
    if (!titles.isEmpty())
        db::live().exec("UPDATE Clinical_chart_configuration SET section1 = ?, section2 = ?,"
                        " section3 = ?, section4 = ?, section5 = ?, section6 = ?",
                        {titles[0], titles[1], titles[2], titles[3], titles[4], titles[5]});
    auto *f = savedPatient();
    // The rename happens after the form has loaded its chooser.
    if (renameAfterLoad)
        db::live().exec("UPDATE Clinical_chart_configuration SET section1 = 'P', section2 = 'Q',"
                        " section3 = 'R', section4 = 'S', section5 = 'T', section6 = 'U'");
    f->cmbclinicalchart->setCurrentIndex(position);
    for (const QString &e : entries) {
        f->txtclinicalchart->setPlainText(e);
        f->cmdinsert->click();
        // Each insert empties the entry box and stores the word both in the clinical list and in
        // its dictionary table.
        QCOMPARE(f->txtclinicalchart->toPlainText(), QString());
        QVERIFY(session().AcClinical->GetList().contains(e));
        QVERIFY(wordStored("autocomplete_dictionaryc", e));
    }
    QPlainTextEdit *const boxes[] = {f->txtchiefcomplaint, f->txtpastmedicalhistory,
                                     f->txtfamilyhistory,  f->txtphysical,
                                     f->txtmedication,     f->txtprogress};
    // Only the chosen box holds the text. The other five stay empty.
    for (int i = 0; i < 6; ++i)
        QCOMPARE(boxes[i]->toPlainText(), i == section ? text : QString());
    QVERIFY(f->cmdresetc->isEnabled());
    // Save follows the chief complaint (section 0), so it turns on only for rows that insert
    // there.
    QCOMPARE(f->cmdsavec->isEnabled(), section == 0);
    QVERIFY(msgboxscript::shownTexts().isEmpty());

    // A further insert with the entry box now empty is refused with a warning.
    f->cmdinsert->click();
    QCOMPARE(msgboxscript::shownTexts(), QStringList{"please enter the clinical detail"});
    QCOMPARE(msgboxscript::shown().last().icon, Icon::Warning);
}

void tst_recordbook2::chartSaveStampsAndRewrites()
{
    auto *f = savedPatient();
    // Answering Yes in savedPatient leaves the chart tab (index 1) open.
    QCOMPARE(f->SSTab1->currentIndex(), 1);
    f->txtchiefcomplaint->setPlainText("cough\nfever");
    const QDateTime saved(QDate(2024, 3, 5), QTime(10, 7, 30));
    pinNow(saved);
    msgboxscript::answer(QMessageBox::Yes);
    f->cmdsavec->click();
    QCOMPARE(msgboxscript::shownTexts(),
             QStringList{"clinical data saved.\nDo you want to fill test reports?"});
    // The follow-up question has no icon. Answering Yes moves on to the tests tab (index 2).
    QCOMPARE(msgboxscript::shown().last().icon, Icon::None);
    QCOMPARE(f->SSTab1->currentIndex(), 2);
    QVERIFY(!f->cmdsavec->isEnabled());

    // Each section's text is prefixed with a stamp made of the short date, a space and the long
    // time of the save. Here that is 10:07:30, not the time the tab was opened.
    const QString stamp = shortDate(saved.date()) + " " + longTime(saved.time());
    auto rows = TestEnv::rows("clinicalinfo");
    QCOMPARE(rows.size(), 1);
    const db::Row &r = rows[0];
    // The name column holds the first and last name separated by two spaces.
    QCOMPARE(r[0].toString(), QStringLiteral("John  Smith"));
    QCOMPARE(r[1].toLongLong(), 1);
    // The date and time columns keep Opened, when the tab was entered, not the save time.
    QCOMPARE(r[2].toString(), QStringLiteral("2024-03-05"));
    QCOMPARE(r[3].toString(), QStringLiteral("10:00:00"));
    // Stored text uses CRLF line breaks, with the stamp on its own first line.
    QCOMPARE(r[4].toString(), stamp + "\r\ncough\r\nfever");
    for (int c = 5; c <= 9; ++c)
        QCOMPARE(r[c].toString(), stamp + "\r\n");
    // The box itself keeps its LF text. Only the stored copy is converted.
    QCOMPARE(f->txtchiefcomplaint->toPlainText(), QStringLiteral("cough\nfever"));

    // A later entry to the tab and a second Save rewrite the one row; No closes the book.
    const QDateTime later(QDate(2024, 3, 6), QTime(9, 15, 0));
    pinNow(later);
    // Entering the tab again takes the new time, so the second save's date and time columns read
    // 2024-03-06 09:15:00.
    f->SSTab1->setCurrentIndex(1);
    f->txtfamilyhistory->setPlainText("asthma");
    // No to the follow-up question closes the record book instead of moving on to the tests tab.
    msgboxscript::answer(QMessageBox::No);
    f->cmdsavec->click();
    rows = TestEnv::rows("clinicalinfo");
    // The second save updates the existing row. It does not add a row.
    QCOMPARE(rows.size(), 1);
    const QString laterStamp = shortDate(later.date()) + " " + longTime(later.time());
    QCOMPARE(rows[0][2].toString(), QStringLiteral("2024-03-06"));
    QCOMPARE(rows[0][3].toString(), QStringLiteral("09:15:00"));
    // The chief complaint is stamped again with the later time, even though its text did not
    // change.
    QCOMPARE(rows[0][4].toString(), laterStamp + "\r\ncough\r\nfever");
    QCOMPARE(rows[0][5].toString(), laterStamp + "\r\nasthma");
    QVERIFY(!Forms::loaded<frmrecordbook>());
}

void tst_recordbook2::chartResetAndRequired()
{
    auto *f = savedPatient();
    f->txtpastmedicalhistory->setPlainText("none");
    f->cmdsavec_Click(); // the button is off without a chief complaint; the rule still holds
    // The required-fields box is a warning, and nothing is written.
    QCOMPARE(msgboxscript::shownTexts(), QStringList{"'*' fields are required..."});
    QCOMPARE(msgboxscript::shown().last().icon, Icon::Warning);
    QVERIFY(TestEnv::rows("clinicalinfo").isEmpty());

    f->txtchiefcomplaint->setPlainText("cough");
    f->txtclinicalchart->setPlainText("kept");
    msgboxscript::answer(QMessageBox::No);
    // No to the reset question leaves everything as typed.
    f->cmdresetc->click();
    QCOMPARE(f->txtchiefcomplaint->toPlainText(), QStringLiteral("cough"));
    msgboxscript::answer(QMessageBox::Yes);
    f->cmdresetc->click();
    QCOMPARE(msgboxscript::shownTexts().last(), QStringLiteral("Are you sure you want to reset?"));
    // Yes empties the section boxes, but the insert entry box keeps "kept".
    for (QPlainTextEdit *b : {f->txtchiefcomplaint, f->txtpastmedicalhistory})
        QCOMPARE(b->toPlainText(), QString());
    QCOMPARE(f->txtclinicalchart->toPlainText(), QStringLiteral("kept"));
    // With the chief complaint gone, Reset, Save and Print all switch off.
    for (QPushButton *b : {f->cmdresetc, f->cmdsavec, f->cmdprintc})
        QVERIFY2(!b->isEnabled(), qPrintable(b->objectName()));
}

void tst_recordbook2::testsSaves()
{
    auto *f = savedPatient();
    f->SSTab1->setCurrentIndex(2);
    const QDate picked(2024, 2, 20);
    f->DTPicker1->setDate(picked);

    // Required: name and result for tests performed, name for suggested tests.
    f->txttestnamep->setText("CBC");
    // Only the name is filled: a performed test also needs a result, and a suggested test needs a
    // name. Each save gives one warning, so there are two.
    f->cmdsavep->click();
    f->cmdsaves->click();
    QCOMPARE(msgboxscript::shownTexts(),
             (QStringList{"'*' fields are required", "'*' fields are required"}));
    QCOMPARE(msgboxscript::shown().last().icon, Icon::Warning);
    QVERIFY(TestEnv::rows("test_performed").isEmpty());
    QVERIFY(TestEnv::rows("test_suggested").isEmpty());

    const QStringList names = {"CBC", "ESR", "X-Ray"};
    for (const QString &n : names) {
        f->txttestnamep->setText(n);
        f->txttestcenterp->setText(n + " lab");
        f->txttestdescriptionp->setPlainText(n + " desc\nline");
        f->txttestresultp->setPlainText(n + " normal");
        f->cmdsavep->click();
        for (QString t : {f->txttestnamep->text(), f->txttestcenterp->text(),
                          f->txttestdescriptionp->toPlainText(), f->txttestresultp->toPlainText()})
            QVERIFY(t.isEmpty());
        // After each save the entry fields are cleared, but the picked date stays for the next
        // test.
        QCOMPARE(f->DTPicker1->date(), picked);
    }
    const auto rows = TestEnv::rows("test_performed");
    QCOMPARE(rows.size(), 3);
    // 4 rows: the header plus the three saved tests.
    QCOMPARE(f->MSFlexGrid1->Rows(), 4);
    for (int i = 0; i < 3; ++i) {
        const QString &n = names[i];
        // Database order is patient id, ISO date, name, CRLF description, result, centre. The grid
        // instead shows the short date and puts the centre before the description, which keeps LF.
        QCOMPARE(rows[i],
                 (db::Row{1LL, "2024-02-20", n, n + " desc\r\nline", n + " normal", n + " lab"}));
        QCOMPARE(gridRow(f->MSFlexGrid1, i + 1), (QStringList{"1", shortDate(picked), n, n + " lab",
                                                              n + " desc\nline", n + " normal"}));
        // The centre goes to the in-memory tests list, while the result is only checked in the
        // dictionary table.
        QVERIFY(session().AcTests->GetList().contains(n + " lab"));
        QVERIFY(wordStored("autocomplete_dictionaryt", n + " normal"));
    }

    f->txttestnames->setText("MRI");
    f->txttestdescriptions->setPlainText("brain");
    f->cmdsaves->click();
    // A suggested test is stored with today's date, not the date in DTPicker1, which still holds
    // 2024-02-20.
    QCOMPARE(TestEnv::rows("test_suggested"),
             (QVector<db::Row>{{1LL, QDate::currentDate().toString(Qt::ISODate), "MRI", "brain"}}));
    QCOMPARE(gridRow(f->MSFlexGrid2, 1),
             (QStringList{"1", shortDate(QDate::currentDate()), "MRI", "brain"}));
    QVERIFY(wordStored("autocomplete_dictionaryt", "MRI"));
    QVERIFY(wordStored("autocomplete_dictionaryt", "brain"));
    // Suggested-test words reach the dictionary table but not the in-memory list.
    QVERIFY(!session().AcTests->GetList().contains("MRI"));
    QVERIFY(f->txttestnames->text().isEmpty());

    // The resets ask, then empty the entry and put the date back to today; grids stay.
    f->DTPicker1->setDate(picked);
    f->txttestnamep->setText("x");
    f->txttestnames->setText("y");
    msgboxscript::answer(QMessageBox::Yes);
    // Both resets ask first. Yes clears their own entries and sets DTPicker1 back to today.
    f->cmdresetp->click();
    msgboxscript::answer(QMessageBox::Yes);
    f->cmdresets->click();
    QCOMPARE(f->DTPicker1->date(), QDate::currentDate());
    QVERIFY(f->txttestnamep->text().isEmpty());
    QVERIFY(f->txttestnames->text().isEmpty());
    // Resets leave the grids alone: still header plus three, and header plus one.
    QCOMPARE(f->MSFlexGrid1->Rows(), 4);
    QCOMPARE(f->MSFlexGrid2->Rows(), 2);
}

void tst_recordbook2::testWordTableFails()
{
    auto *f = savedPatient();
    f->SSTab1->setCurrentIndex(2);
    // With the dictionary table gone, storing the words fails after the test row itself is
    // written.
    db::live().exec("DROP TABLE autocomplete_dictionaryt");
    f->txttestnamep->setText("CBC");
    f->txttestresultp->setPlainText("ok");
    msgboxscript::answer(QMessageBox::Ok);
    f->cmdsavep->click();
    // The failure is reported, but the save is not undone.
    QVERIFY(
        msgboxscript::shownTexts().contains(QStringLiteral("Please contact to Software Vendor")));
    // Stored, listed and emptied: nothing invites a second Save of the same test.
    QCOMPARE(TestEnv::rows("test_performed").size(), 1);
    QCOMPARE(f->MSFlexGrid1->Rows(), 2);
    QVERIFY(f->txttestnamep->text().isEmpty());
}

void tst_recordbook2::viewerArithmetic_data()
{
    // Start geometry, the step, and the painted geometry, position and size label after it.
    QTest::addColumn<QRectF>("start"); // left, top, width, height
    QTest::addColumn<QString>("step");
    QTest::addColumn<QRectF>("after");
    QTest::addColumn<QString>("size");
    // Start rectangle in twips for the zoom rows. Size labels are twips divided by 15 and
    // truncated, so 4000 shows as 266.
    const QRectF z(100, 200, 4200, 4000);
    // Zoom in moves the picture 45 up and left and grows it by 90: 100−45=55, 200−45=155,
    // 4200+90=4290, 4000+90=4090. The label reads 4290/15=286 by 4090/15≈272.
    QTest::newRow("zoom in") << z << "in" << QRectF(55, 155, 4290, 4090) << "286 x 272";
    QTest::newRow("zoom in then out") << z << "in,out" << z << "280 x 266";
    // Centred gives 4200 by 4000 inside the 9000 by 6000 area, whatever the start:
    // (9000−4200)/2=2400 and (6000−4000)/2=1000.
    QTest::newRow("centered") << QRectF(0, 0, 640 * 15, 480 * 15) << "centered"
                              << QRectF(2400, 1000, 4200, 4000) << "280 x 266";
    // Fit fills the whole inner area at 0,0, so the label is the viewer's 600 by 400 pixels.
    QTest::newRow("fit") << QRectF(30, 40, 150, 9000) << "fit" << QRectF(0, 0, 9000, 6000)
                         << "600 x 400";
    // Zoom out is not clamped: 0+45, 0+45, 45−90=−45, 90−90=0, and the label reads −45/15=−3 by 0.
    QTest::newRow("zoom below zero")
        << QRectF(0, 0, 45, 90) << "out" << QRectF(45, 45, -45, 0) << "-3 x 0";
}

void tst_recordbook2::viewerArithmetic()
{
    QFETCH(QRectF, start);
    QFETCH(QString, step);
    QFETCH(QRectF, after);
    QFETCH(QString, size);
    ImageViewer v;
    // Inner size 9000 x 6000 twips inside the one-pixel frame.
    v.resize(600 + 2 * v.frameWidth(), 400 + 2 * v.frameWidth());
    QCOMPARE(v.innerWidth(), 9000.0f);
    QCOMPARE(v.innerHeight(), 6000.0f);
    QImage picture(640, 480, QImage::Format_RGB32);
    picture.fill(Qt::red);
    // A picture must be shown before the steps, because the viewer's buttons refuse to act on an
    // empty buffer.
    v.showPicture(picture);
    v.imageleft = start.x();
    v.imagetop = start.y();
    v.imagewidth = start.width();
    v.imageheight = start.height();
    // Steps are applied in order, so "in,out" undoes its own zoom and ends back on the start
    // rectangle.
    for (const QString &s : step.split(',')) {
        if (s == "in")
            v.zoomIn();
        else if (s == "out")
            v.zoomOut();
        else if (s == "centered")
            v.centered();
        else
            v.fit();
    }
    QCOMPARE(QRectF(v.imageleft, v.imagetop, v.imagewidth, v.imageheight), after);
    QCOMPARE(v.drawnAt(), after.topLeft());
    QCOMPARE(v.sizeText(), size);
    // Painting must also cope with the negative width from the last row.
    v.grab(); // paints, whatever the size
}

void tst_recordbook2::viewerButtonsWithoutPicture()
{
    auto *f = savedPatient();
    f->SSTab1->setCurrentIndex(3);
    // Each of the four buttons gives its own warning, so four identical texts are expected.
    for (QPushButton *b : {f->cmdfit, f->cmdoriginalsize, f->cmdzoomin, f->cmdzoomout})
        b->click();
    QCOMPARE(msgboxscript::shownTexts(), QStringList(4, "Please import an image"));
    QCOMPARE(msgboxscript::shown().last().icon, Icon::Warning);

    // The drag: the anchor is the last free move; the left button paints shifted, release
    // commits.
    ImageViewer v;
    v.resize(602, 402);
    v.show();
    QVERIFY(QTest::qWaitForWindowExposed(&v));
    // A drag before any picture is loaded draws nothing.
    v.dragMove(Qt::LeftButton, 10, 10);
    QVERIFY(!v.isDrawn()); // nothing in the buffer yet
    QImage picture(64, 48, QImage::Format_RGB32);
    v.showPicture(picture);
    v.imageleft = 100;
    v.imagetop = 200;
    // A move with no button sets the anchor at 1000,1000.
    v.dragMove(Qt::NoButton, 1000, 1000);
    // The left-button move is 300 right and 100 up from the anchor, so the picture is drawn at
    // 100+300, 200−100 = 400,100. The stored position does not change until release.
    v.dragMove(Qt::LeftButton, 1300, 900);
    QCOMPARE(v.drawnAt(), QPointF(400, 100));
    QCOMPARE(QPointF(v.imageleft, v.imagetop), QPointF(100, 200));
    // A move with two buttons held is ignored, and the drawing stays at 400,100.
    v.dragMove(Qt::LeftButton | Qt::RightButton, 2000, 2000);
    QCOMPARE(v.drawnAt(), QPointF(400, 100));
    v.dragRelease(1300, 900);
    QCOMPARE(QPointF(v.imageleft, v.imagetop), QPointF(400, 100));
    // Through the real mouse too: 20 pixels right is 300 twips.
    QTest::mouseMove(&v, QPoint(51, 51));
    QTest::mousePress(&v, Qt::LeftButton, {}, QPoint(51, 51));
    QTest::mouseRelease(&v, Qt::LeftButton, {}, QPoint(71, 51));
    // 20 pixels at 15 twips a pixel is 300, so imageleft goes from 400 to 700 while imagetop stays
    // 100.
    QCOMPARE(QPointF(v.imageleft, v.imagetop), QPointF(700, 100));
}

void tst_recordbook2::imageSave()
{
    // An existing patient id 6 makes the new patient 7, which then appears in every image file
    // name and row below.
    db::live().exec("INSERT INTO generalinfo (patientId) VALUES (6)");
    auto *f = savedPatient();
    QCOMPARE(f->txtpatientid->text(), QStringLiteral("7"));
    pinNow(QDateTime(QDate(2024, 3, 5), QTime(11, 30, 5)));
    f->SSTab1->setCurrentIndex(3);
    QVERIFY(!f->cmdsaveimage->isEnabled());
    QVERIFY(f->txtannotation->isReadOnly());
    // Screen readers know the image number by what it is while empty, then by the number.
    const auto spokenNumber = [f] {
        return QAccessible::queryAccessibleInterface(f->lblimgidinfo)->text(QAccessible::Name);
    };
    QCOMPARE(spokenNumber(), QStringLiteral("Image number"));

    const QString source = writePicture(m_env->path("xray.bmp"), QSize(640, 480));
    f->txtannotation->setText("old");
    filedialogscript::answer(source);
    // Loading a picture turns Save on, unlocks the annotation and clears the old annotation text.
    f->cmdaddnewimage->click();
    QCOMPARE(filedialogscript::asked().last(), QStringLiteral("select an image to add"));
    QVERIFY(f->cmdsaveimage->isEnabled());
    QVERIFY(!f->txtannotation->isReadOnly());
    QVERIFY(f->txtannotation->text().isEmpty());
    // The resolution label shows the size as displayed, starting at the picture's own 640 by 480.
    QCOMPARE(f->lblresolution->text(), QStringLiteral("640 x 480"));
    QCOMPARE(f->lblpicturename->text(), QDir::toNativeSeparators(source));
    QVERIFY(f->imageloaded);

    f->cmdsaveimage->click();
    QCOMPARE(msgboxscript::shownTexts(), QStringList{"Annotation is required field"});
    // The missing-annotation box has no icon, and no row is stored.
    QCOMPARE(msgboxscript::shown().last().icon, Icon::None);
    QVERIFY(TestEnv::rows("images").isEmpty());

    f->cmdzoomin->click();
    // After a zoom in, 640×15+90 = 9690 twips and 480×15+90 = 7290 twips show as 646 by 486.
    QCOMPARE(f->lblresolution->text(), QStringLiteral("646 x 486"));
    f->txtannotation->setText("xray");
    f->txtdescription->setPlainText("chest\nfront");
    f->txtcomment->setPlainText("clear");
    f->cmdsaveimage->click();
    // The buffer stays: a second Save stores the same picture as the next number.
    QVERIFY(f->cmdsaveimage->isEnabled());
    QVERIFY(!f->imageloaded);
    f->cmdsaveimage->click();

    // File names join the patient id, the image counter and the annotation, so 7, 0 and 1 give
    // 70xray and 71xray.
    const QString first = picturestore::pathFor("70xray.bmp");
    const QString second = picturestore::pathFor("71xray.bmp");
    const auto rows = TestEnv::rows("images");
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0], (db::Row{"John  Smith", 7LL, "2024-03-05", "11:30:05", "xray",
                               "chest\r\nfront", "clear", first, 0LL}));
    QCOMPARE(rows[1][7].toString(), second);
    QCOMPARE(rows[1][8].toLongLong(), 1);
    // The stored file has the picture's own size, not the zoomed one.
    QCOMPARE(QImage(first).size(), QSize(640, 480));
    QVERIFY(QFile::exists(second));
    QCOMPARE(
        gridRow(f->MSFlexGrid3, 1),
        (QStringList{"John  Smith", "7", shortDate(QDate(2024, 3, 5)), longTime(QTime(11, 30, 5)),
                     "xray", "chest\nfront", "clear", first, "0"}));
    QCOMPARE(f->MSFlexGrid3->TextMatrix(2, 8), QStringLiteral("1"));
    // The header row of the image grid is blank in all nine columns.
    QCOMPARE(gridRow(f->MSFlexGrid3, 0), QStringList(9, QString()));
    for (const char *w : {"xray", "clear"}) {
        QVERIFY(wordStored("autocomplete_dictionaryi", w));
        QVERIFY(session().AcImages->GetList().contains(w));
    }

    // A list click brings a row back and turns Save off.
    f->txtannotation->setText("changed");
    // A list click reloads the row's stored fields over any unsaved edit, so "changed" is
    // replaced.
    f->MSFlexGrid3->setRow(1);
    f->MSFlexGrid3_Click();
    QVERIFY(!f->cmdsaveimage->isEnabled());
    QVERIFY(f->imageloaded);
    QCOMPARE(f->txtannotation->text(), QStringLiteral("xray"));
    QCOMPARE(f->txtdescription->toPlainText(), QStringLiteral("chest\nfront"));
    QCOMPARE(f->lblimgidinfo->text(), QStringLiteral("0"));
    QCOMPARE(spokenNumber(), QStringLiteral("0"));
    // A reloaded picture is shown at its own size: 640 pixels is 9600 twips.
    QCOMPARE(f->imgmain->imagewidth, 640.0f * 15);
}

void tst_recordbook2::imageNames_data()
{
    QTest::addColumn<qint64>("patient");
    QTest::addColumn<qint64>("counter");
    QTest::addColumn<QString>("annotation");
    QTest::addColumn<QString>("taken"); // a stored row's file name or a file present
    QTest::addColumn<QString>("name");
    // Patient 7 and counter 0 are written side by side, giving the prefix 70.
    QTest::newRow("70xray") << 7LL << 0LL << "xray"
                            << ""
                            << "70xray.bmp";
    QTest::newRow("123a") << 12LL << 3LL << "a"
                          << ""
                          << "123a.bmp";
    // A row already holding 112x.bmp pushes the new name to the _2 suffix.
    QTest::newRow("112x held by a row") << 11LL << 2LL << "x"
                                        << "row:112x.bmp"
                                        << "112x_2.bmp";
    // The stored row names another folder and is in upper case, yet it still takes the name, so
    // names are compared by file name without regard to case.
    QTest::newRow("112x held by a row from another folder") << 11LL << 2LL << "x"
                                                            << "row:C:\\old\\images\\112X.BMP"
                                                            << "112x_2.bmp";
    // Patient 1 with counter 12 gives the same 112x stem, and a file already on disk counts as
    // taken just as a row does.
    QTest::newRow("file present") << 1LL << 12LL << "x"
                                  << "file:112x.bmp"
                                  << "112x_2.bmp";
    // When both 112x and 112x_2 exist, the next free suffix is _3.
    QTest::newRow("file and suffix present") << 1LL << 12LL << "x"
                                             << "file:112x.bmp,112x_2.bmp"
                                             << "112x_3.bmp";
    // An annotation made only of digits gets a suffix even with nothing taken.
    QTest::newRow("a photo's form") << 7LL << 0LL << "5"
                                    << ""
                                    << "705_2.bmp";
    // The path separators, colon, wildcard characters, quote, angle brackets, bar and tab each
    // become an underscore. The annotation's first dot is replaced too.
    QTest::newRow("unsafe annotation") << 7LL << 0LL << "../b\\c:d*?\"<>|\te"
                                       << ""
                                       << "70_._b_c_d_______e.bmp";
    // A row named 70ab.bmp does not block "%_", so % and _ are matched literally and not as
    // pattern characters.
    QTest::newRow("like wildcards") << 7LL << 0LL << "%_"
                                    << "row:70ab.bmp"
                                    << "70%_.bmp";
    // A name is bounded in bytes as well: 98 three-byte letters after "70" would pass the file
    // system's 255 bytes.
    const QString han = QString::fromUtf8("\u533b");
    // "70" (2 bytes), 66 letters of 3 bytes each (198) and ".bmp" (4) come to 204 bytes. The full
    // 98 letters would make 300 bytes.
    QTest::newRow("long annotation in three-byte letters")
        << 7LL << 0LL << han.repeated(98) << ""
        << QStringLiteral("70") + han.repeated(66) + QStringLiteral(".bmp");
}

void tst_recordbook2::imageNames()
{
    QFETCH(qint64, patient);
    QFETCH(qint64, counter);
    QFETCH(QString, annotation);
    QFETCH(QString, taken);
    QFETCH(QString, name);
    picturestore::folder();
    if (taken.startsWith("row:")) {
        QString stored = taken.mid(4);
        // A stored value with a backslash is kept as the full path given. A bare name is placed in
        // the picture folder.
        if (!stored.contains('\\'))
            stored = picturestore::pathFor(stored);
        db::live().exec("INSERT INTO images (imagefile) VALUES (?)", {stored});
    } else if (taken.startsWith("file:")) {
        for (const QString &n : taken.mid(5).split(','))
            writePicture(picturestore::pathFor(n), QSize(2, 2));
    }
    const QString path = patientstore::imageFileFor(patient, counter, annotation);
    QCOMPARE(QFileInfo(path).fileName(), name);
    // Whatever the annotation, the path stays inside the picture folder.
    QVERIFY(picturestore::isInside(path));

    QString longAnnotation(500, 'a');
    const QString bounded = patientstore::imageFileFor(patient, counter, longAnnotation);
    QVERIFY(bounded.endsWith(".bmp"));
    // 500 plain letters are cut to fewer than 130 characters, so the bound holds in characters as
    // well as in bytes.
    QVERIFY(QFileInfo(bounded).fileName().size() < 130);
    // Whatever the script, the name fits the file system and the picture can be written.
    QVERIFY(QFileInfo(path).fileName().toUtf8().size() <= 255);
    // Writing to the computed path must give a real file, which proves the name is usable.
    picturestore::save(QImage(2, 2, QImage::Format_RGB32), path);
    QVERIFY(QFileInfo(path).isFile());
}

void tst_recordbook2::imageImportAndListFailures()
{
    auto *f = savedPatient();
    f->SSTab1->setCurrentIndex(3);
    // Cancel changes nothing.
    filedialogscript::answer(QString());
    f->cmdaddnewimage->click();
    QVERIFY(msgboxscript::shownTexts().isEmpty());
    QVERIFY(!f->cmdsaveimage->isEnabled());

    const QString good = writePicture(m_env->path("good.bmp"), QSize(20, 10));
    filedialogscript::answer(good);
    f->cmdaddnewimage->click();
    QVERIFY(f->cmdsaveimage->isEnabled());

    QFile bad(m_env->path("bad.jpg"));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    bad.write("not a picture");
    bad.close();
    // A file with a picture's extension but no picture data is refused with a warning. The earlier
    // good picture is dropped: Save goes off, imageloaded clears and nothing is drawn.
    filedialogscript::answer(bad.fileName());
    f->cmdaddnewimage->click();
    QCOMPARE(msgboxscript::shownTexts(), QStringList{"The picture could not be opened."});
    QCOMPARE(msgboxscript::shown().last().icon, Icon::Warning);
    QVERIFY(!f->cmdsaveimage->isEnabled());
    QVERIFY(!f->imageloaded);
    QVERIFY(!f->imgmain->isDrawn());

    // A listed picture whose file is gone.
    filedialogscript::answer(good);
    f->cmdaddnewimage->click();
    f->txtannotation->setText("gone");
    f->cmdsaveimage->click();
    // Column 7 of the image grid holds the stored file's path, so removing it leaves a row with no
    // file.
    QVERIFY(QFile::remove(f->MSFlexGrid3->TextMatrix(1, 7)));
    // The recorded boxes are cleared so that only the list click's box is compared.
    msgboxscript::start();
    msgboxscript::answer(QMessageBox::Ok);
    f->MSFlexGrid3->setRow(1);
    f->MSFlexGrid3_Click();
    QCOMPARE(msgboxscript::shownTexts(),
             QStringList{"No image available or image file has been deleted"});
    QVERIFY(!f->cmdsaveimage->isEnabled());
}

void tst_recordbook2::imageRowFailureRemovesFile()
{
    auto *f = savedPatient();
    f->SSTab1->setCurrentIndex(3);
    filedialogscript::answer(writePicture(m_env->path("p.bmp"), QSize(8, 8)));
    f->cmdaddnewimage->click();
    f->txtannotation->setText("xray");
    const QStringList before = QDir(picturestore::folder()).entryList(QDir::Files);
    // Dropping the table makes the row insert fail after the picture file would have been written.
    db::live().exec("DROP TABLE images");
    msgboxscript::answer(QMessageBox::Ok);
    f->cmdsaveimage->click();
    QVERIFY(
        msgboxscript::shownTexts().contains(QStringLiteral("Please contact to Software Vendor")));
    // The folder holds the same files as before, so the written picture is removed again.
    QCOMPARE(QDir(picturestore::folder()).entryList(QDir::Files), before);
    QCOMPARE(f->MSFlexGrid3->Rows(), 1);
    // The counter and the loaded flag are unchanged, so the same picture can still be saved once
    // the fault is cleared.
    QCOMPARE(f->imagecounter, 0);
    QVERIFY(f->imageloaded);
}

void tst_recordbook2::printControls_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("kind");
    // Image1 to Image6 are the six section icons. The buttons print whole tabs.
    QTest::newRow("Image1") << "Image1"
                            << "clinicalcc";
    QTest::newRow("Image2") << "Image2"
                            << "clinicalpmh";
    QTest::newRow("Image3") << "Image3"
                            << "clinicalfh";
    QTest::newRow("Image4") << "Image4"
                            << "clinicalpe";
    QTest::newRow("Image5") << "Image5"
                            << "clinicalmap";
    QTest::newRow("Image6") << "Image6"
                            << "clinicalpnafv";
    QTest::newRow("cmdprintc") << "cmdprintc"
                               << "clinicalall";
    QTest::newRow("cmdprintp") << "cmdprintp"
                               << "testperformed";
    QTest::newRow("cmdprints") << "cmdprints"
                               << "testsuggested";
    QTest::newRow("cmdprinti") << "cmdprinti"
                               << "images";
}

void tst_recordbook2::printControls()
{
    QFETCH(QString, control);
    QFETCH(QString, kind);
    // The clinic and physician profiles are filled so that printing has its header data.
    db::live().exec("INSERT INTO clinical_profile (clinicname) VALUES ('Clinic')");
    db::live().exec("INSERT INTO physician_profile (physicianname) VALUES ('Dr. A')");
    auto *f = savedPatient();
    f->txtchiefcomplaint->setPlainText("cough"); // Print All follows the chart's rule
    QVERIFY(f->Image7->isEnabled());             // never disabled: it opens the medication chart
    auto *w = f->findChild<QWidget *>(control);
    QVERIFY(w);
    QVERIFY(w->isEnabled());
    // The icons are labels, so they get a real mouse click. The buttons are clicked directly.
    if (auto *b = qobject_cast<QPushButton *>(w))
        b->click();
    else
        QTest::mouseClick(w, Qt::LeftButton);
    // The controls only record what to print and from which form.
    QCOMPARE(session().strPrintWhat, kind);
    QCOMPARE(session().strPrintFrom, QStringLiteral("recordbook"));
}

// Titles are shown as typed, "&" and all (no access key), a long one cut with an ellipsis and
// whole as its tool tip; the boxes are named after them for screen readers, the print icons'
// tool tips follow them, each icon stands at its title's right end, and a section's report
// carries the whole title as typed.
void tst_recordbook2::sectionTitlesAsTyped()
{
    // The titles mix ampersands, an HTML-like tag and lengths both shorter and longer than the
    // labels.
    const QStringList titles = {
        "Chief Complaint*",
        "Past &Medical History, Previous Operations, Hospital Stays And Vaccinations",
        "R&D",
        "Exam &Vitals",
        "<b>Drugs</b> given, prescriptions written and allergies to medicines noted",
        "Notes && more"};
    db::live().exec("UPDATE Clinical_chart_configuration SET section1 = ?, section2 = ?,"
                    " section3 = ?, section4 = ?, section5 = ?, section6 = ?",
                    {titles[0], titles[1], titles[2], titles[3], titles[4], titles[5]});
    db::live().exec("INSERT INTO clinical_profile (clinicname) VALUES ('Clinic')");
    db::live().exec("INSERT INTO physician_profile (physicianname) VALUES ('Dr. A')");
    auto *f = savedPatient();
    SectionTitle *const labels[] = {f->lblcc, f->lblpmh, f->lblfh,
                                    f->lblpe, f->lblmap, f->lblpnafv};
    QPlainTextEdit *const boxes[] = {f->txtchiefcomplaint, f->txtpastmedicalhistory,
                                     f->txtfamilyhistory,  f->txtphysical,
                                     f->txtmedication,     f->txtprogress};
    QLabel *const icons[] = {f->Image1, f->Image2, f->Image3, f->Image4, f->Image5, f->Image6};
    for (int i = 0; i < 6; ++i) {
        // The shared helper checks text, elision, tool tip and accessible naming. After a failure,
        // the geometry checks below would only add noise.
        checkSectionTitle(labels[i], boxes[i], icons[i], titles[i]);
        if (QTest::currentTestFailed())
            return;
        // The icon stands at its title's right end, over its box.
        const QRect title = labels[i]->geometry(), icon = icons[i]->geometry(),
                    box = boxes[i]->geometry();
        // (The medication section's title ends before the medication chart's icon.)
        const QRect before = icons[i] == f->Image5 ? f->Image7->geometry() : title;
        // The icon starts to the right of its title or, in the medication section, of the
        // medication chart's icon, and less than 700 twips after it.
        QVERIFY2(icon.left() > before.right() && icon.left() - before.right() < px(700),
                 qPrintable(icons[i]->objectName()));
        QVERIFY(before == title || before.left() > title.right());
        QVERIFY(icon.bottom() <= box.top() && icon.intersects(before.adjusted(0, 0, px(700), 0)));
        // The icon's right edge stays within 300 twips inside and 150 twips outside the right edge
        // of its box.
        QVERIFY(icon.right() >= box.right() - px(300) && icon.right() <= box.right() + px(150));
    }

    // A section's report carries its whole title, however the label cuts it.
    f->Image2->setFocus();
    QTest::mouseClick(f->Image2, Qt::LeftButton);
    auto *preview = Forms::loaded<frmprintpreview>();
    QVERIFY(preview);
    // The section's preview contains the full second title, even though its label shows it cut.
    QVERIFY2(preview->rtb->toPlainText().contains(titles[1]),
             qPrintable(preview->rtb->toPlainText()));
}

// The title is measured once for its text, font and resolution: whatever changes, what the label
// shows and its tool tip are what a fresh measurement gives.
void tst_recordbook2::sectionTitleFollowsTextFontAndWidth()
{
    QWidget window;
    // The title sits in a plain window, so its width is set only by resize and never by a layout.
    auto *title = new SectionTitle(&window);
    title->setTitle(QStringLiteral("Chief Complaint"));
    title->resize(px(3000), px(300));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QFont big = title->font();
    big.setPointSizeF(big.pointSizeF() * 3);
    const QString longer =
        QStringLiteral("Past Medical History, Previous Operations And Hospital Stays");
    const struct
    {
        const char *step;
        // Each step changes the text, the width or the font, and every step is measured afresh
        // below.
        std::function<void()> run;
    } steps[] = {
        {"short title, wide label", [] {}},
        {"longer title by setTitle", [&] { title->setTitle(longer); }},
        {"label widened", [&] { title->resize(px(9000), px(300)); }},
        {"font tripled", [&] { title->setFont(big); }},
        {"font as before", [&] { title->setFont(QFont()); }},
        {"label narrowed", [&] { title->resize(px(1500), px(300)); }},
        {"text set as a label's, then resized",
         [&] {
             // setText, the path a plain label uses, must be tracked just like setTitle.
             title->setText(QStringLiteral("Rx"));
             title->resize(px(1400), px(300));
         }},
        {"text set as a label's, then the font changed",
         [&] {
             title->setText(longer);
             title->setFont(big);
         }},
    };
    for (const auto &s : steps) {
        s.run();
        // The font metrics take the widget as the paint device, so they use the screen resolution
        // the label draws at.
        const QFontMetrics fm(title->font(), title);
        const int room = title->contentsRect().width();
        // Fitting is judged against the contents width, the room left after the frame and margins.
        const bool fits = fm.horizontalAdvance(title->text()) <= room;
        QVERIFY2(title->shown() ==
                     (fits ? title->text() : fm.elidedText(title->text(), Qt::ElideRight, room)),
                 s.step);
        // The tool tip is empty whenever the whole title shows, and holds the full text whenever
        // it is cut.
        QVERIFY2(title->toolTip() == (fits ? QString() : title->text()), s.step);
    }
}

// Creates the application the widgets need and runs every private slot, with init and cleanup
// around each one.
QTEST_MAIN(tst_recordbook2)
#include "tst_recordbook2.moc"
