// Patient search on 1,000,000 patients named as a clinic's patients are (about one in ten with an
// accent in the first or the last name, a few percent in Greek, Cyrillic, Chinese or Arabic
// letters, some long names, common names repeated). Each search of the window, from the press
// to the list drawn, against its baseline.
// Baseline: plain C over the sqlite3 C API: the same SELECT stepped into a compact contiguous
// list (numbers, offsets, the names' UTF-8 bytes, grown with realloc); for a list by name the
// rows whose key a Unicode case fold changes beyond A to Z (towlower in C.UTF-8) are sorted and
// put in their places, as the window orders them. The window's list is checked equal to it.
// Goals (median of interleaved pairs): Show All by number and by last name <= 1.3x; the Go that
// finds 18,815 rows (Last Name Smith*) <= 1.5x; every other search <= 1.5x. Memory after Show
// All at 1M, growth and peak: <= 1.2x the compact list.
// A search of a few rows (Patient ID: 1 row, Date Of Birth: 32) is a statement of 15-20 us on
// the baseline's side; a press of the window adds a part that does not shrink with the rows:
// events handled before the search (5-6 us), the list emptied and filled (2 us), the rows'
// widest width (11 us for one row, 26 us for 32: the likeliest rows shaped), the list laid out
// (6-13 us). Those two are held to 1.5x plus that part, 40 us.
// Memory: every pair is timed twice, both sides warm and both as a session's first press
// (pairs.h, Memory).
#include "benchsupport.h"
#include "pairs.h"
#include "plainc.h"

#include "platform/forms.h"
#include "platform/msgbox.h"
#include "platform/program.h"
#include "records/frmsearchpatient.h"
#include "records/patientlistmodel.h"
#include "services/database.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <malloc.h>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {
constexpr int Patients = 1000000;
constexpr int Smiths = 18815;
QTemporaryDir g_dir;

// ---- the fixture ----

const char *const FirstPlain[] = {
    "James",   "Mary",   "Robert", "Patricia", "John",   "Jennifer", "Michael", "Linda",
    "David",   "Susan",  "Joseph", "Jessica",  "Thomas", "Sarah",    "Carlos",  "Maria",
    "Jose",    "Juan",   "Ana",    "Luis",     "Pedro",  "Ahmed",    "Fatima",  "Mohammed",
    "Wei",     "Li",     "Hans",   "Peter",    "Anna",   "Giulia",   "Marco",   "Luca",
    "Sofia",   "Pierre", "Marie",  "Jean",     "Olga",   "Ivan",     "Dmitri",  "Yuki",
    "Hiroshi", "Kenji",  "Aisha",  "Omar",     "Priya",  "Ravi",     "Arjun",   "Emma",
    "Olivia",  "Noah",   "Liam",   "Lucas",    "Mia",    "Hannah",   "Lena",    "Jonas",
    "Elif",    "Mehmet", "Zeynep", "Kwame",    "Amara",  "Chidi",    "Nadia",   "Sven"};
const char *const FirstAccented[] = {
    "José",   "María",  "Zoë",    "Chloé",      "Renée",  "Jürgen",   "Søren", "Bjørn",
    "Åsa",    "Çağlar", "Łukasz", "Małgorzata", "Ştefan", "François", "Agnès", "Hélène",
    "Émile",  "Éloïse", "Ömer",   "Öykü",       "İsmail", "Ágnes",    "Jiří",  "Anaïs",
    "Noémie", "Inês",   "João",   "Ólafur",     "Þóra",   "Ærin",     "Ñuño",  "Élodie"};
