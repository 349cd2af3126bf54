// Patient search on 1,000,000 patients named as a clinic's patients are (about one in ten with an
// accent in the first or the last name, a few percent in Greek, Cyrillic, Chinese or Arabic
// letters, some long names, common names repeated). Each search of the window as a user meets it:
// through the X server (run it under Xvfb: xvfb-run -a -s "-screen 0 1280x1024x24"), from a
// mouse press and release on the button until the list is drawn and the server has it (a round
// trip on the program's own connection after the paint), against two baselines:
//   Plain C over the sqlite3 C API: the same SELECT stepped into a compact contiguous list
//   (numbers, offsets, the names' UTF-8 bytes, grown with realloc); for a list by name the rows
//   whose key a Unicode case fold changes beyond A to Z (towlower in C.UTF-8) are sorted and put
//   in their places, as the window orders them. The window's list is checked equal to it. It
//   draws nothing: the engine's limit.
//   The Qt floor: a minimal Qt window, a button and a QListView of uniform item sizes over a
//   QStringListModel, filled from the same statement on the same press and drawn the same way:
//   what any Qt window pays for the press, the list and its drawing. It shows as many rows.
// Goals (median of interleaved pairs): every press <= 1.2x the Qt floor; Show All by number and
// by last name <= 1.3x plain C. Memory after the first Show All at 1M, growth and peak: <= 1.5x
// the compact list.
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
#include <QStringListModel>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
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

// ---- presses through the X server ----

// The mouse as the user's: the X server's test extension makes the press, and the server sends
// it to the window as it sends a real one. The X libraries are the ones the platform loads.
class XMouse
{
public:
    XMouse()
    {
        void *x11 = dlopen("libX11.so.6", RTLD_NOW);
        void *xtst = dlopen("libXtst.so.6", RTLD_NOW);
        void *xcb = dlopen("libxcb.so.1", RTLD_NOW);
        if (!x11 || !xtst || !xcb)
            return;
        m_open = reinterpret_cast<void *(*)(const char *)>(dlsym(x11, "XOpenDisplay"));
        m_sync = reinterpret_cast<int (*)(void *, int)>(dlsym(x11, "XSync"));
        m_button = reinterpret_cast<int (*)(void *, unsigned, int, unsigned long)>(
            dlsym(xtst, "XTestFakeButtonEvent"));
        m_motion = reinterpret_cast<int (*)(void *, int, int, int, unsigned long)>(
            dlsym(xtst, "XTestFakeMotionEvent"));
        m_focus = reinterpret_cast<xcb_get_input_focus_cookie_t (*)(xcb_connection_t *)>(
            dlsym(xcb, "xcb_get_input_focus"));
        m_focusReply = reinterpret_cast<xcb_get_input_focus_reply_t *(
                *)(xcb_connection_t *, xcb_get_input_focus_cookie_t, xcb_generic_error_t **)>(
            dlsym(xcb, "xcb_get_input_focus_reply"));
        const auto *x = qApp->nativeInterface<QNativeInterface::QX11Application>();
        m_program = x ? x->connection() : nullptr;
        if (m_open && m_sync && m_button && m_motion && m_focus && m_focusReply && m_program)
            m_display = m_open(nullptr);
    }
    bool ready() const { return m_display != nullptr; }
    void moveTo(QPoint global)
    {
        m_motion(m_display, -1, global.x(), global.y(), 0);
        m_sync(m_display, 0);
    }
    void click()
    {
        m_button(m_display, 1, 1, 0);
        m_button(m_display, 1, 0, 0);
        m_sync(m_display, 0);
    }
    // A round trip on the program's connection: the server has handled all it was sent.
    void roundTrip() { std::free(m_focusReply(m_program, m_focus(m_program), nullptr)); }

private:
    void *m_display = nullptr;
    xcb_connection_t *m_program = nullptr;
    void *(*m_open)(const char *) = nullptr;
    int (*m_sync)(void *, int) = nullptr;
    int (*m_button)(void *, unsigned, int, unsigned long) = nullptr;
    int (*m_motion)(void *, int, int, int, unsigned long) = nullptr;
    xcb_get_input_focus_cookie_t (*m_focus)(xcb_connection_t *) = nullptr;
    xcb_get_input_focus_reply_t *(*m_focusReply)(xcb_connection_t *, xcb_get_input_focus_cookie_t,
                                                 xcb_generic_error_t **) = nullptr;
};

