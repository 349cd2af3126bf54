// Backup speed: a database of about 1 GB (1,300,000 patients) plus 1 GB of pictures, backed up
// into a fresh folder, against the engine's own online backup of the database (all pages in one
// step, as the sqlite3 shell's .backup does) plus `cp -r` of the two folders and `sync`, in the
// same run. Goal: at most 1.2x. ZEVRA_BENCH_PATIENTS sets another number of patients. The data are
// built in a temporary folder under /tmp and removed at the end (about 5 GB of free space are
// needed while it runs).
#include "benchsupport.h"

#include "platform/program.h"
#include "services/database.h"
#include "shell/backup.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStorageInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <sqlite3.h>

namespace {
int Patients = 1300000;
constexpr int Pictures = 1024;
constexpr qint64 PictureSize = 1024 * 1024;
const QDate Day(2026, 12, 13);

QString g_target;

// Every repetition, so the figures can be shown as min / median / max.
class RunsReporter : public RecordingReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs)
            if (r.run_type == Run::RT_Iteration && r.iterations > 0)
                times[r.run_name.function_name].push_back(r.real_accumulated_time /
                                                          double(r.iterations));
        RecordingReporter::ReportRuns(runs);
    }
    std::map<std::string, std::vector<double>> times;
};

struct Spread
{
    double min = 0, median = 0, max = 0;
};
Spread spread(std::vector<double> v)
{
    if (v.empty())
        return {};
    std::sort(v.begin(), v.end());
    return {v.front(), v[v.size() / 2], v.back()};
}

void seedPatients()
{
    db::Transaction t(db::live());
    QStringList marks;
    for (int i = 0; i < 29; ++i)
        marks.append(QStringLiteral("?"));
    Raw q(QStringLiteral("INSERT INTO generalinfo VALUES (%1)").arg(marks.join(QLatin1Char(','))));
    for (int id = 1; id <= Patients; ++id) {
        int at = 1;
        q.bind(at++, id);
        for (const char *v :
             {"Firstname", "Middle", "Lastname", "Springfield", "Illinois", "62701",
              "United States", "1200 Long Road, Apartment 4", "Graduate", "Teacher", "555-0100",
              "555-0101", "555-0102", "555-0103", "patient@example.org", "Female", "1970-01-01"})
            q.bind(at++, QStringLiteral("%1 %2").arg(QLatin1String(v)).arg(id));
        q.bind(at++, 50);
        for (const char *v :
             {"Married", "American", "Dr. Jones", "Dr. Smith", "2026-01-01 10:00:00",
              "Allergic to penicillin; follow up in three months.", "Hypertension, type 2 diabetes",
              "images/1.bmp", "Acme Health"})
            q.bind(at++, QStringLiteral("%1 %2").arg(QLatin1String(v)).arg(id));
        q.bind(at++, 1);
        q.run();
    }
    t.commit();
}

void seedPictures()
{
    QDir().mkpath(platform::programPath(QStringLiteral("images")));
    QDir().mkpath(platform::programPath(QStringLiteral("telecon")));
    QByteArray block(PictureSize, Qt::Uninitialized);
    for (qint64 i = 0; i < PictureSize; ++i)
        block[i] = char((i * 131) ^ (i >> 9));
    for (int n = 0; n < Pictures; ++n) {
        block[0] = char(n);
        block[1] = char(n >> 8);
        QFile f(platform::programPath(QStringLiteral("images/%1 image.bmp").arg(n + 1)));
        f.open(QIODevice::WriteOnly);
        f.write(block);
    }
    QFile f(platform::programPath(QStringLiteral("telecon/received report.pdf")));
    f.open(QIODevice::WriteOnly);
    f.write(block.left(200000));
}

// Each run writes into an empty folder, with earlier writes flushed, so no run pays for another.
void freshTarget()
{
    QDir(g_target).removeRecursively();
    QDir().mkpath(g_target);
    QProcess::execute(QStringLiteral("sync"), {});
}

