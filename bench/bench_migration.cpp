// Migration 2 (the search indexes), with migration 3 (the picture-name indexes) after it, on a
// version-1 file of 1,000,000 patients: a one-time cost at the first start after the update.
// Baseline: plain C over the sqlite3 C API: the same CREATE INDEX statements (read back from a
// migrated copy) and the version number run on a fresh copy in one transaction. Goal: at most
// 1.2x, median of interleaved pairs (the copy of the file is left out on both sides). The file is
// built once in a temporary folder under /tmp (about 1 GB while it runs) and removed at the end.
// Memory: a migration runs once per file, so both sides run as a first press: each on a fresh
// copy, every freed page given back to the system before it (pairs.h, Memory).
#include "benchsupport.h"
#include "pairs.h"

#include "platform/program.h"
#include "services/database.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <malloc.h>
#include <string>

namespace {
constexpr int Patients = 1000000;
QString g_version1;

// A file as the first release left it: the whole schema at version 1, no indexes, with patients
// and their charts, tests, pictures and nurse notes.
void buildVersion1File()
{
    db::live().handle();
    for (const auto &r : db::live().select(QStringLiteral(
             "SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL")))
        db::live().exec(QStringLiteral("DROP INDEX %1").arg(r[0].toString()));
    db::live().exec(QStringLiteral("PRAGMA user_version = 1"));
    db::Transaction t(db::live());
    insertPatients(Patients, 7, [](int) { return QStringLiteral("images/1.bmp"); });
    insertChartsAndTests();
    db::live().exec(QStringLiteral("INSERT INTO images (image_id, imageno) "
                                   "SELECT patientId, 1 FROM generalinfo WHERE patientId % 4 = 0"));
    t.commit();
    db::close();
    QFile::copy(db::databasePath(), g_version1);
}

void freshCopy()
{
    db::close();
    QFile::remove(db::databasePath());
    QFile::copy(g_version1, db::databasePath());
}

// The program's own start on the old file: open, check, migrate.
void migrate()
{
    db::live().handle();
    if (db::live().scalar(QStringLiteral("PRAGMA user_version")).toInt() != db::schemaVersion())
        std::abort();
    db::close();
}

std::string g_statements; // the migrations' SQL, in one transaction

void replay()
{
    sqlite3 *h = nullptr;
    const QByteArray path = db::databasePath().toUtf8();
    sqlite3_open_v2(path.constData(), &h, SQLITE_OPEN_READWRITE, nullptr);
    if (sqlite3_exec(h, g_statements.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
        std::abort();
    sqlite3_close(h);
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/bench_migration-XXXXXX"));
    platform::setProgramFolder(dir.path());
    g_version1 = QDir(dir.path()).filePath(QStringLiteral("version1.mdb"));
    buildVersion1File();
    std::printf("version-1 file: %d patients, %.1f MB\n", Patients,
                QFileInfo(g_version1).size() / 1e6);

    // What the migrations ran, as the migrated file holds it.
    freshCopy();
    migrate();
    g_statements = "BEGIN;";
    for (const db::Row &r : db::live().select(QStringLiteral(
             "SELECT sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL")))
        g_statements += r[0].toString().toStdString() + ";";
    g_statements += "PRAGMA user_version = " + std::to_string(db::schemaVersion()) + "; COMMIT;";
    db::close();

    const int pairs = argc > 1 ? std::atoi(argv[1]) : 3;
    Pairs runs;
    for (int p = 0; p < pairs; ++p) {
        double t[2] = {0, 0};
        for (int side : {p % 2, 1 - p % 2}) {
            freshCopy();
            malloc_trim(0);
            const auto start = std::chrono::steady_clock::now();
            side == 0 ? migrate() : replay();
            t[side] =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        runs.add(t[0], t[1]);
    }
    runs.print("migrations 2 and 3 on 1,000,000 patients", "<= 1.2x");
    db::close();
    return 0;
}
