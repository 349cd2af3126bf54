/*
 * Drives the patient information window through its controls and slots against a fresh test
 * database for each test, checking what it shows, stores and refuses. Each test seeds rows with
 * seedPatient and opens the window with open, which goes through patientprocedures::OpenPatient.
 * Modal dialogs are answered ahead of time through whenModal, msgboxscript and filedialogscript.
 * Because of that, an answer must be queued before the click that raises its dialog, which is why
 * edit and reauthenticate queue first. lockState and expectedLock turn the general tab's enabled
 * and read-only flags into string lists, so a whole lock state is compared in one QCOMPARE.
 */
#include "support/filemodes.h"
#include "support/recordingshell.h"
#include "support/testenv.h"

#include "platform/dates.h"
#include "platform/filedialogs.h"
#include "platform/flexgrid.h"
#include "platform/forms.h"
#include "platform/msgbox.h"
#include "platform/program.h"
#include "records/frmnurse.h"
#include "records/frmnursechart.h"
#include "records/frmpatientinfo.h"
#include "records/frmrecordbook.h"
#include "records/frmsearchpatient.h"
#include "records/generalstore.h"
#include "records/patientprocedures.h"
#include "records/sectiontitle.h"
#include "reference/frmicd10.h"
#include "reference/frmicd9cm.h"
#include "reports/frmprintpreview.h"
#include "services/accessdialog.h"
#include "services/clsautocomplete.h"
#include "services/passwordhash.h"
#include "services/picturestore.h"
#include "services/session.h"
#include "shell/mdifrmzevra.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <QWindow>

using namespace platform;

namespace {
// User name that init writes into the session as both entered and stored user. reauthenticate
// types it into the access dialog, and the login tests sign in with it.
const QString User = QStringLiteral("Dr. Asha");
// Plain password that reauthenticate types. Its hash, made once in initTestCase, is the session's
// entered password, so a passing re-authentication has to match it.
const QString Password = QStringLiteral("secret-1");
// Hash of Password, shared by every test. Each init copies it into the session.
QString g_hash;

// A stored patient as the record book leaves one: the row and its photo file.
qint64 seedPatient(qint64 id, const QString &first, const QString &middle, bool active,
                   QColor photoColour = Qt::darkGreen)
{
    // Fields not set here keep GeneralInfo's defaults; the tests read back only the ones set.
    patientstore::GeneralInfo g;
    g.patientId = id;
    g.firstname = first;
    g.middlename = middle;
    g.lastname = QStringLiteral("Smith");
    g.city = QStringLiteral("Leeds");
    // Two lines, so openPatient can check that the address box keeps the line break.
    g.address = QStringLiteral("1 High St\nFlat 2");
    g.gender = QStringLiteral("Female");
    g.dateofbirth = QDate(1980, 5, 1);
    // Stored as given, not worked out from the dates; openPatient expects the age box to show
    // exactly this value.
    g.age = 44;
    g.maritalstatus = QStringLiteral("Married");
    // Entry date used by the age checks. The expected ages count calendar years: a birth date of
    // 2000-12-31 gives 2024 − 2000 = 24, though that birthday has not come yet.
    g.dateandtime = QDate(2024, 3, 1);
    g.insurance = QStringLiteral("Acme");
    g.patientstatus = active;
    // A solid colour, so a test can tell whose photo is shown by sampling one pixel.
    QImage photo(40, 30, QImage::Format_RGB32);
    photo.fill(photoColour);
    return patientstore::saveGeneral(g, 0, photo).rowId;
}

// Unloads any patient window first, so the result is freshly built. Sets the current patient and
// opens it by the same procedure the search uses. Returns null when the open unloads the window.
frmpatientinfo *open(qint64 id)
{
    Forms::unload<frmpatientinfo>();
    session().CurrentPatientID = id;
    patientprocedures::OpenPatient(id);
    return Forms::loaded<frmpatientinfo>();
}

// Answers the next re-authentication dialog.
void reauthenticate(bool pass)
{
    // whenModal runs the callback on the next modal widget. The answer is queued before the
    // triggering click because the modal dialog blocks that click until it is answered.
    whenModal([pass](QWidget *w) {
        auto *d = qobject_cast<AccessDialog *>(w);
        // QVERIFY only returns from the lambda, so a wrong widget fails the test without clicking
        // anything.
        QVERIFY(d);
        if (pass) {
            d->txtUserName->setText(User);
            d->txtPassword->setText(Password);
            d->cmdOK->click();
        } else {
            d->cmdCancel->click();
        }
        // Closes the dialog if the button click left it open, so the click that raised it can
        // return.
        closeIfLeftOpen(d);
    });
}

// Enters edit mode with a passing re-authentication that is queued before cmdedit is clicked.
void edit(frmpatientinfo *f)
{
    reauthenticate(true);
    f->cmdedit->click();
}

// The seventeen single-line boxes of the general tab, in the same order as the names in
// expectedLock, since the two lists are compared entry by entry.
QList<QLineEdit *> singleLineBoxes(frmpatientinfo *f)
{
    return {f->txtfirstname, f->txtmiddlename, f->txtlastname,  f->txtcity,       f->txtstate,
            f->txtzipcode,   f->txtcountry,    f->txteducation, f->txtoccupation, f->txtworkphone,
            f->txthomephone, f->txtmobileno,   f->txtfax,       f->txtemail,      f->txtnationality,
            f->txtreffredto, f->txtreffredby};
}

// The general tab's state in one line per kind of control, so a table compares it whole.
QStringList lockState(frmpatientinfo *f)
{
    // Each box entry is its objectName, a colon, then "1" or "0" for enabled and then for
    // read-only; for example, "txtcity:01" is disabled and read-only.
    QStringList out;
    const auto on = [](bool b) { return b ? QStringLiteral("1") : QStringLiteral("0"); };
    for (QLineEdit *b : singleLineBoxes(f))
        out << b->objectName() + ":" + on(b->isEnabled()) + on(b->isReadOnly());
    for (QPlainTextEdit *b : {f->txtaddress, f->txtnotes, f->txtdiagnosis})
        out << b->objectName() + ":" + on(b->isEnabled()) + on(b->isReadOnly());
    // Controls other than text boxes report only whether they are enabled, for example
    // "cmdsave:0".
    for (QWidget *w : std::initializer_list<QWidget *>{
             f->txtdateofbirth, f->txtdateandtime, f->statusindicator, f->cmbgender,
             f->cmbmaritalstatus, f->cmbinsurance, f->cmdsave, f->cmdicd9cm, f->Command2, f->cmdadd,
             f->cmdchange, f->cmdremove, f->cmdedit, f->cmddelete, f->cmdclose, f->cmdprint,
             f->Command3})
        out << w->objectName() + ":" + on(w->isEnabled());
    return out;
}

// When locked, the single-line boxes read ":01" (disabled and read-only), the multi-line boxes
// ":11" (enabled but read-only), and the editing controls ":0". When unlocked, both kinds of box
// read ":10" and the editing controls ":1". The order follows lockState.
QStringList expectedLock(bool locked)
{
    QStringList out;
    const QString box = locked ? QStringLiteral(":01") : QStringLiteral(":10");
    for (const char *n :
         {"txtfirstname", "txtmiddlename", "txtlastname", "txtcity", "txtstate", "txtzipcode",
          "txtcountry", "txteducation", "txtoccupation", "txtworkphone", "txthomephone",
          "txtmobileno", "txtfax", "txtemail", "txtnationality", "txtreffredto", "txtreffredby"})
        out << QString::fromLatin1(n) + box;
    for (const char *n : {"txtaddress", "txtnotes", "txtdiagnosis"})
        out << QString::fromLatin1(n) + (locked ? ":11" : ":10");
    const QString editable = locked ? QStringLiteral(":0") : QStringLiteral(":1");
    for (const char *n :
         {"txtdateofbirth", "txtdateandtime", "statusindicator", "cmbgender", "cmbmaritalstatus",
          "cmbinsurance", "cmdsave", "cmdicd9cm", "Command2", "cmdadd", "cmdchange", "cmdremove"})
        out << QString::fromLatin1(n) + editable;
    // Edit, Delete Record, Close, Print and Command3 stay enabled in both modes.
    for (const char *n : {"cmdedit", "cmddelete", "cmdclose", "cmdprint", "Command3"})
        out << QString::fromLatin1(n) + ":1";
    return out;
}

// Linear scan of generalinfo that treats column 0 as the patient id. It returns the first matching
// row, or an empty Row when no row has that id.
db::Row storedRow(qint64 id)
{
    for (const db::Row &r : TestEnv::rows("generalinfo"))
        if (r[0].toLongLong() == id)
            return r;
    return {};
}
} // namespace