bool runBackup()
{
    const backup::Outcome outcome = backup::makeBackup(g_target, Day);
    if (!outcome.ok())
        std::fprintf(stderr, "%s\n", qPrintable(outcome.failures.join(QLatin1Char('\n'))));
    return outcome.ok();
}

// The engine's own online backup of the database in one step, then the folders by cp -r, then
// sync: what the program's backup does, with nothing of the program's in between.
bool runRaw()
{
    sqlite3 *from = nullptr;
    sqlite3 *to = nullptr;
    const QByteArray source = QFile::encodeName(db::databasePath());
    const QByteArray target = QFile::encodeName(QDir(g_target).filePath(QStringLiteral("copy.db")));
    bool ok =
        sqlite3_open_v2(source.constData(), &from, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_open_v2(target.constData(), &to, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) == SQLITE_OK;
    if (ok) {
        sqlite3_backup *b = sqlite3_backup_init(to, "main", from, "main");
        ok = b && sqlite3_backup_step(b, -1) == SQLITE_DONE;
        ok = b && sqlite3_backup_finish(b) == SQLITE_OK && ok;
    }
    sqlite3_close(to);
    sqlite3_close(from);
    return ok &&
           QProcess::execute(QStringLiteral("cp"),
                             {QStringLiteral("-r"), platform::programPath(QStringLiteral("images")),
                              platform::programPath(QStringLiteral("telecon")), g_target}) == 0 &&
           QProcess::execute(QStringLiteral("sync"), {}) == 0;
}

void BM_Backup(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        freshTarget();
        state.ResumeTiming();
        if (!runBackup())
            state.SkipWithError("backup failed");
    }
}

void BM_Raw(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        freshTarget();
        state.ResumeTiming();
        if (!runRaw())
            state.SkipWithError("raw copy failed");
    }
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (const QByteArray n = qgetenv("ZEVRA_BENCH_PATIENTS"); !n.isEmpty())
        Patients = n.toInt();
    const QStorageInfo tmp(QDir::tempPath());
    if (tmp.bytesAvailable() < 5LL * 1024 * 1024 * 1024) {
        std::fprintf(stderr, "bench_backup: less than 5 GB free in %s\n",
                     qPrintable(tmp.rootPath()));
        return 1;
    }
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/bench_backup-XXXXXX"));
    const QString program = QDir(dir.path()).filePath(QStringLiteral("program"));
    g_target = QDir(dir.path()).filePath(QStringLiteral("target"));
    QDir().mkpath(program);
    platform::setProgramFolder(program);
    seedPatients();
    seedPictures();
    db::close();
    std::printf("database: %.1f MB, pictures: %d x %lld bytes\n",
                QFileInfo(db::databasePath()).size() / 1e6, Pictures, PictureSize);

    // One untimed run of each first: the first reads of a run pay for the page cache.
    freshTarget();
    runBackup();
    freshTarget();
    runRaw();

    for (auto [name, fn] : {std::pair{"Backup", BM_Backup}, {"Raw", BM_Raw}})
        benchmark::RegisterBenchmark(name, fn)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(1)
            ->Repetitions(5)
            ->ReportAggregatesOnly(false);

    benchmark::Initialize(&argc, argv);
    RunsReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const Spread ours = spread(reporter.times["Backup"]);
    const Spread raw = spread(reporter.times["Raw"]);
    std::printf("\nbackup       min %6.0f  median %6.0f  max %6.0f ms\n", ours.min * 1e3,
                ours.median * 1e3, ours.max * 1e3);
    std::printf("online + cp  min %6.0f  median %6.0f  max %6.0f ms\n", raw.min * 1e3,
                raw.median * 1e3, raw.max * 1e3);
    if (raw.median > 0)
        std::printf("ratio of medians %.2fx, of minima %.2fx (goal <= 1.2x)\n",
                    ours.median / raw.median, ours.min / raw.min);
    benchmark::Shutdown();
    db::close();
    return 0;
}
