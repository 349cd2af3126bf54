/*
 * Drives the record book window through its widgets and handlers, then checks what reaches the
 * database, the photo files, the session and the message boxes. init gives each test a fresh
 * TestEnv, a RecordingShell that records status panels and emits shell signals, four new
 * completion lists and completion switched on; cleanup unloads the forms and restores the default
 * locale. Answers for message boxes and file dialogs are queued with msgboxscript and
 * filedialogscript before the click that shows them, and the texts shown are read back afterwards.
 * The helpers open the book, fill the four required fields and press Save with an answer queued
 * for the question that follows a save.
 */
#include "support/recordingshell.h"
#include "support/testenv.h"

#include "platform/dates.h"
#include "platform/filedialogs.h"
#include "platform/flexgrid.h"
#include "platform/forms.h"
#include "platform/msgbox.h"
#include "platform/program.h"
#include "records/frmmedication.h"
#include "records/frmnurse.h"
#include "records/frmnursechart.h"
#include "records/frmrecordbook.h"
#include "records/frmsearchpatient.h"
#include "records/patientprocedures.h"
#include "records/sectiontitle.h"
#include "reference/frmicd10.h"
#include "reference/frmicd9cm.h"
#include "reference/frmphysicianprofile.h"
#include "reports/frmprintpreview.h"
#include "services/clsautocomplete.h"
#include "services/picturestore.h"
#include "services/session.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

using namespace platform;

namespace {
// Activating the window lets the focus tests wait until it is the active window before they move
// focus.
frmrecordbook *openBook()
{
    auto *f = Forms::show<frmrecordbook>();
    f->activateWindow();
    return f;
}

// The date handlers are called directly instead of clicking the calendars; 1980 to 2024 gives the
// age 44 that minimalSave finds stored.
void fill(frmrecordbook *f, const QString &first = "John", const QString &last = "Smith")
{
    f->txtfirstname->setText(first);
    f->txtlastname->setText(last);
    f->MonthView1_DateClick(QDate(1980, 5, 1));
    f->MonthView2_DateClick(QDate(2024, 3, 1));
}

void save(frmrecordbook *f, QMessageBox::StandardButton answer = QMessageBox::Yes)
{
    // Queued first because the Save handler shows its question box during the click.
    msgboxscript::answer(answer);
    f->cmdsave->click();
}

// Always writes photo.BMP in the given folder, so each call replaces the previous photo there.
QString writeBmp(const QString &folder, const QSize &size)
{
    QImage img(size, QImage::Format_RGB32);
    img.fill(Qt::darkGreen);
    const QString path = QDir(folder).filePath("photo.BMP");
    img.save(path, "BMP");
    return path;
}
} // namespace

class tst_recordbook : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void loadProposesNumberAndDisablesButtons();
    void minimalSave();
    void secondSaveAndResetRewriteTheSameRow();
    void noClosesAndReopenProposesNext();
    void raceGivesTheNextNumber();
    void photoAddEnableRule_data();
    void photoAddEnableRule();
    void savesTheChosenPhoto_data();
    void savesTheChosenPhoto();
    void saveFailures_data();
    void saveFailures();
    void datePicks_data();
    void datePicks();
    void usDatesRoundTrip();
    void requiredRule();
    void focusTable_data();
    void focusTable();
    void leaveChecks_data();
    void leaveChecks();
    void tabGate();
    void closedUnderItsMessageBox_data();
    void closedUnderItsMessageBox();
    void statusPasteClear();
    void requestReport_data();
    void requestReport();
    void icdButtonsOpenTheViewers();
    void enterInAYearBoxPressesNoButton_data();
    void enterInAYearBoxPressesNoButton();
    void noDefaultButtons();
    void closesWhenChartTitlesAreEdited();

private:
    // Created in init and dropped in cleanup, so every test starts with an empty database and no
    // recorded panels.
    std::unique_ptr<TestEnv> m_env;
    std::unique_ptr<RecordingShell> m_shell;
};

void tst_recordbook::init()
{
    m_env = std::make_unique<TestEnv>();
    m_shell = std::make_unique<RecordingShell>();
    // Fresh lists, so words added by one test's save are not seen by the next test.
    session().AcGeneral = std::make_unique<clsAutoComplete>();
    session().AcClinical = std::make_unique<clsAutoComplete>();
    session().AcTests = std::make_unique<clsAutoComplete>();
    session().AcImages = std::make_unique<clsAutoComplete>();
    session().AutoCompleteOn = true;
}

void tst_recordbook::cleanup()
{
    Forms::unloadAll();
    // usDatesRoundTrip switches the default locale; restoring it in cleanup works even when a
    // check fails midway.
    QLocale::setDefault(QLocale::c());
    m_env.reset();
    m_shell.reset();
}

