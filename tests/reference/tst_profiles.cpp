/*
 * Drives the physician and clinic profile windows the way a user would, then checks what they
 * leave behind: the database rows, the picture files under the images folder, the messages shown
 * and which controls are enabled. The helpers below make picture files, seed stored rows through
 * referencetables and reduce a window's enabled controls to a short text, so one string comparison
 * covers a whole state table. Every test function creates its own TestEnv. msgboxscript records
 * the messages shown and filedialogscript supplies the file-dialog answer, so a test clears the
 * record or queues an answer before the click that needs it. The data-driven tests pair a _data
 * function that builds rows with a test function that fetches their columns by name.
 */
#include "support/testenv.h"

#include "platform/filedialogs.h"
#include "platform/forms.h"
#include "platform/msgbox.h"
#include "platform/program.h"
#include "platform/twips.h"
#include "reference/frmclinicprofile.h"
#include "reference/frmphysicianprofile.h"
#include "reference/picturefiles.h"
#include "reference/referencetables.h"
#include "services/clsautocomplete.h"
#include "services/runtimeerror.h"
#include "services/session.h"
#include "services/shellservices.h"
#include "shell/frmquicklaunch.h"
#include "shell/frmquicktool.h"
#include "shell/mdifrmzevra.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimeEdit>
#include <QToolBar>

using namespace platform;

namespace {
// Joins a file name to picturefiles' images folder. Stored photo and logo paths are compared with
// this result, so they match only when the code under test joins the folder and the name the same
// way.
QString imagePath(const QString &name)
{
    return QDir(picturefiles::imagesFolder()).filePath(name);
}

// A picture file of a given colour, written in the given format.
QString makePicture(const QString &path, const char *format, QColor colour,
                    QSize size = QSize(40, 30))
{
    // Creates the parent folder first, because the images folder or a test folder may not exist
    // yet when a picture is seeded.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // For GIF the size argument is not used. The three colour bytes sit between two fixed byte
    // runs, so only the colour differs from one call to the next.
    if (qstrcmp(format, "GIF") == 0) {
        // Qt reads GIF but cannot write it: one pixel of palette entry 0.
        QByteArray gif = QByteArray::fromHex("47494638396101000100800000");
        gif += char(colour.red());
        gif += char(colour.green());
        gif += char(colour.blue());
        gif += QByteArray::fromHex("ffffff2c0000000001000100000202440100"
                                   "3b");
        // A failed open writes nothing but still returns the path, as the other branch does.
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(gif);
        return path;
    }
    // Saving with an explicit format means the format does not depend on the extension; for
    // example "pick.tif" is written as "TIFF".
    QImage img(size, QImage::Format_RGB32);
    img.fill(colour);
    // A failed save only logs a warning. The path is returned either way so calls can be nested
    // straight into seedPhysician or seedClinic.
    if (!img.save(path, format))
        qWarning("picture %s not written", qPrintable(path));
    return path;
}

// Samples the middle pixel because it keeps the fill colour after the window scales or
// recompresses a picture; a 40×30 image is sampled at (20, 15).
QColor centre(const QImage &img)
{
    return img.pixelColor(img.width() / 2, img.height() / 2);
}

// Each channel may differ by at most 11, which absorbs JPEG and scaling drift. For example, (3,
// 157, 2) still counts as near (0, 160, 0), but (0, 172, 0) does not.
bool near(QColor a, QColor b)
{
    return qAbs(a.red() - b.red()) < 12 && qAbs(a.green() - b.green()) < 12 &&
           qAbs(a.blue() - b.blue()) < 12;
}

// "1" when every control is enabled, "0" when none is, "?" otherwise.
QString enabled(const QList<QWidget *> &controls)
{
    // On an empty list, on == 0 equals size() == 0, so the first branch wins and the result is
    // "1", not "0".
    int on = 0;
    for (QWidget *w : controls)
        on += w->isEnabled();
    return on == controls.size() ? QStringLiteral("1")
           : on == 0             ? QStringLiteral("0")
                                 : QStringLiteral("?");
}

// Builds one line from six groups: the text boxes, the three photo buttons, Save, Reset, Edit and
// Close. The state tables compare against this exact wording and order.
QString stateOf(frmphysicianprofile *f)
{
    return QStringLiteral("boxes %1 photo %2 save %3 reset %4 edit %5 close %6")
        .arg(enabled(f->boxes()), enabled({f->Command5, f->Command6, f->Command7}),
             enabled({f->Command1}), enabled({f->cmdreset}), enabled({f->Command2}),
             enabled({f->Command4}));
}

// Same as the physician version, but with the two logo buttons, the four time pickers, Save, Edit
// and Close. This window has no Reset group.
QString stateOf(frmclinicprofile *f)
{
    return QStringLiteral("boxes %1 logo %2 pickers %3 save %4 edit %5 close %6")
        .arg(enabled(f->boxes()), enabled({f->cmdcadd, f->cmdcremove}),
             enabled({f->DTPicker1, f->DTPicker2, f->DTPicker3, f->DTPicker4}),
             enabled({f->Command1}), enabled({f->Command2}), enabled({f->Command3}));
}

// Reads the first column of every stored row of autocomplete_dictionary. It shows what reached the
// database, not what the session's in-memory list holds.
QStringList storedWords()
{
    QStringList out;
    for (const auto &r : TestEnv::rows(QStringLiteral("autocomplete_dictionary")))
        out.append(r[0].toString());
    return out;
}

// A stored physician profile whose photo is a red picture.
void seedPhysician(const QString &photoPath)
{
    // The eleven texts follow the column order. The photo path is appended twelfth, so it lands at
    // index 11, where the tests read rows[0][11].
    QStringList v = {"Dr. Asha Rao", "MID-7",      "12 Hill Road",   "020111",
                     "020222",       "98765",      "asha@clinic.in", "020333",
                     "MBBS",         "Cardiology", "Mondays off"};
    v.append(photoPath);
    referencetables::writePhysicianProfile(v, true);
}

void seedClinic(const QString &logoPath)
{
    // Eighteen values, with the logo path appended at index 18. Indices 9 to 12 hold the pickers'
    // times as "HH:mm:ss" text. clinicEndToEnd shows DTPicker3, DTPicker4, DTPicker1 and DTPicker2
    // landing in columns 9, 10, 11 and 12 in that order, and Text7, Text8, Text9 and Text10 in
    // columns 8, 13, 14 and 15.
    QStringList v = {"Sunrise Clinic",
                     "4 Lake View",
                     "020444",
                     "020555",
                     "desk@sunrise.in",
                     "020666",
                     "Dr. Rao",
                     "X-ray",
                     "12",
                     "20:00:00",
                     "23:30:00",
                     "09:00:00",
                     "17:30:00",
                     "5",
                     "Two on night duty",
                     "3",
                     "Reception",
                     "Closed Sundays"};
    v.append(logoPath);
    referencetables::writeClinicProfile(v, true);
}
} // namespace

