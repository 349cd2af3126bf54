/*
 * Tests patientstore::deletePatient against the test database and the picture folder, plus the SQL
 * file-name expression it relies on. Each test first creates a TestEnv, then builds patients whose
 * rows span the six tables below and whose pictures are real files. It deletes one patient and
 * checks the row counts per table through rowsOf and which files still exist. The cases are: only
 * the chosen patient goes, files another row still names are kept, a refused delete leaves rows
 * and files alone, and files that cannot be removed are returned by path.
 */
#include "support/filemodes.h"
#include "support/testenv.h"

#include "records/deletionstore.h"
#include "records/generalstore.h"
#include "services/picturestore.h"
#include "services/runtimeerror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

namespace {
// Tables and Keys run in parallel: Keys[i] is the column of Tables[i] that holds the patient
// number. Both test tables key on Test_Report_ID.
const char *const Tables[] = {"generalinfo",    "clinicalinfo", "test_performed",
                              "test_suggested", "images",       "nurse_observation"};
const char *const Keys[] = {"patientId",      "chartid",  "Test_Report_ID",
                            "Test_Report_ID", "image_id", "patient_id"};

// Rows of the patient in each of the six tables.
QList<int> rowsOf(qint64 patient)
{
    QList<int> out;
    // Six is the length of Tables, so the counts come back in Tables order and compare directly
    // with Full and None.
    for (int i = 0; i < 6; ++i)
        out.append(db::live()
                       .scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = ?")
                                   .arg(QLatin1String(Tables[i]), QLatin1String(Keys[i])),
                               {patient})
                       .toInt());
    return out;
}

QString picture(const QString &name)
{
    // Joins the name onto picturestore::folder(), so the paths match those the store itself
    // computes for the picture folder.
    return QDir(picturestore::folder()).filePath(name);
}

void touch(const QString &path)
{
    // Creates the parent folder first, which the elsewhere/ file outside the picture folder needs.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // Only existence is checked, so two bytes are enough for a file.
    f.write("BM");
}

void addImage(qint64 patient, const QString &file)
{
    db::live().exec(
        QStringLiteral("INSERT INTO images (patientname, image_id, annotation, imagefile,"
                       " imageno) VALUES ('x', ?, 'a', ?, 0)"),
        {patient, file});
}

// A patient with a general row and its photo, a chart, two tests performed, a suggestion, a
// clinical image and a nurse observation.
void addPatient(qint64 n)
{
    // Patient n gets "<n>.bmp" as its photo and "<n>0xray.bmp" as its image, so patient 1 owns
    // 1.bmp and 10xray.bmp.
    const QString photo = picture(QStringLiteral("%1.bmp").arg(n));
    touch(photo);
    db::live().exec(
        QStringLiteral("INSERT INTO generalinfo (patientId, firstname, lastname, photofile)"
                       " VALUES (?, 'Ann', 'Lee', ?)"),
        {n, photo});
    db::live().exec(
        QStringLiteral("INSERT INTO clinicalinfo (chartid, chiefcomplaint) VALUES (?, 'cc')"), {n});
    // Two performed tests, so the third count in Full is 2.
    for (int i = 0; i < 2; ++i)
        db::live().exec(QStringLiteral("INSERT INTO test_performed (Test_Report_ID, testname)"
                                       " VALUES (?, 'CBC')"),
                        {n});
    db::live().exec(QStringLiteral("INSERT INTO test_suggested (Test_Report_ID, testname)"
                                   " VALUES (?, 'MRI')"),
                    {n});
    const QString image = picture(QString::number(n) + QStringLiteral("0xray.bmp"));
    touch(image);
    addImage(n, image);
    db::live().exec(
        QStringLiteral("INSERT INTO nurse_observation (nursename, patient_id, observation)"
                       " VALUES ('Kim', ?, 'ok')"),
        {n});
}

// Counts that addPatient leaves, in Tables order: general 1, clinical 1, performed 2, suggested 1,
// images 1, nurse 1.
const QList<int> Full = {1, 1, 2, 1, 1, 1};
const QList<int> None = {0, 0, 0, 0, 0, 0};
} // namespace

class tst_patientdelete : public QObject
{
    Q_OBJECT
private slots:
    void onlyThatPatientGoes();
    void fileAnotherRowNamesStays_data();
    void fileAnotherRowNamesStays();
    void failedDeleteLeavesEverything_data();
    void failedDeleteLeavesEverything();
    void fileThatCannotGoIsNamed();
    void fileNameExpression_data();
    void fileNameExpression();
    void nameLookUpsReadAnIndex();
};

