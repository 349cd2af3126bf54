// Word-list editor speed.
//   OpenEditor: the diseases editor opened on a table of 100,000 words (load, fill, count, first
//   paint), against the raw limit (the same rows read through SQLite's C API and sorted without
//   regard to case with std::sort on case-folded keys). Goal: at most 2x.
//   SearchKeystroke: one keystroke in the search box of that editor, repaint included.
//   Goal: under 1 millisecond. SearchLogic: the prefix search alone.
#include "benchsupport.h"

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
#include <vector>

namespace {
constexpr int Words = 100000;

void seed()
{
    QRandomGenerator rng(7);
    db::Transaction t;
    Raw q(QStringLiteral("INSERT INTO diseases_and_conditions (disease) VALUES (?)"));
    for (int i = 0; i < Words; ++i) {
        q.bind(1, randomWord(rng, 5, QStringLiteral(" syndrome ")));
        q.run();
    }
    t.commit();
}

void BM_RawSelectAndSort(benchmark::State &state)
{
    for (auto _ : state) {
        Raw q(QStringLiteral("SELECT rowid, disease FROM diseases_and_conditions"));
        // Case-folded keys computed once: the quickest plain way to sort without regard to case.
        std::vector<std::pair<QString, QString>> rows;
        while (q.step()) {
            QString word = q.text(1);
            rows.emplace_back(word.toCaseFolded(), std::move(word));
        }
        std::sort(rows.begin(), rows.end());
        benchmark::DoNotOptimize(rows.data());
    }
}

void BM_OpenEditor(benchmark::State &state)
{
    for (auto _ : state) {
        auto *f = platform::Forms::show<frmdiseaseandcondition>();
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(f);
        state.PauseTiming();
        f->unloadForm();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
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
    QCoreApplication::processEvents();

    benchmark::RegisterBenchmark("RawSelectAndSort/100000", BM_RawSelectAndSort)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("OpenEditor/100000", BM_OpenEditor)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("SearchKeystroke/100000", BM_SearchKeystroke)
        ->Unit(benchmark::kMicrosecond);

    benchmark::RegisterBenchmark("SearchLogic/100000", BM_SearchLogic)
        ->Unit(benchmark::kMicrosecond);

    benchmark::Initialize(&argc, argv);
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const double raw = reporter.of("RawSelectAndSort/100000");
    const double open = reporter.of("OpenEditor/100000");
    const double key = reporter.of("SearchKeystroke/100000");
    const double logic = reporter.of("SearchLogic/100000");
    if (raw > 0)
        std::printf("\nopening an editor on 100,000 words: %.1f ms against raw %.1f ms: "
                    "ratio %.2fx (goal <= 2x)\n",
                    open * 1e3, raw * 1e3, open / raw);
    if (key > 0)
        std::printf("one search keystroke, repaint included: %.1f us (goal < 1000 us): %.2f of "
                    "the goal; the search alone: %.2f us\n",
                    key * 1e6, key * 1e6 / 1000.0, logic * 1e6);
    benchmark::Shutdown();
    platform::Forms::unloadAll();
    delete main;
    db::close();
    return 0;
}
