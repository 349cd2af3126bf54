#include "services/completionindex.h"

#include "platform/utf8.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr int W = CompletionIndex::SlotWidth;
constexpr uchar Blank = ' ';
constexpr int BlockSize = 32;

// The bytes beyond the shorter of two texts against the blanks that fill it out.
int restAgainstBlanks(QByteArrayView a, QByteArrayView b, qsizetype n)
{
    const QByteArrayView rest = a.size() > n ? a.sliced(n) : b.sliced(n);
    const int sign = a.size() > n ? 1 : -1;
    for (char ch : rest)
        if (uchar(ch) != Blank)
            return uchar(ch) < Blank ? -sign : sign;
    return 0;
}

// Two texts by their bytes, as if filled out with blanks.
// Saves: 1.7 G of 19.0 G instructions of session start at 5 x 1,000,000 words (bench_session,
// counted by callgrind); called out of line it cost the sort's ties more the more words tie.
inline int comparePadded(QByteArrayView a, QByteArrayView b)
{
    const qsizetype n = std::min(a.size(), b.size());
    if (n > 0)
        if (int c = std::memcmp(a.data(), b.data(), size_t(n)))
            return c < 0 ? -1 : 1;
    return restAgainstBlanks(a, b, n);
}

// Two texts by their UTF-16 code units (the list's character-code order), as if filled out with
// blanks.
int compareListOrder(QByteArrayView a, QByteArrayView b)
{
    const qsizetype n = std::min(a.size(), b.size());
    if (int c = platform::utf8::compareAsUtf16(a.data(), n, b.data(), n))
        return c;
    return restAgainstBlanks(a, b, n);
}

// The first prefix.size() bytes of a key filled out with blanks against the prefix.
int comparePrefix(QByteArrayView key, QByteArrayView prefix)
{
    const qsizetype n = std::min(key.size(), prefix.size());
    if (n > 0)
        if (int c = std::memcmp(key.data(), prefix.data(), size_t(n)))
            return c < 0 ? -1 : 1;
    for (qsizetype i = n; i < prefix.size(); ++i)
        if (uchar(prefix[i]) != Blank)
            return Blank < uchar(prefix[i]) ? -1 : 1;
    return 0;
}

// A key's first eight bytes, filled out with blanks, as one number: comparing two of them
// compares the keys' starts.
quint64 headOf(QByteArrayView key)
{
    quint64 h = 0;
    for (qsizetype i = 0; i < 8; ++i)
        h = (h << 8) | (i < key.size() ? uchar(key[i]) : Blank);
    return h;
}

QByteArray keyOfText(QStringView text)
{
    return text.toString().toCaseFolded().toUtf8();
}
} // namespace

char *CompletionIndex::Batch::room(qsizetype n)
{
    // Grown by half again each time: one realloc for many entries.
    const qsizetype at = m_bytes.size();
    if (at + n > m_bytes.capacity())
        m_bytes.reserve(std::max(at + n, at + at / 2 + 4096));
    m_bytes.resize(at + n);
    return m_bytes.data() + at;
}

void CompletionIndex::Batch::append(QByteArrayView text, QByteArrayView key)
{
    const auto at = quint32(m_bytes.size());
    char *to = room(text.size() + key.size());
    std::memcpy(to, text.data(), size_t(text.size()));
    std::memcpy(to + text.size(), key.data(), size_t(key.size()));
    m_entries.append({headOf(key), at, quint16(text.size()), quint16(key.size())});
}

void CompletionIndex::Batch::add(QStringView entry)
{
    if (entry.isEmpty())
        return;
    const QStringView text = entry.size() > W ? entry.first(W) : entry;
    append(text.toUtf8(), keyOfText(text));
}

