// Migration 2 (the search indexes), with migration 3 (the picture-name indexes) after it, on a
// version-1 file of 1,000,000 patients: a one-time cost at the first start after the update.
// Prints its time. The file is built once in a temporary folder under /tmp (about 1 GB while it
// runs) and removed at the end.
#include "benchsupport.h"

#include "platform/program.h"
#include "services/database.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {
constexpr int Patients = 1000000;
QString g_version1;

// A file as the first release left it: the whole schema at version 1, no indexes, with patients
// and their charts, tests, pictures and nurse notes.
void buildVersion1File()
{
    db::connection();
    for (const auto &r : db::select(QStringLiteral(
             "SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL")))
        db::exec(QStringLiteral("DROP INDEX %1").arg(r[0].toString()));
    db::exec(QStringLiteral("PRAGMA user_version = 1"));
    db::Transaction t;
    QStringList marks;
    for (int i = 0; i < 29; ++i)
        marks.append(QStringLiteral("?"));
    Raw q(QStringLiteral("INSERT INTO generalinfo VALUES (%1)").arg(marks.join(QLatin1Char(','))));
    QRandomGenerator rng(7);
    for (int id = 1; id <= Patients; ++id) {
        int at = 1;
        q.bind(at++, id);
        q.bind(at++, randomWord(rng, 3, QString()));
        q.bind(at++, id % 3 ? QString() : randomWord(rng, 2, QString()));
        q.bind(at++, randomWord(rng, 4, QString()));
        for (const char *v : {"Springfield", "Illinois", "62701", "United States",
                              "1200 Long Road, Apartment 4", "Graduate", "Teacher", "555-0100",
                              "555-0101", "555-0102", "555-0103", "patient@example.org", "Female"})
            q.bind(at++, QLatin1String(v));
        q.bind(at++, QStringLiteral("19%1-%2-%3")
                         .arg(30 + id % 70)
                         .arg(1 + id % 12, 2, 10, QLatin1Char('0'))
                         .arg(1 + id % 28, 2, 10, QLatin1Char('0')));
        q.bind(at++, 50);
        for (const char *v : {"Married", "American", "Dr. Jones", "Dr. Smith"})
            q.bind(at++, QLatin1String(v));
        q.bind(at++, QStringLiteral("2026-%1-%2 10:00:00")
                         .arg(1 + id % 12, 2, 10, QLatin1Char('0'))
                         .arg(1 + id % 28, 2, 10, QLatin1Char('0')));
        for (const char *v : {"Allergic to penicillin.", "Hypertension", "images/1.bmp", "Acme"})
            q.bind(at++, QLatin1String(v));
        q.bind(at++, 1);
        q.run();
    }
    db::exec(QStringLiteral("INSERT INTO clinicalinfo (patientname, chartid, chiefcomplaint) "
                            "SELECT firstname, patientId, 'Headache' FROM generalinfo"));
    db::exec(
        QStringLiteral("INSERT INTO test_performed (Test_Report_ID, testname) "
                       "SELECT patientId, 'Blood count' FROM generalinfo WHERE patientId % 2"));
    db::exec(QStringLiteral("INSERT INTO images (image_id, imageno) "
                            "SELECT patientId, 1 FROM generalinfo WHERE patientId % 4 = 0"));
    t.commit();
    db::close();
    QFile::copy(db::databasePath(), g_version1);
}

void BM_MigrationTwo(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        db::close();
        QFile::remove(db::databasePath());
        QFile::copy(g_version1, db::databasePath());
        state.ResumeTiming();
        db::connection();
        state.PauseTiming();
        if (db::scalar(QStringLiteral("PRAGMA user_version")).toInt() != db::schemaVersion())
            state.SkipWithError("not migrated");
        state.ResumeTiming();
    }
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

    benchmark::RegisterBenchmark("MigrationTwo/1000000", BM_MigrationTwo)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1)
        ->Repetitions(3);
    benchmark::Initialize(&argc, argv);
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    db::close();
    return 0;
}
