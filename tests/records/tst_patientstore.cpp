/*
 * Tests the patient store directly, with no window involved: how the next patient number is
 * chosen, how a general row is stored and read back, and what saving does when its number was
 * taken or its photo cannot be written. Each test builds its own TestEnv, seeds rows with add or
 * with raw SQL through db::live(), then calls patientstore functions and checks the stored rows,
 * the photo files and the numbers returned. nextNumber is data-driven: each row gives the rows to
 * seed, the deletions to make and the number expected. The race test opens a second SQLite
 * connection on the same database file, as another program would.
 */
#include "support/testenv.h"

#include "records/generalstore.h"
#include "services/picturestore.h"
#include "services/runtimeerror.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

using Rows = QList<QPair<QString, qint64>>; // table, number
// Registers Rows with the meta-type system so it can be a QTest data column and be read back with
// QFETCH.
Q_DECLARE_METATYPE(Rows)

namespace {
// Inserts a row that sets only the column holding the patient number in that table, so any table
// nextPatientNumber reads can be seeded with one call; only the six tables in the map are covered.
void add(const QString &table, qint64 number)
{
    // Maps each table to its number column; both test tables keep the number in Test_Report_ID,
    // while images and nurse_observation use their own names.
    static const QHash<QString, QString> key = {{"generalinfo", "patientId"},
                                                {"clinicalinfo", "chartid"},
                                                {"test_performed", "Test_Report_ID"},
                                                {"test_suggested", "Test_Report_ID"},
                                                {"images", "image_id"},
                                                {"nurse_observation", "patient_id"}};
    // Table and column names are formatted into the SQL text, but the number is bound as a
    // parameter, so values past 32 bits such as 5000000000 go in as qint64.
    db::live().exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (?)").arg(table, key.value(table)),
                    {number});
}

// Builds a patient whose address has a line break and whose two dates are set, so rowRoundTrip can
// check how both are stored; age is left unset to check the NULL case.
patientstore::GeneralInfo patient(qint64 number, const QString &first)
{
    patientstore::GeneralInfo g;
    g.patientId = number;
    g.firstname = first;
    g.lastname = QStringLiteral("Smith");
    g.address = QStringLiteral("1 Main St\nSpringfield");
    g.dateofbirth = QDate(1980, 1, 5);
    g.dateandtime = QDate(2024, 3, 1);
    return g;
}

// An 8×6 solid image that is small but not null, so the photo can be written, unlike the null
// QImage in failedPhotoLeavesNoRow.
QImage photo()
{
    QImage img(8, 6, QImage::Format_RGB32);
    img.fill(Qt::blue);
    return img;
}
} // namespace

class tst_patientstore : public QObject
{
    Q_OBJECT
private slots:
    void nextNumber_data();
    void nextNumber();
    void rowRoundTrip();
    void numberTakenMeanwhile();
    void rewriteKeepsAPlantedTwin();
    void failedPhotoLeavesNoRow();
};

void tst_patientstore::nextNumber_data()
{
    QTest::addColumn<Rows>("rows");
    QTest::addColumn<QStringList>("deletes"); // "table:number"
    QTest::addColumn<qint64>("expected");
    const Rows three = {{"generalinfo", 1}, {"generalinfo", 2}, {"generalinfo", 3}};
    // With no rows anywhere, numbering starts at 1.
    QTest::newRow("empty") << Rows{} << QStringList{} << qint64(1);
    QTest::newRow("41 -> 42") << Rows{{"generalinfo", 41}} << QStringList{} << qint64(42);
    // Duplicates do not matter: the highest number plus one, 5 + 1 = 6.
    QTest::newRow("a number two patients hold")
        << Rows{{"generalinfo", 5}, {"generalinfo", 5}} << QStringList{} << qint64(6);
    // Deleting the highest number frees it: 2 is left as the highest, so 3 is proposed again.
    QTest::newRow("last deleted") << three << QStringList{"generalinfo:3"} << qint64(3);
    // The nurse row still holds 3, so the highest number across tables is 3 and 4 is proposed;
    // deleting from generalinfo alone does not free the number.
    QTest::newRow("last deleted, its nurse rows left")
        << three + Rows{{"nurse_observation", 3}} << QStringList{"generalinfo:3"} << qint64(4);
    // A gap is not reused: 3 is still the highest, so 4 is proposed.
    QTest::newRow("middle deleted") << three << QStringList{"generalinfo:2"} << qint64(4);
    // An image row with 9 counts even though no patient 9 exists, giving 10.
    QTest::newRow("images of a later number")
        << Rows{{"generalinfo", 1}, {"images", 9}} << QStringList{} << qint64(10);
    QTest::newRow("past 32 bits") << Rows{{"generalinfo", 5000000000LL}} << QStringList{}
                                  << qint64(5000000001LL);
}

