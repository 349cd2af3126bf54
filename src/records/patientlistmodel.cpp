#include "records/patientlistmodel.h"

#include <QFontMetrics>
#include <algorithm>
#include <numeric>

PatientListModel::Rows::Rows(QChar separator) : m_separator(separator) {}

void PatientListModel::Rows::append(qint64 id, QByteArrayView first, QByteArrayView middle,
                                    QByteArrayView last)
{
    const auto start = quint32(m_names.size());
    m_names.append(first);
    const auto firstEnd = quint32(m_names.size());
    m_names.append(' ');
    m_names.append(middle);
    m_names.append(' ');
    const auto lastStart = quint32(m_names.size());
    m_names.append(last);
    const auto end = quint32(m_names.size());
    m_ids.push_back(id);
    m_offsets.push_back(end);
    if (m_keyField == 0)
        return;
    const quint32 keyStart = m_keyField == 1 ? start : lastStart;
    const quint32 keyEnd = m_keyField == 1 ? firstEnd : end;
    m_keyStart.push_back(keyStart);
    m_keyLength.push_back(keyEnd - keyStart);
    const char *p = m_names.constData() + keyStart;
    if (std::any_of(p, p + (keyEnd - keyStart), [](char c) { return uchar(c) >= 0x80; }))
        m_unusual.push_back(m_ids.size() - 1);
}

QString PatientListModel::Rows::key(size_t row) const
{
    return QString::fromUtf8(m_names.constData() + m_keyStart[row], qsizetype(m_keyLength[row]))
        .toCaseFolded();
}

void PatientListModel::Rows::orderIgnoringCase()
{
    if (m_unusual.empty()) {
        m_keyStart = {};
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
    m_keyStart = {};
    m_keyLength = {};
    m_unusual = {};
}

PatientListModel::PatientListModel(QObject *parent) : QAbstractListModel(parent) {}

void PatientListModel::setRows(Rows rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    m_rows.m_keyStart = {};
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
    // As the word lists measure: estimated from the characters' own advances, then the rows
    // near the widest estimate measured properly. The estimate reads the stored bytes, so a
    // million rows need no million strings.
    int ascii[128];
    for (int i = 0; i < 128; ++i)
        ascii[i] = fm.horizontalAdvance(QChar(i));
    std::vector<int> estimate(n);
    int most = 0;
    for (size_t r = 0; r < n; ++r) {
        int sum = ascii[m_rows.m_separator.unicode() & 127];
        for (char d : QByteArray::number(m_rows.m_ids[r]))
            sum += ascii[uchar(d) & 127];
        const char *p = m_rows.m_names.constData() + m_rows.m_offsets[r];
        const char *end = m_rows.m_names.constData() + m_rows.m_offsets[r + 1];
        bool plain = true;
        for (const char *q = p; q < end; ++q) {
            if (uchar(*q) >= 0x80) {
                plain = false;
                break;
            }
            sum += ascii[uchar(*q)];
        }
        if (!plain)
            sum = fm.horizontalAdvance(text(int(r)));
        estimate[r] = sum;
        most = std::max(most, sum);
    }
    const int slack = 2 * std::max(1, fm.maxWidth());
    std::vector<size_t> near;
    for (size_t r = 0; r < n; ++r)
        if (estimate[r] + slack >= most)
            near.push_back(r);
    constexpr size_t MaxMeasured = 256;
    if (near.size() > MaxMeasured) {
        std::nth_element(near.begin(), near.begin() + MaxMeasured, near.end(),
                         [&](size_t a, size_t b) { return estimate[a] > estimate[b]; });
        near.resize(MaxMeasured);
    }
    const QString blanks = QStringLiteral("  ");
    int widest = 0;
    for (size_t r : near)
        widest = std::max(widest, fm.horizontalAdvance(text(int(r)) + blanks));
    return widest;
}
