#include "records/patientlistmodel.h"

#include "platform/utf8.h"

#include <QChar>
#include <QFont>
#include <algorithm>
#include <cstring>

namespace {
uchar lowerAscii(uchar c)
{
    return c >= 'A' && c <= 'Z' ? uchar(c + 32) : c;
}

// Appends key case-folded, in UTF-8, to out. True when that is not what the database's NOCASE
// compares (the key with A to Z folded), or when the key holds characters whose order differs
// between UTF-8 and UTF-16: such a row has to be put in its place.
bool foldKey(QByteArrayView key, QByteArray &out)
{
    using namespace platform;
    const auto *p = reinterpret_cast<const uchar *>(key.data());
    const uchar *end = p + key.size();
    const qsizetype start = out.size();
    bool moves = false, invalid = false;
    while (p < end) {
        if (*p < 0x80) {
            out.append(char(lowerAscii(*p++)));
            continue;
        }
        char32_t c = 0;
        p = utf8::decode(p, end, &c, &invalid);
        const char32_t folded = QChar::toCaseFolded(c);
        moves = moves || folded != c || c >= 0xE000;
        utf8::append(out, folded);
    }
    if (invalid) {
        // Compared as the text shows: each stray byte a replacement character.
        out.truncate(start);
        out.append(QString::fromUtf8(key).toCaseFolded().toUtf8());
    }
    return moves;
}

// A key as NOCASE holds it (A to Z folded) against a case-folded one. The first holds no
// character from U+E000, so byte order is the order of QString's comparison.
int compareWithFolded(QByteArrayView plain, QByteArrayView folded)
{
    const qsizetype n = std::min(plain.size(), folded.size());
    for (qsizetype i = 0; i < n; ++i) {
        const uchar x = lowerAscii(uchar(plain[i])), y = uchar(folded[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return plain.size() < folded.size() ? -1 : plain.size() > folded.size() ? 1 : 0;
}

// v in decimal at the end of a buffer; returns where it starts. Two digits at a time: a list's
// widest row is found by writing every row's number.
char *decimalBefore(char *end, qint64 v)
{
    static constexpr char Pairs[] = "00010203040506070809101112131415161718192021222324252627282930"
                                    "31323334353637383940414243444546474849505152535455565758596061"
                                    "62636465666768697071727374757677787980818283848586878889909192"
                                    "93949596979899";
    char *d = end;
    quint64 u = v < 0 ? 0 - quint64(v) : quint64(v);
    while (u >= 100) {
        const auto pair = unsigned(u % 100);
        u /= 100;
        *--d = Pairs[2 * pair + 1];
        *--d = Pairs[2 * pair];
    }
    if (u >= 10) {
        *--d = Pairs[2 * u + 1];
        *--d = Pairs[2 * u];
    } else {
        *--d = char('0' + u);
    }
    if (v < 0)
        *--d = '-';
    return d;
}

// What follows a row's text in its width: two blanks.
const QByteArray RowTail = QByteArrayLiteral("  ");

// How many decimal digits v has.
int decimalDigits(quint32 v)
{
    static constexpr quint32 Powers[] = {0,      10,      100,      1000,      10000,
                                         100000, 1000000, 10000000, 100000000, 1000000000};
    const int t = (32 - qCountLeadingZeroBits(v | 1)) * 1233 >> 12;
    return t + 1 - (v < Powers[t]);
}

} // namespace

PatientListModel::Rows::Rows(QChar separator) : m_separator(QString(separator).toUtf8()) {}

void PatientListModel::Rows::restart(QChar separator)
{
    m_separator = QString(separator).toUtf8();
    m_keyField = 0;
    m_namesFull = false;
    m_measure.reset();
    m_ids.clear();
    m_at.clear();
    // A block of one long row is of that row's size: only blocks of the usual size are kept.
    m_blocks.erase(std::remove_if(m_blocks.begin(), m_blocks.end(),
                                  [](const NameBlock &b) { return b.capacity != BlockSize; }),
                   m_blocks.end());
    for (NameBlock &b : m_blocks)
        b.used = 0;
    m_blocksUsed = 0;
    m_odd.clear();
    m_oddBytes.clear();
    dropOrderKeys();
    m_movedRow.clear();
    m_movedTo.clear();
    m_stayGaps.clear();
}

platform::TextWidths::Estimate
PatientListModel::Rows::estimate(size_t stored, QByteArrayView names, platform::TextWidths &widths,
                                 const Steps &steps, QByteArrayView tail, QByteArray &scratch) const
{
    using platform::TextWidths;
    // Most rows are a whole number and names of printable ASCII: summed where they are kept,
    // the number's digits counted rather than written.
    const quint32 id = m_ids[stored];
    if (!steps.digits || id == Odd::Mark)
        return otherEstimate(stored, names, widths, steps, tail, scratch);
    const auto separator = uchar(m_separator[0]);
    const auto *p = reinterpret_cast<const uchar *>(names.data());
    const int count = decimalDigits(id);
    const qint64 units = steps.digits->numberUnits(count) +
                         widths.plainUnits(separator, p, p + names.size()) +
                         steps.tailAfter[names.isEmpty() ? separator : p[names.size() - 1]];
    if (TextWidths::known(units))
        return TextWidths::plainEstimate(units, count + 1 + names.size() + tail.size());
    return otherEstimate(stored, names, widths, steps, tail, scratch);
}

void PatientListModel::Rows::append(const recordstables::PatientNumber &number,
                                    QByteArrayView first, QByteArrayView middle,
                                    QByteArrayView last)
{
    const auto row = quint32(m_ids.size());
    if (number.whole && *number.whole >= 0 && *number.whole < Odd::Mark) {
        m_ids.push_back(quint32(*number.whole));
    } else {
        m_ids.push_back(Odd::Mark);
        const auto at = quint32(m_oddBytes.size());
        if (number.whole) {
            char digits[24];
            char *end = digits + sizeof digits;
            const char *d = decimalBefore(end, *number.whole);
            m_oddBytes.append(d, end - d);
        } else {
            m_oddBytes.append(number.stored);
        }
        m_odd.push_back({row, at, quint32(m_oddBytes.size()) - at, number.whole.has_value(),
                         number.whole.value_or(std::numeric_limits<qint64>::min())});
    }

    const auto need = quint32(first.size() + middle.size() + last.size() + 2);
    if (!m_namesFull && (m_blocksUsed == 0 || m_blocks[m_blocksUsed - 1].used + need >
                                                  m_blocks[m_blocksUsed - 1].capacity)) {
        if (m_blocksUsed >= m_maxBlocks) {
            // Names of gigabytes: this row and every one after it are listed by number alone.
            m_namesFull = true;
        } else {
            if (m_blocksUsed == m_blocks.size() || need > BlockSize) {
                // A row longer than a block has a block of its own.
                const quint32 capacity = std::max(BlockSize, need);
                m_blocks.insert(m_blocks.begin() + qsizetype(m_blocksUsed),
                                {std::unique_ptr<char[]>(new char[capacity]), 0, capacity});
            }
            ++m_blocksUsed;
        }
    }
    QByteArrayView written;
    if (m_namesFull) {
        m_at.push_back(NoNames);
        first = middle = last = QByteArrayView();
    } else {
        NameBlock &block = m_blocks[m_blocksUsed - 1];
        m_at.push_back(quint32(m_blocksUsed - 1) << BlockBits | block.used);
        char *const start = block.bytes.get() + block.used;
        char *at = start;
        // Names are short: copied in two overlapping moves of a fixed size rather than by a call.
        const auto put = [&at](QByteArrayView bytes) {
            const auto n = size_t(bytes.size());
            const char *from = bytes.data();
            if (n >= 8 && n <= 16) {
                std::memcpy(at, from, 8);
                std::memcpy(at + n - 8, from + n - 8, 8);
            } else if (n >= 4 && n < 8) {
                std::memcpy(at, from, 4);
                std::memcpy(at + n - 4, from + n - 4, 4);
            } else if (n > 0 && n < 4) {
                at[0] = from[0];
                at[n / 2] = from[n / 2];
                at[n - 1] = from[n - 1];
            } else if (n > 16) {
                std::memcpy(at, from, n);
            }
            at += n;
        };
        put(first);
        *at++ = ' ';
        put(middle);
        *at++ = ' ';
        put(last);
        // A block of one long row takes no other, so every offset stays within BlockBits.
        block.used = block.capacity > BlockSize ? block.capacity : block.used + need;
        written = QByteArrayView(start, need);
    }
    if (m_measure) {
        // Summed while the names are at hand.
        Measure &m = *m_measure;
        m.near.offer(row, estimate(row, written, *m.widths, m.steps, m.tail, m.scratch));
    }

    if (m_keyField == 0)
        return;
    // The key is the first name at the row's start or the last name at its end.
    const QByteArrayView key = m_keyField == 1 ? first : last;
    bool unusual = false, blank = false;
    for (const char c : key) {
        unusual = unusual || uchar(c) >= 0x80;
        blank = blank || c == ' ';
    }
    if (blank)
        m_blankKeys.push_back({row, quint32(key.size())});
    if (unusual)
        m_unusual.push_back(row);
}

qint64 PatientListModel::Rows::orderNumber(size_t stored) const
{
    const quint32 id = m_ids[stored];
    if (id != Odd::Mark)
        return qint64(id);
    const Odd *odd = oddOf(stored);
    return odd ? odd->whole : std::numeric_limits<qint64>::min();
}

QByteArrayView PatientListModel::Rows::key(size_t stored) const
{
    // Saves: a length a row while a list by name is ordered, 1 MB of a million rows' 6 MB
    // beyond the compact list (bench_search, memory of Show All by last name).
    // A key without a blank runs from the row's start to its first blank (a first name), or
    // from its last blank to its end (a last name); only a key with a blank keeps its length.
    const QByteArrayView all = names(stored);
    if (all.isEmpty())
        return all;
    const auto blank = std::lower_bound(
        m_blankKeys.begin(), m_blankKeys.end(), stored,
        [](const std::pair<quint32, quint32> &k, size_t r) { return k.first < r; });
    if (blank != m_blankKeys.end() && blank->first == stored)
        return m_keyField == 1 ? all.first(blank->second) : all.last(blank->second);
    if (m_keyField == 1)
        return all.first(all.indexOf(' '));
    return all.sliced(all.lastIndexOf(' ') + 1);
}

const PatientListModel::Rows::Odd *PatientListModel::Rows::oddOf(size_t stored) const
{
    const auto it = std::lower_bound(m_odd.begin(), m_odd.end(), stored,
                                     [](const Odd &o, size_t r) { return o.row < r; });
    return it != m_odd.end() && it->row == stored ? &*it : nullptr;
}

void PatientListModel::Rows::dropOrderKeys()
{
    m_blankKeys.clear();
    m_unusual.clear();
}

void PatientListModel::Rows::orderIgnoringCase()
{
    // Only a row whose key folds otherwise than NOCASE folds it can be out of place: every
    // other row keeps the database's order, and the few that move are sorted on their own and
    // each put in its place among the rows that stay.
    struct Moving
    {
        quint32 row;
        quint32 at; // of its folded key
        quint32 length;
    };
    std::vector<Moving> moving;
    QByteArray folded;
    for (quint32 r : m_unusual) {
        const auto at = quint32(folded.size());
        if (foldKey(key(r), folded))
            moving.push_back({r, at, quint32(folded.size()) - at});
        else
            folded.truncate(at);
    }
    if (moving.empty()) {
        dropOrderKeys();
        return;
    }
    const auto foldedOf = [&folded](const Moving &m) {
        return QByteArrayView(folded.constData() + m.at, m.length);
    };
    std::sort(moving.begin(), moving.end(), [&](const Moving &a, const Moving &b) {
        const QByteArrayView ka = foldedOf(a), kb = foldedOf(b);
        if (int c = platform::utf8::compareAsUtf16(ka.data(), ka.size(), kb.data(), kb.size()))
            return c < 0;
        const qint64 na = orderNumber(a.row), nb = orderNumber(b.row);
        if (na != nb)
            return na < nb;
        return a.row < b.row;
    });

    const size_t m = moving.size();
    m_stayGaps.resize(m);
    for (size_t k = 0; k < m; ++k)
        m_stayGaps[k] = moving[k].row;
    std::sort(m_stayGaps.begin(), m_stayGaps.end());
    for (size_t k = 0; k < m; ++k)
        m_stayGaps[k] -= quint32(k);
    m_movedRow.resize(m);
    m_movedTo.resize(m);
    const size_t staying = size() - m;
    const auto stayingRow = [this](size_t j) {
        return j + size_t(std::upper_bound(m_stayGaps.begin(), m_stayGaps.end(), quint32(j)) -
                          m_stayGaps.begin());
    };
    size_t from = 0;
    for (size_t k = 0; k < m; ++k) {
        const Moving &mv = moving[k];
        const QByteArrayView movingKey = foldedOf(mv);
        const qint64 id = orderNumber(mv.row);
        // Whether staying row j comes before this one.
        const auto before = [&](size_t j) {
            const size_t r = stayingRow(j);
            if (const int c = compareWithFolded(key(r), movingKey))
                return c < 0;
            const qint64 n = orderNumber(r);
            return n != id ? n < id : r < mv.row;
        };
        // The first staying row that comes after this one. The places rise with the rows that
        // move, a few rows apart: found by steps doubling from the last place, then halving.
        size_t lo = from, hi = from;
        for (size_t step = 1; hi < staying && before(hi); step *= 2) {
            lo = hi + 1;
            hi = from + step;
        }
        hi = std::min(hi, staying);
        while (lo < hi) {
            const size_t mid = lo + (hi - lo) / 2;
            if (before(mid))
                lo = mid + 1;
            else
                hi = mid;
        }
        m_movedRow[k] = mv.row;
        m_movedTo[k] = quint32(lo + k);
        from = lo;
    }
    dropOrderKeys();
}

size_t PatientListModel::Rows::stored(size_t r) const
{
    if (m_movedRow.empty())
        return r;
    const auto it = std::lower_bound(m_movedTo.begin(), m_movedTo.end(), quint32(r));
    const auto k = size_t(it - m_movedTo.begin());
    if (it != m_movedTo.end() && *it == r)
        return m_movedRow[k];
    const size_t j = r - k; // its place among the rows that stayed
    return j + size_t(std::upper_bound(m_stayGaps.begin(), m_stayGaps.end(), quint32(j)) -
                      m_stayGaps.begin());
}

platform::TextWidths::Pieces PatientListModel::Rows::storedPieces(size_t stored, QByteArray &digits,
                                                                  QByteArrayView tail) const
{
    const quint32 id = m_ids[stored];
    if (id != Odd::Mark) {
        // The number and the separator in one piece.
        constexpr qsizetype Room = 32;
        if (digits.size() < Room)
            digits.resize(Room);
        char *const end = digits.data() + Room - m_separator.size();
        for (qsizetype i = 0; i < m_separator.size(); ++i)
            end[i] = m_separator[i];
        const char *d = decimalBefore(end, id);
        return {QByteArrayView(d, end + m_separator.size() - d), names(stored), tail, {}};
    }
    QByteArrayView number;
    if (const Odd *odd = oddOf(stored))
        number = QByteArrayView(m_oddBytes.constData() + odd->at, odd->length);
    return {number, QByteArrayView(m_separator), names(stored), tail};
}

void PatientListModel::Rows::measure(std::shared_ptr<platform::TextWidths> widths,
                                     const QByteArray &tail)
{
    m_measure.reset();
    if (size() > 0 || !widths)
        return;
    m_measure = std::make_unique<Measure>();
    m_measure->steps = stepsOf(*widths, tail);
    m_measure->widths = std::move(widths);
    m_measure->tail = tail;
}

int PatientListModel::Rows::widest(platform::TextWidths &widths, QByteArrayView tail) const
{
    // The widest row is the same whatever the order: the rows are read as they came.
    const auto pieces = [this, tail](size_t i, QByteArray &number) {
        return storedPieces(i, number, tail);
    };
    if (m_measure && m_measure->widths.get() == &widths && m_measure->tail == tail)
        return widths.shapedWidest(m_measure->near, pieces);
    const Steps steps = stepsOf(widths, tail);
    QByteArray scratch;
    return widths.widest(
        size(), [&](size_t i) { return estimate(i, names(i), widths, steps, tail, scratch); },
        pieces);
}

platform::TextWidths::Estimate PatientListModel::Rows::estimate(size_t stored,
                                                                platform::TextWidths &widths,
                                                                QByteArrayView tail,
                                                                QByteArray &scratch) const
{
    return estimate(stored, names(stored), widths, stepsOf(widths, tail), tail, scratch);
}

PatientListModel::Rows::Steps PatientListModel::Rows::stepsOf(platform::TextWidths &widths,
                                                              QByteArrayView tail) const
{
    Steps steps;
    if (m_separator.size() != 1)
        return steps;
    steps.digits = widths.digitSteps(m_separator[0]);
    if (!steps.digits)
        return steps;
    const auto *t = reinterpret_cast<const uchar *>(tail.data());
    for (unsigned last = 0; last < 256; ++last)
        steps.tailAfter[last] = widths.plainUnits(last, t, t + tail.size());
    return steps;
}

platform::TextWidths::Estimate
PatientListModel::Rows::otherEstimate(size_t stored, QByteArrayView names,
                                      platform::TextWidths &widths, const Steps &steps,
                                      QByteArrayView tail, QByteArray &scratch) const
{
    // Names beyond printable ASCII after a whole number: the number and separator are summed
    // as counted.
    const quint32 id = m_ids[stored];
    if (steps.digits && id != Odd::Mark) {
        const int count = decimalDigits(id);
        return widths.estimate({names, tail}, uchar(m_separator[0]),
                               steps.digits->numberUnits(count), count + 1);
    }
    return widths.estimate(storedPieces(stored, scratch, tail));
}

QString PatientListModel::Rows::text(size_t r) const
{
    QByteArray digits;
    QByteArray bytes;
    for (const QByteArrayView piece : storedPieces(stored(r), digits))
        bytes.append(piece);
    return QString::fromUtf8(bytes);
}

std::optional<qint64> PatientListModel::Rows::patientId(size_t r) const
{
    const size_t s = stored(r);
    const quint32 id = m_ids[s];
    if (id != Odd::Mark)
        return qint64(id);
    const Odd *odd = oddOf(s);
    if (odd && odd->opens)
        return odd->whole;
    return std::nullopt;
}

size_t PatientListModel::Rows::bytes() const
{
    size_t names = m_blocks.capacity() * sizeof(NameBlock);
    for (const NameBlock &b : m_blocks)
        names += b.capacity;
    return m_ids.bytes() + m_at.bytes() + names + m_odd.capacity() * sizeof(Odd) +
           size_t(m_oddBytes.capacity()) +
           m_blankKeys.capacity() * sizeof(std::pair<quint32, quint32>) +
           (m_unusual.capacity() + m_movedRow.capacity() + m_movedTo.capacity() +
            m_stayGaps.capacity()) *
               sizeof(quint32);
}

PatientListModel::PatientListModel(QObject *parent) : QAbstractListModel(parent) {}

void PatientListModel::setRows(Rows rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

void PatientListModel::clear()
{
    beginResetModel();
    m_rows.restart();
    endResetModel();
}

PatientListModel::Rows PatientListModel::reuse(QChar separator)
{
    if (m_rows.size() > 0)
        clear();
    Rows rows = std::move(m_rows);
    m_rows = Rows();
    rows.restart(separator);
    return rows;
}

int PatientListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QModelIndex PatientListModel::index(int row, int column, const QModelIndex &parent) const
{
    // A list view asks for every row's index each time it lays the list out.
    return row >= 0 && size_t(row) < m_rows.size() && column == 0 && !parent.isValid()
               ? createIndex(row, column)
               : QModelIndex();
}

QVariant PatientListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return QVariant();
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return text(index.row());
    return QVariant();
}

int PatientListModel::widestRowWidth(const QFont &font) const
{
    if (m_rows.size() == 0)
        return 0;
    // The font's table of widths is kept for the next list.
    if (!m_widths || !m_widths->sameFont(font))
        m_widths = platform::TextWidths::of(font);
    return m_rows.widest(*m_widths, RowTail);
}

void PatientListModel::measureAsFilled(Rows &rows, const QFont &font) const
{
    if (!m_widths || !m_widths->sameFont(font))
        m_widths = platform::TextWidths::of(font);
    rows.measure(m_widths, RowTail);
}
