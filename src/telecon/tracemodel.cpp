/*
 * Keeps a bounded trace of the room's traffic as a list model: wire buffers and text lines go in
 * as runs, each a stretch of consecutive lines from one shared block of bytes or one shared list
 * of texts. Lines are numbered absolutely from m_base to m_end, and m_shown marks how far the view
 * has been told. Appends only add runs and arm a throttled flush, which drops the oldest lines to
 * stay within the line capacity and the byte budget, then announces the new ones. Every block adds
 * its bytes to one shared counter and takes them back when it goes.
 */
#include "telecon/tracemodel.h"

#include "platform/windows1252.h"
#include "telecon/protocol.h"

#include <QHash>

#include <algorithm>

namespace telecon {

namespace {
// A buffer up to this size is kept whole, shared with the socket; a larger one would keep its
// every byte alive for one short line.
constexpr qsizetype SharedLimit = 256 * 1024;
// Copied lines are gathered in blocks of this size, so dropping old lines frees memory.
constexpr qsizetype CopyBlockBytes = 64 * 1024;
constexpr qint64 TextOverhead = 32;

QByteArray cutMark(qsizetype length)
{
    return "\x85 [cut: " + QByteArray::number(length) + " bytes]"; // "…" in the code page
}

// Two bytes per character plus a fixed overhead, so a 10-character line costs 52.
qint64 textCost(const QString &s)
{
    return qint64(s.size()) * qint64(sizeof(QChar)) + TextOverhead;
}

// Where each line of a buffer starts, and one more entry: the end of the last line.
std::vector<qsizetype> lineStarts(const QByteArray &wire, bool *longLine)
{
    // A line without CR LF runs to the buffer's end, so "a\r\nb" gives {0, 3, 4}, two lines, and
    // an empty buffer gives {0}, no lines.
    std::vector<qsizetype> starts;
    *longLine = false;
    qsizetype at = 0;
    while (at < wire.size()) {
        starts.push_back(at);
        const qsizetype end = wire.indexOf("\r\n", at);
        const qsizetype lineEnd = end < 0 ? wire.size() : end;
        *longLine = *longLine || lineEnd - at > TraceModel::MaxLineBytes;
        at = end < 0 ? wire.size() : end + 2;
    }
    starts.push_back(wire.size());
    return starts;
}

QByteArrayView lineOf(const QByteArray &bytes, const std::vector<qsizetype> &starts, size_t i)
{
    qsizetype from = starts[i], to = starts[i + 1];
    if (to - from >= 2 && bytes.at(to - 2) == '\r' && bytes.at(to - 1) == '\n')
        to -= 2;
    return QByteArrayView(bytes).sliced(from, to - from);
}
} // namespace

// counted is what the block added to the shared counter; the destructor takes it back, so held
// bytes fall only when the last run, segment or cache holding the block lets it go.
struct TraceModel::Block
{
    explicit Block(std::shared_ptr<qint64> counter) : held(std::move(counter)) {}
    ~Block() { *held -= counted; }
    Q_DISABLE_COPY(Block)
    void count(qint64 n)
    {
        counted += n;
        *held += n;
    }

