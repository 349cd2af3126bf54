// Record book speed.
//   OpenBook: the record book opened on 100,000 patients with 1,000,000 nurse, 500,000 test and
//   500,000 image rows, against the same window on an empty database in the same run.
//   Goal: at most 1.2x.
//   GeneralSave: one general Save (default photo) on that database holding 100,000 general
//   words, against the same row, photo file and 13 words written raw: the rows through SQLite's
//   C API, the photo synced to the disk before it is renamed into place, as a save must leave
//   it. Goal: at most 2x.
#include "benchsupport.h"

#include "platform/forms.h"
#include "platform/msgbox.h"
#include "platform/program.h"
#include "records/frmrecordbook.h"
#include "services/database.h"
#include "services/picturestore.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <cstdio>
#include <unistd.h>

namespace {
QTemporaryDir g_empty, g_full;

void use(const QTemporaryDir &dir)
{
    db::close();
    platform::setProgramFolder(dir.path());
    db::live().handle();
}

void fillMany(const char *sql, int count, const std::function<void(Raw &, int)> &bind)
{
    Raw q(QString::fromLatin1(sql));
    for (int i = 0; i < count; ++i) {
        bind(q, i);
        q.run();
    }
}

void seedFull()
{
    QRandomGenerator rng(11);
    db::Transaction t(db::live());
    fillMany("INSERT INTO generalinfo (patientId, firstname, lastname, dateofbirth, dateandtime)"
             " VALUES (?, ?, ?, '1980-01-01', '2024-01-01')",
             100000, [&](Raw &q, int i) {
                 q.bind(1, i + 1);
                 q.bind(2, randomWord(rng, 3, QString()));
                 q.bind(3, randomWord(rng, 3, QString()));
             });
    fillMany("INSERT INTO nurse_observation (nursename, patient_id, observation) VALUES "
             "('Nurse', ?, 'stable')",
             1000000, [](Raw &q, int i) { q.bind(1, i % 100000 + 1); });
    fillMany("INSERT INTO test_performed (Test_Report_ID, testname) VALUES (?, 'ECG')", 250000,
             [](Raw &q, int i) { q.bind(1, i % 100000 + 1); });
    fillMany("INSERT INTO test_suggested (Test_Report_ID, testname) VALUES (?, 'X-ray')", 250000,
             [](Raw &q, int i) { q.bind(1, i % 100000 + 1); });
    fillMany("INSERT INTO images (image_id, annotation) VALUES (?, 'chest')", 500000,
             [](Raw &q, int i) { q.bind(1, i % 100000 + 1); });
    fillMany("INSERT INTO autocomplete_dictionary (word) VALUES (?)", 100000,
             [&](Raw &q, int) { q.bind(1, randomWord(rng, 4, QStringLiteral(" "))); });
    t.commit();
}

void openOnce(benchmark::State &state)
{
    auto *f = platform::Forms::show<frmrecordbook>();
    QCoreApplication::processEvents();
    benchmark::DoNotOptimize(f);
    state.PauseTiming();
    f->unloadForm();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.ResumeTiming();
}

void BM_OpenBookEmpty(benchmark::State &state)
{
    use(g_empty);
    for (auto _ : state)
        openOnce(state);
}

void BM_OpenBookFull(benchmark::State &state)
{
    use(g_full);
    for (auto _ : state)
        openOnce(state);
}

void fill(frmrecordbook *f)
{
    f->txtfirstname->setText(QStringLiteral("Bench"));
    f->txtlastname->setText(QStringLiteral("Patient"));
    f->txtcity->setText(QStringLiteral("Springfield"));
    f->MonthView1_DateClick(QDate(1980, 5, 1));
    f->MonthView2_DateClick(QDate(2024, 3, 1));
}

void BM_GeneralSave(benchmark::State &state)
{
    use(g_full);
    platform::msgboxscript::start();
    for (auto _ : state) {
        state.PauseTiming();
        auto *f = platform::Forms::show<frmrecordbook>();
        fill(f);
        platform::msgboxscript::answer(QMessageBox::Yes);
        // The window's own start-up events are handled before the Save is timed.
        QCoreApplication::processEvents();
        state.ResumeTiming();
        f->cmdsave->click();
        state.PauseTiming();
        f->unloadForm();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Events left for windows already gone would pile up and slow every later one.
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    platform::msgboxscript::stop();
}

// The photo as a save must leave it: written beside its name, on the disk, then renamed.
void writeDurably(const QImage &photo, const QString &file)
{
    const QString part = file + QStringLiteral(".part");
    QFile f(part);
    f.open(QIODevice::WriteOnly);
    if (!photo.save(&f, "BMP") || !f.flush() || ::fdatasync(f.handle()) != 0) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(part));
        std::abort();
    }
    f.close();
    ::rename(QFile::encodeName(part).constData(), QFile::encodeName(file).constData());
}

