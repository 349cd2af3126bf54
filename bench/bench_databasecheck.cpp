// Opening the program's database, on a file of 1,000,000 patients with their charts, tests,
// pictures and nurse notes:
//   Whole check: what a file the program did not leave gets before anything reads or writes it
//   (a restore's copy, a file copied in by hand): header, schema, every page and index entry,
//   the account, on an immutable view. Baseline: plain C over the sqlite3 C API: the same file
//   opened immutable and PRAGMA integrity_check stepped to its end. Goal: at most 1.1x.
//   Start: the program's own open of the file it left (its record of the file compared, the
//   cheap schema check, the record that a copy holds it). Baseline: plain C: open the file
//   read-write, read its version and its list of objects, close. Goal: at most 5 ms over it.
//   The open as it was before (the schema check alone, nothing compared or recorded) is timed
//   against the same baseline, for comparison.
// Memory: both sides run as a first press (fresh): a start, or a check, happens once a session.
#include "benchsupport.h"
#include "pairs.h"

#include "platform/program.h"
#include "services/database.h"
#include "services/databasecheck.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {
constexpr int Patients = 1000000;

void seed()
{
    db::Transaction t(db::live());
    db::live().exec(QStringLiteral("INSERT INTO User_Control VALUES ('1', 'Dr. Asha', "
                                   "'Physician', 'secret-1')"));
    insertPatients(Patients, 11, [](int id) { return QStringLiteral("images/%1.bmp").arg(id); });
    insertChartsAndTests();
    db::live().exec(QStringLiteral("INSERT INTO images (image_id, imageno, imagefile) "
                                   "SELECT patientId, 1, 'images/x' || patientId || '.jpg' FROM "
                                   "generalinfo WHERE patientId % 4 = 0"));
    db::live().exec(QStringLiteral("INSERT INTO nurse_observation (nursename, patient_id, "
                                   "observation) SELECT 'Nurse Joy', patientId, 'calm' FROM "
                                   "generalinfo WHERE patientId % 5 = 0"));
    t.commit();
}

QByteArray g_path;

// ---- the baselines: plain C ----

bool integrityOk()
{
    const std::string uri = "file:" + std::string(g_path.constData()) + "?immutable=1";
    sqlite3 *h = nullptr;
    bool ok = false;
    if (sqlite3_open_v2(uri.c_str(), &h, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt *s = nullptr;
        sqlite3_prepare_v2(h, "PRAGMA integrity_check", -1, &s, nullptr);
        int rows = 0;
        while (sqlite3_step(s) == SQLITE_ROW)
            ok = ++rows == 1 &&
                 std::strcmp(reinterpret_cast<const char *>(sqlite3_column_text(s, 0)), "ok") == 0;
        sqlite3_finalize(s);
    }
    sqlite3_close(h);
    return ok;
}

void plainOpen()
{
    sqlite3 *h = nullptr;
    sqlite3_open_v2(g_path.constData(), &h, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_stmt *s = nullptr;
    sqlite3_prepare_v2(h, "PRAGMA user_version", -1, &s, nullptr);
    while (sqlite3_step(s) == SQLITE_ROW)
        benchmark::DoNotOptimize(sqlite3_column_int(s, 0));
    sqlite3_finalize(s);
    sqlite3_prepare_v2(h, "SELECT type, name, sql, tbl_name FROM sqlite_master", -1, &s, nullptr);
    while (sqlite3_step(s) == SQLITE_ROW)
        benchmark::DoNotOptimize(sqlite3_column_text(s, 2));
    sqlite3_finalize(s);
    sqlite3_close(h);
}

// ---- the program ----

void wholeCheck()
{
    if (db::checkFile(db::databasePath(), db::Unnumbered::Refused) != db::FileFault::None)
        std::abort();
}

void start()
{
    db::live().handle();
}

// The open as it was before a file was told apart by what the program left: the file opened
// read-write and its schema checked, nothing recorded.
void startAsBefore()
{
    db::Connection file(db::databasePath(), db::Connection::Mode::ReadWrite);
    db::ensureSchema(file);
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/bench_databasecheck-XXXXXX"));
    platform::setProgramFolder(dir.path());
    cachedFixture(QStringLiteral("check-1m-clinic-v1"), seed);
    db::close();
    g_path = QFile::encodeName(db::databasePath());
    std::printf("file: %d patients, %.1f MB\n", Patients,
                QFileInfo(db::databasePath()).size() / 1e6);
    const int pairs = argc > 1 ? std::atoi(argv[1]) : 3;
    // "start" as the second argument leaves the whole check out: it takes minutes a pair.
    const bool whole = argc <= 2 || std::strcmp(argv[2], "start") != 0;

    if (!integrityOk() ||
        db::checkFile(db::databasePath(), db::Unnumbered::Refused) != db::FileFault::None) {
        std::printf("THE FILE DOES NOT PASS\n");
        return 1;
    }
    if (whole)
        timePairs(pairs, 1, PairSide(wholeCheck),
                  PairSide([] { benchmark::DoNotOptimize(integrityOk()); }), Memory::Fresh)
            .print("whole check, 1,000,000 patients", "<= 1.1x");

    const int before = db::testing::wholeChecks();
    timePairs(pairs * 5, 1, PairSide(start, db::close), PairSide(plainOpen), Memory::Fresh)
        .print("start on the file the program left, 1,000,000 patients", "<= 5 ms over it");
    timePairs(pairs * 5, 1, PairSide(startAsBefore), PairSide(plainOpen), Memory::Fresh)
        .print("start as before (open and schema check alone), 1,000,000 patients",
               "for comparison");
    if (db::testing::wholeChecks() != before) {
        std::printf("THE START CHECKED ITS OWN FILE WHOLE\n");
        return 1;
    }
    return 0;
}
