/*
 * Checks the database layer against a fresh or existing file: every table's column order, the
 * default rows of a new file, an unnumbered older file left as it is, a version-1 file migrated
 * without losing rows, and how db::Transaction locks and rolls back. Each test builds its own
 * TestEnv. Calling db::close() and then reading through db::live() again is how a test gets the
 * file it has just prepared opened, and migrated where that applies.
 */
#include "support/testenv.h"

#include "services/database.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

// Each slot works on its own TestEnv, so no data carries over from one test to the next.
class tst_schema : public QObject
{
    Q_OBJECT
private slots:
    void columnsInOrder_data();
    void columnsInOrder();
    void newFileHasDefaultRows();
    void olderFileKeepsItsRows();
    void migrationTwoKeepsRows();
    void transactions();
};

void tst_schema::columnsInOrder_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("columns");
    // The table name serves as both the row tag and the "table" value, so a failing row is
    // reported under the table's name.
    const auto row = [](const char *t, const char *c) { QTest::newRow(t) << t << c; };
    row("User_Control", "userid username usertype password");
    row("log_viewer", "username event eventdate eventtime");
    row("autocomplete_dictionary", "word");
    row("autocomplete_dictionaryc", "word");
    row("autocomplete_dictionaryt", "word");
    row("autocomplete_dictionaryi", "word");
    row("autocomplete_dictionarym", "word");
    row("generalinfo",
        "patientId firstname middlename lastname city state zipcode country address education "
        "occupation workphone homephone mobileno fax email gender dateofbirth age maritalstatus "
        "nationality reffredto reffredby dateandtime notes diagnosis photofile insurance "
        "patientstatus");
    row("clinicalinfo", "patientname chartid chartdate charttime chiefcomplaint familyhistory "
                        "medicationprescription pastmedicalhistory physicalexamination "
                        "progressnotes");
    row("test_performed", "Test_Report_ID testdate testname testdescription testresult testcenter");
    row("test_suggested", "Test_Report_ID testdate testname testdescription");
    row("nurse_observation", "nursename patient_id observationtime observation");
    row("images", "patientname image_id imagedate imagetime annotation description comment "
                  "imagefile imageno");
    row("physician_profile", "physicianname midno address phonehome phoneoffice mob email fax "
                             "qualification specialization notes photofile");
    row("clinical_profile", "clinicname address phone1 phone2 email fax doctors facilities beds "
                            "emergencyopening emergencyclosing normalopening normalclosing nurses "
                            "nursesinfo otherstaff otherstaffinfo notes logofile");
    row("listinsurance", "name");
    row("Clinical_chart_configuration", "section1 section2 section3 section4 section5 section6");
    row("diseases_and_conditions", "disease");
    row("symptoms_and_signs", "symptom");
    row("procedures_and_tests", "procedure");
    row("medication", "drug");
}

void tst_schema::columnsInOrder()
{
    QFETCH(QString, table);
    QFETCH(QString, columns);
    TestEnv env;
    // The column names are joined with single blanks and compared as one string, so an extra,
    // missing, renamed or reordered column fails the row.
    QCOMPARE(db::live().columns(table).join(QLatin1Char(' ')), columns);
}

void tst_schema::newFileHasDefaultRows()
{
    TestEnv env;
    // A new file is stamped with the current schema version, so it needs no migration when it is
    // next opened.
    QCOMPARE(db::live().scalar(QStringLiteral("PRAGMA user_version")).toInt(), db::schemaVersion());
    const auto titles = TestEnv::rows(QStringLiteral("Clinical_chart_configuration"));
    // There is exactly one row of section titles; cells 0 and 5 are the first and sixth titles.
    QCOMPARE(titles.size(), 1);
    QCOMPARE(titles[0][0].toString(), QStringLiteral("Chief Complaint*"));
    QCOMPARE(titles[0][5].toString(), QStringLiteral("Progress Notes And Further Visits"));
    QVERIFY(!TestEnv::rows(QStringLiteral("autocomplete_dictionarym")).isEmpty());
    // A new file holds no account and no audit rows; only the reference tables are seeded.
    QVERIFY(TestEnv::rows(QStringLiteral("User_Control")).isEmpty());
    QVERIFY(TestEnv::rows(QStringLiteral("log_viewer")).isEmpty());
}

void tst_schema::olderFileKeepsItsRows()
{
    // A file written before the schema was numbered: its tables and rows stay as they are.
    TestEnv env;
    // The file is closed before it is deleted, so the next read opens the file written below and
    // not the one TestEnv made.
    db::close();
    QFile::remove(env.path(QStringLiteral("patientinfo.mdb")));
    {
        // A connection of its own, under its own name, keeps clear of the program's connection.
        // The inner block destroys the QSqlDatabase and QSqlQuery before removeDatabase runs.
        QSqlDatabase d =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("old"));
        d.setDatabaseName(env.path(QStringLiteral("patientinfo.mdb")));
        QVERIFY(d.open());
        QSqlQuery q(d);
        QVERIFY(q.exec("CREATE TABLE Clinical_chart_configuration (section1 TEXT, section2 TEXT,"
                       " section3 TEXT, section4 TEXT, section5 TEXT, section6 TEXT)"));
        QVERIFY(q.exec("INSERT INTO Clinical_chart_configuration VALUES ('CC','PMH','FH','PE',"
                       "'MAP','PN')"));
        QVERIFY(q.exec("CREATE TABLE autocomplete_dictionarym (word TEXT)"));
        QVERIFY(q.exec("INSERT INTO autocomplete_dictionarym VALUES ('Our own')"));
        d.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("old"));

    // The file's own title 'CC' and its single word are kept, with no defaults added. generalinfo,
    // which the file lacked, is created with all 29 columns.
    const auto titles = TestEnv::rows(QStringLiteral("Clinical_chart_configuration"));
    QCOMPARE(titles.size(), 1);
    QCOMPARE(titles[0][0].toString(), QStringLiteral("CC"));
    const auto words = TestEnv::rows(QStringLiteral("autocomplete_dictionarym"));
    QCOMPARE(words.size(), 1);
    QCOMPARE(db::live().columns(QStringLiteral("generalinfo")).size(), 29);
}