void tst_recordbook::loadProposesNumberAndDisablesButtons()
{
    // The highest number is 41, so the window proposes 42; the two insurance names fill the
    // insurance list.
    db::live().exec("INSERT INTO generalinfo (patientId) VALUES (41)");
    db::live().exec("INSERT INTO listinsurance (name) VALUES ('Acme'), ('Zeta')");
    auto *f = openBook();
    QCOMPARE(f->windowTitle(), QStringLiteral("Record Book"));
    QCOMPARE(f->txtpatientid->text(), QStringLiteral("42"));
    for (QPushButton *b :
         {f->cmdsave, f->cmdprint, f->cmdreset, f->cmdsavec, f->cmdprintc, f->cmdresetc})
        QVERIFY2(!b->isEnabled(), qPrintable(b->objectName()));
    // Panel 2 shows the current patient's name.
    QCOMPARE(m_shell->panels.value(2), QStringLiteral("Patient : New Patient"));
    QCOMPARE(f->lblcc->text(), QStringLiteral("Chief Complaint*"));
    // The clinical chart list has six entries; gender starts with no choice.
    QCOMPARE(f->cmbclinicalchart->count(), 6);
    QCOMPARE(f->cmbinsurance->count(), 2);
    QCOMPARE(f->cmbmaritalstatus->itemText(2), QStringLiteral("Saparated"));
    QCOMPARE(f->cmbgender->currentText(), QString());
    QCOMPARE(f->MSFlexGrid1->TextMatrix(0, 3), QStringLiteral("Test Center"));
    QCOMPARE(f->MSFlexGrid2->TextMatrix(0, 3), QStringLiteral("Test Description"));
    // Green marks an active patient, which the session also records.
    QCOMPARE(f->statusColour(), QColor(0, 255, 0));
    QVERIFY(!f->MonthView1->isVisible() && !f->MonthView2->isVisible());
    QVERIFY(session().PatientActive);
}

void tst_recordbook::minimalSave()
{
    auto *f = openBook();
    fill(f, "John", "Smith");
    save(f, QMessageBox::Yes);
    const auto rows = TestEnv::rows("generalinfo");
    QCOMPARE(rows.size(), 1);
    // Column 0 is the patient number; column 2, the middle name, is left empty.
    QCOMPARE(rows[0][0].toLongLong(), 1);
    QCOMPARE(rows[0][2].toString(), QString());
    // Age is the difference of the years, 2024 − 1980 = 44.
    QCOMPARE(rows[0][18].toInt(), 44);
    // The default picture is stored as the patient's bitmap.
    const QString photo = picturestore::pathForNumber(1);
    QCOMPARE(rows[0][26].toString(), photo);
    QVERIFY(!picturestore::read(photo).isNull());
    QCOMPARE(QImageReader(photo).format(), QByteArray("bmp"));
    // Empty words are not stored; the others are, and reach the session list.
    const auto words = TestEnv::rows("autocomplete_dictionary");
    QCOMPARE(words.size(), 2);
    QVERIFY(session().AcGeneral->GetList().contains("Smith"));
    // Two spaces, because the empty middle name sits between first and last name.
    QCOMPARE(m_shell->panels.value(2), QStringLiteral("Patient : John  Smith"));
    QCOMPARE(msgboxscript::shownTexts().last(),
             QStringLiteral("patient data saved.\nDo you want to fill clinical data?"));
    // After a save, Save stays disabled until a field changes again.
    QVERIFY(!f->cmdsave->isEnabled());
    QVERIFY(f->generalsaved);
    // Yes goes on to the clinical chart, its header filled.
    QCOMPARE(f->SSTab1->currentIndex(), 1);
    QCOMPARE(f->lblcidc->text(), QStringLiteral("1"));
}

void tst_recordbook::secondSaveAndResetRewriteTheSameRow()
{
    auto *f = openBook();
    fill(f);
    save(f);
    f->SSTab1->setCurrentIndex(0);
    f->txtmiddlename->setText("Paul");
    // Editing a field after the save enables Save again.
    QVERIFY(f->cmdsave->isEnabled());
    save(f);
    QCOMPARE(TestEnv::rows("generalinfo").size(), 1);
    QCOMPARE(TestEnv::rows("generalinfo")[0][2].toString(), QStringLiteral("Paul"));
    QCOMPARE(m_shell->panels.value(2), QStringLiteral("Patient : John Paul Smith"));

    f->SSTab1->setCurrentIndex(0);
    msgboxscript::answer(QMessageBox::Yes);
    // Yes answers Reset's confirmation.
    f->cmdreset->click();
    QCOMPARE(f->txtfirstname->text(), QString());
    // Reset keeps the number of the saved row, so the next save goes back to that row.
    QCOMPARE(f->txtpatientid->text(), QStringLiteral("1"));
    QVERIFY(!f->cmdreset->isEnabled() && !f->cmdsave->isEnabled());
    fill(f, "Mary", "Jones");
    save(f);
    const auto rows = TestEnv::rows("generalinfo");
    // Mary rewrites the row of number 1 instead of adding a second row.
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0][0].toLongLong(), 1);
    QCOMPARE(rows[0][1].toString(), QStringLiteral("Mary"));
}

void tst_recordbook::noClosesAndReopenProposesNext()
{
    auto *f = openBook();
    fill(f);
    // Answering No to the question closes the book after the row is stored.
    save(f, QMessageBox::No);
    QVERIFY(!Forms::loaded<frmrecordbook>());
    QCOMPARE(TestEnv::rows("generalinfo").size(), 1);
    // Number 1 is taken, so a reopened book proposes 2.
    QCOMPARE(openBook()->txtpatientid->text(), QStringLiteral("2"));
}

