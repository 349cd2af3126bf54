// Backup speed: a database of 100,000 patients plus 1 GB of pictures, backed up into a fresh
// folder, against `cp -r` of the same files and folders in the same run. Goal: at most 1.3x.
// The data are built in a temporary folder under /tmp and removed at the end (about 3 GB of free
// space are needed while it runs).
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

namespace {
constexpr int Patients = 100000;
constexpr int Pictures = 1024;
constexpr qint64 PictureSize = 1024 * 1024;
const QDate Day(2026, 12, 13);

QString g_target;

// Medians of the repetitions, so one run disturbed by the machine does not decide the ratio.
class MedianReporter : public RecordingReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs)
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median" && r.iterations > 0)
                medians[r.run_name.function_name] = r.real_accumulated_time / double(r.iterations);
        RecordingReporter::ReportRuns(runs);
    }
    std::map<std::string, double> medians;
};

void seedPatients()
{
    db::Transaction t;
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

bool runCp()
{
    return QProcess::execute(QStringLiteral("cp"),
                             {QStringLiteral("-r"),
                              platform::programPath(QStringLiteral("patientinfo.mdb")),
                              platform::programPath(QStringLiteral("images")),
                              platform::programPath(QStringLiteral("telecon")), g_target}) == 0;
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

void BM_CpR(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        freshTarget();
        state.ResumeTiming();
        if (!runCp())
            state.SkipWithError("cp failed");
    }
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStorageInfo tmp(QDir::tempPath());
    if (tmp.bytesAvailable() < 4LL * 1024 * 1024 * 1024) {
        std::fprintf(stderr, "bench_backup: less than 4 GB free in %s\n",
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
    std::printf("database: %.1f MB, pictures: %d x %lld bytes\n",
                QFileInfo(db::databasePath()).size() / 1e6, Pictures, PictureSize);

    // One untimed run of each first: the first writes of a run pay for the page cache.
    freshTarget();
    runBackup();
    freshTarget();
    runCp();

    for (auto [name, fn] : {std::pair{"Backup/100000+1GB", BM_Backup}, {"CpR/100000+1GB", BM_CpR}})
        benchmark::RegisterBenchmark(name, fn)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(1)
            ->Repetitions(5);

    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const double ours = reporter.medians["Backup/100000+1GB"];
    const double cp = reporter.medians["CpR/100000+1GB"];
    if (cp > 0)
        std::printf(
            "\nbackup: %.0f ms against cp -r %.0f ms (medians): ratio %.2fx (goal <= 1.3x)\n",
            ours * 1e3, cp * 1e3, ours / cp);
    benchmark::Shutdown();
    db::close();
    return 0;
}