// QtTest runs each private slot as a test in declaration order. A slot whose name ends in _data
// supplies the rows for the slot of the same name without that suffix.
class tst_profiles : public QObject
{
    Q_OBJECT
private slots:
    void physicianEndToEnd();
    void clinicEndToEnd();
    void states_data();
    void states();
    void checks_data();
    void checks();
    void storedPhoneShownUnchanged();
    void pictures_data();
    void pictures();
    void removeAndReset();
    void stalePathKeepsPicture();
    void loadShowsOnePicture_data();
    void loadShowsOnePicture();
    void renameRemovesOnlyTheOwnPhoto_data();
    void renameRemovesOnlyTheOwnPhoto();
    void photoFileName_data();
    void photoFileName();
    void writeReplacesLinkNotTarget();
    void openers_data();
    void openers();
    void longBoxesStopAt255();
    void columnsWithoutValues();
    void failedSaveKeepsState();
};

// Starts from an empty database: open from the menu, edit, save, rename and save again, close,
// then reopen from the view menu to see the stored row come back.
void tst_profiles::physicianEndToEnd()
{
    TestEnv env;
    mdifrmzevra *main = env.login();
    QVERIFY(Forms::loaded<frmquicklaunch>());
    // The item count read right after this call is the baseline that the end of the test compares
    // against.
    session().AcGeneral->AddItems({});
    const int wordsInMemory = session().AcGeneral->ItemCount();

    main->menuItem(QStringLiteral("mnuphysicianprofile"))->trigger();
    auto *f = Forms::loaded<frmphysicianprofile>();
    QVERIFY(f && f->isVisible());
    // With no row stored, opening the window shows an information message and leaves the name box
    // holding only the "Dr." prefix.
    QCOMPARE(msgboxscript::shownTexts(), QStringList{"no Record Found"});
    QCOMPARE(msgboxscript::shown().first().icon, Icon::Information);
    QVERIFY(!Forms::loaded<frmquicklaunch>());
    QCOMPARE(f->txtName->text(), QStringLiteral("Dr."));
    QVERIFY(!f->RecordExists);
    QCOMPARE(f->windowTitle(), QStringLiteral("Physician Profile"));
    // The window's title is also shown in the main window's status panel 3.
    QCOMPARE(main->panel(3)->text(), QStringLiteral("Physician Profile"));

    // Edit (Command2) unlocks the boxes; Save (Command1) becomes clickable only after it.
    f->Command2->click();
    QVERIFY(f->Command1->isEnabled());
    QTest::keyClicks(f->txtmidno, QStringLiteral("MID-42"));
    f->txtaddress->setPlainText(QStringLiteral("12 Hill Road\nPune"));
    f->txtphonehome->setText(QStringLiteral("020111"));
    f->txtqualification->setText(QStringLiteral("MBBS"));
    f->txtspecialization->setPlainText(QStringLiteral("Cardiology"));
    f->Command1->click();
    // The record still holds only the opening message, so a valid Save shows nothing more.
    QCOMPARE(msgboxscript::shownTexts(), QStringList{"no Record Found"});

    auto rows = TestEnv::rows(QStringLiteral("physician_profile"));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0][0].toString(), QStringLiteral("Dr."));
    QCOMPARE(rows[0][1].toString(), QStringLiteral("MID-42"));
    QCOMPARE(rows[0][2].toString(), QStringLiteral("12 Hill Road\nPune"));
    QCOMPARE(rows[0][3].toString(), QStringLiteral("020111"));
    // Empty boxes are stored as empty text, never as null.
    QVERIFY(!rows[0][10].isNull());
    QCOMPARE(rows[0][10].toString(), QString());
    // The photo file name is the physician name plus ".bmp", so "Dr." gives "Dr..bmp". A readable
    // picture is written even though no photo was chosen.
    QCOMPARE(rows[0][11].toString(), imagePath(QStringLiteral("Dr..bmp")));
    QVERIFY(!QImage(rows[0][11].toString()).isNull());
    QVERIFY(f->RecordExists);
    // After a Save from the editing state, everything but Edit and Close is locked again.
    QCOMPARE(stateOf(f), QStringLiteral("boxes 0 photo 0 save 0 reset 0 edit 1 close 1"));

    // The six texts reach the word table, not the list in memory.
    const QStringList words = storedWords();
    for (const char *w : {"Dr.", "MID-42", "12 Hill Road\nPune", "MBBS", "Cardiology"})
        QVERIFY2(words.contains(QString::fromUtf8(w)), w);
    // The phone number 020111 does not reach the word table, while the name, MID, address,
    // qualification and specialization do.
    QVERIFY(!words.contains(QStringLiteral("020111")));
    // Save writes words only to the table; the in-memory list keeps its earlier count.
    QCOMPARE(session().AcGeneral->ItemCount(), wordsInMemory);

    // A second Save in the same window edits the row; the photo follows the new name.
    f->Command2->click();
    // Renaming before the second Save moves the photo to a file under the new name and updates the
    // same row instead of adding one.
    f->txtName->setText(QStringLiteral("Dr. Asha Rao"));
    f->Command1->click();
    rows = TestEnv::rows(QStringLiteral("physician_profile"));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0][0].toString(), QStringLiteral("Dr. Asha Rao"));
    QCOMPARE(rows[0][11].toString(), imagePath(QStringLiteral("Dr. Asha Rao.bmp")));
    // The photo under the former name is gone: nothing refers to it any more.
    QVERIFY(!QFile::exists(imagePath(QStringLiteral("Dr..bmp"))));
    QVERIFY(QFile::exists(imagePath(QStringLiteral("Dr. Asha Rao.bmp"))));

    // Close (Command4) unloads the window. Flushing deferred deletes destroys it before the menu
    // creates a new one.
    f->Command4->click();
    QVERIFY(!Forms::loaded<frmphysicianprofile>());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Reopening fills every box and leaves Save and Reset on over locked boxes.
    msgboxscript::clear();
    main->menuItem(QStringLiteral("mnuviewphysicianprofile"))->trigger();
    f = Forms::loaded<frmphysicianprofile>();
    QVERIFY(f);
    QVERIFY(msgboxscript::shown().isEmpty());
    QCOMPARE(f->txtName->text(), QStringLiteral("Dr. Asha Rao"));
    QCOMPARE(f->txtaddress->toPlainText(), QStringLiteral("12 Hill Road\nPune"));
    QCOMPARE(f->txtspecialization->toPlainText(), QStringLiteral("Cardiology"));
    QVERIFY(f->RecordExists);
    QVERIFY(!f->picture().isNull());
    // A window loaded from a stored row starts with Save and Reset enabled over locked boxes,
    // unlike the state right after a Save.
    QCOMPARE(stateOf(f), QStringLiteral("boxes 0 photo 0 save 1 reset 1 edit 1 close 1"));
    // The quick-launch window stays closed.
    QVERIFY(!Forms::loaded<frmquicklaunch>());
}

