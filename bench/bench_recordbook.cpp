// Record book speed.
//   OpenBook: the record book opened on 100,000 patients with 1,000,000 nurse, 500,000 test and
//   500,000 image rows, against the same window on an empty database in the same run.
//   Goal: at most 1.2x.
//   General Save: one general Save (default photo) on that database holding 100,000 general
//   words, from the click to the click handled, in interleaved pairs against plain C: the same
//   row and words through the sqlite3 C API, each statement prepared once, and the photo's bytes
//   (as the window writes them) written beside their name, synced and renamed into place, as a
//   save must leave them. Goal: at most 2x.
// Memory: every pair is timed twice, both sides warm and both as a session's first press
// (pairs.h, Memory).
#include "benchsupport.h"
#include "pairs.h"

#include "platform/forms.h"
#include "platform/msgbox.h"
#include "platform/program.h"
#include "records/frmrecordbook.h"
#include "services/database.h"
#include "services/picturestore.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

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

// One general Save of the window, from the click to the click handled; opening the window,
// filling its boxes and closing it are not timed.
double windowSave()
{
    auto *f = platform::Forms::show<frmrecordbook>();
    fill(f);
    platform::msgboxscript::answer(QMessageBox::Yes);
    // The window's own start-up events are handled before the Save is timed.
    QCoreApplication::processEvents();
    const auto start = std::chrono::steady_clock::now();
    f->cmdsave->click();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    f->unloadForm();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Events left for windows already gone would pile up and slow every later one.
    QCoreApplication::processEvents();
    return seconds;
}

sqlite3_stmt *prepareC(sqlite3 *db, const char *sql)
{
    sqlite3_stmt *s = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "%s: %s\n", sql, sqlite3_errmsg(db));
        std::abort();
    }
    return s;
}

void stepC(sqlite3_stmt *s)
{
    if (sqlite3_step(s) == SQLITE_ERROR)
        std::abort();
    sqlite3_reset(s);
}

// The same Save in plain C: the row and the words through SQLite's C API, each statement
// prepared once, and the photo's bytes (as the window writes them) written beside their name,
// synced and renamed into place.
struct PlainSave
{
    sqlite3 *db = nullptr;
    sqlite3_stmt *begin = nullptr, *commit = nullptr, *largest = nullptr, *insert = nullptr,
                 *word = nullptr;
    std::vector<char> photo;
    std::string folder;
    long long last = 0;

    void prepare(sqlite3 *handle)
    {
        db = handle;
        begin = prepareC(db, "BEGIN IMMEDIATE");
        commit = prepareC(db, "COMMIT");
        largest = prepareC(db, "SELECT MAX(patientId) FROM generalinfo");
        insert = prepareC(db, "INSERT INTO generalinfo (patientId, firstname, lastname, city,"
                              " dateofbirth, age, dateandtime, photofile, patientstatus)"
                              " VALUES (?, 'Bench', 'Patient', 'Springfield', '1980-05-01',"
                              " 44, '2024-03-01', ?, 1)");
        word = prepareC(db, "INSERT INTO autocomplete_dictionary (word) SELECT ?1"
                            " WHERE NOT EXISTS (SELECT 1 FROM autocomplete_dictionary"
                            " WHERE word = ?1)");
    }
    ~PlainSave()
    {
        for (sqlite3_stmt *s : {begin, commit, largest, insert, word})
            sqlite3_finalize(s);
    }

    void run()
    {
        stepC(begin);
        if (sqlite3_step(largest) != SQLITE_ROW)
            std::abort();
        const long long n = sqlite3_column_int64(largest, 0) + 1;
        sqlite3_reset(largest);
        char file[4096], staged[4200];
        std::snprintf(file, sizeof file, "%s/plain-%lld.bmp", folder.c_str(), n);
        std::snprintf(staged, sizeof staged, "%s.part", file);
        const int fd = open(staged, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 || write(fd, photo.data(), photo.size()) != ssize_t(photo.size()) ||
            fdatasync(fd) != 0 || close(fd) != 0 || rename(staged, file) != 0)
            std::abort();
        sqlite3_bind_int64(insert, 1, n);
        sqlite3_bind_text(insert, 2, file, -1, SQLITE_STATIC);
        stepC(insert);
        stepC(commit);
        for (const char *w : {"Bench", "Patient", "Springfield"}) {
            sqlite3_bind_text(word, 1, w, -1, SQLITE_STATIC);
            stepC(word);
        }
        last = n;
    }
};

// The newest row of generalinfo, but for its number and photo file, as text.
QStringList newestRow()
{
    return firstRowText(QStringLiteral("SELECT firstname, lastname, city, dateofbirth, age,"
                                       " dateandtime, patientstatus FROM generalinfo"
                                       " ORDER BY patientId DESC LIMIT 1"),
                        7);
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

    // Save: the window against plain C, in interleaved pairs.
    use(g_full);
    PlainSave plain;
    plain.prepare(db::live().handle());
    plain.folder = QFile::encodeName(picturestore::folder()).toStdString();
    platform::msgboxscript::start();
    windowSave();
    // The photo's bytes as the window wrote them for its newest patient.
    qint64 newest = 0;
    db::live().read(QStringLiteral("SELECT MAX(patientId) FROM generalinfo"), {},
                    [&newest](const db::RowView &r) {
                        newest = r.integer(0);
                        return true;
                    });
    QFile written(picturestore::pathForNumber(newest));
    if (!written.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "the window's photo was not written\n");
        return 1;
    }
    const QByteArray bytes = written.readAll();
    plain.photo.assign(bytes.begin(), bytes.end());
    const WarmAndFresh saves =
        timeWarmAndFresh(9, 5, PairSide::measured(windowSave), {[&plain] { plain.run(); }});
    // The last Save of each side, compared: the same row, and the same photo bytes.
    const QStringList byWindow = (windowSave(), newestRow());
    plain.run();
    const QStringList byPlain = newestRow();
    QFile plainPhoto(QString::fromStdString(plain.folder) +
                     QStringLiteral("/plain-%1.bmp").arg(plain.last));
    const bool equal = byWindow == byPlain && plainPhoto.open(QIODevice::ReadOnly) &&
                       plainPhoto.readAll() == bytes;
    platform::msgboxscript::stop();
    saves.print(equal ? "general save (row and photo equal to the baseline's)"
                      : "general save (ROW OR PHOTO DIFFERS FROM THE BASELINE'S)",
                "<= 2x");
    db::close();
    return equal ? 0 : 1;
}
