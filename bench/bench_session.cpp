// Session start and completion speed.
//   Fill: the five word lists filled from tables of 100,000 words each, against the raw limit
//   (the same rows read with one SELECT each and sorted with std::sort). Goal: at most 2x.
//   Keystroke: one completion in a list of 100,000 entries. Goal: under 20 microseconds.
#include "benchsupport.h"
#include "services/wordtables.h"

#include "platform/program.h"
#include "services/clsautocomplete.h"
#include "services/database.h"
#include "services/mainmodule.h"
#include "services/session.h"

#include <QApplication>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <vector>

namespace {
constexpr int Words = 100000;
const char *const Tables[] = {"autocomplete_dictionary", "autocomplete_dictionaryi",
                              "autocomplete_dictionarym", "autocomplete_dictionaryc",
                              "autocomplete_dictionaryt"};

void seed()
{
    QRandomGenerator rng(42);
    db::Transaction t;
    for (const char *table : Tables) {
        db::exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
        QSqlQuery q(db::connection());
        q.prepare(QStringLiteral("INSERT INTO %1 (word) VALUES (?)").arg(QLatin1String(table)));
        for (int i = 0; i < Words; ++i) {
            q.addBindValue(randomWord(rng, 4, QStringLiteral(" ")));
            q.exec();
        }
    }
    t.commit();
}

void BM_FillWordLists(benchmark::State &state)
{
    for (auto _ : state) {
        mainmodule::FillWordLists();
        benchmark::DoNotOptimize(session().AcTests->ItemCount());
    }
}

void BM_RawSelectAndSort(benchmark::State &state)
{
    for (auto _ : state) {
        for (const char *table : Tables) {
            QSqlQuery q(db::connection());
            q.setForwardOnly(true);
            q.exec(QStringLiteral("SELECT word FROM %1").arg(QLatin1String(table)));
            std::vector<QString> words;
            words.reserve(Words);
            while (q.next())
                words.push_back(q.value(0).toString());
            std::sort(words.begin(), words.end());
            benchmark::DoNotOptimize(words.data());
        }
    }
}

void BM_FirstSearchAfterFill(benchmark::State &state)
{
    // The search index is built on the first keystroke after the list changed.
    const QStringList words = wordtables::readWords(wordtables::GeneralWords);
    for (auto _ : state) {
        state.PauseTiming();
        clsAutoComplete ac;
        ac.AddItems(words);
        state.ResumeTiming();
        benchmark::DoNotOptimize(ac.findFirst(QStringLiteral("ka")));
    }
}

void BM_CompletionLogic(benchmark::State &state)
{
    clsAutoComplete &ac = *session().AcGeneral;
    const QString prefixes[] = {QStringLiteral("k"), QStringLiteral("kari"),
                                QStringLiteral("mosan"), QStringLiteral("VENA"),
                                QStringLiteral("zzz")};
    ac.findFirst(QStringLiteral("a"));
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(ac.findFirst(prefixes[i++ % 5]));
}

void BM_KeystrokeInBox(benchmark::State &state)
{
    QLineEdit box;
    box.show();
    clsAutoComplete &ac = *session().AcGeneral;
    box.setFocus();
    ac.setAutoCompleteTextbox(&box);
    ac.findFirst(QStringLiteral("a"));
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
    QTemporaryDir dir;
    platform::setProgramFolder(dir.path());
    seed();
    mainmodule::FillWordLists();

    benchmark::RegisterBenchmark("FillWordLists/5x100000", BM_FillWordLists)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("RawSelectAndSort/5x100000", BM_RawSelectAndSort)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("FirstSearchAfterFill/100000", BM_FirstSearchAfterFill)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("CompletionLogic/100000", BM_CompletionLogic)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("KeystrokeInBox/100000", BM_KeystrokeInBox)
        ->Unit(benchmark::kMicrosecond);

    benchmark::Initialize(&argc, argv);
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const double fill = reporter.of("FillWordLists/5x100000");
    const double raw = reporter.of("RawSelectAndSort/5x100000");
    const double key = reporter.of("KeystrokeInBox/100000");
    const double logic = reporter.of("CompletionLogic/100000");
    if (raw > 0)
        std::printf("\nsession start: %.1f ms against raw %.1f ms: ratio %.2fx (goal <= 2x)\n",
                    fill * 1e3, raw * 1e3, fill / raw);
    if (key > 0)
        std::printf("one keystroke in a box: %.2f us, completion search alone: %.2f us "
                    "(goal < 20 us)\n",
                    key * 1e6, logic * 1e6);
    benchmark::Shutdown();
    db::close();
    return 0;
}