// QtTest runs each private slot as a test, and each X_data slot feeds rows to slot X. init and
// cleanup run around every test function and every data row.
class tst_patientinfo : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void openPatient_data();
    void openPatient();
    void loadFillsListsAndClosesTheRecordBook();
    void modes();
    void saveRefusals_data();
    void saveRefusals();
    void emptyAgeAndTypedDate();
    void photoButtons();
    void datePicksUseTheShownDates();
    void enterInAYearBoxPressesNoButton();
    void pasteIcdPrintClose();
    void deleteRecord();
    void menusOpenTheSelectedPatient_data();
    void menusOpenTheSelectedPatient();
    void sharedNumber_data();
    void sharedNumber();

private:
    // Test database environment, built fresh in init and destroyed in cleanup after the forms.
    std::unique_ptr<TestEnv> m_env;
    // Shell that records status panels and lock-out windows. Tests that log into the real main
    // window reset it first.
    std::unique_ptr<RecordingShell> m_shell;
};

// Runs once, before all tests.
void tst_patientinfo::initTestCase()
{
    g_hash = passwordhash::hash(Password);
}

// Builds a new environment and shell for each test, then session credentials that match Password,
// four autocomplete objects and two insurance names.
void tst_patientinfo::init()
{
    m_env = std::make_unique<TestEnv>();
    m_shell = std::make_unique<RecordingShell>();
    // Entered and stored user match User, and the entered password holds the hash, so a typed User
    // and Password can pass re-authentication.
    session().EnteredUser = User;
    session().EnteredPassword = g_hash;
    session().StoredUser = User;
    session().AcGeneral = std::make_unique<clsAutoComplete>();
    session().AcClinical = std::make_unique<clsAutoComplete>();
    session().AcTests = std::make_unique<clsAutoComplete>();
    session().AcImages = std::make_unique<clsAutoComplete>();
    session().AutoCompleteOn = true;
    // Exactly two insurance rows: loadFillsListsAndClosesTheRecordBook expects the combo to hold
    // two entries, and modes saves the second one.
    db::live().exec("INSERT INTO listinsurance (name) VALUES ('Acme'), ('Zeta')");
}