const char *const LastPlain[] = {"Johnson",
                                 "Williams",
                                 "Brown",
                                 "Jones",
                                 "Garcia",
                                 "Miller",
                                 "Davis",
                                 "Rodriguez",
                                 "Martinez",
                                 "Hernandez",
                                 "Lopez",
                                 "Gonzalez",
                                 "Wilson",
                                 "Anderson",
                                 "Thomas",
                                 "Taylor",
                                 "Moore",
                                 "Jackson",
                                 "Martin",
                                 "Lee",
                                 "Perez",
                                 "Thompson",
                                 "White",
                                 "Harris",
                                 "Clark",
                                 "Lewis",
                                 "Robinson",
                                 "Walker",
                                 "Young",
                                 "Allen",
                                 "King",
                                 "Wright",
                                 "Scott",
                                 "Torres",
                                 "Nguyen",
                                 "Hill",
                                 "Flores",
                                 "Green",
                                 "Adams",
                                 "Nelson",
                                 "Baker",
                                 "Hall",
                                 "Rivera",
                                 "Campbell",
                                 "Mitchell",
                                 "Carter",
                                 "Roberts",
                                 "Kowalski",
                                 "Schmidt",
                                 "Schneider",
                                 "Fischer",
                                 "Weber",
                                 "Meyer",
                                 "Wagner",
                                 "Becker",
                                 "Rossi",
                                 "Russo",
                                 "Ferrari",
                                 "Esposito",
                                 "Bianchi",
                                 "Romano",
                                 "Dubois",
                                 "Moreau",
                                 "Laurent",
                                 "Simon",
                                 "Michel",
                                 "Lefebvre",
                                 "Yilmaz",
                                 "Kaya",
                                 "Demir",
                                 "Patel",
                                 "Sharma",
                                 "Singh",
                                 "Kumar",
                                 "Tanaka",
                                 "Suzuki",
                                 "Watanabe",
                                 "Kim",
                                 "Park",
                                 "Chen",
                                 "Montgomery-Wolfenden",
                                 "Vanderhoeven-Ashcroft",
                                 "Wolfeschlegelsteinhausen",
                                 "O'Brien",
                                 "MacDonald",
                                 "van der Berg",
                                 "D'Angelo",
                                 "Oyelaran-Adeyemi"};
const char *const LastAccented[] = {"Müller",      "Schäfer",
                                    "Jiménez",     "Gómez",
                                    "Martín",      "Sánchez",
                                    "Ramírez",     "Hernández",
                                    "Núñez",       "Lefèvre",
                                    "Dvořák",      "Novák",
                                    "Wiśniewski",  "Wójcik",
                                    "Łukasiewicz", "Øvergaard",
                                    "Ørsted",      "Åberg",
                                    "Söderström",  "Özdemir",
                                    "Çelik",       "Şahin",
                                    "Ávila",       "Érdi",
                                    "Ó Briain",    "Ólafsson",
                                    "Þórsson",     "de la Fuente y Ramírez",
                                    "Gonçalves",   "Lindqvist-Åkesson",
                                    "Ærøe",        "Économou"};
const char *const FirstOther[] = {"Γιώργος", "Μαρία", "Νίκος", "Ελένη", "Иван", "Ольга",
                                  "Дмитрий", "Анна",  "伟",    "芳",    "明",   "秀英",
                                  "محمد",    "فاطمة", "علي",   "مريم"};
const char *const LastOther[] = {"Παπαδόπουλος", "Γεωργίου", "Νικολάου",  "Οικονόμου",
                                 "Иванов",       "Смирнов",  "Кузнецова", "Попова",
                                 "王",           "李",       "张",        "刘",
                                 "العلي",        "حسن",      "عبد الله",  "الحسيني"};
const char *const SmithNames[] = {"Smith", "Smithers", "Smithson", "Smith-Jones", "Smithfield"};

template <size_t N> QString pick(QRandomGenerator &rng, const char *const (&list)[N])
{
    return QString::fromUtf8(list[rng.bounded(quint32(N))]);
}

void seed()
{
    QRandomGenerator rng(5);
    db::Transaction t(db::live());
    Raw q(QStringLiteral("INSERT INTO generalinfo (patientId, firstname, middlename, lastname,"
                         " dateofbirth, dateandtime) VALUES (?, ?, ?, ?, ?, ?)"));
    const QDate base(1930, 1, 1);
    int smithsLeft = Smiths;
    for (int i = 1; i <= Patients; ++i) {
        QString first, middle, last;
        const quint32 kind = rng.bounded(100);
        if (kind < 3) { // another script
            first = pick(rng, FirstOther);
            last = pick(rng, LastOther);
        } else {
            // About one in ten with an accent, in the first name, the last name or both.
            const bool accent = kind < 13;
            const quint32 where = rng.bounded(3);
            first = accent && where != 1 ? pick(rng, FirstAccented) : pick(rng, FirstPlain);
            last = accent && where != 0 ? pick(rng, LastAccented) : pick(rng, LastPlain);
            if (rng.bounded(4) == 0)
                middle =
                    rng.bounded(2) ? pick(rng, FirstPlain) : QString(QChar('A' + rng.bounded(26)));
        }
        // Exactly so many of the Smith family, spread over the table.
        if (quint32(smithsLeft) > rng.bounded(quint32(Patients - i + 1))) {
            last = pick(rng, SmithNames);
            --smithsLeft;
        }
        q.bind(1, i);
        q.bind(2, first);
        q.bind(3, middle);
        q.bind(4, last);
        q.bind(5, base.addDays(rng.bounded(30000)).toString(Qt::ISODate));
        q.bind(6, QDate(2000, 1, 1).addDays(rng.bounded(9000)).toString(Qt::ISODate));
        q.run();
    }
    t.commit();
}