void tst_patientdelete::onlyThatPatientGoes()
{
    TestEnv env;
    addPatient(1);
    addPatient(2);
    // A path kept by a database from the old folder, a picture outside images/ and one that is
    // gone already.
    touch(picture("11scan.bmp"));
    // This path points into another folder under another drive layout. Only its file name,
    // 11scan.bmp, matches a file in the picture folder, and that file is expected to go.
    addImage(1, QStringLiteral("C:\\Program Files\\zevra\\images\\11scan.bmp"));
    // A file outside the picture folder that an image row names; it must survive the delete.
    const QString outside = env.path(QStringLiteral("elsewhere/12.bmp"));
    touch(outside);
    addImage(1, outside);
    // The file of this row is never created. A missing file is not reported, so the result below
    // is still empty.
    addImage(1, picture("13gone.bmp"));

    // An empty list means no file that should go was left behind.
    QCOMPARE(patientstore::deletePatient(1), QStringList());

    QCOMPARE(rowsOf(1), None);
    QCOMPARE(rowsOf(2), Full);
    QVERIFY(!QFileInfo::exists(picture("1.bmp")));
    QVERIFY(!QFileInfo::exists(picture("10xray.bmp")));
    QVERIFY(!QFileInfo::exists(picture("11scan.bmp")));
    QVERIFY(QFileInfo::exists(outside));
    QVERIFY(QFileInfo::exists(picture("2.bmp")));
    QVERIFY(QFileInfo::exists(picture("20xray.bmp")));
    // Nothing of a deleted patient is left for whoever gets the number again.
    QCOMPARE(patientstore::deletePatient(2), QStringList());
    // With both patients gone the next number is 1 again. This is why none of patient 1's rows or
    // files may remain.
    QCOMPARE(patientstore::nextPatientNumber(), qint64(1));
}

void tst_patientdelete::fileAnotherRowNamesStays_data()
{
    QTest::addColumn<QString>("sql");
    // Each case makes another row name shared.bmp, which patient 1 also uses. The case changes the
    // folder, the separators or the letter case, and the file must be kept every time.
    QTest::addColumn<QString>("stored"); // the other row's path; %1 the images folder
    QTest::newRow("image of patient 2") << "INSERT INTO images (image_id, imagefile) VALUES (2, ?)"
                                        << "%1/shared.bmp";
    QTest::newRow("photo of patient 2, old Windows path")
        << "UPDATE generalinfo SET photofile = ? WHERE patientId = 2"
        << "D:\\zevra\\IMAGES\\shared.bmp";
    QTest::newRow("clinic logo") << "INSERT INTO clinical_profile (logofile) VALUES (?)"
                                 << "%1/shared.bmp";
    QTest::newRow("physician photo, name in other case")
        << "INSERT INTO physician_profile (photofile) VALUES (?)"
        << "%1/SHARED.BMP";
}

void tst_patientdelete::fileAnotherRowNamesStays()
{
    QFETCH(QString, sql);
    QFETCH(QString, stored);
    TestEnv env;
    addPatient(1);
    addPatient(2);
    const QString shared = picture("shared.bmp");
    touch(shared);
    addImage(1, shared);
    db::live().exec(QStringLiteral("UPDATE generalinfo SET photofile = ? WHERE patientId = 1"),
                    {shared});
    // Only the stored values that contain %1 get the picture folder filled in; the Windows path
    // goes in as it is.
    db::live().exec(
        sql, {stored.contains(QLatin1String("%1")) ? stored.arg(picturestore::folder()) : stored});

    // A file kept because another row names it is not counted as a failure. 10xray.bmp, named by
    // patient 1 alone, still goes.
    QCOMPARE(patientstore::deletePatient(1), QStringList());
    QCOMPARE(rowsOf(1), None);
    QVERIFY(QFileInfo::exists(shared));
    QVERIFY(!QFileInfo::exists(picture("10xray.bmp")));
}

void tst_patientdelete::failedDeleteLeavesEverything_data()
{
    QTest::addColumn<QString>("table");
    // One case per table, named after it.
    for (const char *t : Tables)
        QTest::newRow(t) << QString::fromLatin1(t);
}