// Forms are unloaded first, while the environment and shell they use still exist. The locale goes
// back to C because emptyAgeAndTypedDate changes it.
void tst_patientinfo::cleanup()
{
    Forms::unloadAll();
    QLocale::setDefault(QLocale::c());
    m_env.reset();
    m_shell.reset();
}

// Each kind chooses how patient 7 is seeded or damaged before it is opened.
void tst_patientinfo::openPatient_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("active") << "active";
    QTest::newRow("inactive") << "inactive";
    QTest::newRow("no middle name") << "no middle name";
    QTest::newRow("missing photo") << "missing photo";
    QTest::newRow("missing row") << "missing row";
}

void tst_patientinfo::openPatient()
{
    QFETCH(QString, kind);
    // Patient 7 is seeded inactive for the "inactive" and "missing photo" kinds, and active
    // otherwise.
    const bool active = kind != "inactive" && kind != "missing photo";
    // An empty middle name leaves two spaces between first and last name in the panel caption,
    // checked below.
    seedPatient(7, "Ann", kind == "no middle name" ? "" : "Jo", active);
    // Another patient is shown first, with the other status and its own photo.
    seedPatient(8, "Bea", "", !active, Qt::red);
    // Patient 8 is shown first, so the checks can prove that none of its values, its opposite
    // status or its red photo carry over to patient 7.
    frmpatientinfo *before = open(8);
    QVERIFY(before);
    // Panel 2 holds the patient caption; kept so a failed open can be shown to leave it as it was.
    const QString panelBefore = m_shell->panels.value(2);
    // Removing the file leaves the row's photo path pointing at nothing.
    if (kind == "missing photo")
        QVERIFY(QFile::remove(picturestore::pathForNumber(7)));

    // As the search does not: the window stays loaded while the next patient is read.
    patientprocedures::OpenPatient(kind == "missing row" ? 99 : 7);
    auto *f = Forms::loaded<frmpatientinfo>();
    // Id 99 has no row: the no-data message, the window unloaded and the caption unchanged.
    if (kind == "missing row") {
        QCOMPARE(msgboxscript::shownTexts(), QStringList{"No data available"});
        QVERIFY(!f);
        QCOMPARE(m_shell->panels.value(2), panelBefore);
        return;
    }
    QVERIFY(f);
    // Only the missing photo shows a message; any other text fails the comparison.
    QCOMPARE(msgboxscript::shownTexts(),
             kind == "missing photo"
                 ? QStringList{"No image available or image file has been deleted"}
                 : QStringList());
    QCOMPARE(f->txtpatientid->text(), QStringLiteral("7"));
    QCOMPARE(f->txtfirstname->text(), QStringLiteral("Ann"));
    QCOMPARE(f->txtaddress->toPlainText(), QStringLiteral("1 High St\nFlat 2"));
    QCOMPARE(f->cmbgender->currentText(), QStringLiteral("Female"));
    QCOMPARE(f->cmbmaritalstatus->currentText(), QStringLiteral("Married"));
    // shortDate follows the current locale; the contains check ensures the year is shown in full.
    QCOMPARE(f->txtdateofbirth->text(), shortDate(QDate(1980, 5, 1)));
    QVERIFY(f->txtdateofbirth->text().contains("1980"));
    QCOMPARE(f->txtage->text(), QStringLiteral("44"));
    // The rest is filled after a missing photo too, never with the previous patient's values.
    QCOMPARE(f->cmbinsurance->currentText(), QStringLiteral("Acme"));
    // Exact RGB values: pure green for active, pure red for inactive.
    QCOMPARE(f->statusColour(), active ? QColor(0, 255, 0) : QColor(255, 0, 0));
    QCOMPARE(f->lblstatusindicator->text(),
             active ? QStringLiteral("Active Patient") : QStringLiteral("Inactive Patient"));
    // The open sets the session's active flag from the stored status.
    QCOMPARE(session().PatientActive, active);
    QCOMPARE(m_shell->panels.value(2), kind == "no middle name"
                                           ? QStringLiteral("Patient : Ann  Smith")
                                           : QStringLiteral("Patient : Ann Jo Smith"));
    // The centre pixel should be patient 7's green. With the photo file gone it must be neither
    // that green nor patient 8's red, so the previous photo is not kept.
    const QImage shown = f->photo();
    QVERIFY(!shown.isNull());
    const QColor centre = shown.pixelColor(shown.width() / 2, shown.height() / 2);
    if (kind == "missing photo")
        QVERIFY(centre != QColor(Qt::red) && centre != QColor(Qt::darkGreen));
    else
        QCOMPARE(centre, QColor(Qt::darkGreen));
    // Any successful open leaves the tab locked.
    QCOMPARE(lockState(f), expectedLock(true));
}