// ---- the baseline: plain C ----

// A compact contiguous list, grown with realloc; cleared, it keeps its buffers for the next list,
// as do the scratch vectors of its ordering.
struct CompactList
{
    int64_t *ids = nullptr;
    uint32_t *offsets = nullptr; // n + 1
    char *names = nullptr;
    uint32_t *order = nullptr; // list order by name, when some rows moved
    size_t n = 0, capacity = 0, bytes = 0, bytesCapacity = 0, orderCapacity = 0;
    bool ordered = false;
    // Scratch of the ordering by name.
    struct Mover
    {
        uint32_t row, at, length;
    };
    std::vector<uint8_t> keyLength;
    std::vector<Mover> movers;
    std::vector<char> folded;
    std::vector<unsigned char> isMover;
    std::vector<uint32_t> stay;

    CompactList() = default;
    CompactList(const CompactList &) = delete;
    CompactList &operator=(const CompactList &) = delete;
    ~CompactList()
    {
        std::free(ids);
        std::free(offsets);
        std::free(names);
        std::free(order);
    }
    void clear()
    {
        n = bytes = 0;
        ordered = false;
        keyLength.clear();
        movers.clear();
        folded.clear();
        isMover.clear();
        stay.clear();
    }
    // What the list holds, exactly.
    size_t size() const { return n * sizeof(int64_t) + (n + 1) * sizeof(uint32_t) + bytes; }
};

void append(CompactList &l, int64_t id, const unsigned char *f, int nf, const unsigned char *m,
            int nm, const unsigned char *s, int ns)
{
    if (l.n + 1 >= l.capacity) {
        l.capacity = l.capacity ? l.capacity * 2 : 1024;
        l.ids = static_cast<int64_t *>(grow(l.ids, l.capacity * sizeof(int64_t)));
        l.offsets = static_cast<uint32_t *>(grow(l.offsets, (l.capacity + 1) * sizeof(uint32_t)));
        if (l.n == 0)
            l.offsets[0] = 0;
    }
    const size_t need = size_t(nf + nm + ns + 2);
    if (l.bytes + need > l.bytesCapacity) {
        l.bytesCapacity = std::max(l.bytesCapacity * 2, l.bytes + need + 4096);
        l.names = static_cast<char *>(grow(l.names, l.bytesCapacity));
    }
    char *at = l.names + l.bytes;
    std::memcpy(at, f, size_t(nf));
    at += nf;
    *at++ = ' ';
    std::memcpy(at, m, size_t(nm));
    at += nm;
    *at++ = ' ';
    std::memcpy(at, s, size_t(ns));
    l.bytes += need;
    l.ids[l.n++] = id;
    l.offsets[l.n] = uint32_t(l.bytes);
}

int compareKeys(const char *a, size_t na, const char *b, size_t nb)
{
    const int c = std::memcmp(a, b, std::min(na, nb));
    return c ? c : na < nb ? -1 : na > nb;
}

