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

// One protocol trace pane's lines: append-only, the newest `capacity` kept. A line is held as
// the wire bytes it came in or went out with (shared with the socket's buffer, never copied)
// and the connection it belongs to; its text ("sckConnection(3): [Line]...") is made only when
// the view asks for it. Lines appended are announced to the view together: at once after a quiet
// spell, else at most every ShowInterval ms, so that a stroke relayed to a full room costs the
// view one insertion and one layout, not one per arrival.
class TraceModel : public QAbstractListModel
{
    Q_OBJECT
public:
    static constexpr int ShowInterval = 50;

    explicit TraceModel(int capacity, QObject *parent = nullptr);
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
    struct Run
    {
        qint64 start;                       // the run's first line, counted since creation
        int connection;                     // of a wire run
        std::shared_ptr<const Block> block; // null for a run of text lines
        qsizetype first;                    // first line of the block or of texts
        qsizetype count;
        std::shared_ptr<QStringList> texts;
    };
    std::shared_ptr<const Block> blockOf(const QByteArray &wire);
    QString lineAt(qint64 absolute) const;
    void trimTo(qint64 base);
    void scheduleFlush();

    int m_capacity;
    std::deque<Run> m_runs;
    qint64 m_base = 0;  // the oldest line held
    qint64 m_shown = 0; // lines up to here are announced
    qint64 m_end = 0;   // lines up to here are held
    std::shared_ptr<const Block> m_lastBlock;
    QTimer m_flushTimer;
    QElapsedTimer m_sinceFlush;
};

} // namespace telecon