// Opening a patient unloads the record book, and showing the record book unloads the patient
// window in turn.
void tst_patientinfo::loadFillsListsAndClosesTheRecordBook()
{
    seedPatient(3, "Ann", "", true);
    Forms::show<frmrecordbook>();
    auto *f = open(3);
    QVERIFY(f);
    QVERIFY(!Forms::loaded<frmrecordbook>());
    QCOMPARE(f->windowTitle(), QStringLiteral("Patient Information Book"));
    QCOMPARE(f->SSTab1->currentIndex(), 0);
    QCOMPARE(f->SSTab1->tabText(0), QStringLiteral("&General Patient Information "));
    QCOMPARE(f->SSTab1->tabText(2), QStringLiteral("&Test And Test Report "));
    QCOMPARE(f->SSTab1->tabText(3), QStringLiteral("I&mages"));
    QCOMPARE(f->lblcc->text(), QStringLiteral("Chief Complaint*"));
    QCOMPARE(f->cmbclinicaldata->count(), 6);
    QCOMPARE(f->cmbclinicaldata->currentIndex(), 0);
    QCOMPARE(f->cmbinsurance->count(), 2);
    // Spelled as the window lists it.
    QCOMPARE(f->cmbmaritalstatus->itemText(2), QStringLiteral("Saparated"));
    QCOMPARE(f->cmbgender->count(), 3);
    // The image counter starts at 1.0 after load.
    QCOMPARE(f->imagecounter, 1.0);
    // The window is registered in the shell's lock-out list.
    QVERIFY(m_shell->lockOutWindows().contains(f));
    // Opening the record book closes the patient window in turn.
    Forms::show<frmrecordbook>();
    QVERIFY(!Forms::loaded<frmpatientinfo>());

    // No chart titles: reported, and the steps after it do not run.
    db::live().exec("DELETE FROM Clinical_chart_configuration");
    // With the chart configuration empty, load reports no data. The first name is still filled but
    // the insurance combo is empty, so the patient fields are filled before that step and the
    // insurance list after it.
    f = open(3);
    QVERIFY(f);
    QCOMPARE(msgboxscript::shownTexts(), QStringList{"No data available"});
    QCOMPARE(f->cmbinsurance->count(), 0);
    QCOMPARE(f->txtfirstname->text(), QStringLiteral("Ann"));
}

void tst_patientinfo::modes()
{
    // Seeded inactive, so one indicator click makes the patient active.
    seedPatient(5, "Ann", "Jo", false);
    auto *f = open(5);
    QVERIFY(f);
    QCOMPARE(lockState(f), expectedLock(true));

    // Refused: nothing changes.
    reauthenticate(false);
    f->cmdedit->click();
    QCOMPARE(lockState(f), expectedLock(true));

    edit(f);
    QCOMPARE(lockState(f), expectedLock(false));
    f->txtcity->setText("York");
    // setEditText on the combo sets its shown text to the second listed insurance.
    f->cmbinsurance->setEditText("Zeta");
    // The click toggles the window's own status, shown green once active.
    f->statusindicator_Click();
    QCOMPARE(f->statusColour(), QColor(0, 255, 0));
    // Another window turning the session's flag does not decide what this Save stores.
    session().PatientActive = false;
    msgboxscript::clear();
    f->cmdsave->click();
    QCOMPARE(msgboxscript::shownTexts(), QStringList{"Detail Updated successfully"});
    QCOMPARE(msgboxscript::shown().last().icon, Icon::Information);
    // Save updates the row in place, so there is still one row.
    QCOMPARE(TestEnv::rows("generalinfo").size(), 1);
    db::Row row = storedRow(5);
    // Column indexes in generalinfo: 4 city, 27 insurance, 28 status, 17 birth date, 18 age, 23
    // entry date and 26 photo path. Dates are stored in ISO form.
    QCOMPARE(row[4].toString(), QStringLiteral("York"));
    QCOMPARE(row[27].toString(), QStringLiteral("Zeta"));
    QCOMPARE(row[28].toInt(), 1);
    QCOMPARE(row[17].toString(), QStringLiteral("1980-05-01"));
    QCOMPARE(row[23].toString(), QStringLiteral("2024-03-01"));
    QCOMPARE(row[18].toInt(), 44);
    QCOMPARE(row[26].toString(), picturestore::pathForNumber(5));
    // Saved text is added to the general autocomplete list, and the dictionary table holds five
    // rows after this save.
    QVERIFY(session().AcGeneral->GetList().contains("York"));
    QCOMPARE(TestEnv::rows("autocomplete_dictionary").size(), 5);
    // Read-only again, the combos too.
    QCOMPARE(lockState(f), expectedLock(true));

    // The indicator twice: the status is stored unchanged.
    edit(f);
    // Two toggles return to active, the status already saved, so column 28 stays 1.
    f->statusindicator_Click();
    f->statusindicator_Click();
    f->cmdsave->click();
    QCOMPARE(storedRow(5)[28].toInt(), 1);
    // Edit asks again while editable.
    edit(f);
    // A refused re-authentication while editing leaves the tab unlocked.
    reauthenticate(false);
    f->cmdedit->click();
    QCOMPARE(lockState(f), expectedLock(false));
}

// Each row names a box to fill and the one message Save must show. An empty box name deletes every
// generalinfo row instead.
void tst_patientinfo::saveRefusals_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::newRow("first name empty") << "txtfirstname"
                                      << ""
                                      << "'*' fields are required...";
    QTest::newRow("date of entry empty") << "txtdateandtime"
                                         << ""
                                         << "'*' fields are required...";
    QTest::newRow("unreadable birth date") << "txtdateofbirth"
                                           << "31/31/1980"
                                           << "Please enter a valid date";
    // A two-digit year is refused like an unreadable date.
    QTest::newRow("two-digit year") << "txtdateandtime"
                                    << "3/1/24"
                                    << "Please enter a valid date";
    QTest::newRow("row gone") << ""
                              << ""
                              << "No data available";
}

