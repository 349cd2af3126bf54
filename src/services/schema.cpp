#include "services/database.h"
#include "services/databasefailure.h"

#include <QMap>
#include <QRegularExpression>

#include <algorithm>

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

// Runs the migrations from `version` on, each statement once.
void migrate(int version, const std::function<void(const QString &)> &once)
{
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
}

// One entry of a schema: a table, an index, a trigger or a view, with the statement that made it.
struct SchemaEntry
{
    QString type;
    QString sql;
    QString table;
};
using Schema = QMap<QString, SchemaEntry>;

// Every entry, SQLite's own and those named like them included.
Schema readSchema(Connection &c)
{
    Schema out;
    c.read(QStringLiteral("SELECT type, name, sql, tbl_name FROM sqlite_master"), {},
           [&out](const RowView &r) {
               out.insert(r.text(1), {r.text(0), r.text(2).simplified(), r.text(3)});
               return true;
           });
    return out;
}

// The tables and indexes this build makes, read from a fresh database in memory so the check
// never drifts from the migrations.
const Schema &expectedSchema()
{
    static const Schema schema = [] {
        Connection memory(QString(), Connection::Mode::Memory);
        migrate(0, [&memory](const QString &sql) { memory.exec(sql); });
        return readSchema(memory);
    }();
    return schema;
}

bool isTable(const SchemaEntry &e)
{
    return e.type == QLatin1String("table");
}

// SQLite's own objects, by their exact names: its sequence and statistics tables, and the indexes
// it makes for the UNIQUE and PRIMARY KEY constraints of the program's own tables. A "sqlite_"
// prefix alone proves nothing: a file can be edited to carry any name.
bool isEnginesOwn(const QString &name, const SchemaEntry &entry, const Schema &want)
{
    static const QRegularExpression stat(QStringLiteral("^sqlite_stat[1-4]$"));
    if (name == QLatin1String("sqlite_sequence") || stat.match(name).hasMatch())
        return isTable(entry) && entry.table == name;
    static const QRegularExpression autoIndex(
        QStringLiteral("^sqlite_autoindex_(.+)_[1-9][0-9]*$"));
    const QRegularExpressionMatch m = autoIndex.match(name);
    if (!m.hasMatch() || entry.type != QLatin1String("index") || !entry.sql.isEmpty())
        return false;
    const auto table = want.constFind(m.captured(1));
    return entry.table == m.captured(1) && table != want.cend() && isTable(*table);
}

// Refuses, with its Fault and without writing, a file the program must not use.
void check(Connection &c)
{
    const SchemaFault fault = checkSchema(c, Unnumbered::Accepted);
    const QString what = QStringLiteral("schema of ") + c.path();
    switch (fault) {
    case SchemaFault::None:
        return;
    case SchemaFault::Newer:
        throw failure(what + QStringLiteral(": a newer version"), Fault::Newer);
    case SchemaFault::Foreign:
        throw failure(what + QStringLiteral(": no table of this program"), Fault::NotDatabase);
    case SchemaFault::TriggersOrViews:
        throw failure(what + QStringLiteral(": triggers or views"), Fault::TriggersOrViews);
    case SchemaFault::Altered:
        throw failure(what + QStringLiteral(": tables or indexes altered"), Fault::Altered);
    }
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

SchemaFault checkSchema(Connection &c, Unnumbered unnumbered)
{
    const int version = int(c.scalar(QStringLiteral("PRAGMA user_version")).toLongLong());
    if (version > schemaVersion())
        return SchemaFault::Newer;
    const Schema have = readSchema(c);
    const Schema &want = expectedSchema();
    bool anyOurs = false, anyOther = false;
    for (auto it = have.cbegin(); it != have.cend(); ++it) {
        const auto ours = want.constFind(it.key());
        anyOurs = anyOurs || (isTable(*it) && ours != want.cend() && isTable(*ours));
        anyOther = anyOther || !isEnginesOwn(it.key(), *it, want);
    }
    // A new, empty file is made into the program's database.
    const bool empty = version == 0 && !anyOther;
    if (empty && unnumbered == Unnumbered::Accepted)
        return SchemaFault::None;
    // No version of the program writes a negative number; and a file from before the number
    // lacks tables the migrations make: one with every table had its number taken away.
    const bool everyTable = std::all_of(want.cbegin(), want.cend(), [&have](const SchemaEntry &e) {
        return !isTable(e) || have.contains(e.table);
    });
    if (!anyOurs || version < 0 || (version == 0 && everyTable) ||
        (version < 1 && unnumbered == Unnumbered::Refused))
        return SchemaFault::Foreign;
    for (auto it = have.cbegin(); it != have.cend(); ++it) {
        if (it->type == QLatin1String("trigger") || it->type == QLatin1String("view"))
            return SchemaFault::TriggersOrViews;
        if (isEnginesOwn(it.key(), *it, want))
            continue;
        const auto ours = want.constFind(it.key());
        if (ours == want.cend() || ours->type != it->type || ours->sql != it->sql)
            return SchemaFault::Altered;
    }
    // From version 1 on the program made every table itself.
    if (version >= 1)
        for (auto it = want.cbegin(); it != want.cend(); ++it)
            if (isTable(*it) && !have.contains(it.key()))
                return SchemaFault::Altered;
    return SchemaFault::None;
}

void ensureSchema(Connection &c)
{
    // Run once when the file is opened, so their statements are not kept.
    const auto once = [&c](const QString &sql, const Connection::RowReader *read = nullptr) {
        c.run(sql, {}, Connection::Keep::No, read);
    };
    const auto userVersion = [&once] {
        const QString sql = QStringLiteral("PRAGMA user_version");
        int version = 0;
        bool read = false;
        const auto first = [&](const RowView &r) {
            version = int(r.integer(0));
            read = true;
            return false;
        };
        const Connection::RowReader reader = Connection::readerOf(first);
        once(sql, &reader);
        if (!read)
            throw failure(sql, Fault::Damaged);
        return version;
    };

    // Reading the version and the schema reads the file's first pages: a file that is not a
    // database, or is damaged there, fails here, before anything is written.
    const int found = userVersion();
    check(c);
    if (found == schemaVersion())
        return;
    // The write lock first, so that two copies starting together migrate one after the other;
    // the file is checked again under it.
    Transaction migration(c, Transaction::Mode::Immediate);
    check(c);
    migrate(userVersion(), [&once](const QString &sql) { once(sql); });
    migration.commit();
}

} // namespace db