// The rows in the database's NOCASE order, with the rows whose key folds otherwise put in their
// places: the order the window shows.
void orderByName(CompactList &l, const uint8_t *keyLength, bool keyAtEnd)
{
    const auto keyOf = [&](size_t r, size_t *len) {
        *len = keyLength[r];
        return keyAtEnd ? l.names + l.offsets[r + 1] - *len : l.names + l.offsets[r];
    };
    using Mover = CompactList::Mover;
    std::vector<Mover> &movers = l.movers;
    std::vector<char> &folded = l.folded;
    std::vector<unsigned char> &isMover = l.isMover;
    isMover.assign(l.n, 0);
    for (size_t r = 0; r < l.n; ++r) {
        size_t len = 0;
        const auto *k = reinterpret_cast<const unsigned char *>(keyOf(r, &len));
        bool unusual = false;
        for (size_t i = 0; i < len && !unusual; ++i)
            unusual = k[i] >= 0x80;
        if (!unusual)
            continue;
        const size_t at = folded.size();
        folded.resize(at + 4 * len);
        char *o = folded.data() + at;
        bool moves = false;
        for (const unsigned char *p = k, *end = k + len; p < end;) {
            uint32_t c = 0;
            p = decodeC(p, end, &c);
            const uint32_t f = foldC(c);
            moves = moves || (c >= 0x80 && f != c);
            encodeC(f, &o);
        }
        folded.resize(size_t(o - folded.data()));
        if (moves) {
            movers.push_back({uint32_t(r), uint32_t(at), uint32_t(folded.size() - at)});
            isMover[r] = 1;
        } else {
            folded.resize(at);
        }
    }
    if (movers.empty())
        return;
    std::sort(movers.begin(), movers.end(), [&](const Mover &a, const Mover &b) {
        if (int c = compareKeys(folded.data() + a.at, a.length, folded.data() + b.at, b.length))
            return c < 0;
        return l.ids[a.row] != l.ids[b.row] ? l.ids[a.row] < l.ids[b.row] : a.row < b.row;
    });
    std::vector<uint32_t> &stay = l.stay;
    stay.reserve(l.n - movers.size());
    for (size_t r = 0; r < l.n; ++r)
        if (!isMover[r])
            stay.push_back(uint32_t(r));
    if (l.orderCapacity < l.n) {
        l.orderCapacity = l.n;
        l.order = static_cast<uint32_t *>(grow(l.order, l.n * sizeof(uint32_t)));
    }
    l.ordered = true;
    size_t out = 0, from = 0;
    for (const Mover &m : movers) {
        size_t lo = from, hi = stay.size();
        while (lo < hi) {
            const size_t mid = lo + (hi - lo) / 2;
            const uint32_t r = stay[mid];
            size_t len = 0;
            const char *k = keyOf(r, &len);
            int c = 0;
            for (size_t i = 0; i < std::min<size_t>(len, m.length) && !c; ++i) {
                const auto x = uint8_t(k[i] >= 'A' && k[i] <= 'Z' ? k[i] + 32 : k[i]);
                const auto y = uint8_t(folded[m.at + i]);
                c = x < y ? -1 : x > y;
            }
            if (!c)
                c = len < m.length ? -1 : len > m.length;
            const bool before = c                          ? c < 0
                                : l.ids[r] != l.ids[m.row] ? l.ids[r] < l.ids[m.row]
                                                           : r < m.row;
            if (before)
                lo = mid + 1;
            else
                hi = mid;
        }
        while (from < lo)
            l.order[out++] = stay[from++];
        l.order[out++] = m.row;
    }
    while (from < stay.size())
        l.order[out++] = stay[from++];
}

// Key field: 0 none, 1 first name, 3 last name.
void rawList(CompactList &l, sqlite3_stmt *s, int keyField)
{
    l.clear();
    std::vector<uint8_t> &keyLength = l.keyLength;
    for (int rc; (rc = sqlite3_step(s)) == SQLITE_ROW;) {
        const auto *f = sqlite3_column_text(s, 1);
        const int nf = sqlite3_column_bytes(s, 1);
        const auto *m = sqlite3_column_text(s, 2);
        const int nm = sqlite3_column_bytes(s, 2);
        const auto *ln = sqlite3_column_text(s, 3);
        const int nl = sqlite3_column_bytes(s, 3);
        append(l, sqlite3_column_int64(s, 0), f, nf, m, nm, ln, nl);
        if (keyField)
            keyLength.push_back(uint8_t(keyField == 1 ? nf : nl));
    }
    sqlite3_reset(s);
    if (keyField)
        orderByName(l, keyLength.data(), keyField == 3);
}

// ---- the cases ----

struct Case
{
    const char *name;
    const char *criterion; // Show All when text is null
    const char *text;
    const char *sql; // the window's own statement
    std::vector<const char *> binds;
    int keyField;
    const char *goal;
    int pairs, repeat;
    bool drawn; // press to list drawn; else the search alone, as the list is not shown
};