void tst_patientinfo::saveRefusals()
{
    QFETCH(QString, box);
    QFETCH(QString, text);
    QFETCH(QString, message);
    seedPatient(5, "Ann", "Jo", true);
    auto *f = open(5);
    edit(f);
    const db::Row before = storedRow(5);
    // Changes another box too, so a refused save that still wrote something would differ from the
    // row kept before.
    f->txtmiddlename->setText("Changed");
    if (box.isEmpty())
        db::live().exec("DELETE FROM generalinfo");
    else
        f->findChild<QLineEdit *>(box)->setText(text);
    msgboxscript::clear();
    f->cmdsave->click();
    QCOMPARE(msgboxscript::shownTexts(), QStringList{message});
    // With the rows deleted there is nothing to compare.
    if (!box.isEmpty())
        QCOMPARE(storedRow(5), before);
    QCOMPARE(TestEnv::rows("generalinfo").size(), box.isEmpty() ? 0 : 1);
    // The tab stays editable, the buttons as they were.
    QCOMPARE(lockState(f), expectedLock(false));
}

void tst_patientinfo::emptyAgeAndTypedDate()
{
    // US English, so short dates read month/day/year; 1 May 1980 shows as 5/1/1980. cleanup
    // restores C.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    seedPatient(5, "Ann", "", true);
    auto *f = open(5);
    QCOMPARE(f->txtdateofbirth->text(), QStringLiteral("5/1/1980"));
    edit(f);
    // A picked entry date in an earlier year empties the age; a typed birth date is read once.
    f->MonthView2_DateClick(QDate(1979, 6, 1));
    // An entry year of 1979 comes before the 1980 birth date. The message appears (worded as
    // shown) and both the age and entry date boxes are emptied.
    QCOMPARE(msgboxscript::shownTexts(),
             QStringList{"Date Of Birth can not be smaller than present date"});
    QCOMPARE(f->txtage->text(), QString());
    QCOMPARE(f->txtdateandtime->text(), QString());
    f->MonthView2_DateClick(QDate(2010, 2, 3));
    // 2010 − 1980 = 30, though 1 May comes after 3 February, so the age counts calendar years.
    QCOMPARE(f->txtage->text(), QStringLiteral("30"));
    // Typed in the locale's month/day order and stored as 2011-12-24. The age box is emptied so
    // the saved age is NULL.
    f->txtdateofbirth->setText("12/24/2011");
    f->txtage->clear();
    f->cmdsave->click();
    const db::Row row = storedRow(5);
    // An empty age is stored as NULL, not as zero.
    QVERIFY(row[18].isNull());
    QCOMPARE(row[17].toString(), QStringLiteral("2011-12-24"));
    QCOMPARE(row[23].toString(), QStringLiteral("2010-02-03"));
    // Saved without an age, the patient can be saved again.
    f = open(5);
    QCOMPARE(f->txtage->text(), QString());
    edit(f);
    msgboxscript::clear();
    f->cmdsave->click();
    QCOMPARE(msgboxscript::shownTexts(), QStringList{"Detail Updated successfully"});
}

void tst_patientinfo::photoButtons()
{
    seedPatient(5, "Ann", "", true);
    auto *f = open(5);
    edit(f);
    const QImage original = f->photo();
    QFile notPicture(m_env->path("notes.jpg"));
    QVERIFY(notPicture.open(QIODevice::WriteOnly));
    notPicture.write("not a picture");
    notPicture.close();
    QImage blue(20, 20, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    // Saved as BMP so the file can be read back as a real image.
    QVERIFY(blue.save(m_env->path("blue.bmp"), "BMP"));

    // One file dialog answer is queued for each click. A cancel and a file that is not an image
    // both leave the photo as it was, and no message is shown.
    filedialogscript::answer(QString()); // Cancel
    f->cmdadd->click();
    QCOMPARE(f->photo(), original);
    filedialogscript::answer(m_env->path("notes.jpg"));
    f->cmdchange->click();
    QCOMPARE(f->photo(), original);
    QVERIFY(msgboxscript::shownTexts().isEmpty());
    filedialogscript::answer(m_env->path("blue.bmp"));
    f->cmdadd->click();
    QCOMPARE(f->photo().pixelColor(5, 5), QColor(Qt::blue));
    // All three clicks asked the dialog, and the first used the add-photo caption.
    QCOMPARE(filedialogscript::asked().size(), 3);
    QCOMPARE(filedialogscript::asked().first(), QStringLiteral("select a photo to add"));
    // Save writes the new photo to the store's path for number 5.
    f->cmdsave->click();
    QCOMPARE(picturestore::read(picturestore::pathForNumber(5)).pixelColor(5, 5), QColor(Qt::blue));

    edit(f);
    // Remove shows the program's no_image picture.
    f->cmdremove->click();
    const QImage empty = picturestore::read(programPath("no_image.jpg"));
    QCOMPARE(f->photo(), empty);
}

void tst_patientinfo::datePicksUseTheShownDates()
{
    seedPatient(5, "Ann", "", true);
    auto *f = open(5);
    edit(f);
    // Only the birth date picked: the age comes from the entry date the box shows.
    f->MonthView1_DateClick(QDate(2000, 12, 31));
    // 2024 − 2000 = 24 against the seeded entry date of 2024-03-01. The calendar hides after the
    // pick.
    QCOMPARE(f->txtage->text(), QStringLiteral("24"));
    QVERIFY(!f->MonthView1->isVisible());
    // A birth date after the shown entry date is refused as well.
    f->MonthView1_DateClick(QDate(2024, 3, 2));
    // The refusal empties the entry date box.
    QCOMPARE(msgboxscript::shownTexts(),
             QStringList{"Date Of Birth can not be smaller than present date"});
    QCOMPARE(f->txtdateandtime->text(), QString());
    // The same day is accepted and gives age 0.
    msgboxscript::clear();
    // Age 0 means the refused birth pick of 2024-03-02 stayed in the birth box. An entry date
    // equal to the birth date is accepted.
    f->MonthView2_DateClick(QDate(2024, 3, 2));
    QVERIFY(msgboxscript::shownTexts().isEmpty());
    QCOMPARE(f->txtage->text(), QStringLiteral("0"));
}

// Enter after a year typed in a month view's year box, as keys arrive at the window: no button
// of the window takes it (none is a default button, whatever had the focus before).
void tst_patientinfo::enterInAYearBoxPressesNoButton()
{
    seedPatient(5, "Ann", "", true);
    auto *f = open(5);
    edit(f);
    // The window has to be active for key clicks sent to its QWindow to reach the focused widget.
    f->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f));
    // Every push button is given focus in turn, and after that none may be default or
    // auto-default, so Return cannot press one.
    for (QPushButton *b : f->findChildren<QPushButton *>()) {
        b->setFocus(Qt::TabFocusReason);
        QVERIFY2(!b->autoDefault() && !b->isDefault(), qPrintable(b->objectName()));
    }
    // Focus moves from the ICD-9 button to the birth date box, which brings up MonthView1.
    f->cmdicd9cm->setFocus(Qt::TabFocusReason);
    f->txtdateofbirth->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(f->MonthView1->isVisible());
    // qt_calendar_yearbutton and qt_calendar_yearedit are QCalendarWidget's own object names for
    // its year button and year spin box.
    QTest::mouseClick(
        f->MonthView1->findChild<QToolButton *>(QStringLiteral("qt_calendar_yearbutton")),
        Qt::LeftButton);
    auto *year = f->MonthView1->findChild<QSpinBox *>(QStringLiteral("qt_calendar_yearedit"));
    QTRY_COMPARE(QApplication::focusWidget(), year);
    QWindow *window = f->windowHandle();
    // Ctrl+A selects the shown year, so the typed digits replace it.
    QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
    for (const char c : {'1', '9', '7', '5'})
        QTest::keyClick(window, c);
    // Return commits the year to the calendar. The checks after it find no ICD window, no message
    // box, and the window still loaded and editable.
    QTest::keyClick(window, Qt::Key_Return);
    QCOMPARE(f->MonthView1->yearShown(), 1975);
    QVERIFY(!Forms::loaded<frmicd9cm>());
    QVERIFY(!Forms::loaded<frmicd10>());
    QVERIFY(msgboxscript::shown().isEmpty());
    QVERIFY(f->cmdsave->isEnabled()); // still editing: neither Save nor Close was pressed
    QCOMPARE(Forms::loaded<frmpatientinfo>(), f);
}