// The clinic's counterpart: open from the toolbar, save, watch the summary panel update, save an
// edit, close and reopen from the menu.
void tst_profiles::clinicEndToEnd()
{
    TestEnv env;
    mdifrmzevra *main = env.login();
    // Before any row exists, the summary panel shows the lower-case no-record text in Text2.
    QCOMPARE(Forms::loaded<frmquicktool>()->Text2->text(), QStringLiteral("no record found"));

    main->toolbarButton(QStringLiteral("ci"))->trigger();
    auto *f = Forms::loaded<frmclinicprofile>();
    QVERIFY(f && f->isVisible());
    QCOMPARE(msgboxscript::shownTexts(), QStringList{"no record found"});
    QCOMPARE(msgboxscript::shown().first().icon, Icon::Information);
    QVERIFY(!Forms::loaded<frmquicklaunch>());
    // With no row, the three count boxes show "0" and the pickers start at midnight.
    QCOMPARE(f->Text7->text(), QStringLiteral("0"));
    QCOMPARE(f->Text8->text(), QStringLiteral("0"));
    QCOMPARE(f->Text10->text(), QStringLiteral("0"));
    QCOMPARE(f->DTPicker1->time(), QTime(0, 0));
    // Unlike the physician window, the logo buttons and pickers stay enabled while the boxes are
    // locked.
    QCOMPARE(stateOf(f), QStringLiteral("boxes 0 logo 1 pickers 1 save 0 edit 1 close 1"));

    f->Command2->click();
    f->txtName->setText(QStringLiteral("Sunrise Clinic"));
    f->txtaddress->setPlainText(QStringLiteral("4 Lake View"));
    f->Text7->setText(QStringLiteral("12"));
    f->Text8->setText(QStringLiteral("5"));
    f->Text10->setText(QStringLiteral("3"));
    f->Text9->setPlainText(QStringLiteral("Two on night duty"));
    f->DTPicker1->setTime(QTime(9, 0));
    f->DTPicker2->setTime(QTime(17, 30));
    f->DTPicker3->setTime(QTime(20, 0));
    // Seconds are kept: 23:30:15 is stored as "23:30:15", not rounded to the minute.
    f->DTPicker4->setTime(QTime(23, 30, 15));
    f->Command1->click();
    QCOMPARE(msgboxscript::shownTexts(), QStringList{"no record found"});

    auto rows = TestEnv::rows(QStringLiteral("clinical_profile"));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0][0].toString(), QStringLiteral("Sunrise Clinic"));
    QCOMPARE(rows[0][8].toString(), QStringLiteral("12"));
    QCOMPARE(rows[0][9].toString(), QStringLiteral("20:00:00"));
    QCOMPARE(rows[0][10].toString(), QStringLiteral("23:30:15"));
    QCOMPARE(rows[0][11].toString(), QStringLiteral("09:00:00"));
    QCOMPARE(rows[0][12].toString(), QStringLiteral("17:30:00"));
    QCOMPARE(rows[0][13].toString(), QStringLiteral("5"));
    QCOMPARE(rows[0][14].toString(), QStringLiteral("Two on night duty"));
    QCOMPARE(rows[0][15].toString(), QStringLiteral("3"));
    // The logo file name does not depend on the clinic name; it is always logo.bmp in the images
    // folder.
    QCOMPARE(rows[0][18].toString(), imagePath(QStringLiteral("logo.bmp")));
    QVERIFY(!QImage(rows[0][18].toString()).isNull());
    QCOMPARE(stateOf(f), QStringLiteral("boxes 0 logo 1 pickers 1 save 0 edit 1 close 1"));

    // The summary panel shows the new counts.
    auto *panel = Forms::loaded<frmquicktool>();
    QVERIFY(panel);
    QCOMPARE(panel->Text2->text(), QStringLiteral("5"));
    QCOMPARE(panel->Text3->text(), QStringLiteral("3"));
    QCOMPARE(panel->Text4->text(), QStringLiteral("12"));

    // A second Save rewrites the single row, and the panel follows at once: 5 becomes 6.
    f->Command2->click();
    f->Text8->setText(QStringLiteral("6"));
    f->Command1->click();
    rows = TestEnv::rows(QStringLiteral("clinical_profile"));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0][13].toString(), QStringLiteral("6"));
    QCOMPARE(Forms::loaded<frmquicktool>()->Text2->text(), QStringLiteral("6"));

    // Command3 is Close in this window; Command4 is Close in the physician window.
    f->Command3->click();
    QVERIFY(!Forms::loaded<frmclinicprofile>());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    msgboxscript::clear();
    main->menuItem(QStringLiteral("mnuclinicaprofile"))->trigger();
    f = Forms::loaded<frmclinicprofile>();
    QVERIFY(msgboxscript::shown().isEmpty());
    QCOMPARE(f->txtName->text(), QStringLiteral("Sunrise Clinic"));
    QCOMPARE(f->txtaddress->toPlainText(), QStringLiteral("4 Lake View"));
    QCOMPARE(f->Text9->toPlainText(), QStringLiteral("Two on night duty"));
    QCOMPARE(f->DTPicker4->time(), QTime(23, 30, 15));
    QCOMPARE(f->DTPicker1->time(), QTime(9, 0));
    // As in the physician window, a loaded row enables Save over locked boxes.
    QCOMPARE(stateOf(f), QStringLiteral("boxes 0 logo 1 pickers 1 save 1 edit 1 close 1"));
}

// The Locked / Editing tables of both windows.
void tst_profiles::states_data()
{
    // Each row picks a window, whether a stored row is seeded, the buttons to click in order, the
    // expected state text and the exact messages shown.
    QTest::addColumn<bool>("clinic");
    QTest::addColumn<bool>("stored");
    QTest::addColumn<QString>("steps"); // e: Edit, s: Save, x: empty the required boxes, r: Reset
    QTest::addColumn<QString>("state");
    QTest::addColumn<QStringList>("messages");

    const QStringList none;
    const QStringList noRow = {"no Record Found"};
    const QStringList refused = {"'*' fields are required..."};
    const QString locked = "boxes 0 photo 0 save 0 reset 0 edit 1 close 1";
    const QString editing = "boxes 1 photo 1 save 1 reset 1 edit 1 close 1";
    QTest::newRow("physician, load empty") << false << false << "" << locked << noRow;
    QTest::newRow("physician, load filled")
        << false << true << ""
        << "boxes 0 photo 0 save 1 reset 1 edit 1 close 1" << none;
    QTest::newRow("physician, edit") << false << true << "e" << editing << none;
    QTest::newRow("physician, save") << false << true << "es" << locked << none;
    // With the MID box cleared ("x"), Save is refused with the required-fields message and the
    // window stays in its editing state.
    QTest::newRow("physician, refused save") << false << true << "exs" << editing << refused;
    QTest::newRow("physician, reset") << false << true << "er"
                                      << "boxes 1 photo 1 save 1 reset 0 edit 1 close 1" << none;
    // Reset straight after loading only disables Reset; the boxes stay locked.
    QTest::newRow("physician, reset when loaded")
        << false << true << "r"
        << "boxes 0 photo 0 save 1 reset 0 edit 1 close 1" << none;
    // The messages accumulate: first the load's no-row message, then the refusal.
    QTest::newRow("physician, empty table, edit, save refused")
        << false << false << "es" << editing << QStringList{"no Record Found", refused.first()};

    const QString clinicLocked = "boxes 0 logo 1 pickers 1 save 0 edit 1 close 1";
    const QString clinicEditing = "boxes 1 logo 1 pickers 1 save 1 edit 1 close 1";
    QTest::newRow("clinic, load empty")
        << true << false << "" << clinicLocked << QStringList{"no record found"};
    QTest::newRow("clinic, load filled")
        << true << true << ""
        << "boxes 0 logo 1 pickers 1 save 1 edit 1 close 1" << none;
    QTest::newRow("clinic, edit") << true << true << "e" << clinicEditing << none;
    QTest::newRow("clinic, save") << true << true << "es" << clinicLocked << none;
    // In the clinic window, emptying name and address disables Save at once, so no message is
    // needed and no "s" step is tried.
    QTest::newRow("clinic, name and address emptied")
        << true << true << "ex"
        << "boxes 1 logo 1 pickers 1 save 0 edit 1 close 1" << none;
}

