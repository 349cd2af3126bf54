#include "services/database.h"
#include "services/runtimeerror.h"

#include <QSqlError>
#include <QSqlQuery>

// The tables of patientinfo.mdb. Windows and grids read columns by position and show column
// names, so names and order here are the ones every window expects.
namespace db {
namespace {

const char *const SchemaV1[] = {
    "CREATE TABLE IF NOT EXISTS User_Control (userid TEXT, username TEXT, usertype TEXT, password TEXT)",
    "CREATE TABLE IF NOT EXISTS log_viewer (username TEXT, event TEXT, eventdate TEXT, eventtime TEXT)",

    "CREATE TABLE IF NOT EXISTS autocomplete_dictionary (word TEXT)",
    "CREATE TABLE IF NOT EXISTS autocomplete_dictionaryc (word TEXT)",
    "CREATE TABLE IF NOT EXISTS autocomplete_dictionaryt (word TEXT)",
    "CREATE TABLE IF NOT EXISTS autocomplete_dictionaryi (word TEXT)",
    "CREATE TABLE IF NOT EXISTS autocomplete_dictionarym (word TEXT)",

    "CREATE TABLE IF NOT EXISTS generalinfo (patientId INTEGER, firstname TEXT, middlename TEXT, lastname TEXT,"
    " city TEXT, state TEXT, zipcode TEXT, country TEXT, address TEXT, education TEXT,"
    " occupation TEXT, workphone TEXT, homephone TEXT, mobileno TEXT, fax TEXT, email TEXT,"
    " gender TEXT, dateofbirth TEXT, age INTEGER, maritalstatus TEXT, nationality TEXT,"
    " reffredto TEXT, reffredby TEXT, dateandtime TEXT, notes TEXT, diagnosis TEXT,"
    " photofile TEXT, insurance TEXT, patientstatus INTEGER)",
    "CREATE TABLE IF NOT EXISTS clinicalinfo (patientname TEXT, chartid INTEGER, chartdate TEXT, charttime TEXT,"
    " chiefcomplaint TEXT, familyhistory TEXT, medicationprescription TEXT,"
    " pastmedicalhistory TEXT, physicalexamination TEXT, progressnotes TEXT)",
    "CREATE TABLE IF NOT EXISTS test_performed (Test_Report_ID INTEGER, testdate TEXT, testname TEXT,"
    " testdescription TEXT, testresult TEXT, testcenter TEXT)",
    "CREATE TABLE IF NOT EXISTS test_suggested (Test_Report_ID INTEGER, testdate TEXT, testname TEXT,"
    " testdescription TEXT)",
    "CREATE TABLE IF NOT EXISTS nurse_observation (nursename TEXT, patient_id INTEGER, observationtime TEXT,"
    " observation TEXT)",
    "CREATE TABLE IF NOT EXISTS images (patientname TEXT, image_id INTEGER, imagedate TEXT, imagetime TEXT,"
    " annotation TEXT, description TEXT, comment TEXT, imagefile TEXT, imageno INTEGER)",

    "CREATE TABLE IF NOT EXISTS physician_profile (physicianname TEXT, midno TEXT, address TEXT,"
    " phonehome TEXT, phoneoffice TEXT, mob TEXT, email TEXT, fax TEXT, qualification TEXT,"
    " specialization TEXT, notes TEXT, photofile TEXT)",
    "CREATE TABLE IF NOT EXISTS clinical_profile (clinicname TEXT, address TEXT, phone1 TEXT, phone2 TEXT,"
    " email TEXT, fax TEXT, doctors TEXT, facilities TEXT, beds TEXT, emergencyopening TEXT,"
    " emergencyclosing TEXT, normalopening TEXT, normalclosing TEXT, nurses TEXT,"
    " nursesinfo TEXT, otherstaff TEXT, otherstaffinfo TEXT, notes TEXT, logofile TEXT)",
    "CREATE TABLE IF NOT EXISTS listinsurance (name TEXT)",
    "CREATE TABLE IF NOT EXISTS Clinical_chart_configuration (section1 TEXT, section2 TEXT, section3 TEXT,"
    " section4 TEXT, section5 TEXT, section6 TEXT)",

    "CREATE TABLE IF NOT EXISTS diseases_and_conditions (disease TEXT)",
    "CREATE TABLE IF NOT EXISTS symptoms_and_signs (symptom TEXT)",
    "CREATE TABLE IF NOT EXISTS procedures_and_tests (procedure TEXT)",
    "CREATE TABLE IF NOT EXISTS medication (drug TEXT)",

    // A file from before the version number keeps its rows; a new one gets the rows it needs.
    "INSERT INTO Clinical_chart_configuration SELECT 'Chief Complaint*', 'Past Medical History',"
    " 'Family History', 'Physical Examination', 'Medication And Prescription',"
    " 'Progress Notes And Further Visits'"
    " WHERE NOT EXISTS (SELECT 1 FROM Clinical_chart_configuration)",

    // The medication chart's completion list comes with the database.
    "INSERT INTO autocomplete_dictionarym (word) SELECT column1 FROM (VALUES ('Once daily'), ('Twice daily'),"
    " ('Three times daily'), ('Four times daily'), ('At bedtime'), ('Before meals'),"
    " ('After meals'), ('As needed'), ('Every 4 hours'), ('Every 6 hours'), ('Every 8 hours'),"
    " ('1 tablet'), ('2 tablets'), ('5 ml'), ('10 ml'), ('3 days'), ('5 days'), ('7 days'),"
    " ('10 days'), ('14 days'), ('1 month'), ('No refill'), ('Take with water'),"
    " ('Avoid alcohol'), ('Drowsiness'), ('Nausea'), ('Headache'))"
    " WHERE NOT EXISTS (SELECT 1 FROM autocomplete_dictionarym)",
};

void run(QSqlDatabase &d, const QString &sql)
{
    QSqlQuery q(d);
    if (!q.exec(sql))
        throw RuntimeError(err::DatabaseFailure, sql + QStringLiteral(": ") + q.lastError().text());
}

int userVersion(QSqlDatabase &d)
{
    QSqlQuery q(d);
    if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next())
        throw RuntimeError(err::DatabaseFailure, QStringLiteral("PRAGMA user_version"));
    return q.value(0).toInt();
}

} // namespace

int schemaVersion() { return 1; }

void ensureSchema(QSqlDatabase &d)
{
    const int version = userVersion(d);
    if (version >= schemaVersion())
        return;
    if (!d.transaction())
        throw RuntimeError(err::DatabaseFailure, d.lastError().text());
    try {
        // Migrations run in order; each brings the file one version up.
        if (version < 1)
            for (const char *sql : SchemaV1)
                run(d, QString::fromUtf8(sql));
        run(d, QStringLiteral("PRAGMA user_version = %1").arg(schemaVersion()));
        if (!d.commit())
            throw RuntimeError(err::DatabaseFailure, d.lastError().text());
    } catch (...) {
        d.rollback();
        throw;
    }
}

} // namespace db