void tst_patientinfo::pasteIcdPrintClose()
{
    seedPatient(5, "Ann", "", true);
    auto *f = open(5);
    // Paste writes while read-only.
    f->txtdiagnosis->setPlainText("flu");
    QApplication::clipboard()->setText("J10.1");
    // Command3 appends the clipboard text and a newline to the diagnosis box, even while the tab
    // is locked.
    f->Command3->click();
    QCOMPARE(f->txtdiagnosis->toPlainText(), QStringLiteral("fluJ10.1\n"));

    // Clinic and physician rows for the print. Print sets the session's print source and kind,
    // then loads the preview.
    db::live().exec("INSERT INTO clinical_profile (clinicname) VALUES ('Clinic')");
    db::live().exec("INSERT INTO physician_profile (physicianname) VALUES ('Dr. A')");
    f->cmdprint->click();
    QCOMPARE(session().strPrintFrom, QStringLiteral("patientinfo"));
    QCOMPARE(session().strPrintWhat, QStringLiteral("general"));
    QVERIFY(Forms::loaded<frmprintpreview>());

    f->cmdclose->click();
    QVERIFY(!Forms::loaded<frmpatientinfo>());
}

void tst_patientinfo::deleteRecord()
{
    seedPatient(5, "Ann", "", true);
    seedPatient(6, "Bea", "", true);
    auto *f = open(5);
    // No, then a cancelled re-authentication: nothing goes.
    msgboxscript::answer(QMessageBox::No);
    f->cmddelete->click();
    reauthenticate(false);
    msgboxscript::answer(QMessageBox::Yes);
    // The confirmation comes before re-authentication: the first text shown is the question, and
    // after a No the cancelled re-authentication answer is still queued for this click.
    f->cmddelete->click();
    QCOMPARE(TestEnv::rows("generalinfo").size(), 2);
    QVERIFY(Forms::loaded<frmpatientinfo>());
    QCOMPARE(
        msgboxscript::shown().first().text,
        QStringLiteral(
            "This will completely remove all patient detail....\nDo you still want to continue?"));

    // Once re-authentication passes, only patient 5's row is removed, the window unloads and the
    // search window shows.
    reauthenticate(true);
    msgboxscript::answer(QMessageBox::Yes);
    f->cmddelete->click();
    QCOMPARE(TestEnv::rows("generalinfo").size(), 1);
    QCOMPARE(storedRow(6)[1].toString(), QStringLiteral("Bea"));
    QVERIFY(!Forms::loaded<frmpatientinfo>());
    QVERIFY(Forms::loaded<frmsearchpatient>());

    // A photo that cannot be removed is named; the rows still go.
    const QString folder = picturestore::folder();
    f = open(6);
    // Read and execute only, so the photo file cannot be removed from the folder. ObeyFileModes is
    // alive only around the delete click.
    QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    reauthenticate(true);
    msgboxscript::clear();
    msgboxscript::answer(QMessageBox::Yes);
    {
        ObeyFileModes obey;
        f->cmddelete->click();
    }
    // Write permission comes back right after the click, before the checks.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(TestEnv::rows("generalinfo").size(), 0);
    // The last message ends with the native form of the photo's path.
    QVERIFY(msgboxscript::shownTexts().last().endsWith(
        QDir::toNativeSeparators(picturestore::pathForNumber(6))));
}