void tst_profiles::states()
{
    QFETCH(bool, clinic);
    QFETCH(bool, stored);
    QFETCH(QString, steps);
    QFETCH(QString, state);
    QFETCH(QStringList, messages);
    TestEnv env;
    // The seeded photo is named after the seeded physician name, as Save itself would name it.
    if (stored) {
        if (clinic)
            seedClinic(makePicture(imagePath("logo.bmp"), "BMP", Qt::blue));
        else
            seedPhysician(makePicture(imagePath("Dr. Asha Rao.bmp"), "BMP", Qt::red));
    }
    if (clinic) {
        auto *f = Forms::show<frmclinicprofile>();
        // The clinic loop has no "r" step, because that window has no Reset button. Its "x"
        // empties name and address, while the physician's "x" empties only the MID box.
        for (QChar step : steps) {
            if (step == 'e')
                f->Command2->click();
            else if (step == 's')
                f->Command1->click();
            else if (step == 'x') {
                f->txtName->clear();
                f->txtaddress->clear();
            }
        }
        QCOMPARE(stateOf(f), state);
    } else {
        auto *f = Forms::show<frmphysicianprofile>();
        for (QChar step : steps) {
            if (step == 'e')
                f->Command2->click();
            else if (step == 's')
                f->Command1->click();
            else if (step == 'x')
                f->txtmidno->clear();
            else if (step == 'r')
                f->cmdreset->click();
        }
        QCOMPARE(stateOf(f), state);
        // After Reset the name goes back to the "Dr." prefix and every box after the first is
        // empty.
        if (steps.contains('r')) {
            QCOMPARE(f->txtName->text(), QStringLiteral("Dr."));
            for (QWidget *box : f->boxes().mid(1))
                QCOMPARE(ProfileForm::textOf(box), QString());
        }
    }
    QCOMPARE(msgboxscript::shownTexts(), messages);
    // Only required-field refusals start with a quote, and those are shown without an icon.
    for (const ShownBox &b : msgboxscript::shown())
        if (b.text.startsWith(QLatin1Char('\'')))
            QCOMPARE(b.icon, Icon::None);
}

// Phone, fax and e-mail checks: the clinic's first phone at once, every other box on leaving.
void tst_profiles::checks_data()
{
    // "leave" moves focus away before checking, which separates checks made on each keystroke from
    // checks made when the box loses focus.
    QTest::addColumn<bool>("clinic");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("leave"); // leave the box before looking
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("left"); // the box's text afterwards

    const QString number = "Please enter a valid number";
    const QString email = "Please enter a valid email";
    for (const char *box : {"txtphonehome", "txtphoneoffice", "txtmob", "txtfax"}) {
        const QString b = QString::fromLatin1(box);
        // For the physician phone boxes, a letter stays as typed while the box keeps focus; on
        // leaving, the warning is shown and the box is emptied.
        QTest::newRow(qPrintable(b + ", letter, before leaving"))
            << false << b << "02x" << false << ""
            << "02x";
        QTest::newRow(qPrintable(b + ", letter, left"))
            << false << b << "02x" << true << number << "";
        QTest::newRow(qPrintable(b + ", number")) << false << b << "0201" << true << ""
                                                  << "0201";
        // An empty box passes every check without a message.
        QTest::newRow(qPrintable(b + ", empty")) << false << b << "" << true << ""
                                                 << "";
    }
    QTest::newRow("txtemail, no at") << false << "txtemail"
                                     << "asha.in" << true << email << "";
    // "a@" fails but "a@b" passes, so an '@' alone is not enough.
    QTest::newRow("txtemail, too short") << false << "txtemail"
                                         << "a@" << true << email << "";
    QTest::newRow("txtemail, good") << false << "txtemail"
                                    << "a@b" << true << ""
                                    << "a@b";
    QTest::newRow("txtemail, empty") << false << "txtemail"
                                     << "" << true << ""
                                     << "";

    // The clinic's Text2 rejects a letter while typing, so the box is already empty without
    // leaving it.
    QTest::newRow("Text2, letter at once") << true << "Text2"
                                           << "02x" << false << number << "";
    QTest::newRow("Text2, number") << true << "Text2"
                                   << "0201" << true << ""
                                   << "0201";
    for (const char *box : {"Text1", "Text4"}) {
        const QString b = QString::fromLatin1(box);
        QTest::newRow(qPrintable(b + ", letter, before leaving"))
            << true << b << "02x" << false << ""
            << "02x";
        QTest::newRow(qPrintable(b + ", letter, left"))
            << true << b << "02x" << true << number << "";
        QTest::newRow(qPrintable(b + ", empty")) << true << b << "" << true << ""
                                                 << "";
    }
    QTest::newRow("Text3, no at") << true << "Text3"
                                  << "desk" << true << email << "";
    QTest::newRow("Text3, good") << true << "Text3"
                                 << "d@s.in" << true << ""
                                 << "d@s.in";
}

void tst_profiles::checks()
{
    QFETCH(bool, clinic);
    QFETCH(QString, box);
    QFETCH(QString, typed);
    QFETCH(bool, leave);
    QFETCH(QString, message);
    QFETCH(QString, left);
    TestEnv env;
    env.login();
    // Both windows share ProfileForm, so the controls are found by object name instead of through
    // a typed field.
    ProfileForm *f = clinic ? static_cast<ProfileForm *>(Forms::show<frmclinicprofile>())
                            : static_cast<ProfileForm *>(Forms::show<frmphysicianprofile>());
    // Drops the load's no-record message so only this check's message is compared.
    msgboxscript::clear();
    QPushButton *edit = f->findChild<QPushButton *>(QStringLiteral("Command2"));
    edit->click();
    auto *target = f->findChild<QLineEdit *>(box);
    QVERIFY(target);
    // Focus-out checks need real keyboard focus, which requires the window to be active first.
    QVERIFY(QTest::qWaitForWindowActive(f->window()));
    target->setFocus();
    QTRY_VERIFY(target->hasFocus());
    QTest::keyClicks(target, typed);
    if (leave) {
        // Moving focus to the name box fires the leave check; processEvents delivers the focus
        // events before the record is read.
        f->findChild<QLineEdit *>(QStringLiteral("txtName"))->setFocus();
        QCoreApplication::processEvents();
    }
    QCOMPARE(msgboxscript::shownTexts(), message.isEmpty() ? QStringList() : QStringList{message});
    if (!message.isEmpty())
        QCOMPARE(msgboxscript::shown().first().icon, Icon::Warning);
    QCOMPARE(target->text(), left);
    // After a rejection, focus returns to the rejected box.
    if (!message.isEmpty())
        QTRY_VERIFY(target->hasFocus());
}