void tst_recordbook::raceGivesTheNextNumber()
{
    auto *f = openBook();
    QCOMPARE(f->txtpatientid->text(), QStringLiteral("1"));
    {
        QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "other");
        other.setDatabaseName(db::databasePath());
        QVERIFY(other.open());
        // A nurse row with number 1 makes 1 taken for nextPatientNumber, even though no patient
        // row holds it.
        QSqlQuery(other).exec("INSERT INTO nurse_observation (patient_id) VALUES (1)");
        other.close();
    }
    QSqlDatabase::removeDatabase("other");
    fill(f);
    save(f);
    QVERIFY(msgboxscript::shownTexts().contains(
        QStringLiteral("Patient ID# 1 was taken meanwhile; this patient is saved as 2.")));
    QCOMPARE(f->txtpatientid->text(), QStringLiteral("2"));
    QCOMPARE(TestEnv::rows("generalinfo")[0][0].toLongLong(), 2);
    QVERIFY(QFile::exists(picturestore::pathForNumber(2)));
    // The photo is written only under the number finally used.
    QVERIFY(!QFile::exists(picturestore::pathForNumber(1)));
}

void tst_recordbook::photoAddEnableRule_data()
{
    QTest::addColumn<bool>("filled");
    QTest::newRow("all four filled") << true;
    QTest::newRow("last name missing") << false;
}

void tst_recordbook::photoAddEnableRule()
{
    QFETCH(bool, filled);
    auto *f = openBook();
    fill(f);
    QVERIFY(f->cmdsave->isEnabled());
    if (!filled) {
        f->txtlastname->blockSignals(true); // emptied without its own rule running
        f->txtlastname->clear();
        f->txtlastname->blockSignals(false);
        QVERIFY(f->cmdsave->isEnabled());
    }
    // Reset is disabled first so the test can see the photo add turn it on.
    f->cmdreset->setEnabled(false);
    filedialogscript::answer(writeBmp(m_env->folder(), QSize(30, 40)));
    f->cmdadd->click();
    QCOMPARE(filedialogscript::asked().last(), QStringLiteral("select a photo to add"));
    QVERIFY(f->cmdreset->isEnabled());
    // The add handler runs the required-field rule again: with the last name gone, Save and Print
    // turn off.
    QCOMPARE(f->cmdsave->isEnabled(), filled);
    QCOMPARE(f->cmdprint->isEnabled(), filled);
    // Cancel changes nothing.
    f->cmdreset->setEnabled(false);
    // An empty answer stands for a cancelled dialog.
    filedialogscript::answer(QString());
    f->cmdadd->click();
    QVERIFY(!f->cmdreset->isEnabled());
    // The photo added first is kept.
    QCOMPARE(f->photo().size(), QSize(30, 40));
}

void tst_recordbook::savesTheChosenPhoto_data()
{
    QTest::addColumn<QSize>("chosen");
    QTest::addColumn<QSize>("stored");
    // A photo is kept no larger than 1,024 pixels on its longer side, proportions kept.
    QTest::newRow("small") << QSize(30, 40) << QSize(30, 40);
    QTest::newRow("exactly 1024") << QSize(1024, 768) << QSize(1024, 768);
    // The shorter side is scaled by 1024/1025 and cut down, not rounded: 800 × 1024 / 1025 = 799.2
    // gives 799.
    QTest::newRow("one pixel over") << QSize(1025, 800) << QSize(1024, 799);
    QTest::newRow("landscape") << QSize(2048, 1536) << QSize(1024, 768);
    QTest::newRow("portrait") << QSize(1536, 2048) << QSize(768, 1024);
    // 50 × 1024 / 4000 = 12.8, stored as 12.
    QTest::newRow("a strip") << QSize(4000, 50) << QSize(1024, 12);
}

void tst_recordbook::savesTheChosenPhoto()
{
    QFETCH(QSize, chosen);
    QFETCH(QSize, stored);
    auto *f = openBook();
    fill(f);
    filedialogscript::answer(writeBmp(m_env->folder(), chosen));
    // Change picks the photo through the queued file dialog answer.
    f->cmdchange->click();
    save(f);
    QCOMPARE(picturestore::read(picturestore::pathForNumber(1)).size(), stored);
    // Remove brings back the default picture for the next Save.
    f->SSTab1->setCurrentIndex(0);
    f->cmdremove->click();
    // Changing a field enables Save again after the first save.
    f->txtcity->setText("Springfield");
    save(f);
    // Compared by size with no_image.jpg from the program folder.
    QCOMPARE(picturestore::read(picturestore::pathForNumber(1)).size(),
             picturestore::read(programPath("no_image.jpg")).size());
}

void tst_recordbook::saveFailures_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<bool>("rowStored");
    // A photo that cannot be written stores no row; the word table fails only after the row is
    // stored.
    QTest::newRow("photo cannot be written") << "photo" << false;
    QTest::newRow("word table fails") << "words" << true;
}