// The tab each item opens. An empty item means a double click in the search list, which opens the
// first tab.
void tst_patientinfo::menusOpenTheSelectedPatient_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<int>("tab");
    QTest::newRow("Demographics") << "mnudemographics" << 0;
    QTest::newRow("Clinical Chart") << "mnuclinicalchart" << 1;
    QTest::newRow("Test Reports") << "mnutestreport" << 2;
    QTest::newRow("images") << "mnuimages" << 3;
    QTest::newRow("View Demographics") << "mnuviewdemographics" << 0;
    QTest::newRow("View Clinical Chart") << "mnuviewclinicaldata" << 1;
    QTest::newRow("view Test Report") << "mnuviewtestreport" << 2;
    QTest::newRow("View Images") << "mnuviewimages" << 3;
    QTest::newRow("double click") << "" << 0;
}

void tst_patientinfo::menusOpenTheSelectedPatient()
{
    QFETCH(QString, item);
    QFETCH(int, tab);
    // The recording shell is dropped, so the main window from the login acts as the shell.
    m_shell.reset();
    mdifrmzevra *main = m_env->login(User, Password);
    QVERIFY(main);
    seedPatient(7, "Ann", "", false);
    seedPatient(12, "Cy", "", true);
    QAction *action = item.isEmpty() ? nullptr : main->menuItem(item);
    if (action) {
        QVERIFY(action->isEnabled());
        // Nothing selected: the message, and no patient window.
        action->trigger();
        QCOMPARE(msgboxscript::shownTexts(), QStringList{"No Patient Selected"});
        QVERIFY(!Forms::loaded<frmpatientinfo>());
    }
    // Patient 12 open, patient 7 selected in the search.
    open(12);
    auto *search = Forms::show<frmsearchpatient>();
    // Command2 fills the list. Each row joins id, first, middle and last name, so an empty middle
    // name gives two spaces.
    search->Command2_Click();
    const QModelIndex row = search->lstpatientlist->model()->index(0, 0);
    QCOMPARE(row.data().toString(), QStringLiteral("7-Ann  Smith"));
    search->lstpatientlist->setCurrentIndex(row);
    if (action)
        action->trigger();
    else
        search->lstpatientlist_DblClick();
    auto *f = Forms::loaded<frmpatientinfo>();
    QVERIFY(f);
    QCOMPARE(f->txtpatientid->text(), QStringLiteral("7"));
    // The selected patient 7, not the open patient 12, is shown and becomes current; 7 was seeded
    // inactive.
    QCOMPARE(session().CurrentPatientID, qint64(7));
    QCOMPARE(f->SSTab1->currentIndex(), tab);
    QVERIFY(!session().PatientActive);
}

void tst_patientinfo::sharedNumber_data()
{
    QTest::addColumn<QStringList>("lastNames"); // of the patients numbered 5, each first name Dup
    QTest::addColumn<int>("chosen");            // the one of them chosen in the list
    QTest::addColumn<QString>("item");          // the menu item, or the double click
    QTest::addColumn<bool>("opens");
    QTest::addColumn<QString>("named"); // how the message names them
    const QStringList two = {"First", "Second"};
    const QString both = "Dup First\nDup Second\n";
    QTest::newRow("double click on the second") << two << 1 << "" << true << both;
    QTest::newRow("Demographics of the first") << two << 0 << "mnudemographics" << true << both;
    QTest::newRow("Clinical Chart of the second") << two << 1 << "mnuclinicalchart" << true << both;
    // Nurse observations are kept under the number alone, so nothing opens.
    QTest::newRow("Nurse Observations") << two << 1 << "mnunurseobservation" << false << both;
    // Identical names make the chosen row impossible to tell from the other, so nothing opens.
    QTest::newRow("names alike") << QStringList{"First", "First"} << 1 << "" << false
                                 << "Dup First\nDup First\n";
    // Seven holders, with the seventh ("G") chosen. The message lists the first five and cuts the
    // long name to 55 letters plus an ellipsis, then adds "and 2 more" for F and G.
    QTest::newRow("seven, one name of 32,000 letters")
        << QStringList{"A", QString(32000, 'x'), "C", "D", "E", "F", "G"} << 6 << "" << true
        << "Dup A\nDup " + QString(55, 'x') + QChar(0x2026) + "\nDup C\nDup D\nDup E\nand 2 more\n";
}