const QString Select = QStringLiteral("SELECT patientId, firstname, middlename, lastname"
                                      " FROM generalinfo ");

frmsearchpatient *window()
{
    frmsearchpatient *f = platform::Forms::show<frmsearchpatient>();
    QCoreApplication::processEvents();
    return f;
}

// The press, the search and, when the window is shown, all the press changed drawn as the event
// loop draws it after the click: the list, its scroll bars and the count.
void press(frmsearchpatient *f, QPushButton *button)
{
    button->click();
    if (f->frame()->isVisible())
        QCoreApplication::processEvents();
}

QByteArray rowText(const CompactList &l, size_t i, char separator)
{
    const size_t r = l.ordered ? l.order[i] : i;
    return QByteArray::number(qint64(l.ids[r])) + separator +
           QByteArray(l.names + l.offsets[r], qsizetype(l.offsets[r + 1] - l.offsets[r]));
}

bool sameRows(frmsearchpatient *f, const CompactList &l, char separator)
{
    if (size_t(f->patients()->rowCount()) != l.n)
        return false;
    for (size_t i = 0; i < l.n; ++i)
        if (f->patients()->text(int(i)).toUtf8() != rowText(l, i, separator))
            return false;
    return true;
}

size_t residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * size_t(sysconf(_SC_PAGESIZE));
}

size_t peakBytes()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    size_t kb = 0;
    while (status >> key) {
        if (key == "VmHWM:") {
            status >> kb;
            return kb * 1024;
        }
        status.ignore(1 << 10, '\n');
    }
    return 0;
}