// Notes the list's paint.
class PaintSeen : public QObject
{
public:
    bool painted = false;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

// Everything the window has still to do done, and the server up to date, untimed.
void settle(XMouse &mouse)
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        mouse.roundTrip();
    }
    QCoreApplication::processEvents();
}

// Seconds from the press on the button until the list it fills is drawn and the server has it.
double pressUntilDrawn(XMouse &mouse, QAbstractButton *button, QAbstractItemView *list)
{
    mouse.moveTo(button->mapToGlobal(button->rect().center()));
    settle(mouse);
    PaintSeen seen;
    bool done = false;
    // Connected after the window's own handler: runs once the search has filled the list.
    const QMetaObject::Connection after = QObject::connect(button, &QAbstractButton::clicked, [&] {
        done = true;
        seen.painted = false;
    });
    list->viewport()->installEventFilter(&seen);
    const auto start = std::chrono::steady_clock::now();
    mouse.click();
    while (!done || !seen.painted)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    mouse.roundTrip();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    list->viewport()->removeEventFilter(&seen);
    QObject::disconnect(after);
    return seconds;
}

// The floor of a Qt window: a button and a list of uniform item sizes over a string list, the
// list as large as the window's and beside it, filled from the statement on a click.
class Floor
{
public:
    Floor(sqlite3_stmt *statement, char separator, QPoint at, QSize listSize)
        : m_statement(statement), m_separator(separator)
    {
        m_window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(m_window.get());
        button = new QPushButton(QStringLiteral("Go"), m_window.get());
        list = new QListView(m_window.get());
        list->setUniformItemSizes(true);
        list->setFixedSize(listSize);
        list->setModel(&m_model);
        layout->addWidget(button);
        layout->addWidget(list);
        QObject::connect(button, &QPushButton::clicked, [this] { fill(); });
        m_window->move(at);
        m_window->show();
        if (!QTest::qWaitForWindowExposed(m_window.get()))
            std::fprintf(stderr, "the Qt floor's window did not show\n");
    }
    void fill()
    {
        QStringList rows;
        QByteArray row;
        while (sqlite3_step(m_statement) == SQLITE_ROW) {
            row.setNum(sqlite3_column_int64(m_statement, 0));
            row += m_separator;
            for (int c = 1; c <= 3; ++c) {
                if (c > 1)
                    row += ' ';
                row.append(reinterpret_cast<const char *>(sqlite3_column_text(m_statement, c)),
                           sqlite3_column_bytes(m_statement, c));
            }
            rows.append(QString::fromUtf8(row));
        }
        sqlite3_reset(m_statement);
        m_model.setStringList(rows);
    }
    int rowCount() const { return m_model.rowCount(); }
    size_t bytes() const
    {
        size_t n = 0;
        for (const QString &r : m_model.stringList())
            n += sizeof(QString) + size_t(r.capacity() + 1) * sizeof(QChar);
        return n;
    }

    QPushButton *button = nullptr;
    QListView *list = nullptr;

private:
    sqlite3_stmt *m_statement;
    char m_separator;
    QStringListModel m_model;
    std::unique_ptr<QWidget> m_window;
};

// ---- the cases ----

struct Case
{
    const char *name;
    const char *criterion; // Show All when text is null
    const char *text;
    const char *sql; // the window's own statement
    std::vector<const char *> binds;
    int keyField;
    const char *goalAgainstC; // null: for comparison only
    int pairs, repeat;
};

const QString Select = QStringLiteral("SELECT patientId, firstname, middlename, lastname"
                                      " FROM generalinfo ");

sqlite3_stmt *prepare(const Case &c)
{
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
    return s;
}