void tst_recordbook::saveFailures()
{
    QFETCH(QString, failure);
    QFETCH(bool, rowStored);
    auto *f = openBook();
    fill(f);
    if (failure == "photo") {
        // A plain file where the images folder belongs.
        QFile block(m_env->path("images"));
        QVERIFY(block.open(QIODevice::WriteOnly));
    } else {
        db::live().exec("DROP TABLE autocomplete_dictionary");
    }
    // Ok answers the error report; No answers the question that follows a save, when one is shown.
    msgboxscript::answer(QMessageBox::Ok); // the error report
    msgboxscript::answer(QMessageBox::No);
    f->cmdsave->click();
    QVERIFY(
        msgboxscript::shownTexts().contains(QStringLiteral("Please contact to Software Vendor")));
    // In the words case the row is in the table even though the error report was shown.
    QCOMPARE(TestEnv::rows("generalinfo").size(), rowStored ? 1 : 0);
    if (rowStored) {
        // The row is saved: reopening proposes the next number, and the book closed on No.
        QVERIFY(!Forms::loaded<frmrecordbook>());
        return;
    }
    // The failed save leaves the window as it was before, so Save can be pressed again.
    QVERIFY(!f->generalsaved);
    QVERIFY(f->cmdsave->isEnabled());
    // Mended, the same Save adds the row once.
    QFile::remove(m_env->path("images"));
    save(f);
    QCOMPARE(TestEnv::rows("generalinfo").size(), 1);
}

void tst_recordbook::datePicks_data()
{
    QTest::addColumn<QDate>("birth");
    QTest::addColumn<QDate>("entry");
    QTest::addColumn<bool>("birthFirst");
    QTest::addColumn<QString>("age");
    QTest::addColumn<bool>("entryKept");
    QTest::addColumn<QString>("warning");
    // The two warnings differ only by a double space: the first is shown when the entry year is
    // earlier than the birth year, the second when the year is the same but the entry date is
    // earlier.
    const QString one = "Date of entry can not be smaller than Date of Birth";
    const QString two = "Date of entry  can not be smaller than Date of Birth";
    QTest::newRow("year boundary")
        << QDate(2000, 12, 31) << QDate(2001, 1, 1) << true << "1" << true << "";
    // Age uses the years only: 2000-12-31 to 2001-01-01 gives 1, while a whole year inside 2001
    // gives 0.
    QTest::newRow("same year") << QDate(2001, 1, 1) << QDate(2001, 12, 31) << true << "0" << true
                               << "";
    QTest::newRow("earlier month")
        << QDate(2005, 6, 20) << QDate(2005, 3, 10) << true << "0" << false << two;
    QTest::newRow("earlier day") << QDate(2005, 6, 20) << QDate(2005, 6, 19) << true << "0" << false
                                 << two;
    // An earlier entry year leaves the age empty, while a same-year rejection still shows 0.
    QTest::newRow("earlier year") << QDate(2005, 6, 20) << QDate(2004, 8, 1) << true << "" << false
                                  << one;
    QTest::newRow("equal") << QDate(2005, 6, 20) << QDate(2005, 6, 20) << true << "0" << true << "";
    // A later birth date picked after the entry is checked too.
    QTest::newRow("birth picked later, later year")
        << QDate(2006, 1, 1) << QDate(2005, 1, 1) << false << "" << false << one;
    QTest::newRow("birth picked later, same year")
        << QDate(2005, 9, 1) << QDate(2005, 1, 1) << false << "0" << false << two;
}

void tst_recordbook::datePicks()
{
    QFETCH(QDate, birth);
    QFETCH(QDate, entry);
    QFETCH(bool, birthFirst);
    QFETCH(QString, age);
    QFETCH(bool, entryKept);
    QFETCH(QString, warning);
    auto *f = openBook();
    // With birthFirst false, the entry date is picked first and the later birth pick is checked
    // against it.
    if (birthFirst) {
        f->MonthView1_DateClick(birth);
        QCOMPARE(f->txtage->text(), QString()); // entry year still 1899
        f->MonthView2_DateClick(entry);
    } else {
        f->MonthView2_DateClick(entry);
        f->MonthView1_DateClick(birth);
    }
    QCOMPARE(f->txtage->text(), age);
    QCOMPARE(f->txtdateofbirth->text(), shortDate(birth));
    // A rejected pick clears the entry box, while the birth date stays.
    QCOMPARE(f->txtdateandtime->text(), entryKept ? shortDate(entry) : QString());
    QCOMPARE(msgboxscript::shownTexts(), warning.isEmpty() ? QStringList() : QStringList{warning});
    if (!warning.isEmpty())
        QCOMPARE(msgboxscript::shown().last().icon, Icon::Warning);
    // Either pick closes both month views.
    QVERIFY(!f->MonthView1->isVisible() && !f->MonthView2->isVisible());
}

void tst_recordbook::usDatesRoundTrip()
{
    // In the US locale, short dates are month/day/year.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    auto *f = openBook();
    f->txtfirstname->setText("A");
    f->txtlastname->setText("B");
    f->MonthView1_DateClick(QDate(1905, 1, 5));
    f->MonthView2_DateClick(QDate(2005, 1, 5));
    QCOMPARE(f->txtdateofbirth->text(), QStringLiteral("1/5/1905"));
    save(f);
    const auto row = TestEnv::rows("generalinfo")[0];
    // Stored as yyyy-MM-dd whatever the locale.
    QCOMPARE(row[17].toString(), QStringLiteral("1905-01-05"));
    QCOMPARE(row[23].toString(), QStringLiteral("2005-01-05"));
    // 2005 − 1905 = 100.
    QCOMPARE(row[18].toInt(), 100);
}