// A non-numeric phone written directly into the table is shown without a warning and saved back
// unchanged, because the check runs only on typing.
void tst_profiles::storedPhoneShownUnchanged()
{
    TestEnv env;
    seedClinic(makePicture(imagePath("logo.bmp"), "BMP", Qt::blue));
    db::live().exec(QStringLiteral("UPDATE clinical_profile SET phone1 = 'ask desk'"));
    auto *f = Forms::show<frmclinicprofile>();
    QCOMPARE(f->Text2->text(), QStringLiteral("ask desk"));
    QVERIFY(msgboxscript::shown().isEmpty());
    f->Command1->click();
    QCOMPARE(TestEnv::rows("clinical_profile")[0][2].toString(), QStringLiteral("ask desk"));
}

// Add photo or logo: what the dialog gives and what the window then shows.
void tst_profiles::pictures_data()
{
    // file names the picked file inside the test folder, or is empty for Cancel. "stored" is the
    // size expected in the written bitmap.
    QTest::addColumn<bool>("clinic");
    QTest::addColumn<QString>("file"); // "" for Cancel
    QTest::addColumn<bool>("changes");
    QTest::addColumn<QSize>("size");   // of the chosen picture
    QTest::addColumn<QSize>("stored"); // empty: as shown

    const QSize small(40, 30);
    for (bool clinic : {false, true}) {
        const QString w = clinic ? "clinic, " : "physician, ";
        QTest::newRow(qPrintable(w + "JPEG")) << clinic << "pick.jpg" << true << small << QSize();
        QTest::newRow(qPrintable(w + "GIF")) << clinic << "pick.gif" << true << small << QSize();
        QTest::newRow(qPrintable(w + "TIFF")) << clinic << "pick.tif" << true << small << QSize();
        QTest::newRow(qPrintable(w + "BMP")) << clinic << "pick.bmp" << true << small << QSize();
        QTest::newRow(qPrintable(w + "Cancel")) << clinic << "" << false << small << QSize();
        // "notes.jpg" is written as plain text and "gone.jpg" is never created; in both cases the
        // shown picture stays as it was.
        QTest::newRow(qPrintable(w + "no picture"))
            << clinic << "notes.jpg" << false << small << QSize();
        QTest::newRow(qPrintable(w + "missing file"))
            << clinic << "gone.jpg" << false << small << QSize();
    }
    // The physician's photo is kept no larger than 1,024 pixels on its longer side; the logo
    // keeps its size.
    QTest::newRow("physician, large photo")
        << false << "big.jpg" << true << QSize(1600, 2400) << QSize(682, 1024);
    QTest::newRow("clinic, large logo")
        << true << "big.jpg" << true << QSize(1600, 2400) << QSize();
}