void tst_patientdelete::failedDeleteLeavesEverything()
{
    QFETCH(QString, table);
    TestEnv env;
    addPatient(1);
    addPatient(2);
    // The trigger aborts any delete on the chosen table. Whichever table refuses, every row of
    // patient 1 and both of its files remain, so no file is removed before all the row deletes
    // succeed.
    db::live().exec(QStringLiteral("CREATE TRIGGER refuse BEFORE DELETE ON %1"
                                   " BEGIN SELECT RAISE(ABORT, 'refused'); END")
                        .arg(table));
    QVERIFY_THROWS_EXCEPTION(RuntimeError, patientstore::deletePatient(1));
    QCOMPARE(rowsOf(1), Full);
    QCOMPARE(rowsOf(2), Full);
    QVERIFY(QFileInfo::exists(picture("1.bmp")));
    QVERIFY(QFileInfo::exists(picture("10xray.bmp")));

    // No general row: refused as such, and the leftover rows stay.
    db::live().exec(QStringLiteral("DROP TRIGGER refuse"));
    // Patient 2 now has rows in the other five tables but no general row.
    db::live().exec(QStringLiteral("DELETE FROM generalinfo WHERE patientId = 2"));
    try {
        patientstore::deletePatient(2);
        QFAIL("a patient without a general row was deleted");
    } catch (const RuntimeError &e) {
        // The refusal is a RuntimeError numbered err::NoCurrentRecord. The other rows of patient
        // 2, counted as {0,1,2,1,1,1}, stay, and so does 20xray.bmp.
        QCOMPARE(e.number(), err::NoCurrentRecord);
    }
    QCOMPARE(rowsOf(2), (QList<int>{0, 1, 2, 1, 1, 1}));
    QVERIFY(QFileInfo::exists(picture("20xray.bmp")));
}

void tst_patientdelete::fileThatCannotGoIsNamed()
{
    TestEnv env;
    addPatient(1);
    addPatient(2);
    const QString folder = picturestore::folder();
    // Read and execute only, so no entry of the folder can be removed. The delete runs while an
    // ObeyFileModes object is in scope.
    QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    QStringList notRemoved;
    {
        ObeyFileModes obey;
        notRemoved = patientstore::deletePatient(1);
    }
    // Write access is restored before any check, because a failing QCOMPARE returns at once and
    // would otherwise leave the folder read-only.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Sorted so the comparison does not depend on the order the paths come back in.
    notRemoved.sort();
    // The paths come back with native separators.
    QCOMPARE(notRemoved, (QStringList{QDir::toNativeSeparators(picture("1.bmp")),
                                      QDir::toNativeSeparators(picture("10xray.bmp"))}));
    // The rows are gone all the same; the files are still there for the user to deal with.
    QCOMPARE(rowsOf(1), None);
    QVERIFY(QFileInfo::exists(picture("1.bmp")));
    QCOMPARE(rowsOf(2), Full);
}

void tst_patientdelete::fileNameExpression_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    // The expected name is the last part after either kind of separator, in lower case:
    // "C:\Zevra\images\12XRay.BMP" gives "12xray.bmp", and a trailing separator gives "".
    QTest::newRow("folder path") << "/opt/zevra/images/12.bmp"
                                 << "12.bmp";
    QTest::newRow("Windows path, capitals") << "C:\\Zevra\\images\\12XRay.BMP"
                                            << "12xray.bmp";
    QTest::newRow("both separators") << "C:\\a/b\\c/7.bmp"
                                     << "7.bmp";
    QTest::newRow("name alone") << "7.bmp"
                                << "7.bmp";
    QTest::newRow("folder alone") << "images/"
                                  << "";
    QTest::newRow("empty") << ""
                           << "";
}

void tst_patientdelete::fileNameExpression()
{
    QFETCH(QString, path);
    QFETCH(QString, name);
    TestEnv env;
    // The path is bound as column p of a one-row subquery, so the database itself evaluates the
    // expression for p.
    QCOMPARE(db::live()
                 .scalar(QStringLiteral("SELECT %1 FROM (SELECT ? AS p)")
                             .arg(db::fileNameExpression(QStringLiteral("p"))),
                         {path})
                 .toString(),
             name);
}

void tst_patientdelete::nameLookUpsReadAnIndex()
{
    TestEnv env;
    // The two columns whose files are looked up by name.
    for (const auto &[table, column] :
         {std::pair{"generalinfo", "photofile"}, std::pair{"images", "imagefile"}}) {
        QString plan;
        // EXPLAIN QUERY PLAN rows end with a detail text, and all of them are joined into plan.
        // The lookup compares the expression with lower(?), the same case the expression yields.
        for (const auto &r : db::live().select(
                 QStringLiteral("EXPLAIN QUERY PLAN SELECT %1 FROM %2 WHERE %3 = lower(?)")
                     .arg(QLatin1String(column), QLatin1String(table),
                          db::fileNameExpression(QLatin1String(column))),
                 {QStringLiteral("1.bmp")}))
            plan += r.last().toString() + QLatin1Char('\n');
        // "USING INDEX" in the plan means the lookup by the expression reads an index, not the
        // whole table.
        QVERIFY2(plan.contains(QLatin1String("USING INDEX")), qPrintable(plan));
    }
}

QTEST_MAIN(tst_patientdelete)
#include "tst_patientdelete.moc"