// A number two patients hold, as a database another program wrote may have it. The row chosen in
// the search list opens its own general information, read only; nothing kept under the number
// (photo, chart, tests, images, observations) is shown, edited or deleted, and the message names
// who holds the number. A row that cannot be told from another, and a window that keeps its
// records under the number alone, open nothing.
void tst_patientinfo::sharedNumber()
{
    QFETCH(QStringList, lastNames);
    QFETCH(int, chosen);
    QFETCH(QString, item);
    QFETCH(bool, opens);
    QFETCH(QString, named);
    m_shell.reset();
    mdifrmzevra *main = m_env->login(User, Password);
    // A red photo, so the check below can show it is not displayed.
    seedPatient(5, "Dup", "", true, Qt::red);
    // Sets every row (so far only one) to the first last name.
    db::live().exec("UPDATE generalinfo SET lastname = ?", {lastNames[0]});
    // Each further row copies the first row's photo path under the same number.
    for (const QString &last : lastNames.mid(1))
        db::live().exec("INSERT INTO generalinfo (patientId, firstname, middlename, lastname,"
                        " photofile) SELECT 5, 'Dup', '', ?, photofile FROM generalinfo LIMIT 1",
                        {last});
    // A test kept under number 5, which must not be listed.
    db::live().exec("INSERT INTO test_performed (Test_Report_ID, testname) VALUES (5, 'ECG')");
    db::live().exec("INSERT INTO clinical_profile (clinicname) VALUES ('Clinic')");
    db::live().exec("INSERT INTO physician_profile (physicianname) VALUES ('Dr. A')");
    auto *search = Forms::show<frmsearchpatient>();
    search->Command2_Click();
    QAbstractItemModel *list = search->lstpatientlist->model();
    // Selects the row ending with the chosen last name. With names alike the last match wins.
    for (int r = 0; r < list->rowCount(); ++r)
        if (list->index(r, 0).data().toString().endsWith(" " + lastNames[chosen]))
            search->lstpatientlist->setCurrentIndex(list->index(r, 0));
    msgboxscript::clear();
    if (item.isEmpty())
        search->lstpatientlist_DblClick();
    else
        main->menuItem(item)->trigger();

    // Every message starts with holders and ends with told; the sentence between them depends on
    // what was refused.
    const QString holders = "Patient ID# 5 belongs to more than one patient:\n" + named + "\n";
    const QString told = "The records must be told apart, each patient given a number of their "
                         "own, before they are used.";
    auto *f = Forms::loaded<frmpatientinfo>();
    if (!opens) {
        QVERIFY(!f && !Forms::loaded<frmnurse>());
        QCOMPARE(msgboxscript::shownTexts(),
                 QStringList{holders +
                             "Nothing kept under this number is opened, since it cannot be told "
                             "whose it is.\n" +
                             told});
        return;
    }
    QVERIFY(f);
    QCOMPARE(msgboxscript::shownTexts(),
             QStringList{holders +
                         "Only the chosen patient's general information is shown, read only: the "
                         "photo, clinical chart, tests, images and nurse observations kept under "
                         "this number cannot be told apart.\n" +
                         told});
    QCOMPARE(f->txtlastname->text(), lastNames[chosen]);
    QCOMPARE(f->SSTab1->currentIndex(), 0);
    for (int tab = 1; tab < 4; ++tab)
        QVERIFY(!f->SSTab1->isTabEnabled(tab));
    // Assistive technology is told the same, and its press opens none of them.
    QAccessibleInterface *bar = QAccessible::queryAccessibleInterface(f->SSTab1->tabBar());
    QVERIFY(bar);
    // Accessible names drop the mnemonic '&', so "I&mages" reads "Images".
    QCOMPARE(bar->child(3)->text(QAccessible::Name), QStringLiteral("Images"));
    msgboxscript::clear();
    for (int tab = 0; tab < 4; ++tab) {
        QAccessibleInterface *t = bar->child(tab);
        QCOMPARE(t->role(), QAccessible::PageTab);
        QCOMPARE(t->state().disabled, tab > 0);
        QCOMPARE(t->actionInterface()->actionNames().isEmpty(), tab > 0);
        // Pressing each tab through accessibility leaves tab 0 current and shows no message.
        t->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(f->SSTab1->currentIndex(), 0);
    }
    QVERIFY(msgboxscript::shown().isEmpty());
    // A single grid row, despite the test row seeded under number 5.
    QCOMPARE(f->MSFlexGrid1->Rows(), 1);
    const QImage shown = f->photo();
    QVERIFY(shown.pixelColor(shown.width() / 2, shown.height() / 2) != QColor(Qt::red));

    // Edit and Delete Record refuse, before any question; nothing changes.
    const QString refused = holders +
                            "Nothing kept under this number can be edited or deleted, since it "
                            "cannot be told whose it is.\n" +
                            told;
    // Both buttons refuse with the same message before any confirmation or re-authentication, so
    // no answers are queued.
    for (QPushButton *b : {f->cmdedit, f->cmddelete}) {
        msgboxscript::clear();
        b->click();
        QCOMPARE(msgboxscript::shownTexts(), QStringList{refused});
    }
    QCOMPARE(lockState(f), expectedLock(true));
    QCOMPARE(TestEnv::rows("generalinfo").size(), lastNames.size());

    // The general report names the patient shown; the nurse chart of the number opens none.
    f->cmdprint->click();
    auto *preview = Forms::loaded<frmprintpreview>();
    QVERIFY(preview);
    const QString report = preview->rtb->toPlainText();
    // Two spaces come from the empty middle name, and no other holder's name appears.
    QVERIFY(report.contains("Patient Name: Dup  " + lastNames[chosen]));
    for (const QString &other : lastNames)
        QVERIFY(other == lastNames[chosen] || !report.contains("Dup  " + other));
    msgboxscript::clear();
    // The nurse chart opens with one grid row, no patient id and exactly one message.
    auto *chart = Forms::show<frmnursechart>();
    QCOMPARE(chart->MSFlexGrid1->Rows(), 1);
    QCOMPARE(chart->patientId(), std::nullopt);
    QCOMPARE(msgboxscript::shown().size(), 1);
}

// QTEST_MAIN creates the application and runs every test slot. The moc include supplies the
// Q_OBJECT code for a class defined in a .cpp file.
QTEST_MAIN(tst_patientinfo)
#include "tst_patientinfo.moc"