void tst_recordbook::requiredRule()
{
    auto *f = openBook();
    // A field outside the four required ones enables Reset only.
    f->txtmiddlename->setText("x");
    QVERIFY(f->cmdreset->isEnabled());
    // Save and Print need all four required fields.
    QVERIFY(!f->cmdsave->isEnabled() && !f->cmdprint->isEnabled());
    fill(f, " ", "Smith"); // a blank counts as filled
    QVERIFY(f->cmdsave->isEnabled() && f->cmdprint->isEnabled());
    f->txtlastname->clear();
    QVERIFY(!f->cmdsave->isEnabled() && !f->cmdprint->isEnabled());
    f->txtlastname->setText("S");
    QVERIFY(f->cmdsave->isEnabled());
    // The combos enable Reset only.
    f->cmdreset->setEnabled(false);
    // The edit text of a combo counts as a change.
    f->cmbgender->setEditText("Male");
    QVERIFY(f->cmdreset->isEnabled());
    // The chart sections: Reset at once, Save and Print All with the chief complaint; Save and
    // Reset of the chart wait for their handlers.
    f->txtmedication->setPlainText("aspirin");
    QVERIFY(!f->cmdprintc->isEnabled());
    f->txtchiefcomplaint->setPlainText("cough");
    QVERIFY(f->cmdprintc->isEnabled());
    f->txtclinicalchart->setPlainText("entry");
    // Without the chief complaint, Print All turns off even though the chart entry has text.
    f->txtchiefcomplaint->clear();
    QVERIFY(!f->cmdprintc->isEnabled());
    // The 255-character limit.
    f->txtaddress->setPlainText(QString(300, 'a'));
    QCOMPARE(f->txtaddress->toPlainText().size(), 255);
}

void tst_recordbook::focusTable_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("list");  // the session list that takes it, or ""
    QTest::addColumn<int>("monthView"); // 0 none, 1, 2; -1 untouched
    // The name, address and diagnosis boxes take the general list; boxes with no list leave all
    // four lists detached.
    QTest::newRow("first name") << "txtfirstname"
                                << "general" << 0;
    QTest::newRow("address") << "txtaddress"
                             << "general" << 0;
    QTest::newRow("diagnosis") << "txtdiagnosis"
                               << "general" << 0;
    QTest::newRow("fax") << "txtfax"
                         << "" << 0;
    QTest::newRow("age") << "txtage"
                         << "" << 0;
    // Each date box shows its own month view and hides the other.
    QTest::newRow("date of birth") << "txtdateofbirth"
                                   << "" << 1;
    QTest::newRow("date of entry") << "txtdateandtime"
                                   << "" << 2;
    QTest::newRow("gender") << "cmbgender"
                            << "" << 0;
    // For boxes on other tabs, the month view shown before is left as it was.
    QTest::newRow("chart entry") << "txtclinicalchart"
                                 << "clinical" << -1;
    QTest::newRow("chief complaint") << "txtchiefcomplaint"
                                     << "general" << -1;
    QTest::newRow("test name") << "txttestnamep"
                               << "tests" << -1;
    QTest::newRow("test description") << "txttestdescriptions"
                                      << "tests" << -1;
    QTest::newRow("annotation") << "txtannotation"
                                << "images" << -1;
}

void tst_recordbook::focusTable()
{
    QFETCH(QString, box);
    QFETCH(QString, list);
    QFETCH(int, monthView);
    auto *f = openBook();
    // Focus changes only take effect in an active window.
    QVERIFY(QTest::qWaitForWindowActive(f));
    QWidget *w = f->findChild<QWidget *>(box);
    QVERIFY(w);
    f->SSTab1->setCurrentWidget(f->SSTab1->widget(0));
    f->MonthView1->show(); // shown before: hidden or kept by the focus
    const QHash<QString, clsAutoComplete *> lists = {{"general", session().AcGeneral.get()},
                                                     {"clinical", session().AcClinical.get()},
                                                     {"tests", session().AcTests.get()},
                                                     {"images", session().AcImages.get()}};
    // The tab gate would refuse the other tabs; show the box's page directly.
    for (int i = 0; i < f->SSTab1->count(); ++i)
        if (f->SSTab1->widget(i)->isAncestorOf(w)) {
            // Signals are blocked so the tab gate handler does not run and refuse the page.
            f->SSTab1->blockSignals(true);
            f->SSTab1->setCurrentIndex(i);
            f->SSTab1->blockSignals(false);
        }
    w->setFocus();
    QTRY_VERIFY(w->hasFocus());
    for (auto it = lists.begin(); it != lists.end(); ++it)
        QCOMPARE(it.value()->AutoCompleteTextbox() == w, it.key() == list);
    if (monthView >= 0) {
        // isHidden tells whether the month view itself was hidden, apart from whether its
        // ancestors are shown.
        QCOMPARE(!f->MonthView1->isHidden(), monthView == 1);
        QCOMPARE(!f->MonthView2->isHidden(), monthView == 2);
    } else {
        QVERIFY(!f->MonthView1->isHidden());
    }
    // With completion off nothing is attached.
    session().AutoCompleteOn = false;
    // With completion off, focusing a general box does not attach the general list to it.
    f->txtcity->setFocus();
    QTRY_VERIFY(f->txtcity->hasFocus());
    QVERIFY(session().AcGeneral->AutoCompleteTextbox() != f->txtcity);
}