void CompletionIndex::Batch::addUtf8(QByteArrayView entry)
{
    if (entry.isEmpty())
        return;
    // Read as it comes, without a string made: the first 100 characters (UTF-16 code units),
    // and the key folded a character at a time, as QString folds it.
    using namespace platform;
    const auto *p = reinterpret_cast<const uchar *>(entry.data());
    const uchar *end = p + entry.size();
    const auto at = quint32(m_bytes.size());
    char *text = room(5 * std::min<qsizetype>(entry.size(), 4 * W));
    char *key = text + std::min<qsizetype>(entry.size(), 4 * W);
    char *k = key;
    int units = 0;
    bool invalid = false;
    const uchar *from = p;
    while (p < end && units < W) {
        if (*p < 0x80) {
            *k++ = char(*p >= 'A' && *p <= 'Z' ? *p + 32 : *p);
            ++p;
            ++units;
            continue;
        }
        char32_t c = 0;
        const uchar *next = utf8::decode(p, end, &c, &invalid);
        units += c > 0xFFFF ? 2 : 1;
        if (invalid || units > W)
            break;
        k = utf8::encode(QChar::toCaseFolded(c), k);
        p = next;
    }
    if (invalid || units > W) {
        // Stray bytes, or a character beyond U+FFFF cut in two: as the text shows.
        m_bytes.truncate(at);
        add(QString::fromUtf8(entry));
        return;
    }
    const auto length = qsizetype(p - from);
    const auto keyLength = qsizetype(k - key);
    std::memmove(text + length, key, size_t(keyLength));
    std::memcpy(text, from, size_t(length));
    m_bytes.truncate(at + length + keyLength);
    m_entries.append({headOf(QByteArrayView(text + length, keyLength)), at, quint16(length),
                      quint16(keyLength)});
}

QByteArrayView CompletionIndex::textOf(int index) const
{
    const Batch::Entry &e = m_list.m_entries[index];
    return QByteArrayView(m_list.m_bytes.constData() + e.at, e.length);
}

QByteArrayView CompletionIndex::keyOf(int index) const
{
    const Batch::Entry &e = m_list.m_entries[index];
    return QByteArrayView(m_list.m_bytes.constData() + e.at + e.length, e.keyLength);
}

void CompletionIndex::add(QStringView entry)
{
    Batch one;
    one.add(entry);
    add(std::move(one));
}

CompletionIndex::Batch CompletionIndex::release()
{
    Batch out = std::move(m_list);
    m_list = Batch();
    // Emptied, each keeps its capacity.
    out.m_bytes.resize(0);
    out.m_entries.clear();
    m_blocksDirty = false;
    m_blockTree.clear();
    m_listOrder.clear();
    m_listRank.clear();
    return out;
}

void CompletionIndex::add(Batch batch)
{
    if (batch.m_entries.empty())
        return;
    // By key, then by text; entries alike in both keep the order they came in.
    // Saves: 0.26 G more of those instructions (bench_session, callgrind): left to itself the
    // compiler calls all past the heads out of line, once for each tie.
    const auto less = [](const QByteArray &bytes) {
        return [&bytes](const Batch::Entry &a, const Batch::Entry &b) __attribute__((always_inline))
        {
            if (a.head != b.head)
                return a.head < b.head;
            const char *pa = bytes.constData() + a.at, *pb = bytes.constData() + b.at;
            if (int c = comparePadded(QByteArrayView(pa + a.length, a.keyLength),
                                      QByteArrayView(pb + b.length, b.keyLength)))
                return c < 0;
            if (int c = comparePadded(QByteArrayView(pa, a.length), QByteArrayView(pb, b.length)))
                return c < 0;
            return a.at < b.at;
        };
    };
    const bool fresh = m_list.m_entries.empty();
    if (fresh) {
        m_list = std::move(batch);
        std::sort(m_list.m_entries.begin(), m_list.m_entries.end(), less(m_list.m_bytes));
    } else {
        // Entries added during a session: each put in its place.
        const auto shift = quint32(m_list.m_bytes.size());
        m_list.m_bytes.append(batch.m_bytes);
        auto &entries = m_list.m_entries;
        for (Batch::Entry e : std::as_const(batch.m_entries)) {
            e.at += shift;
            entries.insert(
                std::upper_bound(entries.begin(), entries.end(), e, less(m_list.m_bytes)), e);
        }
    }
    m_listOrder.clear();
    m_listRank.clear();
    // After the fill the blocks are made at once, so the first keystroke finds them ready;
    // after a word added during the session, at the next keystroke.
    m_blocksDirty = true;
    if (fresh)
        rebuildBlocks();
}

bool CompletionIndex::earlier(int a, int b) const
{
    const int c = compareListOrder(textOf(a), textOf(b));
    return c != 0 ? c < 0 : a < b;
}