void tst_profiles::pictures()
{
    QFETCH(bool, clinic);
    QFETCH(QString, file);
    QFETCH(bool, changes);
    QFETCH(QSize, size);
    QFETCH(QSize, stored);
    TestEnv env;
    QString chosen;
    if (!file.isEmpty()) {
        // Picked files live in the test folder, outside images, so any file found in images
        // afterwards was written by the window.
        chosen = env.path(file);
        const QString ext = QFileInfo(file).suffix();
        if (file == QLatin1String("notes.jpg")) {
            QFile text(chosen);
            QVERIFY(text.open(QIODevice::WriteOnly));
            text.write("not a picture at all");
        } else if (file != QLatin1String("gone.jpg")) {
            // The writer format follows the extension, and anything not listed falls back to BMP.
            const char *format = ext == "jpg"   ? "JPEG"
                                 : ext == "gif" ? "GIF"
                                 : ext == "tif" ? "TIFF"
                                                : "BMP";
            makePicture(chosen, format, QColor(0, 160, 0), size);
        }
    }
    ProfileForm *f = clinic ? static_cast<ProfileForm *>(Forms::show<frmclinicprofile>())
                            : static_cast<ProfileForm *>(Forms::show<frmphysicianprofile>());
    f->findChild<QPushButton *>(QStringLiteral("Command2"))->click();
    const QImage before = f->picture();
    // Even with no stored row the window shows a picture, which the Cancel and bad-file cases
    // compare against.
    QVERIFY(!before.isNull());
    msgboxscript::clear();
    // The answer must be queued before the click that opens the dialog; an empty answer acts as
    // Cancel.
    filedialogscript::answer(chosen);
    f->findChild<QPushButton *>(clinic ? QStringLiteral("cmdcadd") : QStringLiteral("Command5"))
        ->click();
    QCOMPARE(filedialogscript::asked().last(), clinic ? QStringLiteral("select a logo to add")
                                                      : QStringLiteral("select a photo to add"));
    QVERIFY(msgboxscript::shown().isEmpty());
    if (changes)
        QVERIFY(near(centre(f->picture()), QColor(0, 160, 0)));
    else
        QCOMPARE(f->picture(), before);
    if (!clinic) // Add enables Reset whatever the dialog gave.
        QVERIFY(static_cast<frmphysicianprofile *>(f)->cmdreset->isEnabled());

    // Save writes the shown picture as a bitmap, a large photo made smaller.
    if (clinic) {
        auto *c = static_cast<frmclinicprofile *>(f);
        c->txtName->setText(QStringLiteral("Sunrise"));
        c->txtaddress->setPlainText(QStringLiteral("Lake View"));
        c->Command1->click();
    } else {
        auto *p = static_cast<frmphysicianprofile *>(f);
        p->txtmidno->setText(QStringLiteral("M1"));
        p->Command1->click();
    }
    // The physician name is still the "Dr." prefix, so the photo is written as "Dr..bmp".
    const QString written = imagePath(clinic ? "logo.bmp" : "Dr..bmp");
    QImageReader reader(written);
    QCOMPARE(reader.format(), QByteArray("bmp"));
    const QImage saved = reader.read();
    // An empty "stored" size means the bitmap keeps the shown picture's size; a large photo must
    // come out at 682×1024.
    QCOMPARE(saved.size(), stored.isEmpty() ? f->picture().size() : stored);
    QVERIFY(near(centre(saved), centre(f->picture())));
    // Nothing but the picture is left behind in the folder.
    QCOMPARE(QDir(picturefiles::imagesFolder()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

void tst_profiles::removeAndReset()
{
    TestEnv env;
    // no_image.jpg in the test folder is the empty picture. Its size tells it apart from the 40×30
    // seeded photo.
    const QImage empty(env.path("no_image.jpg"));
    QVERIFY(!empty.isNull());
    seedPhysician(makePicture(imagePath("Dr. Asha Rao.bmp"), "BMP", Qt::red));
    auto *f = Forms::show<frmphysicianprofile>();
    QVERIFY(near(centre(f->picture()), Qt::red));
    f->Command2->click();
    // Reset is disabled by hand so the test can show that Remove does not enable it again.
    f->cmdreset->setEnabled(false);
    f->Command6->click(); // Remove: the empty picture; Reset not touched
    QCOMPARE(f->picture().size(), empty.size());
    QVERIFY(!f->cmdreset->isEnabled());

    // Reset with no nophoto.jpg: the empty picture, no message.
    f->Command5->click(); // Add, cancelled: enables Reset only
    QVERIFY(f->cmdreset->isEnabled());
    // Command7 also reads a file from the dialog and shows it, so a real picture is in place
    // before Reset.
    filedialogscript::answer(makePicture(env.path("pick.bmp"), "BMP", Qt::green));
    f->Command7->click();
    QVERIFY(near(centre(f->picture()), Qt::green));
    // Without nophoto.jpg in the images folder, Reset falls back to the empty picture and shows no
    // message.
    f->cmdreset->click();
    QVERIFY(msgboxscript::shown().isEmpty());
    QCOMPARE(f->picture().size(), empty.size());

    // With nophoto.jpg in images/, Reset shows it.
    makePicture(imagePath("nophoto.jpg"), "JPEG", QColor(200, 200, 0), QSize(16, 16));
    f->Command5->click();
    f->cmdreset->click();
    QVERIFY(near(centre(f->picture()), QColor(200, 200, 0)));
    QVERIFY(msgboxscript::shown().isEmpty());
}

// A database restored from elsewhere names its pictures by another folder's path.
void tst_profiles::stalePathKeepsPicture()
{
    TestEnv env;
    makePicture(imagePath("Dr. Asha Rao.bmp"), "BMP", Qt::red);
    // The stored paths point into folders that do not exist here; only the file names match the
    // pictures in the local images folder.
    seedPhysician(QStringLiteral("C:\\Program Files\\clinic\\images\\Dr. Asha Rao.bmp"));
    makePicture(imagePath("logo.bmp"), "BMP", Qt::blue);
    seedClinic(QStringLiteral("/srv/old-machine/images/logo.bmp"));

    auto *p = Forms::show<frmphysicianprofile>();
    QVERIFY(msgboxscript::shown().isEmpty());
    QVERIFY(near(centre(p->picture()), Qt::red));
    // Saving rewrites the stored path to the local images folder and keeps the red picture.
    p->Command1->click();
    QCOMPARE(TestEnv::rows("physician_profile")[0][11].toString(), imagePath("Dr. Asha Rao.bmp"));
    QVERIFY(near(centre(QImage(imagePath("Dr. Asha Rao.bmp"))), Qt::red));

    auto *c = Forms::show<frmclinicprofile>();
    QVERIFY(msgboxscript::shown().isEmpty());
    QVERIFY(near(centre(c->picture()), Qt::blue));
    c->Command1->click();
    QVERIFY(near(centre(QImage(imagePath("logo.bmp"))), Qt::blue));

    // A photo that is nowhere: the message, and the window keeps the empty picture.
    Forms::unloadAll();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QFile::remove(imagePath("Dr. Asha Rao.bmp"));
    p = Forms::show<frmphysicianprofile>();
    QCOMPARE(msgboxscript::shownTexts(),
             QStringList{"No image available or image file has been deleted"});
    // A missing photo file does not stop the rest of the row from loading.
    QCOMPARE(p->txtName->text(), QStringLiteral("Dr. Asha Rao"));
}

// The load shows the stored picture, or the empty one wherever the stored one is not shown; a
// missing empty picture stops the load before the row is read.
void tst_profiles::loadShowsOnePicture_data()
{
    // fault picks what to break before loading: the photo file, the row, the whole table or the
    // empty picture.
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown"); // "stored", "empty" or "none"
    QTest::newRow("stored photo") << ""
                                  << ""
                                  << "stored";
    QTest::newRow("photo file gone") << "photo"
                                     << "No image available or image file has been deleted"
                                     << "empty";
    QTest::newRow("no row") << "row"
                            << "no Record Found"
                            << "empty";
    QTest::newRow("table unreadable") << "table"
                                      << "Please contact to Software Vendor"
                                      << "empty";
    QTest::newRow("no empty picture") << "empty"
                                      << "No image available or image file has been deleted"
                                      << "none";
}

void tst_profiles::loadShowsOnePicture()
{
    QFETCH(QString, fault);
    QFETCH(QString, message);
    QFETCH(QString, shown);
    TestEnv env;
    const QImage empty(env.path("no_image.jpg"));
    seedPhysician(makePicture(imagePath("Dr. Asha Rao.bmp"), "BMP", Qt::red));
    if (fault == "photo")
        QFile::remove(imagePath("Dr. Asha Rao.bmp"));
    else if (fault == "row")
        db::live().exec(QStringLiteral("DELETE FROM physician_profile"));
    else if (fault == "table")
        db::live().exec(QStringLiteral("DROP TABLE physician_profile"));
    else if (fault == "empty")
        QFile::remove(env.path("no_image.jpg"));

    auto *f = Forms::show<frmphysicianprofile>();
    QCOMPARE(msgboxscript::shownTexts(), message.isEmpty() ? QStringList() : QStringList{message});
    // The label's pixmap is what the user sees; picture() is the image the window keeps for
    // saving.
    const QPixmap box = f->imgphysician->pixmap();
    // Without the empty picture both are null, and the name box keeps its prefix, which shows the
    // row was not read.
    if (shown == "none") {
        QVERIFY(f->picture().isNull());
        QVERIFY(box.isNull());
        QCOMPARE(f->txtName->text(), QStringLiteral("Dr."));
        return;
    }
    // The label shows the picture scaled to its own size, while picture() keeps the source size,
    // 40×30 for the seeded photo.
    QCOMPARE(box.size(), f->imgphysician->size());
    const QColor colour = shown == "stored" ? QColor(Qt::red) : centre(empty);
    QCOMPARE(f->picture().size(), shown == "stored" ? QSize(40, 30) : empty.size());
    QVERIFY(near(centre(f->picture()), colour));
    QVERIFY(near(centre(box.toImage()), colour));
}

void tst_profiles::renameRemovesOnlyTheOwnPhoto_data()
{
    // The placeholders are swapped for real folders by the lambda in the test.
    QTest::addColumn<QString>("stored"); // the row's photo path; "<images>/" is the images folder
    QTest::addColumn<QString>("file");   // the picture that path names
    QTest::addColumn<bool>("link");      // the stored path is a link to that picture
    QTest::addColumn<bool>("removed");
    QTest::newRow("own photo") << "<images>/Dr. Asha Rao.bmp"
                               << "<images>/Dr. Asha Rao.bmp" << false << true;
    QTest::newRow("own photo, path of another machine")
        << "C:\\clinic\\images\\Dr. Asha Rao.bmp"
        << "<images>/Dr. Asha Rao.bmp" << false << true;
    // Only the file that the old name maps to inside images counts as the profile's own photo;
    // shared pictures and other files stay.
    QTest::newRow("a shared picture") << "<images>/nophoto.jpg"
                                      << "<images>/nophoto.jpg" << false << false;
    QTest::newRow("a patient's photo") << "<images>/12.bmp"
                                       << "<images>/12.bmp" << false << false;
    QTest::newRow("outside images") << "<folder>/Dr. Asha Rao.bmp"
                                    << "<folder>/Dr. Asha Rao.bmp" << false << false;
    // The stored path is a link inside images; the file it points to outside must survive the
    // rename.
    QTest::newRow("a link to a picture elsewhere") << "<images>/Dr. Asha Rao.bmp"
                                                   << "<folder>/elsewhere.bmp" << true << false;
}

// Renamed and saved, the profile's former photo goes; a picture the row named that is not its own
// photo stays.
void tst_profiles::renameRemovesOnlyTheOwnPhoto()
{
    QFETCH(QString, stored);
    QFETCH(QString, file);
    QFETCH(bool, link);
    QFETCH(bool, removed);
    TestEnv env;
    // Swaps the two placeholders for the images folder and the test folder.
    const auto real = [&env](QString path) {
        return path.replace(QStringLiteral("<images>"), picturefiles::imagesFolder())
            .replace(QStringLiteral("<folder>"), env.folder());
    };
    // Only the ".jpg" rows are written as JPG; every other row is written as BMP.
    makePicture(real(file), file.endsWith(QLatin1String(".jpg")) ? "JPG" : "BMP", Qt::red);
    if (link) {
        // The link lives inside images, so that folder has to exist before QFile::link can create
        // it.
        QVERIFY(QDir().mkpath(picturefiles::imagesFolder()));
        QVERIFY(QFile::link(real(file), real(stored)));
    }
    seedPhysician(real(stored));

    auto *p = Forms::show<frmphysicianprofile>();
    p->Command2->click();
    p->txtName->setText(QStringLiteral("Dr. Asha Rao-Mehta"));
    p->Command1->click();
    // The rename must not show a message, even when the old file is kept.
    QVERIFY(msgboxscript::shown().isEmpty());
    QCOMPARE(TestEnv::rows("physician_profile")[0][11].toString(),
             imagePath("Dr. Asha Rao-Mehta.bmp"));
    QVERIFY(near(centre(QImage(imagePath("Dr. Asha Rao-Mehta.bmp"))), Qt::red));
    // Only the rows marked removed lose their file. The other-machine path still counts because
    // its file name maps to the local images folder.
    QCOMPARE(QFile::exists(real(file)), !removed);
    // The link itself is left as a link; it is not replaced by a copy.
    if (link)
        QVERIFY(QFileInfo(real(stored)).isSymLink());
}

void tst_profiles::photoFileName_data()
{
    // Each row pairs a typed name with the exact file name picturefiles::physicianPhotoName must
    // produce.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("file");
    QTest::newRow("initial name") << "Dr."
                                  << "Dr..bmp";
    QTest::newRow("plain") << "Dr. Asha Rao"
                           << "Dr. Asha Rao.bmp";
    // Path separators become '_', so no name can reach another folder; "../../etc/x" gives
    // ".._.._etc_x.bmp".
    QTest::newRow("separators") << "Dr. A/B\\C"
                                << "Dr. A_B_C.bmp";
    QTest::newRow("parent folder") << "../../etc/x"
                                   << ".._.._etc_x.bmp";
    QTest::newRow("only dots") << ".."
                               << "...bmp";
    QTest::newRow("reserved characters") << "a:b*c?d\"e<f>g|h"
                                         << "a_b_c_d_e_f_g_h.bmp";
    // Tab, newline and the 0x7f character each become '_'.
    QTest::newRow("control characters") << QString("Dr.\tA\nB") + QChar(0x7f) << "Dr._A_B_.bmp";
    // "logo" in any letter case, all digits, or a leading digit adds the "physician_" prefix;
    // "logo clinic" is left alone.
    QTest::newRow("logo") << "logo"
                          << "physician_logo.bmp";
    QTest::newRow("LOGO") << "LoGo"
                          << "physician_LoGo.bmp";
    QTest::newRow("logo with more") << "logo clinic"
                                    << "logo clinic.bmp";
    QTest::newRow("digits") << "12"
                            << "physician_12.bmp";
    QTest::newRow("starts with a digit") << "3 Dr. Rao"
                                         << "physician_3 Dr. Rao.bmp";
    // Names are bounded in bytes (the file system takes 255 to a name), cut between letters.
    QTest::newRow("300 characters")
        << QString(300, QLatin1Char('a')) << QString(200, QLatin1Char('a')) + ".bmp";
    QTest::newRow("non-Latin") << "डॉ. आशा"
                               << "डॉ. आशा.bmp";
    const QString han = QString::fromUtf8("\u533b");        // three bytes
    const QString thai = QString::fromUtf8("\u0e01\u0e34"); // a letter and its vowel mark
    const QString face = QString::fromUtf8("\U0001F600");   // four bytes, a surrogate pair
    QTest::newRow("84 three-byte characters") << han.repeated(84) << han.repeated(66) + ".bmp";
    // Each letter-and-mark pair is 6 bytes and is kept whole: 33 pairs use 198 bytes, and a 34th
    // would need 204.
    QTest::newRow("100 Thai letters with marks")
        << thai.repeated(100) << thai.repeated(33) + ".bmp";
    // 50 four-byte characters fill exactly 200 bytes; a surrogate pair is never split.
    QTest::newRow("four-byte characters") << face.repeated(60) << face.repeated(50) + ".bmp";
    // The cut is made before the prefix is added: "1" plus 66 three-byte characters is 199 bytes,
    // and the prefix comes on top.
    QTest::newRow("digit and long name")
        << QStringLiteral("1") + han.repeated(84)
        << QStringLiteral("physician_1") + han.repeated(66) + ".bmp";
}

void tst_profiles::photoFileName()
{
    QFETCH(QString, name);
    QFETCH(QString, file);
    // Checks the name function alone first; then a real Save shows that the same name is the one
    // written and stored.
    QCOMPARE(picturefiles::physicianPhotoName(name), file);

    // Save writes exactly that file inside images/ and names it in the row.
    TestEnv env;
    auto *f = Forms::show<frmphysicianprofile>();
    f->Command2->click();
    f->txtName->setText(name);
    f->txtmidno->setText(QStringLiteral("M1"));
    f->Command1->click();
    QCOMPARE(TestEnv::rows("physician_profile")[0][11].toString(), imagePath(file));
    // The file's folder equals the images folder, so even the separator and dot rows stay inside
    // it.
    QVERIFY(QFileInfo(imagePath(file)).isFile());
    QCOMPARE(QFileInfo(imagePath(file)).absolutePath(),
             QDir(picturefiles::imagesFolder()).absolutePath());
}

void tst_profiles::writeReplacesLinkNotTarget()
{
    TestEnv env;
    const QString outside = env.path("keep.txt");
    QFile f(outside);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("precious");
    f.close();
    QDir().mkpath(picturefiles::imagesFolder());
    // logo.bmp starts as a link to a text file outside images.
    QVERIFY(QFile::link(outside, imagePath("logo.bmp")));
    QImage img(8, 8, QImage::Format_RGB32);
    img.fill(Qt::red);
    // Writing the logo replaces the link with a regular file and leaves the link's target
    // unchanged.
    picturefiles::writeBmp(img, picturefiles::logoName());
    QVERIFY(!QFileInfo(imagePath("logo.bmp")).isSymLink());
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("precious"));
    // Names that leave the folder are refused.
    QVERIFY_THROWS_EXCEPTION(RuntimeError, picturefiles::writeBmp(img, "../x.bmp"));
    QVERIFY_THROWS_EXCEPTION(RuntimeError, picturefiles::writeBmp(img, ".."));
}

// Every way in: menus, pop-up, toolbar and the quick-launch buttons.
void tst_profiles::openers_data()
{
    // how is tried first as a toolbar key, then as a menu item name, and otherwise as a
    // quick-launch button name.
    QTest::addColumn<QString>("how"); // menu item, toolbar key or quick-launch button
    QTest::addColumn<bool>("clinic");
    QTest::newRow("Edit menu, clinic") << "mnuclinicaprofile" << true;
    QTest::newRow("Edit menu, physician") << "mnuphysicianprofile" << false;
    QTest::newRow("pop-up, clinic") << "mnuviewclinicalprofile" << true;
    QTest::newRow("pop-up, physician") << "mnuviewphysicianprofile" << false;
    QTest::newRow("toolbar, clinic") << "ci" << true;
    QTest::newRow("toolbar, physician") << "pi" << false;
    QTest::newRow("quick launch, clinic") << "Command3" << true;
    QTest::newRow("quick launch, physician") << "Command2" << false;
}

void tst_profiles::openers()
{
    QFETCH(QString, how);
    QFETCH(bool, clinic);
    TestEnv env;
    mdifrmzevra *main = env.login();
    // profileOpened is counted so the test can check that each way in emits it exactly once.
    QSignalSpy opened(&services::shell(), &services::ShellServices::profileOpened);
    if (QAction *button = main->toolbarButton(how)) {
        QVERIFY(button->isEnabled());
        button->trigger();
    } else if (QAction *item = main->menuItem(how)) {
        QVERIFY(item->isEnabled());
        item->trigger();
    } else {
        auto *launch = Forms::loaded<frmquicklaunch>();
        auto *b = launch->findChild<QPushButton *>(how);
        QVERIFY(b->isEnabled());
        b->click();
    }
    Form *f = clinic ? static_cast<Form *>(Forms::loaded<frmclinicprofile>())
                     : static_cast<Form *>(Forms::loaded<frmphysicianprofile>());
    QVERIFY(f && f->isVisible());
    QCOMPARE(opened.size(), 1);
    QVERIFY(!Forms::loaded<frmquicklaunch>());
    // The new window becomes the active MDI sub-window.
    QCOMPARE(main->mdiArea()->activeSubWindow(), f->subWindow());
    // Beside the main window, 3060 twips in.
    QCOMPARE(f->frame()->pos(),
             QPoint(px(Form::mainTwips().left() + 3060), px(Form::mainTwips().top())));
    // With an empty table, the single message is the window's no-record message.
    QCOMPARE(msgboxscript::shown().size(), 1);
}

void tst_profiles::longBoxesStopAt255()
{
    TestEnv env;
    auto *f = Forms::show<frmphysicianprofile>();
    f->Command2->click();
    // The three multi-line boxes each hold at most 255 characters.
    for (QPlainTextEdit *box : {f->txtaddress, f->txtspecialization, f->txtnotes}) {
        box->setFocus();
        QTest::keyClicks(box, QString(250, QLatin1Char('a')));
        // 250 letters and a line break use 251 characters, so only "bcde" of "bcdefgh" fits.
        QTest::keyClick(box, Qt::Key_Return); // a line break counts one
        QTest::keyClicks(box, QStringLiteral("bcdefgh"));
        QCOMPARE(box->toPlainText(), QString(250, 'a') + "\nbcde");
        // Paste over a selection takes only what fits.
        box->selectAll();
        // The clipboard takes ownership of the QMimeData it is given.
        auto *mime = new QMimeData;
        mime->setText(QString(300, QLatin1Char('z')));
        QApplication::clipboard()->setMimeData(mime);
        box->paste();
        // Pasting 300 characters over a full selection keeps the first 255.
        QCOMPARE(box->toPlainText(), QString(255, QLatin1Char('z')));
    }
    // The one-line boxes have no limit.
    f->txtqualification->setText(QString(400, QLatin1Char('q')));
    QCOMPARE(f->txtqualification->text().size(), 400);
}

// A row written elsewhere with columns left without value.
void tst_profiles::columnsWithoutValues()
{
    TestEnv env;
    makePicture(imagePath("logo.bmp"), "BMP", Qt::blue);
    // Only name, address and logo are given, so the other columns are left without a value.
    db::live().exec(QStringLiteral("INSERT INTO clinical_profile (clinicname, address, logofile)"
                                   " VALUES ('Sunrise', 'Lake View', ?)"),
                    {imagePath("logo.bmp")});
    db::live().exec(QStringLiteral("INSERT INTO physician_profile (physicianname, photofile)"
                                   " VALUES ('Dr. Rao', ?)"),
                    {makePicture(imagePath("Dr. Rao.bmp"), "BMP", Qt::red)});
    auto *c = Forms::show<frmclinicprofile>();
    QVERIFY(msgboxscript::shown().isEmpty());
    // A column without a value shows as an empty box, and a time picker shows midnight, with no
    // message.
    QCOMPARE(c->Text7->text(), QString());
    QCOMPARE(c->DTPicker3->time(), QTime(0, 0));
    QVERIFY(near(centre(c->picture()), Qt::blue));
    auto *p = Forms::show<frmphysicianprofile>();
    QVERIFY(msgboxscript::shown().isEmpty());
    QCOMPARE(p->txtmidno->text(), QString());
    QVERIFY(near(centre(p->picture()), Qt::red));
    // A date-time written elsewhere is read as its time.
    QCOMPARE(referencetables::timeFromStored("1899-12-30 08:15:00"), QTime(8, 15));
    QCOMPARE(referencetables::timeFromStored("nonsense"), QTime(0, 0));
}

// A Save that cannot write its picture commits nothing and leaves the window as it was.
void tst_profiles::failedSaveKeepsState()
{
    TestEnv env;
    auto *f = Forms::show<frmphysicianprofile>();
    f->Command2->click();
    f->txtmidno->setText(QStringLiteral("M1"));
    // A folder where the photo file belongs.
    QDir().mkpath(imagePath("Dr..bmp"));
    msgboxscript::clear();
    f->Command1->click();
    // The failure shows the vendor message instead of ending the program.
    QCOMPARE(msgboxscript::shownTexts(), QStringList{"Please contact to Software Vendor"});
    // No row and no word are written, so the picture write comes before anything is committed.
    QVERIFY(TestEnv::rows("physician_profile").isEmpty());
    QVERIFY(!storedWords().contains(QStringLiteral("M1")));
    // The window stays in its editing state and still has no record, so the user can change
    // something and try Save again.
    QVERIFY(!f->RecordExists);
    QCOMPARE(stateOf(f), QStringLiteral("boxes 1 photo 1 save 1 reset 1 edit 1 close 1"));
    QVERIFY(!programEnded());
}

// QTEST_MAIN supplies main and the application object. The moc include is needed because the
// Q_OBJECT test class is declared in this .cpp file.
QTEST_MAIN(tst_profiles)
#include "tst_profiles.moc"
