// Session start and completion speed, on word lists as a clinic's grow: whole field values
// (conditions, tests, drugs, places, occupations) in English, Spanish, German, French, Italian,
// Portuguese, Russian and Greek, with qualifiers and numbers, some typed in small letters or
// capitals, many sharing their first eight letters.
//   Start: the five word lists filled from tables of 100,000 words each and of 1,000,000, plus
//   the first keystroke's look-up in each list. Goal: at most 1.5x its baseline at both sizes,
//   growing no faster than n log n.
//   Baseline: plain C over the sqlite3 C API: each word's bytes from the statement into one
//   contiguous buffer (its first 100 characters), its key folded once as it is read (A to Z, and
//   towlower in C.UTF-8 beyond), the entries sorted by their key's first eight bytes and then
//   memcmp, and the first keystroke looked up by a binary search and the first entry in list
//   order among those found. The program's lists are checked equal to it, entry by entry.
//   Keystroke: one completion keystroke in a box, on a list of 100,000 entries. Goal: < 20 us.
// Memory: every pair is timed twice, both sides warm and both as a session's first press
// (pairs.h, Memory).
#include "benchsupport.h"
#include "clinicwords.h"
#include "pairs.h"
#include "plainc.h"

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
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {
const char *const Tables[] = {"autocomplete_dictionary", "autocomplete_dictionaryi",
                              "autocomplete_dictionarym", "autocomplete_dictionaryc",
                              "autocomplete_dictionaryt"};
QTemporaryDir g_small, g_large;

void seed(int words)
{
    QRandomGenerator rng(42);
    db::Transaction t(db::live());
    for (const char *table : Tables) {
        db::live().exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
        Raw q(QStringLiteral("INSERT INTO %1 (word) VALUES (?)").arg(QLatin1String(table)));
        for (int i = 0; i < words; ++i) {
            q.bind(1, clinicWord(rng));
            q.run();
        }
    }
    t.commit();
}

void use(const QTemporaryDir &dir)
{
    db::close();
    platform::setProgramFolder(dir.path());
    db::live().handle();
}

// What a keystroke searches first: one letter.
const char FirstKey[] = "h";

// ---- the baseline: plain C (plainc.h) ----

void readList(WordList &l, const char *table)
{
    char sql[128];
    std::snprintf(sql, sizeof sql, "SELECT rowid, word FROM %s ORDER BY rowid", table);
    sqlite3_stmt *s = nullptr;
    sqlite3_prepare_v2(db::live().handle(), sql, -1, &s, nullptr);
    while (sqlite3_step(s) == SQLITE_ROW)
        addWord(l, sqlite3_column_text(s, 1), sqlite3_column_bytes(s, 1));
    sqlite3_finalize(s);
    sortWords(l);
}

// The five lists, kept from one run to the next as the program's allocator keeps what it freed.
std::unique_ptr<WordList> g_kept[5];

void baseline()
{
    for (int t = 0; t < 5; ++t) {
        if (!g_kept[t])
            g_kept[t] = std::make_unique<WordList>();
        WordList &l = *g_kept[t];
        l.clear();
        readList(l, Tables[t]);
        benchmark::DoNotOptimize(firstFor(l, FirstKey));
    }
}

void dropBaseline()
{
    for (auto &l : g_kept)
        l.reset();
}

void program()
{
    Session &s = session();
    mainmodule::FillWordLists();
    for (clsAutoComplete *list : {s.AcGeneral.get(), s.AcImages.get(), s.AcMedication.get(),
                                  s.AcClinical.get(), s.AcTests.get()})
        benchmark::DoNotOptimize(list->index().findFirst(QString::fromLatin1(FirstKey)));
}

// The program's lists against the baseline's: every entry in the same place, the same first
// entry for a keystroke.
bool sameLists()
{
    Session &s = session();
    const clsAutoComplete *lists[] = {s.AcGeneral.get(), s.AcImages.get(), s.AcMedication.get(),
                                      s.AcClinical.get(), s.AcTests.get()};
    for (int t = 0; t < 5; ++t) {
        WordList l;
        readList(l, Tables[t]);
        const CompletionIndex &index = lists[t]->index();
        if (size_t(index.size()) != l.n) {
            std::fprintf(stderr, "%s: %d entries against %zu\n", Tables[t], index.size(), l.n);
            return false;
        }
        for (size_t i = 0; i < l.n; ++i) {
            size_t n = l.entries[i].length;
            while (n > 0 && l.text(i)[n - 1] == ' ')
                --n;
            if (index.entry(int(i)).toUtf8() != QByteArray(l.text(i), qsizetype(n))) {
                std::fprintf(stderr, "%s, entry %zu: %s against %s\n", Tables[t], i,
                             index.entry(int(i)).toUtf8().constData(),
                             QByteArray(l.text(i), qsizetype(n)).constData());
                return false;
            }
        }
        for (const char *key : {"h", "hyper", "PNEU", "d", "zz"}) {
            const long want = firstFor(l, key);
            const int got = index.findFirst(QString::fromLatin1(key));
            if (want != got) {
                std::fprintf(stderr, "%s, first for %s: %d against %ld\n", Tables[t], key, got,
                             want);
                return false;
            }
        }
    }
    return true;
}

void releaseLists()
{
    Session &s = session();
    for (auto *list : {&s.AcGeneral, &s.AcImages, &s.AcMedication, &s.AcClinical, &s.AcTests})
        list->reset();
}

double keystroke()
{
    use(g_small);
    mainmodule::FillWordLists();
    QLineEdit box;
    box.show();
    clsAutoComplete &ac = *session().AcGeneral;
    box.setFocus();
    ac.setAutoCompleteTextbox(&box);
    const char keys[] = {'h', 'y', 'p', 'e', 'r', 't'};
    constexpr int Rounds = 2000;
    double total = 0;
    for (int r = 0; r < Rounds; ++r) {
        box.clear();
        const auto start = std::chrono::steady_clock::now();
        for (char k : keys)
            QTest::keyClick(&box, k);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    releaseLists();
    return total / (Rounds * std::size(keys));
}
} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    platform::setProgramFolder(g_small.path());
    cachedFixture(QStringLiteral("session-5x100k-clinic-v1"), [] { seed(100000); });
    platform::setProgramFolder(g_large.path());
    cachedFixture(QStringLiteral("session-5x1m-clinic-v1"), [] { seed(1000000); });
    const int pairs = argc > 1 ? std::atoi(argv[1]) : 5;

    double medianTime[2] = {0, 0}, baselineTime[2] = {0, 0};
    int i = 0;
    for (const QTemporaryDir *dir : {&g_small, &g_large}) {
        use(*dir);
        const WarmAndFresh runs =
            timeWarmAndFresh(pairs, 1, PairSide(program).dropping(releaseLists),
                             PairSide(baseline).dropping(dropBaseline));
        dropBaseline();
        program();
        const bool equal = sameLists();
        releaseLists();
        const char *what = dir == &g_small ? "session start, 5 lists of 100,000 words"
                                           : "session start, 5 lists of 1,000,000 words";
        std::printf("%s (%s)\n", what,
                    equal ? "lists equal to the baseline's" : "LISTS DIFFER FROM THE BASELINE'S");
        runs.print(what, "<= 1.5x");
        baselineTime[i] = Pairs::median(runs.warm.baseline);
        medianTime[i++] = Pairs::median(runs.warm.program);
        if (!equal)
            return 1;
    }
    // Growth no faster than n log n: the time per word and per log2 of the words stays level
    // from the small lists to the large (the baseline's shows what the larger working set alone
    // adds).
    const double words[2] = {5e5, 5e6};
    const auto perNLogN = [&words](const double *t, int k) {
        return t[k] / (words[k] * std::log2(words[k])) * 1e9;
    };
    std::printf("session start grew %.1fx from 5 x 100,000 to 5 x 1,000,000 words (n log n: "
                "%.1fx); time / (n log2 n): program %.2f ns, then %.2f ns (%.2fx); plain C %.2f "
                "ns, then %.2f ns (%.2fx) (goal: the program's no more than the baseline's)\n",
                medianTime[1] / medianTime[0],
                words[1] * std::log2(words[1]) / (words[0] * std::log2(words[0])),
                perNLogN(medianTime, 0), perNLogN(medianTime, 1),
                perNLogN(medianTime, 1) / perNLogN(medianTime, 0), perNLogN(baselineTime, 0),
                perNLogN(baselineTime, 1), perNLogN(baselineTime, 1) / perNLogN(baselineTime, 0));
    std::printf("one completion keystroke in a box, 100,000 entries: %.2f us (goal < 20 us)\n",
                keystroke() * 1e6);
    db::close();
    return 0;
}