void tst_schema::migrationTwoKeepsRows()
{
    // A file of version 1, as the first release wrote it, with patients and words.
    TestEnv env;
    // Drops every index made by a CREATE statement; SQLite's automatic indexes, whose sql is NULL,
    // cannot be dropped. With no indexes and user_version set to 1, the file matches version 1.
    for (const auto &r : db::live().select(QStringLiteral(
             "SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL")))
        db::live().exec(QStringLiteral("DROP INDEX %1").arg(r[0].toString()));
    db::live().exec(QStringLiteral("PRAGMA user_version = 1"));
    // Bound values carry the apostrophe in "O'Neil" without any quoting.
    for (int id = 1; id <= 50; ++id)
        db::live().exec(QStringLiteral("INSERT INTO generalinfo (patientId, firstname, lastname) "
                                       "VALUES (?, ?, ?)"),
                        {id, QStringLiteral("Ann %1").arg(id), QStringLiteral("O'Neil")});
    db::live().exec(QStringLiteral("INSERT INTO medication (drug) VALUES ('Aspirin')"));
    // Closing here makes the next db::live() open a file of version 1, so the migration runs
    // before the checks below.
    db::close();

    QCOMPARE(db::live().scalar(QStringLiteral("PRAGMA user_version")).toInt(), db::schemaVersion());
    QCOMPARE(db::live().scalar(QStringLiteral("SELECT count(*) FROM generalinfo")).toInt(), 50);
    QCOMPARE(db::live().scalar(QStringLiteral("SELECT drug FROM medication")).toString(),
             QStringLiteral("Aspirin"));
    QCOMPARE(TestEnv::rows(QStringLiteral("Clinical_chart_configuration")).size(), 1);
    QCOMPARE(db::live()
                 .scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'index'"))
                 .toInt(),
             19 + 2); // and the two picture-name indexes of the next migration
    // A search by last name reads the index alone.
    const auto plan = db::live().select(
        QStringLiteral(
            "EXPLAIN QUERY PLAN SELECT patientId, firstname, middlename, lastname FROM generalinfo "
            "WHERE lastname LIKE ?"),
        {QStringLiteral("o'%")});
    QVERIFY(!plan.isEmpty());
    QVERIFY2(plan.last().last().toString().contains(
                 QStringLiteral("COVERING INDEX generalinfo_by_lastname")),
             qPrintable(plan.last().last().toString()));
}

void tst_schema::transactions()
{
    TestEnv env;
    const QString other = QStringLiteral("other copy");
    // A second connection to the same file stands in for another copy of the program.
    QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), other);
    d.setDatabaseName(db::databasePath());
    QVERIFY(d.open());
    {
        // An immediate transaction holds the write lock from its start: another copy cannot
        // claim the same number meanwhile.
        db::Transaction claim(db::live(), db::Transaction::Mode::Immediate);
        QSqlQuery q(d);
        // BEGIN IMMEDIATE fails here because the immediate transaction already holds the write
        // lock.
        QVERIFY(!q.exec(QStringLiteral("BEGIN IMMEDIATE")));
        db::live().exec(QStringLiteral("INSERT INTO generalinfo (patientId) VALUES (1)"));
        // Not committed: rolled back when it ends.
    }
    // A count of 0 shows that the uncommitted insert was rolled back when claim went out of scope.
    QCOMPARE(db::live().scalar(QStringLiteral("SELECT count(*) FROM generalinfo")).toInt(), 0);
    {
        QSqlQuery q(d);
        // Once that transaction has ended, the other connection can take the write lock and
        // commit.
        QVERIFY(q.exec(QStringLiteral("BEGIN IMMEDIATE")));
        QVERIFY(q.exec(QStringLiteral("COMMIT")));
    }
    d.close();
    // d is emptied before removeDatabase, so no handle still refers to the named connection.
    d = QSqlDatabase();
    QSqlDatabase::removeDatabase(other);
    // The connection went away under it: the rollback fails quietly, nothing is thrown.
    bool thrown = false;
    try {
        db::Transaction t(db::live());
        // The connection is closed while t is still live, so t's destructor rolls back on a closed
        // connection. The test requires that no exception escapes.
        db::close();
    } catch (...) {
        thrown = true;
    }
    QVERIFY(!thrown);
}

QTEST_MAIN(tst_schema)
#include "tst_schema.moc"