void tst_recordbook::leaveChecks_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    // Letters in a fax number are refused.
    QTest::newRow("fax 12a") << "txtfax"
                             << "12a"
                             << "Please enter a valid number";
    QTest::newRow("phone number") << "txtworkphone"
                                  << "5551234"
                                  << "";
    // An email needs something after the @; a@b is enough.
    QTest::newRow("email a@") << "txtemail"
                              << "a@"
                              << "Please enter a valid email";
    QTest::newRow("email a@b") << "txtemail"
                               << "a@b"
                               << "";
    // An empty box is not checked.
    QTest::newRow("empty") << "txtmobileno"
                           << ""
                           << "";
}

void tst_recordbook::leaveChecks()
{
    QFETCH(QString, box);
    QFETCH(QString, text);
    QFETCH(QString, message);
    auto *f = openBook();
    QVERIFY(QTest::qWaitForWindowActive(f));
    auto *w = f->findChild<QLineEdit *>(box);
    w->setFocus();
    QTRY_VERIFY(w->hasFocus());
    w->setText(text);
    // Reset is disabled first so the test can see the refusal turn it on.
    f->cmdreset->setEnabled(false);
    f->txtcity->setFocus();
    // When a refusal is expected, the wait ends at once, since focus returns to the box instead of
    // reaching txtcity.
    QTRY_VERIFY(f->txtcity->hasFocus() || !message.isEmpty());
    QCOMPARE(msgboxscript::shownTexts(), message.isEmpty() ? QStringList() : QStringList{message});
    if (!message.isEmpty()) {
        // The refused text is cleared and the box takes focus back.
        QCOMPARE(w->text(), QString());
        QTRY_VERIFY(w->hasFocus());
        QVERIFY(f->cmdreset->isEnabled());
    } else {
        QCOMPARE(w->text(), text);
    }
}

void tst_recordbook::tabGate()
{
    // The clock is pinned so the date and time stamped in the chart header can be compared
    // exactly.
    platform::pinNow(QDateTime(QDate(2024, 3, 1), QTime(9, 30, 15)));
    auto *f = openBook();
    // Before the general save, the tests tab is refused with a warning and the first tab is shown
    // again.
    f->SSTab1->setCurrentIndex(2);
    QCOMPARE(msgboxscript::shownTexts(),
             QStringList{"please save the general information of patient"});
    QCOMPARE(msgboxscript::shown().last().icon, Icon::Warning);
    QCOMPARE(f->SSTab1->currentIndex(), 0);
    fill(f, "John", "Smith");
    save(f, QMessageBox::Yes);
    // A double space again, from the empty middle name.
    QCOMPARE(f->lblpnamec->text(), QStringLiteral("John  Smith"));
    QCOMPARE(f->lblcidc->text(), QStringLiteral("1"));
    QCOMPARE(f->lbldatec->text(), shortDate(QDate(2024, 3, 1)));
    QCOMPARE(f->lbltimec->text(), longTime(QTime(9, 30, 15)));
    // The header keeps the moment it was stamped, which is the pinned now.
    QCOMPARE(f->headerStamp(1), platform::now());

    f->SSTab1->setCurrentIndex(0);
    f->txtfirstname->clear();
    msgboxscript::clear();
    // Even after the save, a required field left empty still blocks the other tabs, with a
    // different message.
    f->SSTab1->setCurrentIndex(1);
    QCOMPARE(msgboxscript::shownTexts(),
             QStringList{"please fill the general information page...."});
    QCOMPARE(f->SSTab1->currentIndex(), 0);

    // The header name comes from the boxes as they are, unsaved, as the images header below shows.
    f->txtfirstname->setText("Jo");
    // The clock is moved a day so the tests header shows that it is stamped when the tab is
    // entered.
    platform::pinNow(QDateTime(QDate(2024, 3, 2), QTime(10, 0, 0)));
    f->SSTab1->setCurrentIndex(3);
    QCOMPARE(f->lblipatientname->text(), QStringLiteral("Jo  Smith"));
    QCOMPARE(f->lblimageid->text(), QStringLiteral("1"));
    // There is nothing to save on the images tab yet.
    QVERIFY(!f->cmdsaveimage->isEnabled());
    f->SSTab1->setCurrentIndex(2);
    QCOMPARE(f->lbltidt->text(), QStringLiteral("1"));
    QCOMPARE(f->lbldatet->text(), shortDate(QDate(2024, 3, 2)));
}

void tst_recordbook::closedUnderItsMessageBox_data()
{
    QTest::addColumn<QString>("close");
    QTest::addColumn<bool>("saved");
    // The answer for the one box, kept as an int and cast back to a button in the test.
    QTest::addColumn<int>("answer");
    QTest::newRow("images tab, before the general Save")
        << "cmdcloseimage" << false << int(QMessageBox::Ok);
    QTest::newRow("general Save, then Yes") << "cmdclose" << true << int(QMessageBox::Yes);
    QTest::newRow("general Save, then No") << "cmdclose" << true << int(QMessageBox::No);
}

