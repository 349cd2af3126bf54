#include "records/patientlistmodel.h"

#include <QFontMetrics>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

PatientListModel::Rows::Rows(QChar separator) : m_separator(separator) {}

void PatientListModel::Rows::append(qint64 id, QByteArrayView first, QByteArrayView middle,
                                    QByteArrayView last)
{
    const auto start = quint32(m_names.size());
    // One growth of the bytes, then the names copied in.
    m_names.resize(m_names.size() + first.size() + middle.size() + last.size() + 2);
    char *at = m_names.data() + start;
    const auto put = [&at](QByteArrayView bytes) {
        if (!bytes.isEmpty())
            std::memcpy(at, bytes.data(), size_t(bytes.size()));
        at += bytes.size();
    };
    put(first);
    *at++ = ' ';
    put(middle);
    *at++ = ' ';
    put(last);
    m_ids.push_back(id);
    m_offsets.push_back(quint32(m_names.size()));
    if (m_keyField == 0)
        return;
    // The key is the first name at the row's start or the last name at its end.
    const QByteArrayView key = m_keyField == 1 ? first : last;
    m_keyLength.push_back(quint32(key.size()));
    if (std::any_of(key.begin(), key.end(), [](char c) { return uchar(c) >= 0x80; }))
        m_unusual.push_back(m_ids.size() - 1);
}

QString PatientListModel::Rows::key(size_t row) const
{
    const quint32 start = m_keyField == 1 ? m_offsets[row] : m_offsets[row + 1] - m_keyLength[row];
    return QString::fromUtf8(m_names.constData() + start, qsizetype(m_keyLength[row]))
        .toCaseFolded();
}

void PatientListModel::Rows::orderIgnoringCase()
{
    if (m_unusual.empty()) {
        m_keyLength = {};
        return;
    }
    // The plain rows are in order already (NOCASE folds exactly their letters); the few others
    // are sorted on their own and each put in its place among them.
    const size_t n = m_ids.size();
    std::vector<char> isUnusual(n, 0);
    for (size_t r : m_unusual)
        isUnusual[r] = 1;
    std::vector<size_t> plain;
    plain.reserve(n - m_unusual.size());
    for (size_t r = 0; r < n; ++r)
        if (!isUnusual[r])
            plain.push_back(r);
    std::vector<std::pair<QString, size_t>> others;
    for (size_t r : m_unusual)
        others.emplace_back(key(r), r);
    const auto before = [this](const QString &ka, size_t a, const QString &kb, size_t b) {
        if (int c = ka.compare(kb))
            return c < 0;
        return m_ids[a] < m_ids[b];
    };
    std::sort(others.begin(), others.end(), [&](const auto &a, const auto &b) {
        return before(a.first, a.second, b.first, b.second);
    });
    std::vector<size_t> order;
    order.reserve(n);
    auto from = plain.begin();
    for (const auto &[k, r] : others) {
        const auto at =
            std::upper_bound(from, plain.end(), std::make_pair(k, r), [&](const auto &o, size_t p) {
                return before(o.first, o.second, key(p), p);
            });
        order.insert(order.end(), from, at);
        order.push_back(r);
        from = at;
    }
    order.insert(order.end(), from, plain.end());

    std::vector<qint64> ids(n);
    std::vector<quint32> offsets{0};
    offsets.reserve(n + 1);
    QByteArray names;
    names.reserve(m_names.size());
    for (size_t i = 0; i < n; ++i) {
        const size_t r = order[i];
        ids[i] = m_ids[r];
        names.append(m_names.constData() + m_offsets[r],
                     qsizetype(m_offsets[r + 1] - m_offsets[r]));
        offsets.push_back(quint32(names.size()));
    }
    m_ids = std::move(ids);
    m_offsets = std::move(offsets);
    m_names = std::move(names);
    m_keyLength = {};
    m_unusual = {};
}

PatientListModel::PatientListModel(QObject *parent) : QAbstractListModel(parent) {}

void PatientListModel::setRows(Rows rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    m_rows.m_keyLength = {};
    m_rows.m_unusual = {};
    endResetModel();
}

