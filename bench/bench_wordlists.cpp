// Word-list editor speed, on 100,000 words as a clinic's lists grow (clinicwords.h).
//   Open: the diseases editor opened on the table (load, sort, fill, count, first paint), against
//   plain C over the sqlite3 C API: the same rows stepped into one contiguous buffer, each key
//   folded once as it is read and the entries sorted by their key's first eight bytes and then
//   memcmp (plainc.h). Goal: at most 2x, median of interleaved pairs. The editor's order is
//   checked equal to it.
//   Keystroke: one keystroke in the editor's search box, repaint included. Goal: under 1 ms.
// Memory: every pair is timed twice, both sides warm and both as a session's first press
// (pairs.h, Memory).
#include "benchsupport.h"
#include "clinicwords.h"
#include "pairs.h"
#include "plainc.h"

#include "platform/forms.h"
#include "platform/program.h"
#include "reference/frmdiseaseandcondition.h"
#include "reference/wordlistmodel.h"
#include "services/database.h"
#include "shell/mdifrmzevra.h"

#include <QApplication>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>
#include <vector>

namespace {
constexpr int Words = 100000;

void seed()
{
    QRandomGenerator rng(7);
    db::Transaction t(db::live());
    Raw q(QStringLiteral("INSERT INTO diseases_and_conditions (disease) VALUES (?)"));
    for (int i = 0; i < Words; ++i) {
        q.bind(1, clinicWord(rng));
        q.run();
    }
    t.commit();
}

void readWords(WordList &l)
{
    sqlite3_stmt *s = nullptr;
    sqlite3_prepare_v2(db::live().handle(),
                       "SELECT rowid, disease FROM diseases_and_conditions ORDER BY rowid", -1, &s,
                       nullptr);
    while (sqlite3_step(s) == SQLITE_ROW)
        addWord(l, sqlite3_column_text(s, 1), sqlite3_column_bytes(s, 1));
    sqlite3_finalize(s);
    sortWords(l);
}

void openEditor()
{
    auto *f = platform::Forms::show<frmdiseaseandcondition>();
    QCoreApplication::processEvents();
    benchmark::DoNotOptimize(f);
}

void closeEditor()
{
    if (auto *f = platform::Forms::loaded<frmdiseaseandcondition>())
        f->unloadForm();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void BM_SearchLogic(benchmark::State &state)
{
    auto *f = platform::Forms::show<frmdiseaseandcondition>();
    const QString prefixes[] = {QStringLiteral("v"), QStringLiteral("vel"), QStringLiteral("PURKA"),
                                QStringLiteral("mosan"), QStringLiteral("zzz")};
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(f->words()->findPrefix(prefixes[i++ % 5]));
    f->unloadForm();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void BM_SearchKeystroke(benchmark::State &state)
{
    auto *f = platform::Forms::show<frmdiseaseandcondition>();
    QCoreApplication::processEvents();
    // Typing "Velee", then "purka", again and again.
    const char keys[] = {'V', 'e', 'l', 'e', 'e', 'p', 'u', 'r', 'k', 'a'};
    size_t i = 0;
    for (auto _ : state) {
        if (i % 5 == 0) {
            state.PauseTiming();
            f->txtsearchkeyword->clear();
            state.ResumeTiming();
        }
        QTest::keyClick(f->txtsearchkeyword, keys[i++ % 10]);
        QCoreApplication::processEvents();
    }
    benchmark::DoNotOptimize(f->selectedRow());
    f->unloadForm();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    platform::setProgramFolder(dir.path());
    seed();
    // The editors are child windows of the main window.
    auto *main = new mdifrmzevra();
    main->resize(1280, 900);
    main->show();
    // A long run must not meet the idle log-off's or the backup reminder's dialog.
    main->tmrtimeout.stop();
    main->tmrbckup.stop();
    QCoreApplication::processEvents();

    // The editor is closed, untimed, after each opening.
    const int pairs = argc > 1 ? std::atoi(argv[1]) : 9;
    closeEditor();
    // The baseline's list is kept from one run to the next, as the program's allocator keeps
    // what it freed.
    auto kept = std::make_unique<WordList>();
    const WarmAndFresh runs =
        timeWarmAndFresh(pairs, 1, PairSide(openEditor, closeEditor),
                         PairSide([&kept] {
                             kept->clear();
                             readWords(*kept);
                             benchmark::DoNotOptimize(kept->entries);
                         }).dropping([&kept] { kept = std::make_unique<WordList>(); }));
    kept.reset();
    // The editor's words in its order against the baseline's.
    openEditor();
    bool equal = false;
    {
        WordList l;
        readWords(l);
        auto *f = platform::Forms::loaded<frmdiseaseandcondition>();
        equal = size_t(f->words()->rowCount()) == l.n;
        for (size_t i = 0; equal && i < l.n; ++i)
            equal = f->words()->word(int(i)).toUtf8() ==
                    QByteArray(l.text(i), qsizetype(l.entries[i].length));
    }
    closeEditor();

    benchmark::RegisterBenchmark("SearchKeystroke/100000", BM_SearchKeystroke)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("SearchLogic/100000", BM_SearchLogic)
        ->Unit(benchmark::kMicrosecond);
    initializeInterleaved(&argc, argv);
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\n");
    runs.print(equal ? "opening an editor on 100,000 words (order equal to the baseline's)"
                     : "opening an editor on 100,000 words (ORDER DIFFERS FROM THE BASELINE'S)",
               "<= 2x");
    const double key = reporter.of("SearchKeystroke/100000");
    const double logic = reporter.of("SearchLogic/100000");
    if (key > 0)
        std::printf("one search keystroke, repaint included: %.1f us (goal < 1000 us): %.2f of "
                    "the goal; the search alone: %.2f us\n",
                    key * 1e6, key * 1e6 / 1000.0, logic * 1e6);
    benchmark::Shutdown();
    platform::Forms::unloadAll();
    delete main;
    db::close();
    return equal ? 0 : 1;
}