frmsearchpatient *window()
{
    frmsearchpatient *f = platform::Forms::show<frmsearchpatient>();
    if (!QTest::qWaitForWindowExposed(f->frame()))
        std::fprintf(stderr, "the window did not show\n");
    return f;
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
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "bench_search presses through an X server: run it under xvfb-run -a "
                             "-s \"-screen 0 1280x1024x24\"\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    XMouse mouse;
    if (!mouse.ready()) {
        std::fprintf(stderr, "bench_search: no X test extension (libXtst) on this display\n");
        return 2;
    }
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
         1},
        {"Show All by last name",
         "Last Name",
         nullptr,
         "ORDER BY lastname COLLATE NOCASE, patientId",
         {},
         3,
         "<= 1.3x",
         pairs,
         1},
        {"Go, Last Name Smith*",
         "Last Name",
         "Smith*",
         "WHERE lastname >= ? COLLATE NOCASE AND lastname < ? COLLATE NOCASE"
         " ORDER BY lastname COLLATE NOCASE, patientId",
         {"smith", "smiti"},
         3,
         nullptr,
         3 * pairs,
         3},
        {"Go, Patient ID 500000",
         "Patient ID",
         "500000",
         "WHERE patientId = ? ORDER BY patientId",
         {"500000"},
         0,
         nullptr,
         3 * pairs,
         10},
        {"Go, First Name Mar*",
         "First Name",
         "Mar*",
         "WHERE firstname >= ? COLLATE NOCASE AND firstname < ? COLLATE NOCASE"
         " ORDER BY firstname COLLATE NOCASE, patientId",
         {"mar", "mas"},
         1,
         nullptr,
         3 * pairs,
         2},
        {"Go, exact first name",
         "First Name",
         exact.constData(),
         "WHERE firstname = ? COLLATE NOCASE ORDER BY firstname COLLATE NOCASE, patientId",
         {exact.constData()},
         1,
         nullptr,
         3 * pairs,
         3},
        {"Go, Date Of Birth",
         "Date Of Birth",
         "3/14/1970",
         "WHERE dateofbirth >= ? AND dateofbirth < ? ORDER BY dateofbirth, patientId",
         {"1970-03-14", "1970-03-15"},
         0,
         nullptr,
         3 * pairs,
         10},
    };

    std::printf("1,000,000 patients; each pair: the window's press to list drawn through the X "
                "server, then a baseline's (or the other way round)\n");
    bool allEqual = true;
    // A second argument runs only the cases whose name holds it.
    const char *only = argc > 2 ? argv[2] : "";
    for (const Case &c : cases) {
        if (!std::strstr(c.name, only))
            continue;
        frmsearchpatient *f = nullptr;
        QPushButton *button = nullptr;
        const char separator = c.text && std::strncmp(c.criterion, "Date", 4) == 0 ? ' ' : '-';
        // The window as a session first shows it, the criterion chosen and the text typed.
        const auto open = [&] {
            platform::Forms::unload<frmsearchpatient>();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            f = window();
            f->Combo1->setEditText(QString::fromUtf8(c.criterion));
            button = c.text ? f->cmdgo : f->Command2;
            if (c.text)
                f->txtsearchfor->setText(QString::fromUtf8(c.text));
            // What was typed is drawn as it is typed, before the press.
            settle(mouse);
        };
        open();
        const PairSide program = PairSide::measured([&] {
                                     return pressUntilDrawn(mouse, button, f->lstpatientlist);
                                 }).dropping(open);

        sqlite3_stmt *s = prepare(c);
        // Warm, the baseline refills the list it filled last; fresh, each side starts from
        // nothing: the window opened again, the baseline with a new list.
        auto kept = std::make_unique<CompactList>();
        const WarmAndFresh againstC =
            timeWarmAndFresh(c.pairs, c.repeat, program,
                             PairSide([&] {
                                 rawList(*kept, s, c.keyField);
                                 benchmark::DoNotOptimize(kept->ids);
                             }).dropping([&] { kept = std::make_unique<CompactList>(); }));
        kept.reset();

        sqlite3_stmt *floorStatement = prepare(c);
        const QPoint beside(f->frame()->frameGeometry().right() + 40, 0);
        const QSize listSize = f->lstpatientlist->size();
        std::unique_ptr<Floor> floor;
        const auto openFloor = [&] {
            floor.reset();
            floor = std::make_unique<Floor>(floorStatement, separator, beside, listSize);
            settle(mouse);
        };
        openFloor();
        const WarmAndFresh againstQt =
            timeWarmAndFresh(c.pairs, c.repeat, program,
                             PairSide::measured([&] {
                                 return pressUntilDrawn(mouse, floor->button, floor->list);
                             }).dropping(openFloor),
                             "the Qt floor's");
        const int floorRows = floor->rowCount();
        floor.reset();
        sqlite3_finalize(floorStatement);

        CompactList check;
        rawList(check, s, c.keyField);
        sqlite3_finalize(s);
        const bool equal = sameRows(f, check, separator) && floorRows == f->patients()->rowCount();
        allEqual = allEqual && equal;
        const QByteArray what = QByteArray(c.name) + " (" +
                                QByteArray::number(f->patients()->rowCount()) + " rows" +
                                (equal ? ", equal to the baselines')" : ", NOT EQUAL)");
        againstC.print(what.toStdString(),
                       c.goalAgainstC ? c.goalAgainstC : "none, for comparison");
        againstQt.print(what.toStdString(), "<= 1.2x");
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
        f->Combo1->setEditText(QString::fromUtf8(criterion));
        settle(mouse);
        malloc_trim(0);
        const size_t before = residentBytes();
        resetPeak();
        pressUntilDrawn(mouse, f->Command2, f->lstpatientlist);
        const size_t after = residentBytes(), peak = peakBytes();
        sqlite3_stmt *s = nullptr;
        const QByteArray sql =
            (Select + (criterion[0] == 'P' ? "ORDER BY patientId"
                                           : "ORDER BY lastname COLLATE NOCASE, patientId"))
                .toUtf8();
        sqlite3_prepare_v2(db::live().handle(), sql.constData(), -1, &s, nullptr);
        CompactList compact;
        rawList(compact, s, 0);
        const double c = double(compact.size());
        std::printf("memory of Show All by %s (%d rows): the compact list %.1f MB; the window adds "
                    "%.1f MB after (%.2fx) and %.1f MB at its peak (%.2fx); its list holds %.1f "
                    "MB (goal <= 1.5x)\n",
                    criterion, f->patients()->rowCount(), c / 1e6, (double(after) - before) / 1e6,
                    (double(after) - before) / c, (double(peak) - before) / 1e6,
                    (double(peak) - before) / c, f->patients()->bytes() / 1e6);
        f->cmdrefersh->click();
        platform::Forms::unload<frmsearchpatient>();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The Qt floor's first Show All, for comparison.
        {
            settle(mouse);
            malloc_trim(0);
            const size_t floorBefore = residentBytes();
            resetPeak();
            Floor floor(s, '-', QPoint(0, 0), QSize(169, 444));
            settle(mouse);
            pressUntilDrawn(mouse, floor.button, floor.list);
            const size_t floorAfter = residentBytes(), floorPeak = peakBytes();
            std::printf("memory of the Qt floor's Show All by %s: adds %.1f MB after (%.2fx) and "
                        "%.1f MB at its peak (%.2fx) (for comparison)\n",
                        criterion, (double(floorAfter) - floorBefore) / 1e6,
                        (double(floorAfter) - floorBefore) / c,
                        (double(floorPeak) - floorBefore) / 1e6,
                        (double(floorPeak) - floorBefore) / c);
        }
        sqlite3_finalize(s);
    }
    std::printf("%s\n", allEqual ? "every list equal to its baselines'"
                                 : "SOME LISTS DIFFER FROM THEIR BASELINES'");
    platform::Forms::unloadAll();
    db::close();
    return allEqual ? 0 : 1;
}
