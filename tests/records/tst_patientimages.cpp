/*
 * Drives the images tab (index 3) of the patient window through its buttons and checks what it
 * writes to the images table, the picture folder and the grid. The file dialog and message boxes
 * answer from scripts. init creates a TestEnv, a RecordingShell and an autocomplete list for
 * images before each test, and cleanup takes them down in reverse. openPatient pins the clock and
 * opens patient 7. Each test then switches to the images tab, imports through import(), sets the
 * texts and clicks Save or Edit (Command5). Covered are loading and the image counter, naming of
 * saved files, edits that replace a picture, cancelled or unreadable imports, unsaved work across
 * tab switches, saves that fail without changing anything, and the print request.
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
#include "records/frmpatientinfo.h"
#include "records/imageviewer.h"
#include "services/clsautocomplete.h"
#include "services/picturestore.h"
#include "services/session.h"

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

using namespace platform;

namespace {
// The current patient; every seeded file name of this patient starts with 7.
const qint64 Patient = 7;
// openPatient pins the clock to this moment, so new rows and the date and time labels show it.
const QDateTime Opened(QDate(2024, 3, 5), QTime(11, 30, 5));

QString writePicture(const QString &path, const QSize &size)
{
    // A plain filled picture; only its size matters, since size tells which file is shown.
    QImage img(size, QImage::Format_RGB32);
    img.fill(Qt::darkCyan);
    img.save(path, "BMP");
    return path;
}

// An image row of the patient with its picture (width = 10 * number) in images/.
QString seedImage(qint64 imageno, const QString &annotation, qint64 patient = Patient)
{
    // The name is the patient number, the image number and the annotation: patient 7, image 2,
    // "xray" gives "72xray.bmp", 20 x 20. The window names files the same way, as "73chest.bmp"
    // below shows.
    const QString file = picturestore::pathFor(QString::number(patient) + QString::number(imageno) +
                                               annotation + ".bmp");
    writePicture(file, QSize(10 * int(imageno), 20));
    // Values in column order: name, image_id, date, time, annotation, description, comment,
    // imagefile, imageno.
    db::live().exec("INSERT INTO images VALUES (?,?,?,?,?,?,?,?,?)",
                    {"Ann  Lee", patient, "2024-01-02", "09:00:00", annotation,
                     "desc " + annotation, "comment " + annotation, file, imageno});
    return file;
}

// Every file of images/ with its size.
QStringList imageFiles()
{
    QStringList out;
    const QDir dir(picturestore::folder());
    // Hidden files are listed too, so a leftover hidden file changes the list. Name order lets two
    // calls compare equal when nothing changed.
    for (const QFileInfo &fi : dir.entryInfoList(QDir::Files | QDir::Hidden, QDir::Name))
        out.append(fi.fileName() + ":" + QString::number(fi.size()));
    return out;
}

void import(frmpatientinfo *f, const QString &file)
{
    // The answer is queued before the click opens the dialog. An empty answer is the cancel case.
    filedialogscript::answer(file);
    f->cmdaddnewimage->click();
}
} // namespace

class tst_patientimages : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void tabShown_data();
    void tabShown();
    void saveAndNumbering();
    void editSave_data();
    void editSave();
    void cancelAndNotAPicture();
    void pendingWorkSurvivesTabSwitch();
    void saveFailureChangesNothing_data();
    void saveFailureChangesNothing();
    void printRequest();

private:
    // The patient window as the program opens it, on the general tab.
    static frmpatientinfo *openPatient();
    std::unique_ptr<TestEnv> m_env;
    std::unique_ptr<RecordingShell> m_shell;
};

frmpatientinfo *tst_patientimages::openPatient()
{
    // The clock is pinned before the window is shown, so its date and time labels come from
    // Opened.
    pinNow(Opened);
    session().CurrentPatientID = Patient;
    auto *f = Forms::show<frmpatientinfo>();
    f->txtpatientid->setText(QString::number(Patient));
    f->txtfirstname->setText("Ann");
    f->txtlastname->setText("Lee");
    f->bindImageGrid(); // the load's last step
    return f;
}

void tst_patientimages::init()
{
    m_env = std::make_unique<TestEnv>();
    m_shell = std::make_unique<RecordingShell>();
    session().AcImages = std::make_unique<clsAutoComplete>();
    session().AutoCompleteOn = true;
    picturestore::folder();
}

void tst_patientimages::cleanup()
{
    // Forms go first and the TestEnv last, the reverse of init.
    Forms::unloadAll();
    unpinNow();
    m_shell.reset();
    m_env.reset();
}

void tst_patientimages::tabShown_data()
{
    // numbers are the imageno values seeded in that order. counter is the expected imagecounter,
    // and message is the box the tab should show, if any.
    QTest::addColumn<QList<int>>("numbers");
    QTest::addColumn<bool>("firstFileGone");
    QTest::addColumn<double>("counter");
    QTest::addColumn<QString>("message"); // empty: the first image is shown
    QTest::newRow("no image") << QList<int>{} << false << 1.0 << "No image available";
    QTest::newRow("1, 2, 4") << QList<int>{1, 2, 4} << false << 5.0 << "";
    // The counter is the last row's number plus one, not the highest: 4, 1 gives 2, and 1, 2, 4
    // gives 5.
    QTest::newRow("4, 1") << QList<int>{4, 1} << false << 2.0 << "";
    // The first file is removed while 5.bmp still exists; the message still comes and the counter
    // is 6.
    QTest::newRow("first file deleted")
        << QList<int>{3, 5} << true << 6.0 << "No image available or image file has been deleted";
}

void tst_patientimages::tabShown()
{
    QFETCH(QList<int>, numbers);
    QFETCH(bool, firstFileGone);
    QFETCH(double, counter);
    QFETCH(QString, message);
    QStringList files;
    for (int n : numbers)
        files.append(seedImage(n, "scan" + QString::number(n)));
    // Patient 8's image 9; listing it would change the grid size and the counter.
    seedImage(9, "other", 8); // another patient's image is not listed
    if (firstFileGone)
        QVERIFY(QFile::remove(files.first()));

    auto *f = openPatient();
    f->SSTab1->setCurrentIndex(3);
    QCOMPARE(f->imagecounter, counter);
    // One header row plus one row per image of patient 7.
    QCOMPARE(f->MSFlexGrid3->Rows(), 1 + numbers.size());
    QCOMPARE(f->MSFlexGrid3->TextMatrix(0, 8), QStringLiteral("imageno"));
    QCOMPARE(f->lblipatientname->text(), QStringLiteral("Ann  Lee"));
    QCOMPARE(f->lblimageid->text(), QStringLiteral("7"));
    QCOMPARE(f->lblidate->text(), shortDate(Opened.date()));
    QCOMPARE(f->lblitime->text(), longTime(Opened.time()));
    QVERIFY(!f->cmdsaveimage->isEnabled());
    if (message.isEmpty()) {
        QVERIFY(msgboxscript::shownTexts().isEmpty());
        // The first seeded row is shown: for "4, 1" that is image 4, 40 x 20.
        const int first = numbers.first();
        QVERIFY(f->imageloaded);
        QCOMPARE(f->lblimgidinfo->text(), QString::number(first));
        QCOMPARE(f->lblresolution->text(), QString("%1 x 20").arg(10 * first));
        QCOMPARE(f->lblpicturename->text(), QDir::toNativeSeparators(files.first()));
        QCOMPARE(f->txtannotation->text(), "scan" + QString::number(first));
        QCOMPARE(f->txtdescription->toPlainText(), "desc scan" + QString::number(first));
        QCOMPARE(f->txtcomment->toPlainText(), "comment scan" + QString::number(first));
        QCOMPARE(f->MSFlexGrid3->Row(), 1);
        QCOMPARE(f->MSFlexGrid3->TextMatrix(1, 2), shortDate(QDate(2024, 1, 2)));
        f->cmdzoomin->click();
        // One zoom-in adds 6 to each side: image 1 shows "16 x 26".
        QCOMPARE(f->lblresolution->text(), QString("%1 x 26").arg(10 * first + 6));
        // Screen readers read the values, as on the chart and tests tabs; what each is stays in
        // its description.
        const auto spoken = [](QWidget *w) {
            // The accessible name is the label's value and the description says what it is.
            QAccessibleInterface *a = QAccessible::queryAccessibleInterface(w);
            return a->text(QAccessible::Name) + QLatin1Char('|') +
                   a->text(QAccessible::Description);
        };
        QCOMPARE(spoken(f->lblipatientname), QStringLiteral("Ann  Lee|Patient Name"));
        QCOMPARE(spoken(f->lblimageid), QStringLiteral("7|Image ID"));
        QCOMPARE(spoken(f->lblidate), shortDate(Opened.date()) + QStringLiteral("|Date"));
        QCOMPARE(spoken(f->lblitime), longTime(Opened.time()) + QStringLiteral("|Time"));
        QCOMPARE(spoken(f->lblimgidinfo), QString::number(first) + QStringLiteral("|Image number"));
        QCOMPARE(spoken(f->lblresolution),
                 f->lblresolution->text() + QStringLiteral("|Size in pixels"));
        QCOMPARE(spoken(f->lblpicturename),
                 QDir::toNativeSeparators(files.first()) + QStringLiteral("|Picture file"));
    } else {
        QCOMPARE(msgboxscript::shownTexts(), QStringList{message});
        QVERIFY(!f->imageloaded);
        msgboxscript::clear();
        // With nothing loaded, each of the four view buttons shows the same warning.
        for (QPushButton *b : {f->cmdzoomin, f->cmdzoomout, f->cmdfit, f->cmdoriginalsize})
            b->click();
        QCOMPARE(msgboxscript::shownTexts(), QStringList(4, "No image available"));
        QCOMPARE(msgboxscript::shown().last().icon, Icon::Warning);
    }
    // Tab 0 prepares nothing.
    msgboxscript::clear();
    // Tab 0 loads nothing, so no box is shown.
    f->SSTab1->setCurrentIndex(0);
    QVERIFY(msgboxscript::shownTexts().isEmpty());
}

void tst_patientimages::saveAndNumbering()
{
    seedImage(1, "a");
    seedImage(2, "b");
    auto *f = openPatient();
    f->SSTab1->setCurrentIndex(3);
    // The annotation stays read-only until a picture is imported.
    QVERIFY(f->txtannotation->isReadOnly());
    const QString source = writePicture(m_env->path("xray.bmp"), QSize(64, 48));
    import(f, source);
    QCOMPARE(filedialogscript::asked().last(), QStringLiteral("select an image to add"));
    QVERIFY(f->cmdsaveimage->isEnabled());
    QVERIFY(!f->txtannotation->isReadOnly());
    QVERIFY(f->txtannotation->text().isEmpty());
    QCOMPARE(f->lblresolution->text(), QStringLiteral("64 x 48"));
    QCOMPARE(f->lblpicturename->text(), QDir::toNativeSeparators(source));

    f->cmdsaveimage->click();
    // An empty annotation stops the save with a plain box, and no row is added.
    QCOMPARE(msgboxscript::shownTexts(), QStringList{"Annotation is required field"});
    QCOMPARE(msgboxscript::shown().last().icon, Icon::None);
    QCOMPARE(TestEnv::rows("images").size(), 2);

    f->txtannotation->setText("chest");
    f->txtdescription->setPlainText("front\nview");
    f->txtcomment->setPlainText("clear");
    f->cmdsaveimage->click();
    // Image 3 follows 1 and 2, so "chest" for patient 7 gives "73chest.bmp".
    const QString file = picturestore::pathFor("73chest.bmp");
    auto rows = TestEnv::rows("images");
    QCOMPARE(rows.size(), 3);
    // The description's newline is stored as CR LF, and the date and time come from the pinned
    // clock.
    QCOMPARE(rows[2], (db::Row{"Ann  Lee", 7LL, "2024-03-05", "11:30:05", "chest", "front\r\nview",
                               "clear", file, 3LL}));
    QCOMPARE(QImage(file).size(), QSize(64, 48));
    QCOMPARE(f->MSFlexGrid3->Rows(), 4);
    QCOMPARE(f->MSFlexGrid3->TextMatrix(3, 7), file);
    QCOMPARE(f->MSFlexGrid3->TextMatrix(3, 8), QStringLiteral("3"));
    QCOMPARE(f->MSFlexGrid3->TextMatrix(3, 3), longTime(Opened.time()));
    QCOMPARE(f->imagecounter, 4.0);
    QVERIFY(!f->cmdsaveimage->isEnabled());
    QVERIFY(f->txtannotation->isReadOnly());
    // After a save the viewer is cleared and the counter has moved on to 4.
    QVERIFY(!f->imageloaded);
    QVERIFY(!f->imgmain->isDrawn());
    // The annotation goes into the autocomplete list and the comment into the
    // autocomplete_dictionaryi table.
    QVERIFY(session().AcImages->GetList().contains("chest"));
    bool stored = false;
    for (const db::Row &r : TestEnv::rows("autocomplete_dictionaryi"))
        stored = stored || r.value(0).toString() == "clear";
    QVERIFY(stored);

    // The next one continues; a name another row holds is never reused.
    db::live().exec("INSERT INTO images (image_id, imagefile, imageno) VALUES (9, ?, 1)",
                    {picturestore::pathFor("74chest.bmp")});
    import(f, source);
    f->txtannotation->setText("chest");
    f->cmdsaveimage->click();
    rows = TestEnv::rows("images");
    QCOMPARE(rows.last()[8].toLongLong(), 4);
    QCOMPARE(rows.last()[7].toString(), picturestore::pathFor("74chest_2.bmp"));
    QCOMPARE(f->imagecounter, 5.0);

    // Reopened, the window continues from the last row.
    Forms::unloadAll();
    // Reopening reads the counter again from patient 7's last row, number 4, giving 5.
    f = openPatient();
    f->SSTab1->setCurrentIndex(3);
    QCOMPARE(f->imagecounter, 5.0);
}

void tst_patientimages::editSave_data()
{
    QTest::addColumn<QString>("annotation");
    QTest::addColumn<bool>("oldNamedElsewhere");
    QTest::addColumn<QString>("newName");
    QTest::addColumn<bool>("oldKept");
    // Each case gives the annotation typed in the edit and whether another row also names the old
    // file. It also gives the expected new name and whether the old path still exists.
    QTest::newRow("same name replaced") << "xray" << false << "72xray.bmp" << true;
    // A same-name edit writes the new picture over the old path, so that path still exists.
    QTest::newRow("renamed, old removed") << "lung" << false << "72lung.bmp" << false;
    QTest::newRow("renamed, old named elsewhere") << "lung" << true << "72lung.bmp" << true;
    // Another row names the old file, so the same name cannot be overwritten and the picture goes
    // to "72xray_2.bmp".
    QTest::newRow("same name named elsewhere") << "xray" << true << "72xray_2.bmp" << true;
}

void tst_patientimages::editSave()
{
    QFETCH(QString, annotation);
    QFETCH(bool, oldNamedElsewhere);
    QFETCH(QString, newName);
    QFETCH(bool, oldKept);
    seedImage(1, "a");
    const QString old = seedImage(2, "xray");
    seedImage(3, "c");
    if (oldNamedElsewhere)
        db::live().exec("INSERT INTO images (image_id, imagefile, imageno) VALUES (8, ?, 1)",
                        {old});
    auto *f = openPatient();
    f->SSTab1->setCurrentIndex(3);
    // Grid row 2 holds image 2; the click handler is called directly to load it.
    f->MSFlexGrid3->setCurrentCell(2, 0);
    f->MSFlexGrid3_Click();
    QCOMPARE(f->lblimgidinfo->text(), QStringLiteral("2"));
    f->Command5->click();
    QVERIFY(f->imageeditmode);
    QVERIFY(!f->txtannotation->isReadOnly());
    // Save stays disabled after Edit until a picture is imported.
    QVERIFY(!f->cmdsaveimage->isEnabled()); // saved after an import
    import(f, writePicture(m_env->path("new.bmp"), QSize(33, 11)));
    f->txtannotation->setText(annotation);
    f->txtcomment->setPlainText("edited");
    f->cmdsaveimage->click();
    QVERIFY(msgboxscript::shownTexts().isEmpty());

    const QString file = picturestore::pathFor(newName);
    const auto rows = TestEnv::rows("images");
    // The extra row of patient 8 adds one.
    QCOMPARE(rows.size(), oldNamedElsewhere ? 4 : 3);
    QCOMPARE(rows[1][4].toString(), annotation);
    QCOMPARE(rows[1][6].toString(), QStringLiteral("edited"));
    QCOMPARE(rows[1][7].toString(), file);
    // The edited row keeps its place and its number 2.
    QCOMPARE(rows[1][8].toLongLong(), 2);
    QCOMPARE(QImage(file).size(), QSize(33, 11));
    QCOMPARE(QFile::exists(old), oldKept);
    if (oldKept && file != old)
        QCOMPARE(QImage(old).size(), QSize(20, 20));
    // No file whose name contains ".keeping" is left in the folder.
    QVERIFY(!QDir(picturestore::folder())
                 .entryList(QDir::Hidden | QDir::Files)
                 .join(',')
                 .contains(".keeping"));
    QCOMPARE(f->MSFlexGrid3->Rows(), 4);
    QCOMPARE(f->MSFlexGrid3->TextMatrix(2, 7), file);
    QCOMPARE(f->MSFlexGrid3->TextMatrix(2, 6), QStringLiteral("edited"));
    // An edit does not move the counter.
    QCOMPARE(f->imagecounter, 4.0);
    QVERIFY(!f->imageeditmode);

    // After the edit the next Add New and Save add an image.
    import(f, writePicture(m_env->path("next.bmp"), QSize(5, 5)));
    f->txtannotation->setText("next");
    f->cmdsaveimage->click();
    QCOMPARE(TestEnv::rows("images").last()[8].toLongLong(), 4);

    // Edit mode with no row of the shown number adds one.
    f->Command5->click();
    // No row of patient 7 has number 42, so the save inserts a row numbered from the counter, 5,
    // not 42.
    f->lblimgidinfo->setText("42");
    import(f, writePicture(m_env->path("more.bmp"), QSize(5, 5)));
    f->txtannotation->setText("more");
    f->cmdsaveimage->click();
    QCOMPARE(TestEnv::rows("images").last()[8].toLongLong(), 5);
    QCOMPARE(f->imagecounter, 6.0);
}

void tst_patientimages::cancelAndNotAPicture()
{
    auto *f = openPatient();
    f->SSTab1->setCurrentIndex(3);
    msgboxscript::clear();
    // Cancel before any import: nothing opens.
    import(f, QString());
    QVERIFY(!f->cmdsaveimage->isEnabled());
    QVERIFY(f->txtannotation->isReadOnly());

    import(f, writePicture(m_env->path("good.bmp"), QSize(30, 20)));
    f->txtannotation->setText("typed");
    QFile bad(m_env->path("bad.jpg"));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    bad.write("not a picture");
    bad.close();
    // Both a cancel and an unreadable file leave the earlier import and the typed annotation as
    // they were.
    for (const QString &answer : {QString(), bad.fileName()}) {
        import(f, answer);
        QVERIFY(f->cmdsaveimage->isEnabled());
        QVERIFY(f->imageloaded);
        QVERIFY(f->imgmain->isDrawn());
        QCOMPARE(f->txtannotation->text(), QStringLiteral("typed"));
        QCOMPARE(f->imgmain->loadedpicture().size(), QSize(30, 20));
        QCOMPARE(f->lblpicturename->text(), QDir::toNativeSeparators(m_env->path("good.bmp")));
    }
    // Only the unreadable file shows a box; a cancel is silent.
    QCOMPARE(msgboxscript::shownTexts(), QStringList{"The picture could not be opened."});
    QVERIFY(TestEnv::rows("images").isEmpty());
}

void tst_patientimages::pendingWorkSurvivesTabSwitch()
{
    seedImage(1, "a");
    auto *f = openPatient();
    f->SSTab1->setCurrentIndex(3);
    import(f, writePicture(m_env->path("p.bmp"), QSize(40, 30)));
    f->txtannotation->setText("pending");
    // Switching away and back keeps the unsaved import and the typed text.
    f->SSTab1->setCurrentIndex(0);
    f->SSTab1->setCurrentIndex(3);
    QCOMPARE(f->txtannotation->text(), QStringLiteral("pending"));
    QVERIFY(f->cmdsaveimage->isEnabled());
    QCOMPARE(f->imgmain->loadedpicture().size(), QSize(40, 30));
    QCOMPARE(f->lblresolution->text(), QStringLiteral("40 x 30"));
    QCOMPARE(f->lblidate->text(), shortDate(Opened.date()));
    f->cmdsaveimage->click();
    QCOMPARE(TestEnv::rows("images").last()[4].toString(), QStringLiteral("pending"));

    // Saved: the next switch shows the first image again.
    f->SSTab1->setCurrentIndex(0);
    f->SSTab1->setCurrentIndex(3);
    QCOMPARE(f->txtannotation->text(), QStringLiteral("a"));

    // Texts typed after Edit stay too; untouched ones are reloaded.
    f->Command5->click();
    // Nothing has been typed right after Edit, so no work is pending and the switch reloads the
    // fields.
    QVERIFY(!f->imageWorkPending());
    f->SSTab1->setCurrentIndex(0);
    f->SSTab1->setCurrentIndex(3);
    QCOMPARE(f->txtannotation->text(), QStringLiteral("a"));
    QVERIFY(!f->imageWorkPending());
    // Typing into a field after Edit counts as pending work, so the next switch keeps it.
    QTest::keyClicks(f->txtcomment, "typed");
    QVERIFY(f->imageWorkPending());
    f->SSTab1->setCurrentIndex(0);
    f->SSTab1->setCurrentIndex(3);
    QVERIFY(f->txtcomment->toPlainText().contains("typed"));
}

void tst_patientimages::saveFailureChangesNothing_data()
{
    QTest::addColumn<QString>("failure"); // "folder": images/ read-only; "row": the row refused
    QTest::addColumn<QString>("mode");    // "new", "same" (edit, same name), "rename" (edit)
    for (const char *failure : {"folder", "row"})
        for (const char *mode : {"new", "same", "rename"})
            QTest::newRow(QByteArray(failure) + " " + mode) << failure << mode;
}

void tst_patientimages::saveFailureChangesNothing()
{
    QFETCH(QString, failure);
    QFETCH(QString, mode);
    seedImage(1, "xray");
    auto *f = openPatient();
    f->SSTab1->setCurrentIndex(3);
    // For "same" and "rename" the single seeded image is put into edit mode.
    if (mode != "new")
        f->Command5->click();
    import(f, writePicture(m_env->path("p.bmp"), QSize(7, 7)));
    // "xray" keeps the seeded name 71xray.bmp; "lung" renames it.
    f->txtannotation->setText(mode == "rename" ? "lung" : "xray");
    const auto rowsBefore = TestEnv::rows("images");
    const QStringList filesBefore = imageFiles();
    const int gridRows = f->MSFlexGrid3->Rows();

    std::unique_ptr<ObeyFileModes> obey;
    const QString folder = picturestore::folder();
    if (failure == "folder") {
        obey = std::make_unique<ObeyFileModes>();
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    } else {
        // Refusing both inserts and updates makes the row write fail in new mode and in edit mode
        // alike.
        db::live().exec("CREATE TRIGGER refuse_insert BEFORE INSERT ON images"
                        " BEGIN SELECT RAISE(ABORT, 'refused'); END");
        db::live().exec("CREATE TRIGGER refuse_update BEFORE UPDATE ON images"
                        " BEGIN SELECT RAISE(ABORT, 'refused'); END");
    }
    f->cmdsaveimage->click();
    // Write access is restored before any check, so a failing one cannot leave the folder
    // read-only.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    obey.reset();

    QVERIFY(msgboxscript::shownTexts().contains("Please contact to Software Vendor"));
    // Rows, files and the grid are as before, and the counter stays at 2. The import, Save and
    // edit mode remain, so the user can save again.
    QCOMPARE(TestEnv::rows("images"), rowsBefore);
    QCOMPARE(imageFiles(), filesBefore);
    QCOMPARE(f->MSFlexGrid3->Rows(), gridRows);
    QCOMPARE(f->imagecounter, 2.0);
    QVERIFY(f->cmdsaveimage->isEnabled());
    QVERIFY(f->imageloaded);
    QCOMPARE(f->imageeditmode, mode != "new");
}

void tst_patientimages::printRequest()
{
    db::live().exec("INSERT INTO clinical_profile (clinicname) VALUES ('Clinic')");
    db::live().exec("INSERT INTO physician_profile (physicianname) VALUES ('Dr. A')");
    seedImage(1, "a");
    auto *f = openPatient();
    f->SSTab1->setCurrentIndex(3);
    // Set to another value first, so the check shows that the click sets it.
    session().strPrintWhat = "general";
    f->cmdprinti->click();
    QCOMPARE(session().strPrintWhat, QStringLiteral("images"));
    QCOMPARE(session().strPrintFrom, QStringLiteral("patientinfo"));
}

QTEST_MAIN(tst_patientimages)
#include "tst_patientimages.moc"
