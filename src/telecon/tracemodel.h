#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QElapsedTimer>
#include <QStringList>
#include <QTimer>

#include <deque>
#include <memory>
#include <vector>

namespace telecon {

// One protocol trace pane's lines: append-only, the newest `capacity` kept, and no more bytes
// than its budget. A line is held as the wire bytes it came in or went out with (shared with the
// socket's buffer, never copied) and the connection it belongs to; its text
// ("sckConnection(3): [Line]...") is made only when the view asks for it. A line longer than
// MaxLineBytes, and the lines of a buffer too large to keep whole, are copied instead: their
// first MaxLineBytes bytes, marked as cut. Lines appended are announced to the view together: at
// once after a quiet spell, else at most every ShowInterval ms, so that a stroke relayed to a
// full room costs the view one insertion and one layout, not one per arrival.
class TraceModel : public QAbstractListModel
{
    Q_OBJECT
public:
    static constexpr int ShowInterval = 50;
    // What a pane keeps of one line; the rest is cut.
    static constexpr qsizetype MaxLineBytes = 4096;
    static constexpr qint64 DefaultByteBudget = 8 * 1024 * 1024;

    explicit TraceModel(int capacity, QObject *parent = nullptr,
                        qint64 byteBudget = DefaultByteBudget);
    ~TraceModel() override;

    // Whole lines of wire bytes (CR LF after each) for a connection: 0 or below is the
    // member's connection to the host, 1 and above the host's connection of that index.
    void appendWire(int connection, const QByteArray &wire);
    // One line of wire bytes: [from, from + length) of a buffer, CR LF not included. Lines read
    // one by one from one buffer share it.
    void appendWireLine(int connection, const QByteArray &buffer, qsizetype from, qsizetype length);
    // A line that is text already.
    void appendText(const QString &line);
    // Announces what was appended; runs by itself (see above).
    void flush();

    int capacity() const { return m_capacity; }
    qint64 byteBudget() const { return m_budget; }
    // What the lines hold: their buffers and the index into them.
    qint64 heldBytes() const { return *m_held; }
    QString line(int row) const;
    // Every line held, announced or not, oldest first.
    QStringList lines() const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    static QString connectionName(int connection);

signals:
    // After new lines were announced.
    void linesShown();

private:
    struct Block; // wire bytes and where each of their lines starts
    struct Segment
    {
        std::shared_ptr<const Block> block;
        qsizetype first;
        qsizetype count;
    };
    struct Run
    {
        qint64 start;                       // the run's first line, counted since creation
        int connection;                     // of a wire run
        std::shared_ptr<const Block> block; // null for a run of text lines
        qsizetype first;                    // first line of the block or of texts
        qsizetype count;
        std::shared_ptr<QStringList> texts;
    };
    // The buffer as one block when it can be kept as it is, else null.
    std::shared_ptr<const Block> sharedBlock(const QByteArray &buffer);
    // The lines of a whole buffer as blocks: shared, or copied and cut.
    const std::vector<Segment> &segmentsOf(const QByteArray &wire);
    // Copies (and cuts) one line into the block being filled; the block and the line's index.
    Segment copyLine(QByteArrayView line);
    void appendCopy(int connection, QByteArrayView line);
    void appendSegment(int connection, const Segment &s);
    void appended();
    QString lineAt(qint64 absolute) const;
    // The first line to keep so that what is held fits the budget again.
    qint64 budgetBase() const;
    void trimTo(qint64 base);
    void scheduleFlush();

    int m_capacity;
    qint64 m_budget;
    std::shared_ptr<qint64> m_held;
    std::deque<Run> m_runs;
    qint64 m_base = 0;  // the oldest line held
    qint64 m_shown = 0; // lines up to here are announced
    qint64 m_end = 0;   // lines up to here are held
    // The last buffer seen and what was made of it, until the next announcement: a relayed line
    // goes to every member in the same buffer, and an arrival is read line by line.
    enum class Kind { Shared, Copied, TooLarge };
    QByteArray m_lastSource;
    Kind m_lastKind = Kind::Shared;
    std::vector<Segment> m_lastSegments;
    // Copied lines go here until it is full.
    std::shared_ptr<Block> m_copies;
    QTimer m_flushTimer;
    QElapsedTimer m_sinceFlush;
};

} // namespace telecon