void tst_patientstore::nextNumber()
{
    QFETCH(Rows, rows);
    QFETCH(QStringList, deletes);
    QFETCH(qint64, expected);
    TestEnv env;
    for (const auto &r : rows)
        add(r.first, r.second);
    // The WHERE column is always patientId, so only generalinfo entries can be listed as deletes.
    for (const QString &d : deletes)
        db::live().exec(
            QStringLiteral("DELETE FROM %1 WHERE patientId = ?").arg(d.section(':', 0, 0)),
            {d.section(':', 1).toLongLong()});
    QCOMPARE(patientstore::nextPatientNumber(), expected);
}

void tst_patientstore::rowRoundTrip()
{
    TestEnv env;
    // Row id 0 asks for a new row; rewriteKeepsAPlantedTwin passes a saved rowId to rewrite an
    // existing one.
    const auto saved = patientstore::saveGeneral(patient(1, "Ann"), 0, photo());
    const auto rows = TestEnv::rows("generalinfo");
    QCOMPARE(rows.size(), 1);
    // The whole row in stored column order; the checks below use column 8 for address, 17 for
    // birth date, 18 for age, 23 for entry date, 26 for photo path and 28 for status.
    QCOMPARE(rows[0].size(), 29);
    // Line breaks are stored as CR LF, dates as yyyy-MM-dd, no age as NULL, status as 1.
    QCOMPARE(rows[0][8].toString(), QStringLiteral("1 Main St\r\nSpringfield"));
    QCOMPARE(rows[0][17].toString(), QStringLiteral("1980-01-05"));
    QVERIFY(rows[0][18].isNull());
    QCOMPARE(rows[0][23].toString(), QStringLiteral("2024-03-01"));
    QCOMPARE(rows[0][26].toString(), picturestore::pathForNumber(1));
    QCOMPARE(rows[0][28].toInt(), 1);
    // Reading back turns CR LF into a plain line break and a NULL age into an empty value.
    const auto back = patientstore::readGeneralRow(saved.rowId);
    QVERIFY(back);
    QCOMPARE(back->address, QStringLiteral("1 Main St\nSpringfield"));
    QVERIFY(!back->age);
}

void tst_patientstore::numberTakenMeanwhile()
{
    TestEnv env;
    // The highest number is 4, so 5 is proposed.
    add("generalinfo", 4);
    const qint64 proposed = patientstore::nextPatientNumber();
    QCOMPARE(proposed, qint64(5));
    {
        // Another program on the same file takes the number first.
        QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "other");
        other.setDatabaseName(db::databasePath());
        QVERIFY(other.open());
        QSqlQuery q(other);
        QVERIFY(q.exec("INSERT INTO generalinfo (patientId, firstname) VALUES (5, 'Other')"));
        other.close();
    }
    // Called after the block ends, so no QSqlDatabase copy of "other" is still alive when the
    // connection is removed.
    QSqlDatabase::removeDatabase("other");
    // The patient still carries the proposed 5; the save finds it taken and moves on.
    const auto saved = patientstore::saveGeneral(patient(proposed, "Ann"), 0, photo());
    QCOMPARE(saved.patientId, qint64(6));
    QCOMPARE(saved.photoFile, picturestore::pathForNumber(6));
    QVERIFY(QFileInfo::exists(picturestore::pathForNumber(6)));
    // No photo file is left under the number that was given up.
    QVERIFY(!QFileInfo::exists(picturestore::pathForNumber(5)));
    const auto rows =
        db::live().select("SELECT patientId, firstname FROM generalinfo ORDER BY rowid");
    // Rows in insert order: 4 from add, 5 from the other connection, then 6 from the save.
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows[1][1].toString(), QStringLiteral("Other"));
    QCOMPARE(rows[2][0].toLongLong(), 6);
}

void tst_patientstore::rewriteKeepsAPlantedTwin()
{
    TestEnv env;
    const auto first = patientstore::saveGeneral(patient(1, "Ann"), 0, photo());
    // A row planted with the same number before ours in stored order must not be the one
    // rewritten ("the first row with the number" would be).
    db::live().exec(
        "INSERT INTO generalinfo (rowid, patientId, firstname) VALUES (0, 1, 'Planted')");
    // Passing first.rowId makes the save rewrite that row, which now holds Anna.
    patientstore::saveGeneral(patient(1, "Anna"), first.rowId, photo());
    const auto rows = db::live().select("SELECT firstname FROM generalinfo ORDER BY rowid");
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0][0].toString(), QStringLiteral("Planted"));
    QCOMPARE(rows[1][0].toString(), QStringLiteral("Anna"));
}

void tst_patientstore::failedPhotoLeavesNoRow()
{
    TestEnv env;
    QImage none;
    QVERIFY_THROWS_EXCEPTION(RuntimeError, patientstore::saveGeneral(patient(1, "Ann"), 0, none));
    // The throw leaves no general row behind.
    QCOMPARE(TestEnv::rows("generalinfo").size(), 0);
    // Nothing of the failed save was kept, so 1 is still the next number.
    QCOMPARE(patientstore::nextPatientNumber(), qint64(1));
}

QTEST_MAIN(tst_patientstore)
#include "tst_patientstore.moc"