void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    platform::setProgramFolder(g_dir.path());
    cachedFixture(QStringLiteral("search-1m-clinic-v1"), seed);
    const QByteArray exact = "Jennifer";
    platform::msgboxscript::start();
    const int pairs = argc > 1 ? std::atoi(argv[1]) : 7;

    const std::vector<Case> cases = {
        {"Show All by number",
         "Patient ID",
         nullptr,
         "ORDER BY patientId",
         {},
         0,
         "<= 1.3x",
         pairs,
         1,
         true},
        {"Show All by last name",
         "Last Name",
         nullptr,
         "ORDER BY lastname COLLATE NOCASE, patientId",
         {},
         3,
         "<= 1.3x",
         pairs,
         1,
         true},
        {"Go, Last Name Smith*",
         "Last Name",
         "Smith*",
         "WHERE lastname >= ? COLLATE NOCASE AND lastname < ? COLLATE NOCASE"
         " ORDER BY lastname COLLATE NOCASE, patientId",
         {"smith", "smiti"},
         3,
         "<= 1.5x",
         3 * pairs,
         5,
         true},
        {"Go, Patient ID 500000",
         "Patient ID",
         "500000",
         "WHERE patientId = ? ORDER BY patientId",
         {"500000"},
         0,
         "<= 1.5x + 40 us",
         3 * pairs,
         200,
         false},
        {"Go, First Name Mar*",
         "First Name",
         "Mar*",
         "WHERE firstname >= ? COLLATE NOCASE AND firstname < ? COLLATE NOCASE"
         " ORDER BY firstname COLLATE NOCASE, patientId",
         {"mar", "mas"},
         1,
         "<= 1.5x",
         3 * pairs,
         2,
         false},
        {"Go, exact first name",
         "First Name",
         exact.constData(),
         "WHERE firstname = ? COLLATE NOCASE ORDER BY firstname COLLATE NOCASE, patientId",
         {exact.constData()},
         1,
         "<= 1.5x",
         3 * pairs,
         2,
         true},
        {"Go, Date Of Birth",
         "Date Of Birth",
         "3/14/1970",
         "WHERE dateofbirth >= ? AND dateofbirth < ? ORDER BY dateofbirth, patientId",
         {"1970-03-14", "1970-03-15"},
         0,
         "<= 1.5x + 40 us",
         3 * pairs,
         200,
         false},
    };

    std::printf("1,000,000 patients; each pair: the window's press to list drawn, then the plain C "
                "read (or the other way round)\n");
    bool allEqual = true;
    // A second argument runs only the cases whose name holds it.
    const char *only = argc > 2 ? argv[2] : "";
    for (const Case &c : cases) {
        if (!std::strstr(c.name, only))
            continue;
        frmsearchpatient *f = nullptr;
        QPushButton *button = nullptr;
        // The window as a session first shows it, the criterion chosen and the text typed.
        const auto open = [&] {
            platform::Forms::unload<frmsearchpatient>();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            f = window();
            f->frame()->setVisible(c.drawn);
            f->Combo1->setEditText(QString::fromUtf8(c.criterion));
            button = c.text ? f->cmdgo : f->Command2;
            if (c.text)
                f->txtsearchfor->setText(QString::fromUtf8(c.text));
            // What was typed is drawn as it is typed, before the press.
            QCoreApplication::processEvents();
        };
        open();
        sqlite3_stmt *s = nullptr;
        const QByteArray sql = (Select + QString::fromUtf8(c.sql)).toUtf8();
        sqlite3_prepare_v2(db::live().handle(), sql.constData(), int(sql.size()), &s, nullptr);
        for (size_t i = 0; i < c.binds.size(); ++i) {
            char *end = nullptr;
            const long long v = std::strtoll(c.binds[i], &end, 10);
            if (*c.binds[i] && !*end)
                sqlite3_bind_int64(s, int(i + 1), v);
            else
                sqlite3_bind_text(s, int(i + 1), c.binds[i], -1, SQLITE_STATIC);
        }
        // Warm, the baseline refills the list it filled last; fresh, each side starts from
        // nothing: the window opened again, the baseline with a new list.
        auto kept = std::make_unique<CompactList>();
        const WarmAndFresh runs =
            timeWarmAndFresh(c.pairs, c.repeat, PairSide([&] { press(f, button); }).dropping(open),
                             PairSide([&] {
                                 rawList(*kept, s, c.keyField);
                                 benchmark::DoNotOptimize(kept->ids);
                             }).dropping([&] { kept = std::make_unique<CompactList>(); }));
        kept.reset();
        CompactList check;
        rawList(check, s, c.keyField);
        sqlite3_finalize(s);
        const char separator = c.text && std::strncmp(c.criterion, "Date", 4) == 0 ? ' ' : '-';
        const bool equal = sameRows(f, check, separator);
        allEqual = allEqual && equal;
        const QByteArray what = QByteArray(c.name) + (c.drawn ? ", press to list drawn" : "") +
                                " (" + QByteArray::number(f->patients()->rowCount()) + " rows" +
                                (equal ? ", equal to the baseline's)" : ", NOT EQUAL)");
        runs.print(what.toStdString(), c.goal);
        f->cmdrefersh->click();
    }

    // Memory: what a session's first Show All adds, after it and at its peak, against the
    // compact list. The window is opened anew and every freed page given back first.
    for (const char *criterion : {"Patient ID", "Last Name"}) {
        if (*only)
            break;
        platform::Forms::unload<frmsearchpatient>();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        frmsearchpatient *f = window();
        f->frame()->show();
        f->Combo1->setEditText(QString::fromUtf8(criterion));
        malloc_trim(0);
        const size_t before = residentBytes();
        resetPeak();
        press(f, f->Command2);
        const size_t after = residentBytes(), peak = peakBytes();
        sqlite3_stmt *s = nullptr;
        const QByteArray sql =
            (Select + (criterion[0] == 'P' ? "ORDER BY patientId"
                                           : "ORDER BY lastname COLLATE NOCASE, patientId"))
                .toUtf8();
        sqlite3_prepare_v2(db::live().handle(), sql.constData(), -1, &s, nullptr);
        CompactList compact;
        rawList(compact, s, 0);
        sqlite3_finalize(s);
        const double c = double(compact.size());
        std::printf("memory of Show All by %s (%d rows): the compact list %.1f MB; the window adds "
                    "%.1f MB after (%.2fx) and %.1f MB at its peak (%.2fx); its list holds %.1f "
                    "MB (goal <= 1.2x)\n",
                    criterion, f->patients()->rowCount(), c / 1e6, (double(after) - before) / 1e6,
                    (double(after) - before) / c, (double(peak) - before) / 1e6,
                    (double(peak) - before) / c, f->patients()->bytes() / 1e6);
        f->cmdrefersh->click();
    }
    std::printf("%s\n", allEqual ? "every list equal to its baseline's"
                                 : "SOME LISTS DIFFER FROM THEIR BASELINE'S");
    platform::Forms::unloadAll();
    db::close();
    return allEqual ? 0 : 1;
}
