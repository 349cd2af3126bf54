#include "services/database.h"
#include "services/runtimeerror.h"

// The tables of patientinfo.mdb. Windows and grids read columns by position and show column
// names, so names and order here are the ones every window expects.
namespace db {
namespace {

const char *const SchemaV1[] = {
    "CREATE TABLE IF NOT EXISTS User_Control (userid TEXT, username TEXT, usertype TEXT, password "
    "TEXT)",
    "CREATE TABLE IF NOT EXISTS log_viewer (username TEXT, event TEXT, eventdate TEXT, eventtime "
    "TEXT)",

    "CREATE TABLE IF NOT EXISTS autocomplete_dictionary (word TEXT)",
    "CREATE TABLE IF NOT EXISTS autocomplete_dictionaryc (word TEXT)",
    "CREATE TABLE IF NOT EXISTS autocomplete_dictionaryt (word TEXT)",
    "CREATE TABLE IF NOT EXISTS autocomplete_dictionaryi (word TEXT)",
    "CREATE TABLE IF NOT EXISTS autocomplete_dictionarym (word TEXT)",

    "CREATE TABLE IF NOT EXISTS generalinfo (patientId INTEGER, firstname TEXT, middlename TEXT, "
    "lastname TEXT,"
    " city TEXT, state TEXT, zipcode TEXT, country TEXT, address TEXT, education TEXT,"
    " occupation TEXT, workphone TEXT, homephone TEXT, mobileno TEXT, fax TEXT, email TEXT,"
    " gender TEXT, dateofbirth TEXT, age INTEGER, maritalstatus TEXT, nationality TEXT,"
    " reffredto TEXT, reffredby TEXT, dateandtime TEXT, notes TEXT, diagnosis TEXT,"
    " photofile TEXT, insurance TEXT, patientstatus INTEGER)",
    "CREATE TABLE IF NOT EXISTS clinicalinfo (patientname TEXT, chartid INTEGER, chartdate TEXT, "
    "charttime TEXT,"
    " chiefcomplaint TEXT, familyhistory TEXT, medicationprescription TEXT,"
    " pastmedicalhistory TEXT, physicalexamination TEXT, progressnotes TEXT)",
    "CREATE TABLE IF NOT EXISTS test_performed (Test_Report_ID INTEGER, testdate TEXT, testname "
    "TEXT,"
    " testdescription TEXT, testresult TEXT, testcenter TEXT)",
    "CREATE TABLE IF NOT EXISTS test_suggested (Test_Report_ID INTEGER, testdate TEXT, testname "
    "TEXT,"
    " testdescription TEXT)",
    "CREATE TABLE IF NOT EXISTS nurse_observation (nursename TEXT, patient_id INTEGER, "
    "observationtime TEXT,"
    " observation TEXT)",
    "CREATE TABLE IF NOT EXISTS images (patientname TEXT, image_id INTEGER, imagedate TEXT, "
    "imagetime TEXT,"
    " annotation TEXT, description TEXT, comment TEXT, imagefile TEXT, imageno INTEGER)",

    "CREATE TABLE IF NOT EXISTS physician_profile (physicianname TEXT, midno TEXT, address TEXT,"
    " phonehome TEXT, phoneoffice TEXT, mob TEXT, email TEXT, fax TEXT, qualification TEXT,"
    " specialization TEXT, notes TEXT, photofile TEXT)",
    "CREATE TABLE IF NOT EXISTS clinical_profile (clinicname TEXT, address TEXT, phone1 TEXT, "
    "phone2 TEXT,"
    " email TEXT, fax TEXT, doctors TEXT, facilities TEXT, beds TEXT, emergencyopening TEXT,"
    " emergencyclosing TEXT, normalopening TEXT, normalclosing TEXT, nurses TEXT,"
    " nursesinfo TEXT, otherstaff TEXT, otherstaffinfo TEXT, notes TEXT, logofile TEXT)",
    "CREATE TABLE IF NOT EXISTS listinsurance (name TEXT)",
    "CREATE TABLE IF NOT EXISTS Clinical_chart_configuration (section1 TEXT, section2 TEXT, "
    "section3 TEXT,"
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
    "INSERT INTO autocomplete_dictionarym (word) SELECT column1 FROM (VALUES ('Once daily'), "
    "('Twice daily'),"
    " ('Three times daily'), ('Four times daily'), ('At bedtime'), ('Before meals'),"
    " ('After meals'), ('As needed'), ('Every 4 hours'), ('Every 6 hours'), ('Every 8 hours'),"
    " ('1 tablet'), ('2 tablets'), ('5 ml'), ('10 ml'), ('3 days'), ('5 days'), ('7 days'),"
    " ('10 days'), ('14 days'), ('1 month'), ('No refill'), ('Take with water'),"
    " ('Avoid alcohol'), ('Drowsiness'), ('Nausea'), ('Headache'))"
    " WHERE NOT EXISTS (SELECT 1 FROM autocomplete_dictionarym)",
};

// Migration 2: the indexes the patient windows search and join by, and the word columns the
// exact-duplicate test of the word lists scans. None is unique: the rows stay as they are. The
// name indexes also hold what the search list shows, so a search reads the index alone.
const char *const SchemaV2[] = {
    "CREATE INDEX IF NOT EXISTS generalinfo_by_number ON generalinfo"
    " (patientId, firstname, middlename, lastname)",
    "CREATE INDEX IF NOT EXISTS generalinfo_by_firstname ON generalinfo"
    " (firstname COLLATE NOCASE, patientId, middlename, lastname)",
    "CREATE INDEX IF NOT EXISTS generalinfo_by_lastname ON generalinfo"
    " (lastname COLLATE NOCASE, patientId, firstname, middlename)",
    "CREATE INDEX IF NOT EXISTS generalinfo_by_birth ON generalinfo"
    " (dateofbirth, patientId, firstname, middlename, lastname)",
    "CREATE INDEX IF NOT EXISTS generalinfo_by_entry ON generalinfo"
    " (dateandtime, patientId, firstname, middlename, lastname)",
    "CREATE INDEX IF NOT EXISTS clinicalinfo_by_chart ON clinicalinfo (chartid)",
    "CREATE INDEX IF NOT EXISTS test_performed_by_patient ON test_performed (Test_Report_ID)",
    "CREATE INDEX IF NOT EXISTS test_suggested_by_patient ON test_suggested (Test_Report_ID)",
    "CREATE INDEX IF NOT EXISTS images_by_patient ON images (image_id)",
    "CREATE INDEX IF NOT EXISTS nurse_observation_by_patient ON nurse_observation (patient_id)",
    "CREATE INDEX IF NOT EXISTS autocomplete_dictionary_by_word ON autocomplete_dictionary (word)",
    "CREATE INDEX IF NOT EXISTS autocomplete_dictionaryc_by_word ON autocomplete_dictionaryc "
    "(word)",
    "CREATE INDEX IF NOT EXISTS autocomplete_dictionaryt_by_word ON autocomplete_dictionaryt "
    "(word)",
    "CREATE INDEX IF NOT EXISTS autocomplete_dictionaryi_by_word ON autocomplete_dictionaryi "
    "(word)",
    "CREATE INDEX IF NOT EXISTS autocomplete_dictionarym_by_word ON autocomplete_dictionarym "
    "(word)",
    "CREATE INDEX IF NOT EXISTS diseases_and_conditions_by_word ON diseases_and_conditions "
    "(disease)",
    "CREATE INDEX IF NOT EXISTS symptoms_and_signs_by_word ON symptoms_and_signs (symptom)",
    "CREATE INDEX IF NOT EXISTS procedures_and_tests_by_word ON procedures_and_tests (procedure)",
    "CREATE INDEX IF NOT EXISTS medication_by_word ON medication (drug)",
};

// Migration 3: the picture paths by their file name, so that deleting a patient finds at once
// whether any other row still names one of its files.
QStringList schemaV3()
{
    return {
        QStringLiteral("CREATE INDEX IF NOT EXISTS generalinfo_by_photo_name ON generalinfo (") +
            fileNameExpression(QStringLiteral("photofile")) + QLatin1Char(')'),
        QStringLiteral("CREATE INDEX IF NOT EXISTS images_by_file_name ON images (") +
            fileNameExpression(QStringLiteral("imagefile")) + QLatin1Char(')')};
}

// Every table of the schema; a file holding others is some other program's database.
const char *const Tables[] = {
    "User_Control",
    "log_viewer",
    "autocomplete_dictionary",
    "autocomplete_dictionaryc",
    "autocomplete_dictionaryt",
    "autocomplete_dictionaryi",
    "autocomplete_dictionarym",
    "generalinfo",
    "clinicalinfo",
    "test_performed",
    "test_suggested",
    "nurse_observation",
    "images",
    "physician_profile",
    "clinical_profile",
    "listinsurance",
    "Clinical_chart_configuration",
    "diseases_and_conditions",
    "symptoms_and_signs",
    "procedures_and_tests",
    "medication",
};

// Refuses, without writing, a file of a later version or one that is not this program's.
void checkKnown(int version, const std::function<QStringList()> &tableNames)
{
    if (version > schemaVersion())
        throw failure(QStringLiteral("database version %1").arg(version), Fault::Newer);
    const QStringList have = tableNames();
    QStringList ours;
    for (const char *t : Tables)
        ours.append(QLatin1String(t));
    for (const QString &t : have)
        if (!ours.contains(t))
            throw failure(QStringLiteral("unknown table ") + t, Fault::NotDatabase);
    // From version 1 on the program made every table itself.
    if (version >= 1)
        for (const QString &t : ours)
            if (!have.contains(t))
                throw failure(QStringLiteral("missing table ") + t, Fault::NotDatabase);
}

} // namespace

int schemaVersion()
{
    return 3;
}

QString fileNameExpression(const QString &column)
{
    // rtrim drops every character but the separators from the right, leaving the folder part;
    // what follows it is the name. Only deterministic built-ins, so an index can hold it.
    return QStringLiteral("lower(substr(%1, length(rtrim(%1, replace(replace(%1, '/', ''), '\\',"
                          " ''))) + 1))")
        .arg(column);
}

void ensureSchema(Connection &c)
{
    // Run once when the file is opened, so their statements are not kept.
    const auto once = [&c](const QString &sql, const RowVisit *visit = nullptr) {
        c.run(sql, {}, Connection::Keep::No, visit);
    };
    const auto userVersion = [&once] {
        const QString sql = QStringLiteral("PRAGMA user_version");
        int version = 0;
        bool read = false;
        const RowVisit first = [&](const RowView &r) {
            version = int(r.integer(0));
            read = true;
            return false;
        };
        once(sql, &first);
        if (!read)
            throw failure(sql, Fault::Damaged);
        return version;
    };
    // Reading the table list reads the file's first pages: a file that is not a database, or is
    // damaged there, fails here, before anything is written.
    const auto tableNames = [&once] {
        QStringList out;
        const RowVisit name = [&out](const RowView &r) {
            out.append(r.text(0));
            return true;
        };
        once(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND"
                            " name NOT LIKE 'sqlite\\_%' ESCAPE '\\'"),
             &name);
        return out;
    };

    const int found = userVersion();
    checkKnown(found, tableNames);
    if (found == schemaVersion())
        return;
    // The write lock first, so that two copies starting together migrate one after the other;
    // the version is read again under it.
    Transaction migration(c, Transaction::Mode::Immediate);
    const int version = userVersion();
    checkKnown(version, tableNames);
    // Migrations run in order; each brings the file one version up.
    if (version < 1)
        for (const char *sql : SchemaV1)
            once(QString::fromUtf8(sql));
    if (version < 2)
        for (const char *sql : SchemaV2)
            once(QString::fromUtf8(sql));
    if (version < 3)
        for (const QString &sql : schemaV3())
            once(sql);
    once(QStringLiteral("PRAGMA user_version = %1").arg(schemaVersion()));
    migration.commit();
}

} // namespace db