void PatientListModel::clear()
{
    setRows(Rows());
}

int PatientListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.m_ids.size());
}

QString PatientListModel::text(int row) const
{
    const auto r = size_t(row);
    return QString::number(m_rows.m_ids[r]) + m_rows.m_separator +
           QString::fromUtf8(m_rows.m_names.constData() + m_rows.m_offsets[r],
                             qsizetype(m_rows.m_offsets[r + 1] - m_rows.m_offsets[r]));
}

QVariant PatientListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return QVariant();
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return text(index.row());
    return QVariant();
}

size_t PatientListModel::bytes() const
{
    return m_rows.m_ids.capacity() * sizeof(qint64) +
           m_rows.m_offsets.capacity() * sizeof(quint32) + size_t(m_rows.m_names.capacity());
}

int PatientListModel::widestRowWidth(const QFontMetrics &fm) const
{
    const size_t n = m_rows.m_ids.size();
    if (n == 0)
        return 0;
    // Shaping every row takes far too long (a million rows are a million strings), so the rows
    // are narrowed down in steps, reading the stored bytes:
    //  1. every row's width from its characters' whole-pixel advances, give or take twice the
    //     font's widest character;
    //  2. the rows that may still be the widest, when of printable ASCII, from the advances of
    //     their characters with the kerning of each pair, within a pixel or two;
    //  3. the rows left are measured properly.
    // The advances are asked of the font once.
    if (!m_advances || !(m_advances->metrics == fm))
        m_advances.emplace(fm);
    Advances &a = *m_advances;
    const QFontMetricsF fmf(fm);
    const auto wholeAdvance = [&](char16_t c) {
        if (c >= 32 && c < 127) {
            int &v = a.whole[c - 32];
            if (v < 0)
                v = fm.horizontalAdvance(QChar(c));
            return v;
        }
        auto it = a.others.constFind(c);
        if (it == a.others.constEnd())
            it = a.others.insert(c, fm.horizontalAdvance(QChar(c)));
        return *it;
    };
    // The advance of c after previous (0 at the start of a row), kerning included, in 64ths of
    // a pixel; asked of the font the first time the pair turns up.
    const auto step = [&](uchar previous, uchar c) {
        const QString pair = previous ? QString(QChar(previous)) + QChar(c) : QString(QChar(c));
        const qreal before = previous ? fmf.horizontalAdvance(QChar(previous)) : 0;
        return a.steps[previous ? previous - 31 : 0][c - 32] =
                   qint32(std::lround((fmf.horizontalAdvance(pair) - before) * 64));
    };
    const auto printable = [](uchar c) { return c >= 32 && c < 127; };
    const char16_t separator = m_rows.m_separator.unicode();
    const bool plainSeparator = printable(uchar(separator));
    int byte[256]; // whole advances of printable ASCII bytes, -1 for any other byte
    for (int c = 0; c < 256; ++c)
        byte[c] = printable(uchar(c)) ? wholeAdvance(char16_t(c)) : -1;
    int digitLeast = byte['0'], digitMost = byte['0'];
    for (int c = '1'; c <= '9'; ++c) {
        digitLeast = std::min(digitLeast, byte[c]);
        digitMost = std::max(digitMost, byte[c]);
    }
    const int fixed = wholeAdvance(separator) + 2 * byte[' '];
    const int loose = 2 * std::max(1, fm.maxWidth());

    // 1. Whole-pixel advances; the digits of the number, at the widest digit. Only worth it for
    //    long lists: it spares most rows the next step.
    std::vector<int> coarse;
    std::vector<size_t> candidates;
    int lowest = 0;
    if (n <= 4096) {
        candidates.resize(n);
        std::iota(candidates.begin(), candidates.end(), size_t(0));
    } else {
        coarse.resize(n);
        for (size_t r = 0; r < n; ++r) {
            const char *p = m_rows.m_names.constData() + m_rows.m_offsets[r];
            const char *end = m_rows.m_names.constData() + m_rows.m_offsets[r + 1];
            const qint64 id = m_rows.m_ids[r];
            int digits = id < 0 ? 2 : 1; // a minus sign is counted as one more digit
            for (quint64 v = id < 0 ? 0 - quint64(id) : quint64(id); v >= 10; v /= 10)
                ++digits;
            int sum = fixed + digits * digitMost;
            bool plain = true;
            for (const char *q = p; q < end; ++q) {
                const int w = byte[uchar(*q)];
                plain = plain && w >= 0;
                sum += w;
            }
            int spread = digits * (digitMost - digitLeast) + (id < 0 ? loose : 0);
            if (!plain) {
                sum = 0;
                for (QChar c : text(int(r)) + QStringLiteral("  "))
                    sum += wholeAdvance(c.unicode());
                spread = 0;
            }
            coarse[r] = sum;
            lowest = std::max(lowest, sum - loose - spread);
        }
        for (size_t r = 0; r < n; ++r)
            if (coarse[r] + loose >= lowest)
                candidates.push_back(r);
    }

    // 2. Kerned advances for the candidates of printable ASCII.
    std::vector<float> hi(candidates.size());
    float least = float(lowest);
    std::vector<uchar> chars(64);
    for (size_t i = 0; i < candidates.size(); ++i) {
        const size_t r = candidates[i];
        const char *p = m_rows.m_names.constData() + m_rows.m_offsets[r];
        const char *end = m_rows.m_names.constData() + m_rows.m_offsets[r + 1];
        if (!plainSeparator || !std::all_of(p, end, [&](char c) { return printable(c); })) {
            int sum = 0;
            for (QChar c : text(int(r)) + QStringLiteral("  "))
                sum += wholeAdvance(c.unicode());
            hi[i] = float(sum + loose);
            least = std::max(least, float(sum - loose));
            continue;
        }
        // The row's text: the number, the separator, the names and two blanks.
        char digits[24];
        char *d = digits + sizeof digits;
        const qint64 id = m_rows.m_ids[r];
        for (quint64 v = id < 0 ? 0 - quint64(id) : quint64(id);; v /= 10) {
            *--d = char('0' + v % 10);
            if (v < 10)
                break;
        }
        if (id < 0)
            *--d = '-';
        const size_t count = size_t(digits + sizeof digits - d) + 1 + size_t(end - p) + 2;
        if (chars.size() < count)
            chars.resize(count);
        uchar *c = chars.data();
        c = std::copy(d, digits + sizeof digits, c);
        *c++ = uchar(separator);
        c = std::copy(p, end, c);
        *c++ = ' ';
        *c++ = ' ';
        qint64 sum = 0;
        uchar previous = 0;
        for (const uchar *q = chars.data(); q < c; ++q) {
            qint32 v = a.steps[previous ? previous - 31 : 0][*q - 32];
            if (v == Advances::Unknown)
                v = step(previous, *q);
            sum += v;
            previous = *q;
        }
        const float estimate = float(sum) / 64.0f;
        // Positions are kept in 64ths of a pixel and the sum is rounded: within a pixel or so,
        // a little more for a long row.
        const float tolerance = 1.5f + float(count) / 32.0f;
        hi[i] = estimate + tolerance;
        least = std::max(least, estimate - tolerance);
    }

    // 3. The rows that may be the widest, measured from the most promising down, until no row
    //    left can be wider than the widest measured.
    std::vector<size_t> near;
    for (size_t i = 0; i < candidates.size(); ++i)
        if (hi[i] >= least)
            near.push_back(i);
    std::sort(near.begin(), near.end(), [&](size_t x, size_t y) { return hi[x] > hi[y]; });
    constexpr size_t MaxMeasured = 256;
    if (near.size() > MaxMeasured)
        near.resize(MaxMeasured);
    const QString blanks = QStringLiteral("  ");
    int widest = 0;
    for (size_t i : near) {
        if (hi[i] < float(widest))
            break;
        widest = std::max(widest, fm.horizontalAdvance(text(int(candidates[i])) + blanks));
    }
    return widest;
}