    QByteArray bytes;
    // Where each line starts, and one more entry: the end of the last line.
    std::vector<qsizetype> starts;
    std::shared_ptr<qint64> held;
    qint64 counted = 0;
};

TraceModel::TraceModel(int capacity, QObject *parent, qint64 byteBudget)
    : QAbstractListModel(parent), m_capacity(qMax(1, capacity)),
      m_budget(qMax<qint64>(byteBudget, 4 * CopyBlockBytes)), m_held(std::make_shared<qint64>(0))
{
    m_flushTimer.setSingleShot(true);
    connect(&m_flushTimer, &QTimer::timeout, this, &TraceModel::flush);
}

TraceModel::~TraceModel() = default;

// Any number of 0 or below reads as sckConnect, so the reader's -1 and destination 0 get the same
// name.
QString TraceModel::connectionName(int connection)
{
    if (connection <= 0)
        return QStringLiteral("sckConnect");
    return QStringLiteral("sckConnection(%1)").arg(connection);
}

// The last buffer is recognised by its data pointer and size, so one buffer appended for several
// connections is scanned once. One with an over-long line, or larger than SharedLimit, is marked
// TooLarge and yields null; otherwise the block shares its bytes and counts their capacity and the
// line table.
std::shared_ptr<const TraceModel::Block> TraceModel::sharedBlock(const QByteArray &buffer)
{
    if (m_lastSource.constData() != buffer.constData() || m_lastSource.size() != buffer.size()) {
        m_lastSource = buffer;
        m_lastSegments.clear();
        bool longLine = false;
        std::vector<qsizetype> starts = lineStarts(buffer, &longLine);
        if (longLine || buffer.size() > SharedLimit) {
            m_lastKind = Kind::TooLarge;
            return nullptr;
        }
        auto block = std::make_shared<Block>(m_held);
        block->bytes = buffer;
        block->starts = std::move(starts);
        block->count(qint64(buffer.capacity()) +
                     qint64(block->starts.capacity() * sizeof(qsizetype)));
        m_lastKind = Kind::Shared;
        m_lastSegments.push_back({block, 0, qsizetype(block->starts.size()) - 1});
    }
    if (m_lastKind != Kind::Shared)
        return nullptr;
    return m_lastSegments.front().block;
}

const std::vector<TraceModel::Segment> &TraceModel::segmentsOf(const QByteArray &wire)
{
    if (sharedBlock(wire) || m_lastKind == Kind::Copied)
        return m_lastSegments;
    // Too large to keep whole: the newest lines that the pane can hold, copied and cut.
    bool longLine = false;
    const std::vector<qsizetype> starts = lineStarts(wire, &longLine);
    const size_t n = starts.size() - 1;
    size_t from = n;
    qint64 bytes = 0;
    // Walks back from the newest line while the pane has room, estimating each line at no more
    // than MaxLineBytes plus 64 for its mark; the line that would take the estimate past half the
    // budget is left out.
    while (from > 0 && n - from < size_t(m_capacity)) {
        bytes += qMin(starts[from] - starts[from - 1], MaxLineBytes + 64);
        if (bytes > m_budget / 2)
            break;
        --from;
    }
    for (size_t i = from; i < n; ++i) {
        const Segment s = copyLine(lineOf(wire, starts, i));
        if (!m_lastSegments.empty() && m_lastSegments.back().block == s.block &&
            m_lastSegments.back().first + m_lastSegments.back().count == s.first)
            ++m_lastSegments.back().count;
        else
            m_lastSegments.push_back(s);
    }
    m_lastKind = Kind::Copied;
    return m_lastSegments;
}

TraceModel::Segment TraceModel::copyLine(QByteArrayView line)
{
    const qsizetype keep = qMin(line.size(), MaxLineBytes);
    const QByteArray mark = keep < line.size() ? cutMark(line.size()) : QByteArray();
    const qsizetype size = keep + mark.size() + 2;
    // A new block is opened when this line would not fit, counted at its full reserved size at
    // once; each line then adds only its entry in the line table.
    if (!m_copies || m_copies->bytes.size() + size > CopyBlockBytes) {
        m_copies = std::make_shared<Block>(m_held);
        m_copies->bytes.reserve(CopyBlockBytes);
        m_copies->starts.push_back(0);
        m_copies->count(CopyBlockBytes);
    }
    Block &b = *m_copies;
    b.bytes.append(line.first(keep));
    b.bytes.append(mark);
    b.bytes.append("\r\n");
    b.starts.push_back(b.bytes.size());
    b.count(qint64(sizeof(qsizetype)));
    return {m_copies, qsizetype(b.starts.size()) - 2, 1};
}

// Extends the last run when the segment continues it in the same block for the same connection, so
// a stream of lines costs one run.
void TraceModel::appendSegment(int connection, const Segment &s)
{
    if (!m_runs.empty()) {
        Run &last = m_runs.back();
        if (last.block == s.block && last.connection == connection &&
            last.first + last.count == s.first) {
            last.count += s.count;
            m_end += s.count;
            return;
        }
    }
    m_runs.push_back({m_end, connection, s.block, s.first, s.count, nullptr});
    m_end += s.count;
}

void TraceModel::appendCopy(int connection, QByteArrayView line)
{
    appendSegment(connection, copyLine(line));
    appended();
}

// An immediate flush needs more than one line held, as budgetBase never drops the newest;
// otherwise the throttled flush is armed.
void TraceModel::appended()
{
    // Over budget: the oldest lines make way now, not at the next announcement.
    if (*m_held > m_budget && m_end - m_base > 1)
        flush();
    else
        scheduleFlush();
}

void TraceModel::appendWire(int connection, const QByteArray &wire)
{
    if (wire.isEmpty())
        return;
    // The segments of a buffer sent to every member are made once and shared, not copied.
    for (const Segment &s : segmentsOf(wire))
        appendSegment(connection, s);
    appended();
}

void TraceModel::appendWireLine(int connection, const QByteArray &buffer, qsizetype from,
                                qsizetype length)
{
    const QByteArrayView slice = QByteArrayView(buffer).sliced(from, length);
    if (length > MaxLineBytes || buffer.size() > SharedLimit) {
        appendCopy(connection, slice);
        return;
    }
    auto block = sharedBlock(buffer);
    if (!block) {
        appendCopy(connection, slice);
        return;
    }
    const auto &starts = block->starts;
    const auto at = std::lower_bound(starts.begin(), starts.end() - 1, from);
    const qsizetype line = qsizetype(at - starts.begin());
    if (at == starts.end() - 1 || *at != from || starts[size_t(line) + 1] < from + length) {
        // Not where the buffer's own lines are: the line alone.
        appendCopy(connection, slice);
        return;
    }
    appendSegment(connection, {std::move(block), line, 1});
    appended();
}

void TraceModel::appendText(const QString &given)
{
    QString line = given;
    if (line.size() > MaxLineBytes) {
        const qsizetype length = line.size();
        line.truncate(MaxLineBytes);
        line += QStringLiteral("\u2026 [cut: %1 characters]").arg(length);
    }
    *m_held += textCost(line);
    if (!m_runs.empty()) {
        Run &last = m_runs.back();
        // Text joins the last run's list only when that run is a text run reaching the list's end;
        // otherwise a new run with its own list starts.
        if (last.texts && last.first + last.count == last.texts->size()) {
            last.texts->append(line);
            ++last.count;
            ++m_end;
            appended();
            return;
        }
    }
    auto texts = std::make_shared<QStringList>(QStringList{line});
    m_runs.push_back({m_end, 0, nullptr, 0, 1, std::move(texts)});
    ++m_end;
    appended();
}

void TraceModel::scheduleFlush()
{
    // An armed timer is left alone; a new one waits what remains of ShowInterval since the last
    // flush, such as ShowInterval less 30 ms when that was 30 ms ago, and nothing before any
    // flush.
    if (m_flushTimer.isActive())
        return;
    const qint64 since = m_sinceFlush.isValid() ? m_sinceFlush.elapsed() : ShowInterval;
    m_flushTimer.start(int(qBound(qint64(0), ShowInterval - since, qint64(ShowInterval))));
}

// Returns the first absolute line to keep. Runs are counted off whole, oldest first: a text run
// frees each text's cost, a block run frees its block only when no later run still uses it.
qint64 TraceModel::budgetBase() const
{
    if (*m_held <= m_budget)
        return m_base;
    // Down to three quarters, so that a steady stream does not make way line by line.
    const qint64 target = m_budget / 4 * 3;
    QHash<const Block *, int> users;
    for (const Run &r : m_runs)
        if (r.block)
            ++users[r.block.get()];
    qint64 held = *m_held;
    for (const Run &r : m_runs) {
        if (held <= target)
            return r.start;
        if (r.block) {
            if (--users[r.block.get()] == 0)
                held -= r.block->counted;
        } else {
            for (qsizetype i = r.first; i < r.first + r.count; ++i)
                held -= textCost(r.texts->at(i));
        }
    }
    // The newest line stays.
    return m_end - 1;
}

// Text lines are removed from their list and their cost given back; a block run only moves its
// first index, and the block stays counted until no run holds it.
void TraceModel::trimTo(qint64 base)
{
    m_base = base;
    const auto dropTexts = [this](Run &r, qsizetype n) {
        for (qsizetype i = r.first; i < r.first + n; ++i)
            *m_held -= textCost(r.texts->at(i));
        r.texts->remove(r.first, n);
    };
    while (!m_runs.empty() && m_runs.front().start + m_runs.front().count <= base) {
        if (m_runs.front().texts)
            dropTexts(m_runs.front(), m_runs.front().count);
        m_runs.pop_front();
    }
    if (m_runs.empty() || m_runs.front().start >= base)
        return;
    Run &r = m_runs.front();
    const qsizetype drop = qsizetype(base - r.start);
    r.start = base;
    r.count -= drop;
    if (r.texts)
        dropTexts(r, drop); // what scrolled out is given back at once
    else
        r.first += drop;
}

void TraceModel::flush()
{
    // Letting go of the cached buffer and its segments releases their blocks, so only runs keep
    // bytes counted when the budget is checked.
    m_flushTimer.stop();
    m_sinceFlush.start();
    m_lastSource = QByteArray();
    m_lastSegments.clear();
    const qint64 base = std::max({m_base, m_end - m_capacity, budgetBase()});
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

// A number before the first run gives an empty string. Text lines come back as stored; block lines
// are decoded from Windows-1252 and prefixed with their connection's name.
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
    return connectionName(r.connection) + QStringLiteral(": ") +
           shownText(platform::fromWindows1252(lineOf(b.bytes, b.starts, size_t(i))));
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

// Only announced lines are rows; lines() also returns those awaiting the next flush.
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
