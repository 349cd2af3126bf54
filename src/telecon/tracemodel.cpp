#include "telecon/tracemodel.h"

#include "platform/windows1252.h"
#include "telecon/protocol.h"

#include <algorithm>

namespace telecon {

struct TraceModel::Block
{
    QByteArray bytes;
    // Where each line starts, and one more entry: the end of the last line.
    std::vector<qsizetype> starts;
};

TraceModel::TraceModel(int capacity, QObject *parent)
    : QAbstractListModel(parent), m_capacity(qMax(1, capacity))
{
    m_flushTimer.setSingleShot(true);
    connect(&m_flushTimer, &QTimer::timeout, this, &TraceModel::flush);
}

TraceModel::~TraceModel() = default;

QString TraceModel::connectionName(int connection)
{
    if (connection <= 0)
        return QStringLiteral("sckConnect");
    return QStringLiteral("sckConnection(%1)").arg(connection);
}

std::shared_ptr<const TraceModel::Block> TraceModel::blockOf(const QByteArray &wire)
{
    // A relayed line goes to every member in the same buffer: split it once.
    if (m_lastBlock && m_lastBlock->bytes.constData() == wire.constData() &&
        m_lastBlock->bytes.size() == wire.size())
        return m_lastBlock;
    auto block = std::make_shared<Block>();
    block->bytes = wire;
    qsizetype at = 0;
    while (at < wire.size()) {
        block->starts.push_back(at);
        const qsizetype end = wire.indexOf("\r\n", at);
        at = end < 0 ? wire.size() : end + 2;
    }
    block->starts.push_back(wire.size());
    m_lastBlock = block;
    return block;
}

void TraceModel::appendWire(int connection, const QByteArray &wire)
{
    if (wire.isEmpty())
        return;
    auto block = blockOf(wire);
    const qsizetype count = qsizetype(block->starts.size()) - 1;
    m_runs.push_back({m_end, connection, std::move(block), 0, count, nullptr});
    m_end += count;
    scheduleFlush();
}

void TraceModel::appendWireLine(int connection, const QByteArray &buffer, qsizetype from,
                                qsizetype length)
{
    auto block = blockOf(buffer);
    const auto &starts = block->starts;
    const auto at = std::lower_bound(starts.begin(), starts.end() - 1, from);
    const qsizetype line = qsizetype(at - starts.begin());
    if (at == starts.end() - 1 || *at != from || starts[size_t(line) + 1] < from + length) {
        // Not where the buffer's own lines are: the line alone.
        appendWire(connection, buffer.sliced(from, length) + "\r\n");
        return;
    }
    if (!m_runs.empty()) {
        Run &last = m_runs.back();
        if (last.block == block && last.connection == connection &&
            last.first + last.count == line) {
            ++last.count;
            ++m_end;
            scheduleFlush();
            return;
        }
    }
    m_runs.push_back({m_end, connection, std::move(block), line, 1, nullptr});
    ++m_end;
    scheduleFlush();
}

void TraceModel::appendText(const QString &line)
{
    if (!m_runs.empty()) {
        Run &last = m_runs.back();
        if (last.texts && last.first + last.count == last.texts->size()) {
            last.texts->append(line);
            ++last.count;
            ++m_end;
            scheduleFlush();
            return;
        }
    }
    auto texts = std::make_shared<QStringList>(QStringList{line});
    m_runs.push_back({m_end, 0, nullptr, 0, 1, std::move(texts)});
    ++m_end;
    scheduleFlush();
}

void TraceModel::scheduleFlush()
{
    if (m_flushTimer.isActive())
        return;
    const qint64 since = m_sinceFlush.isValid() ? m_sinceFlush.elapsed() : ShowInterval;
    m_flushTimer.start(int(qBound(qint64(0), ShowInterval - since, qint64(ShowInterval))));
}

void TraceModel::trimTo(qint64 base)
{
    m_base = base;
    while (!m_runs.empty() && m_runs.front().start + m_runs.front().count <= base)
        m_runs.pop_front();
    if (m_runs.empty() || m_runs.front().start >= base)
        return;
    Run &r = m_runs.front();
    const qsizetype drop = qsizetype(base - r.start);
    r.start = base;
    r.first += drop;
    r.count -= drop;
    // A long run of text lines gives back what scrolled out.
    if (r.texts && r.first > 1024 && r.first * 2 > r.texts->size()) {
        r.texts->remove(0, r.first);
        r.first = 0;
    }
}

void TraceModel::flush()
{
    m_flushTimer.stop();
    m_sinceFlush.start();
    const qint64 base = qMax(m_base, m_end - m_capacity);
    if (base > m_base) {
        // Announced lines that make way go first, in one removal.
        const qint64 gone = qMin(base, m_shown) - m_base;
        if (gone > 0) {
            beginRemoveRows({}, 0, int(gone - 1));
            trimTo(m_base + gone);
            endRemoveRows();
        }
        // Lines that came and went before the view saw them are never announced.
        trimTo(base);
        m_shown = qMax(m_shown, base);
    }
    if (m_end > m_shown) {
        const int from = int(m_shown - m_base);
        beginInsertRows({}, from, int(from + (m_end - m_shown) - 1));
        m_shown = m_end;
        endInsertRows();
        emit linesShown();
    }
}

QString TraceModel::lineAt(qint64 absolute) const
{
    // The run holding the line: the last one starting at or before it.
    auto it = std::upper_bound(m_runs.begin(), m_runs.end(), absolute,
                               [](qint64 a, const Run &r) { return a < r.start; });
    if (it == m_runs.begin())
        return {};
    const Run &r = *std::prev(it);
    const qsizetype i = r.first + qsizetype(absolute - r.start);
    if (r.texts)
        return r.texts->at(i);
    const Block &b = *r.block;
    qsizetype from = b.starts[size_t(i)], to = b.starts[size_t(i) + 1];
    if (to - from >= 2 && b.bytes.at(to - 2) == '\r' && b.bytes.at(to - 1) == '\n')
        to -= 2;
    return connectionName(r.connection) + QStringLiteral(": ") +
           shownText(platform::fromWindows1252(QByteArrayView(b.bytes).sliced(from, to - from)));
}

QString TraceModel::line(int row) const
{
    if (row < 0 || row >= rowCount())
        return {};
    return lineAt(m_base + row);
}

QStringList TraceModel::lines() const
{
    QStringList out;
    out.reserve(qsizetype(m_end - m_base));
    for (qint64 a = m_base; a < m_end; ++a)
        out.append(lineAt(a));
    return out;
}

int TraceModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_shown - m_base);
}

QVariant TraceModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    if (role == Qt::DisplayRole)
        return lineAt(m_base + index.row());
    return {};
}

} // namespace telecon