// The window's Close pressed through the accessibility bus while its own message box waits, then
// the box answered: the window is closed, the rest of the handler runs on it unharmed, and the
// window goes once the handler is over.
void tst_recordbook::closedUnderItsMessageBox()
{
    QFETCH(QString, close);
    QFETCH(bool, saved);
    QFETCH(int, answer);
    auto *f = openBook();
    // QPointer becomes null once the form is deleted, so the test can tell a closed form from a
    // deleted one.
    const QPointer<frmrecordbook> book(f);
    auto *button = f->findChild<QPushButton *>(close);
    bool pressed = false;
    msgboxscript::onShow([&](const ShownBox &) {
        // Only the first box shown runs the nested loop; std::exchange sets the flag and returns
        // its old value.
        if (std::exchange(pressed, true))
            return;
        // What a shown box does while it waits: the event loop runs, the press comes in it.
        QEventLoop wait;
        // The click is posted so it arrives inside the nested loop, while the box still waits.
        QTimer::singleShot(0, button, [button] { button->click(); });
        // Ends the nested loop after 50 ms, giving the click time to run.
        QTimer::singleShot(50, &wait, &QEventLoop::quit);
        wait.exec();
        // Closed but not yet deleted: the form is no longer loaded while the handler still runs on
        // it.
        QVERIFY(book && !Forms::loaded<frmrecordbook>());
        // Queued from inside the hook, this is the answer the waiting box takes.
        msgboxscript::answer(QMessageBox::StandardButton(answer));
    });
    if (saved) {
        fill(f);
        f->cmdsave->click();
    } else {
        // Showing the images tab before the save brings up the box that is answered Ok.
        f->SSTab1->setCurrentIndex(3);
    }
    QVERIFY(pressed);
    // Exactly one box: no further box is shown after the close, whatever the answer.
    QCOMPARE(msgboxscript::shown().size(), 1);
    QCOMPARE(TestEnv::rows("generalinfo").size(), saved ? 1 : 0);
    // Closing hides the window at once.
    QVERIFY(book && !book->isVisible());
    // Deletion comes later, once control is back in the event loop, so this check waits for it.
    QTRY_VERIFY(!book);
    QVERIFY(!Forms::loaded<frmrecordbook>());
}

void tst_recordbook::statusPasteClear()
{
    auto *f = openBook();
    // The indicator makes the patient inactive: red, labelled, and recorded in the session.
    f->statusindicator_Click();
    QCOMPARE(f->statusColour(), QColor(255, 0, 0));
    QCOMPARE(f->lblstatusindicator->text(), QStringLiteral("Inactive Patient"));
    QVERIFY(!session().PatientActive);
    QVERIFY(f->cmdreset->isEnabled());
    // The toggle enables Reset but not Save, which still needs the required fields.
    QVERIFY(!f->cmdsave->isEnabled());
    fill(f);
    save(f);
    // Column 28 stores 0 for this inactive patient, where rowRoundTrip finds 1 for an active one.
    QCOMPARE(TestEnv::rows("generalinfo")[0][28].toInt(), 0);
    // Reset turns the patient active again.
    f->SSTab1->setCurrentIndex(0);
    msgboxscript::answer(QMessageBox::Yes);
    f->cmdreset->click();
    QCOMPARE(f->statusColour(), QColor(0, 255, 0));
    QVERIFY(session().PatientActive);

    // Command3 appends the clipboard text and a line break to the diagnosis.
    f->txtdiagnosis->setPlainText("flu");
    QApplication::clipboard()->setText("J10.1");
    f->Command3->click();
    QCOMPARE(f->txtdiagnosis->toPlainText(), QStringLiteral("fluJ10.1\n"));
    QApplication::clipboard()->clear();
    // With an empty clipboard, only the line break is added.
    f->Command3->click();
    QCOMPARE(f->txtdiagnosis->toPlainText(), QStringLiteral("fluJ10.1\n\n"));

    f->txtclinicalchart->setPlainText("entry");
    f->txtchiefcomplaint->setPlainText("cough");
    // Command1 clears the chart entry and leaves the chief complaint.
    f->Command1->click();
    QCOMPARE(f->txtclinicalchart->toPlainText(), QString());
    QCOMPARE(f->txtchiefcomplaint->toPlainText(), QStringLiteral("cough"));
}

void tst_recordbook::requestReport_data()
{
    // A comma list of what to prepare: a clinic row, a physician row, or broken to drop the
    // physician table.
    QTest::addColumn<QString>("profiles");
    QTest::addColumn<QString>("message");
    QTest::newRow("no profile") << ""
                                << "fill the clinical profile before printing";
    QTest::newRow("clinic only") << "clinic"
                                 << "fill the physician profile before printing";
    // A physician table that cannot be read is reported like a missing profile.
    QTest::newRow("unreadable table") << "clinic,broken"
                                      << "fill the physician profile before printing";
    QTest::newRow("both") << "clinic,physician"
                          << "";
}