void CompletionIndex::rebuildBlocks() const
{
    if (!m_blocksDirty)
        return;
    const size_t n = size_t(size());
    const size_t blocks = (n + BlockSize - 1) / BlockSize;
    m_blockTree.assign(2 * blocks, 0);
    // Saves: 118 ms of this pass down to 48 a list of 1,000,000 words, whose texts, read in the
    // index's order, lie all over 50 MB; it made session start grow faster (bench_session).
    // The texts a few entries on are asked from memory while the ones at hand are compared.
    constexpr size_t Ahead = 16;
    const char *const bytes = m_list.m_bytes.constData();
    const auto &entries = m_list.m_entries;
    for (size_t i = 0; i < std::min(n, Ahead); ++i)
        __builtin_prefetch(bytes + entries[qsizetype(i)].at);
    for (size_t b = 0; b < blocks; ++b) {
        auto best = int(b * BlockSize);
        for (size_t i = b * BlockSize; i < std::min(n, (b + 1) * BlockSize); ++i) {
            if (i + Ahead < n)
                __builtin_prefetch(bytes + entries[qsizetype(i + Ahead)].at);
            if (i > b * BlockSize && earlier(int(i), best))
                best = int(i);
        }
        m_blockTree[blocks + b] = quint32(best);
    }
    // One comparison a node: the blocks' count in all, where a table over runs of 2^k blocks
    // took that count times log2 of it, each reading two texts far apart.
    for (size_t i = blocks; i-- > 1;) {
        const quint32 a = m_blockTree[2 * i], b = m_blockTree[2 * i + 1];
        m_blockTree[i] = earlier(int(b), int(a)) ? b : a;
    }
    m_blocksDirty = false;
}

int CompletionIndex::firstInList(int from, int to) const
{
    rebuildBlocks();
    int best = from;
    const auto scan = [&](int a, int b) {
        for (int i = a; i < b; ++i)
            if (earlier(i, best))
                best = i;
    };
    const int firstFull = (from + BlockSize - 1) / BlockSize;
    const int endFull = to / BlockSize; // blocks [firstFull, endFull) lie wholly inside
    if (firstFull >= endFull) {
        scan(from, to);
        return best;
    }
    scan(from, firstFull * BlockSize);
    scan(endFull * BlockSize, to);
    // Up the tree from both ends of the run of blocks, taking the nodes that lie wholly inside.
    const size_t blocks = m_blockTree.size() / 2;
    const auto take = [&](quint32 c) {
        if (earlier(int(c), best))
            best = int(c);
    };
    for (size_t l = size_t(firstFull) + blocks, r = size_t(endFull) + blocks; l < r;
         l /= 2, r /= 2) {
        if (l & 1)
            take(m_blockTree[l++]);
        if (r & 1)
            take(m_blockTree[--r]);
    }
    return best;
}

bool CompletionIndex::keyRange(const QString &typed, int *from, int *to) const
{
    if (typed.isEmpty() || typed.size() > W || m_list.m_entries.empty())
        return false;
    const QByteArray p = keyOfText(typed);
    const auto &entries = m_list.m_entries;
    const auto below = [&](const Batch::Entry &e) {
        return comparePrefix(
                   QByteArrayView(m_list.m_bytes.constData() + e.at + e.length, e.keyLength), p) <
               0;
    };
    const auto within = [&](const Batch::Entry &e) {
        return comparePrefix(
                   QByteArrayView(m_list.m_bytes.constData() + e.at + e.length, e.keyLength), p) ==
               0;
    };
    const auto lo = std::partition_point(entries.begin(), entries.end(), below);
    const auto hi = std::partition_point(lo, entries.end(), within);
    if (lo == hi)
        return false;
    *from = int(lo - entries.begin());
    *to = int(hi - entries.begin());
    return true;
}

int CompletionIndex::findFirst(const QString &typed) const
{
    int from = 0, to = 0;
    return keyRange(typed, &from, &to) ? firstInList(from, to) : -1;
}

QString CompletionIndex::entry(int index) const
{
    QByteArrayView text = textOf(index);
    while (!text.isEmpty() && uchar(text.back()) == Blank)
        text.chop(1);
    return QString::fromUtf8(text);
}

const std::vector<quint32> &CompletionIndex::listOrder() const
{
    const auto n = size_t(size());
    if (m_listOrder.size() != n) {
        m_listOrder.resize(n);
        for (size_t i = 0; i < n; ++i)
            m_listOrder[i] = quint32(i);
        std::stable_sort(m_listOrder.begin(), m_listOrder.end(), [this](quint32 a, quint32 b) {
            return compareListOrder(textOf(int(a)), textOf(int(b))) < 0;
        });
        m_listRank.resize(n);
        for (size_t i = 0; i < n; ++i)
            m_listRank[m_listOrder[i]] = quint32(i);
    }
    return m_listOrder;
}

int CompletionIndex::listRank(int index) const
{
    listOrder();
    return int(m_listRank[size_t(index)]);
}

QStringList CompletionIndex::list() const
{
    QStringList out;
    out.reserve(size());
    for (quint32 i : listOrder())
        out.append(entry(int(i)));
    return out;
}
