// Session start and completion speed.
//   Start: the five word lists filled from tables of 100,000 words each (and of 1,000,000), plus
//   the first keystroke's search in each list, against the raw limit: the same rows read through
//   SQLite's C API and sorted without regard to case (each word's case-folded key made once,
//   std::sort). Goal: at most 1.5x at both sizes.
//   Keystroke: one completion in a list of 100,000 entries. Goal: under 20 microseconds.
#include "benchsupport.h"

#include "platform/program.h"
#include "services/clsautocomplete.h"
#include "services/database.h"
#include "services/mainmodule.h"
#include "services/session.h"

#include <QApplication>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <vector>

namespace {
const char *const Tables[] = {"autocomplete_dictionary", "autocomplete_dictionaryi",
                              "autocomplete_dictionarym", "autocomplete_dictionaryc",
                              "autocomplete_dictionaryt"};
QTemporaryDir g_small, g_large;

void seed(int words)
{
    QRandomGenerator rng(42);
    db::Transaction t;
    for (const char *table : Tables) {
        db::exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
        Raw q(QStringLiteral("INSERT INTO %1 (word) VALUES (?)").arg(QLatin1String(table)));
        for (int i = 0; i < words; ++i) {
            q.bind(1, randomWord(rng, 4, QStringLiteral(" ")));
            q.run();
        }
    }
    t.commit();
}

void use(const QTemporaryDir &dir)
{
    db::close();
    platform::setProgramFolder(dir.path());
    db::connection();
}

// What a keystroke searches first: one letter.
const QString FirstKey = QStringLiteral("k");

void BM_SessionStart(benchmark::State &state, const QTemporaryDir *dir)
{
    use(*dir);
    Session &s = session();
    for (auto _ : state) {
        mainmodule::FillWordLists();
        for (clsAutoComplete *list : {s.AcGeneral.get(), s.AcImages.get(), s.AcMedication.get(),
                                      s.AcClinical.get(), s.AcTests.get()})
            benchmark::DoNotOptimize(list->index().findFirst(FirstKey));
    }
    // The lists of the large fixture are let go before the next measurement.
    for (auto *list : {&s.AcGeneral, &s.AcImages, &s.AcMedication, &s.AcClinical, &s.AcTests})
        list->reset();
}

void BM_RawReadAndSort(benchmark::State &state, const QTemporaryDir *dir)
{
    use(*dir);
    for (auto _ : state) {
        for (const char *table : Tables) {
            Raw q(QStringLiteral("SELECT word FROM %1").arg(QLatin1String(table)));
            std::vector<std::pair<QString, QString>> words;
            while (q.step()) {
                QString word = q.text(0);
                QString key = word.toCaseFolded();
                words.emplace_back(std::move(key), std::move(word));
            }
            std::sort(words.begin(), words.end());
            benchmark::DoNotOptimize(words.data());
        }
    }
}

void BM_CompletionLogic(benchmark::State &state)
{
    use(g_small);
    mainmodule::FillWordLists();
    clsAutoComplete &ac = *session().AcGeneral;
    const QString prefixes[] = {QStringLiteral("k"), QStringLiteral("kari"),
                                QStringLiteral("mosan"), QStringLiteral("VENA"),
                                QStringLiteral("zzz")};
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(ac.index().findFirst(prefixes[i++ % 5]));
}

void BM_KeystrokeInBox(benchmark::State &state)
{
    use(g_small);
    mainmodule::FillWordLists();
    QLineEdit box;
    box.show();
    clsAutoComplete &ac = *session().AcGeneral;
    box.setFocus();
    ac.setAutoCompleteTextbox(&box);
    const char keys[] = {'k', 'a', 'r', 'i'};
    size_t i = 0;
    for (auto _ : state) {
        if (i % 4 == 0) {
            state.PauseTiming();
            box.clear();
            state.ResumeTiming();
        }
        QTest::keyClick(&box, keys[i++ % 4]);
    }
}
} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    platform::setProgramFolder(g_small.path());
    cachedFixture(QStringLiteral("session-5x100k-v1"), [] { seed(100000); });
    platform::setProgramFolder(g_large.path());
    cachedFixture(QStringLiteral("session-5x1m-v1"), [] { seed(1000000); });

    benchmark::RegisterBenchmark("RawReadAndSort/5x100000", BM_RawReadAndSort, &g_small)
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(3);
    benchmark::RegisterBenchmark("SessionStart/5x100000", BM_SessionStart, &g_small)
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(3);
    benchmark::RegisterBenchmark("RawReadAndSort/5x1000000", BM_RawReadAndSort, &g_large)
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(3);
    benchmark::RegisterBenchmark("SessionStart/5x1000000", BM_SessionStart, &g_large)
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(3);
    benchmark::RegisterBenchmark("CompletionLogic/100000", BM_CompletionLogic)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("KeystrokeInBox/100000", BM_KeystrokeInBox)
        ->Unit(benchmark::kMicrosecond);

    initializeInterleaved(&argc, argv);
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\n");
    reporter.printRatio("session start, 5 lists of 100,000 words", "SessionStart/5x100000",
                        "RawReadAndSort/5x100000", "<= 1.5x");
    reporter.printRatio("session start, 5 lists of 1,000,000 words", "SessionStart/5x1000000",
                        "RawReadAndSort/5x1000000", "<= 1.5x");
    const double key = reporter.of("KeystrokeInBox/100000");
    const double logic = reporter.of("CompletionLogic/100000");
    if (key > 0)
        std::printf("one keystroke in a box: %.2f us, completion search alone: %.2f us "
                    "(goal < 20 us)\n",
                    key * 1e6, logic * 1e6);
    benchmark::Shutdown();
    session().AcGeneral.reset();
    db::close();
    return 0;
}