void tst_recordbook::requestReport()
{
    QFETCH(QString, profiles);
    QFETCH(QString, message);
    if (profiles.contains("clinic"))
        db::live().exec("INSERT INTO clinical_profile (clinicname) VALUES ('Clinic')");
    if (profiles.contains("physician"))
        db::live().exec("INSERT INTO physician_profile (physicianname) VALUES ('Dr. A')");
    if (profiles.contains("broken"))
        db::live().exec("DROP TABLE physician_profile");
    // Set beforehand so the test can see whether the print path writes it.
    session().strPrintWhat = "before";
    auto *f = openBook();
    fill(f);
    f->cmdprint->click();
    // Only with both profiles does Print reach the preview.
    const bool through = profiles.contains("physician");
    if (through) {
        QVERIFY(msgboxscript::shownTexts().isEmpty());
        auto *preview = Forms::loaded<frmprintpreview>();
        QVERIFY(preview);
        QVERIFY(preview->rtb->toPlainText().contains(QStringLiteral("John")));
    } else {
        QCOMPARE(msgboxscript::shownTexts(), QStringList{message});
        QCOMPARE(msgboxscript::shown().last().icon, Icon::Information);
        QVERIFY(!Forms::loaded<frmprintpreview>());
    }
    // The print path sets what to print and where from only when it goes through; a refused print
    // leaves both as they were.
    QCOMPARE(session().strPrintWhat,
             through ? QStringLiteral("general") : QStringLiteral("before"));
    QCOMPARE(session().strPrintFrom, through ? QStringLiteral("recordbook") : QString());
}

void tst_recordbook::icdButtonsOpenTheViewers()
{
    auto *f = openBook();
    // cmdicd9cm opens the ICD-9-CM viewer and Command2 opens the ICD-10 viewer.
    f->cmdicd9cm->click();
    QVERIFY(Forms::loaded<frmicd9cm>());
    f->Command2->click();
    QVERIFY(Forms::loaded<frmicd10>());
}

void tst_recordbook::enterInAYearBoxPressesNoButton_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("calendar");
    QTest::newRow("date of birth") << "txtdateofbirth"
                                   << "MonthView1";
    QTest::newRow("date of entry") << "txtdateandtime"
                                   << "MonthView2";
}

// A year typed into a month view's year box and Enter, as keys arrive at the window: the month
// view shows that year and no button of the window takes the Enter.
void tst_recordbook::enterInAYearBoxPressesNoButton()
{
    QFETCH(QString, box);
    QFETCH(QString, calendar);
    auto *f = openBook();
    QVERIFY(QTest::qWaitForWindowActive(f));
    // Keys go to the window handle, so they are routed to the focus widget as real key presses
    // would be.
    QWindow *window = f->windowHandle();
    // A button has had the focus before, as after a click on it.
    f->cmdicd9cm->setFocus(Qt::TabFocusReason);
    // Focusing a date box shows its month view.
    f->findChild<QWidget *>(box)->setFocus(Qt::TabFocusReason);
    auto *month = f->findChild<QCalendarWidget *>(calendar);
    QTRY_VERIFY(month->isVisible());
    // qt_calendar_yearbutton and qt_calendar_yearedit are the object names QCalendarWidget gives
    // its year button and year box.
    QTest::mouseClick(month->findChild<QToolButton *>(QStringLiteral("qt_calendar_yearbutton")),
                      Qt::LeftButton);
    auto *year = month->findChild<QSpinBox *>(QStringLiteral("qt_calendar_yearedit"));
    QTRY_VERIFY(year->isVisible());
    QTRY_COMPARE(QApplication::focusWidget(), year);
    // Ctrl+A selects the year shown, so the typed digits replace it.
    QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
    for (const char c : {'1', '9', '7', '5'})
        QTest::keyClick(window, c);
    QTest::keyClick(window, Qt::Key_Return);

    // The month view took the Enter: it shows 1975 and stays open.
    QCOMPARE(month->yearShown(), 1975);
    QVERIFY(month->isVisible());
    // Neither ICD viewer opened, no box was shown and the same book is still loaded, so no button
    // took the Enter.
    QVERIFY(!Forms::loaded<frmicd9cm>());
    QVERIFY(!Forms::loaded<frmicd10>());
    QVERIFY(msgboxscript::shown().isEmpty());
    QVERIFY(f->txtfirstname->text().isEmpty());
    QCOMPARE(Forms::loaded<frmrecordbook>(), f);
}

// No button of the patient windows, nor of the windows beside them, is a default button: an
// Enter typed in a box presses none of them.
void tst_recordbook::noDefaultButtons()
{
    // The record book and the five windows opened beside it.
    const QList<platform::Form *> windows = {
        openBook(),
        Forms::show<frmsearchpatient>(),
        Forms::show<frmnurse>(),
        Forms::show<frmnursechart>(),
        Forms::show<frmmedication>(),
        Forms::show<frmphysicianprofile>(),
    };
    for (platform::Form *w : windows) {
        QVERIFY(w);
        for (QPushButton *b : w->findChildren<QPushButton *>()) {
            // The focus on a button makes an auto-default button the default one for a while.
            b->setFocus(Qt::TabFocusReason);
            // On failure, the message names the window and the button.
            QVERIFY2(!b->autoDefault() && !b->isDefault(),
                     qPrintable(w->objectName() + QLatin1Char('.') + b->objectName()));
        }
    }
}

void tst_recordbook::closesWhenChartTitlesAreEdited()
{
    openBook();
    QVERIFY(Forms::loaded<frmrecordbook>());
    // The shell signal that chart titles are being edited closes the book.
    emit m_shell->chartTitlesEditing();
    QVERIFY(!Forms::loaded<frmrecordbook>());
}

QTEST_MAIN(tst_recordbook)
#include "tst_recordbook.moc"