// The same writes through SQLite's C API, each statement prepared once, and the photo written
// as durably as the picture store writes it.
void BM_RawSave(benchmark::State &state)
{
    use(g_full);
    // The pictures' folder as the program makes it: without it no photo would be written.
    picturestore::folder();
    const QImage photo(platform::programPath(QStringLiteral("no_image.jpg")));
    const QStringList words = {"Bench", "", "Patient", "Springfield", "", "", "", "", "", "",
                               "",      "", ""};
    Raw begin(QStringLiteral("BEGIN IMMEDIATE")), commit(QStringLiteral("COMMIT"));
    Raw largest(QStringLiteral("SELECT MAX(patientId) FROM generalinfo"));
    Raw insert(QStringLiteral("INSERT INTO generalinfo (patientId, firstname, lastname, city,"
                              " dateofbirth, age, dateandtime, photofile, patientstatus)"
                              " VALUES (?, 'Bench', 'Patient', 'Springfield', '1980-05-01',"
                              " 44, '2024-03-01', ?, 1)"));
    Raw word(QStringLiteral("INSERT INTO autocomplete_dictionary (word) SELECT ?"
                            " WHERE NOT EXISTS (SELECT 1 FROM autocomplete_dictionary"
                            " WHERE word = ?)"));
    for (auto _ : state) {
        begin.run();
        largest.step();
        const qint64 n = largest.integer(0) + 1;
        largest.reset();
        const QString file = picturestore::pathForNumber(n);
        writeDurably(photo, file);
        insert.bind(1, n).bind(2, file).run();
        commit.run();
        for (const QString &w : words)
            if (!w.isEmpty())
                word.bind(1, w).bind(2, w).run();
    }
}
} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString resources = QCoreApplication::applicationDirPath() + QStringLiteral("/..");
    for (const QTemporaryDir *d : {&g_empty, &g_full})
        QFile::copy(resources + QStringLiteral("/no_image.jpg"),
                    d->path() + QStringLiteral("/no_image.jpg"));
    use(g_empty);
    use(g_full);
    cachedFixture(QStringLiteral("recordbook-full-v1"), seedFull);

    benchmark::RegisterBenchmark("OpenBook/empty", BM_OpenBookEmpty)
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(3);
    benchmark::RegisterBenchmark("OpenBook/full", BM_OpenBookFull)
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(3);
    benchmark::RegisterBenchmark("RawSave/full", BM_RawSave)
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(3);
    benchmark::RegisterBenchmark("GeneralSave/full", BM_GeneralSave)
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(3);
    initializeInterleaved(&argc, argv);
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\n");
    const RecordingReporter::Spread open = reporter.ratio("OpenBook/full", "OpenBook/empty");
    if (open.median > 0)
        std::printf("opening the record book on 100,000 patients: %.2f ms against %.2f ms empty:"
                    " ratio %.2fx / %.2fx / %.2fx (min / median / max; goal <= 1.2x)\n",
                    reporter.of("OpenBook/full") * 1e3, reporter.of("OpenBook/empty") * 1e3,
                    open.min, open.median, open.max);
    reporter.printRatio("general save", "GeneralSave/full", "RawSave/full", "<= 2x");
    db::close();
    return 0;
}
