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
#include "benchsupport.h"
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
#include <vector>

namespace {
const char *const Tables[] = {"autocomplete_dictionary", "autocomplete_dictionaryi",
                              "autocomplete_dictionarym", "autocomplete_dictionaryc",
                              "autocomplete_dictionaryt"};
QTemporaryDir g_small, g_large;

const char *const Stems[] = {"Hypertension",
                             "Hypertensive heart disease",
                             "Hyperthyroidism",
                             "Hypothyroidism",
                             "Diabetes mellitus",
                             "Asthma",
                             "Bronchitis",
                             "Pneumonia",
                             "Migraine",
                             "Osteoarthritis",
                             "Rheumatoid arthritis",
                             "Gastritis",
                             "Appendicitis",
                             "Anemia",
                             "Chronic kidney disease",
                             "Complete blood count",
                             "Lipid profile",
                             "Chest X-ray",
                             "Ultrasound abdomen",
                             "Amoxicillin",
                             "Paracetamol",
                             "Ibuprofen",
                             "Metformin",
                             "Atorvastatin",
                             "Omeprazole",
                             "Lisinopril",
                             "Hipertensión arterial",
                             "Diabetes tipo 2",
                             "Neumonía",
                             "Insuficiencia cardíaca",
                             "Dolor abdominal",
                             "Cefalea tensional",
                             "Radiografía de tórax",
                             "Análisis de sangre",
                             "Bluthochdruck",
                             "Herzinsuffizienz",
                             "Lungenentzündung",
                             "Rückenschmerzen",
                             "Schilddrüsenunterfunktion",
                             "Blutbild",
                             "Magenschleimhautentzündung",
                             "Fußpilz",
                             "Hypertension artérielle",
                             "Insuffisance cardiaque",
                             "Douleur thoracique",
                             "Céphalée",
                             "Échographie abdominale",
                             "Prise de sang",
                             "Fièvre",
                             "Ipertensione",
                             "Polmonite",
                             "Cefaleia",
                             "Hipertensão",
                             "Dor lombar",
                             "Гипертония",
                             "Сахарный диабет",
                             "Пневмония",
                             "Головная боль",
                             "Анализ крови",
                             "Υπέρταση",
                             "Διαβήτης",
                             "Πνευμονία",
                             "Κεφαλαλγία",
                             "Chennai",
                             "Chicago",
                             "München",
                             "Zürich",
                             "São Paulo",
                             "Kraków",
                             "İstanbul",
                             "Москва",
                             "Αθήνα",
                             "Teacher",
                             "Engineer",
                             "Nurse",
                             "Ingeniero",
                             "Lehrerin",
                             "Électricien"};
const char *const Qualifiers[] = {"",
                                  ", acute",
                                  ", chronic",
                                  " stage 2",
                                  " grade III",
                                  " left",
                                  " right",
                                  " (suspected)",
                                  " without complication",
                                  " type 1",
                                  ", aguda",
                                  ", chronisch",
                                  " sévère",
                                  ", острый",
                                  " 500 mg",
                                  " twice daily"};

QString clinicWord(QRandomGenerator &rng)
{
    QString w = QString::fromUtf8(Stems[rng.bounded(quint32(std::size(Stems)))]) +
                QString::fromUtf8(Qualifiers[rng.bounded(quint32(std::size(Qualifiers)))]);
    if (rng.bounded(3) == 0)
        w += QLatin1Char(' ') + QString::number(rng.bounded(5000));
    // As typed: some in small letters, some in capitals.
    const quint32 c = rng.bounded(20);
    if (c < 3)
        w = w.toLower();
    else if (c == 3)
        w = w.toUpper();
    return w;
}

void seed(int words)
{
    QRandomGenerator rng(42);
    db::Transaction t;
    for (const char *table : Tables) {
        db::exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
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
    db::connection();
}

// What a keystroke searches first: one letter.
const char FirstKey[] = "h";

// ---- the baseline: plain C ----

struct Entry
{
    uint64_t head;
    uint32_t at; // the text in the buffer, then its key
    uint16_t length, keyLength;
};

struct WordList
{
    char *bytes = nullptr;
    size_t size = 0, capacity = 0;
    Entry *entries = nullptr;
    size_t n = 0, entriesCapacity = 0;
    WordList() = default;
    WordList(const WordList &) = delete;
    WordList &operator=(const WordList &) = delete;
    ~WordList()
    {
        std::free(bytes);
        std::free(entries);
    }
    const char *text(size_t i) const { return bytes + entries[i].at; }
    const char *key(size_t i) const { return bytes + entries[i].at + entries[i].length; }
};

void *grow(void *p, size_t bytes)
{
    void *q = std::realloc(p, bytes);
    if (!q)
        std::abort();
    return q;
}

// Compared as if filled out with blanks.
int padded(const char *a, size_t na, const char *b, size_t nb)
{
    const size_t n = std::min(na, nb);
    if (int c = std::memcmp(a, b, n))
        return c < 0 ? -1 : 1;
    const char *rest = na > n ? a + n : b + n;
    const size_t left = (na > n ? na : nb) - n;
    const int sign = na > n ? 1 : -1;
    for (size_t i = 0; i < left; ++i)
        if (uint8_t(rest[i]) != ' ')
            return uint8_t(rest[i]) < ' ' ? -sign : sign;
    return 0;
}

void addWord(WordList &l, const unsigned char *w, int nw)
{
    if (nw <= 0)
        return;
    // The first 100 characters (UTF-16 code units, as the list counts them), and the key.
    size_t units = 0, length = 0;
    while (length < size_t(nw) && units < 100) {
        uint32_t c = 0;
        const unsigned char *next = decodeC(w + length, w + nw, &c);
        units += c >= 0x10000 ? 2 : 1;
        length = size_t(next - w);
    }
    if (l.size + 5 * length + 8 > l.capacity) {
        l.capacity = std::max(2 * l.capacity, l.size + 5 * length + (1 << 16));
        l.bytes = static_cast<char *>(grow(l.bytes, l.capacity));
    }
    char *text = l.bytes + l.size;
    std::memcpy(text, w, length);
    char *key = text + length, *o = key;
    for (const unsigned char *p = w, *end = w + length; p < end;) {
        if (*p < 0x80) {
            *o++ = char(*p >= 'A' && *p <= 'Z' ? *p + 32 : *p);
            ++p;
            continue;
        }
        uint32_t c = 0;
        p = decodeC(p, end, &c);
        encodeC(foldC(c), &o);
    }
    const size_t keyLength = size_t(o - key);
    uint64_t head = 0;
    for (size_t i = 0; i < 8; ++i)
        head = head << 8 | (i < keyLength ? uint8_t(key[i]) : uint8_t(' '));
    if (l.n == l.entriesCapacity) {
        l.entriesCapacity = l.entriesCapacity ? 2 * l.entriesCapacity : 4096;
        l.entries = static_cast<Entry *>(grow(l.entries, l.entriesCapacity * sizeof(Entry)));
    }
    l.entries[l.n++] = {head, uint32_t(l.size), uint16_t(length), uint16_t(keyLength)};
    l.size += length + keyLength;
}

void sortWords(WordList &l)
{
    std::sort(l.entries, l.entries + l.n, [&l](const Entry &a, const Entry &b) {
        if (a.head != b.head)
            return a.head < b.head;
        const char *pa = l.bytes + a.at, *pb = l.bytes + b.at;
        if (int c = padded(pa + a.length, a.keyLength, pb + b.length, b.keyLength))
            return c < 0;
        if (int c = padded(pa, a.length, pb, b.length))
            return c < 0;
        return a.at < b.at;
    });
}

// The list-order comparison: UTF-16 code units, filled out with blanks.
int listOrder(const char *a, size_t na, const char *b, size_t nb)
{
    const size_t n = std::min(na, nb);
    for (size_t i = 0; i < n; ++i) {
        const uint8_t x = uint8_t(a[i]), y = uint8_t(b[i]);
        if (x == y)
            continue;
        if (x >= 0xF0 && (y == 0xEE || y == 0xEF))
            return -1;
        if (y >= 0xF0 && (x == 0xEE || x == 0xEF))
            return 1;
        return x < y ? -1 : 1;
    }
    return padded(a + n, na - n, b + n, nb - n);
}

// The first keystroke: the entries whose key starts with the (folded, ASCII) prefix, and the
// first of them in list order; -1 for none.
long firstFor(const WordList &l, const char *typed)
{
    char prefix[64];
    size_t np = 0;
    for (; typed[np] && np < sizeof prefix; ++np)
        prefix[np] = char(foldC(uint8_t(typed[np])));
    const auto cmp = [&](size_t i) {
        const size_t nk = l.entries[i].keyLength;
        const int c = std::memcmp(l.key(i), prefix, std::min(nk, np));
        return c ? c : nk >= np ? 0 : ' ' < uint8_t(prefix[nk]) ? -1 : 1;
    };
    size_t lo = 0, hi = l.n;
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (cmp(mid) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    long best = -1;
    for (size_t i = lo; i < l.n && cmp(i) == 0; ++i)
        if (best < 0 || listOrder(l.text(i), l.entries[i].length, l.text(size_t(best)),
                                  l.entries[size_t(best)].length) < 0)
            best = long(i);
    return best;
}

void readList(WordList &l, const char *table)
{
    char sql[128];
    std::snprintf(sql, sizeof sql, "SELECT rowid, word FROM %s ORDER BY rowid", table);
    sqlite3_stmt *s = nullptr;
    sqlite3_prepare_v2(db::connection(), sql, -1, &s, nullptr);
    while (sqlite3_step(s) == SQLITE_ROW)
        addWord(l, sqlite3_column_text(s, 1), sqlite3_column_bytes(s, 1));
    sqlite3_finalize(s);
    sortWords(l);
}

void baseline()
{
    for (const char *table : Tables) {
        WordList l;
        readList(l, table);
        benchmark::DoNotOptimize(firstFor(l, FirstKey));
    }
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

    double medianTime[2] = {0, 0};
    int i = 0;
    for (const QTemporaryDir *dir : {&g_small, &g_large}) {
        use(*dir);
        const PairRuns runs = runPairs(pairs, 1, program, baseline);
        program();
        const bool equal = sameLists();
        releaseLists();
        const char *what = dir == &g_small ? "session start, 5 lists of 100,000 words"
                                           : "session start, 5 lists of 1,000,000 words";
        std::printf("%s (%s)\n", what,
                    equal ? "lists equal to the baseline's" : "LISTS DIFFER FROM THE BASELINE'S");
        printPairs(what, runs, "<= 1.5x");
        medianTime[i++] = medianOf(runs.program);
        if (!equal)
            return 1;
    }
    const double nlogn = 10.0 * std::log(5e6) / std::log(5e5);
    std::printf("session start grew %.1fx from 5 x 100,000 to 5 x 1,000,000 words (n log n: "
                "%.1fx)\n",
                medianTime[1] / medianTime[0], nlogn);
    std::printf("one completion keystroke in a box, 100,000 entries: %.2f us (goal < 20 us)\n",
                keystroke() * 1e6);
    db::close();
    return 0;
}
