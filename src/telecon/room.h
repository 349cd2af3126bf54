#pragma once

#include "telecon/protocol.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVector>

#include <deque>
#include <memory>
#include <optional>
#include <vector>

class QTcpServer;
class QTcpSocket;

namespace telecon {

// One consultation room: hosting or joining over TCP, the member list, the line reader and the
// send queue. It has no widgets: the room window shows what it reports through its signals, and
// the tests run a host and several members in one process.
class Room : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(Room)
public:
    enum class State { Idle, Hosting, Connecting, Member };
    struct Entry
    {
        QString name;
        qint16 index = 0;
    };
    // How long a connection may stay without joining; how long a line may go without a byte,
    // and take in all; how far behind a member may fall before it no longer holds the senders
    // back, and before it is closed; the unsent bytes at which a member is closed, and those the
    // room holds in all before the members furthest behind are closed.
    struct Limits
    {
        int joinMs = 10000;
        int lineMs = 10000;
        int lineTotalMs = 300000;
        int keepUpMs = 3000;
        int behindMs = 60000;
        qint64 maxUnsent = MaxUnsentPerPeer;
        qint64 roomBudget = RoomUnsentBudget;
    };
    // Why the host closed a connection, as it tells the computer before closing it.
    enum class Farewell { NotJoined = 1, LineStopped = 2, LineTooLong = 3 };

    explicit Room(QObject *parent = nullptr);
    ~Room() override;

    // ---- what the user does ----
    // Listens on the chat port; false (after telling the user) when it cannot.
    bool cmdHost(const QString &name);
    void cmdConnect(const QString &host, const QString &name);
    void cmdDisconnect();
    // Kicks the entries whose row is selected (the host's own entry never).
    void cmdKick(const QList<int> &selectedRows);
    // A public message, or a private one to the selected entries.
    void cmdSend(const QString &name, const QString &text, bool isPrivate,
                 const QList<int> &selectedRows);
    void rename(const QString &name);
    // The board: a segment drawn here, and Clear.
    void sendLine(double x1, double y1, double x2, double y2, qint32 colour);
    void sendClearDraw();
    // The window goes: every connection closes.
    void unload();

    // ---- state ----
    State state() const { return m_state; }
    bool bServer = false;
    bool bConnected() const;
    quint16 listeningPort() const;
    int intConnections() const { return int(sckConnection.size()) - 1; }
    bool isConnected(qint16 index) const;
    const QList<Entry> &members() const { return m_list; }
    QString sConnectionName(qint16 index) const;
    // The queue as (text, destination) pairs, oldest first per destination.
    QList<QPair<QString, QString>> queued() const;
    // The members the host does not read from, as members that keep up are behind with what
    // they sent.
    QList<qint16> heldBack() const;
    // Bytes queued for a destination (0 is sckConnect) that it has not taken yet.
    qint64 unsent(int destination) const;
    // The unsent bytes the room holds, each once however many members it is for.
    qint64 heldBytes() const { return *m_held; }
    Limits limits;

    // ---- the protocol ----
    void ProcessData(QByteArray &data, qint16 index);
    void SendToServer(const QString &line);
    void SendToPerson(const QString &line, qint16 index);
    void SendToAll(const QString &line, bool alsoToSelf = false);
    void SendToAllButOriginator(const QString &line, qint16 originator);
    void SendToSelf(const QString &line);
    // The pump: every deliverable queued line leaves.
    void tmrSendData_Timer();

    // ---- the member list ----
    void AddName(qint16 index, const QString &name);
    void ChangeAddName(qint16 index, const QString &name);
    void RemoveName(qint16 index);
    void SendPeopleList();
    void ClearStuff();

    // Text as a peer receives it: the code page's characters, no line breaks.
    static QString wireText(const QString &text);
    static QString destinationName(int destination);

signals:
    void statusLine(const QString &line);
    void dialogLine(const QString &line);
    // Lines that leave for one destination (0 is sckConnect, n >= 1 sckConnection(n)), as the
    // wire bytes (CR LF after each line).
    void sentData(int destination, const QByteArray &wire);
    // A line read on a connection (-1 is sckConnect): bytes [from, from + length) of the arrival
    // that held it, CR LF not included. The arrival is shared, not copied, line by line.
    void receivedData(qint16 index, const QByteArray &arrival, qsizetype from, qsizetype length);
    void lineDrawn(double x1, double y1, double x2, double y2, qint32 colour);
    void boardCleared();
    // ClearStuff: the transcript and the board are emptied.
    void stuffCleared();
    void memberInserted(int row, const QString &name, qint16 index);
    void memberRemoved(int row);
    void connectionButtonsShown(bool shown);
    void kickShown(bool shown);
    void stateChanged(telecon::Room::State state);

private:
    void setState(State s);
    void OpenConnection();
    void CloseConnection();
    void status(const QString &line);
    // raw: the line's bytes as they came (CR LF not included).
    void handleLine(qint16 index, QByteArrayView raw);
    int rowOf(qint16 index) const;
    void removeRow(int row);
    void schedulePump();

    QTcpSocket *socketFor(int destination) const;
    // Puts the line's bytes in the batch once; queueFor gives them to a destination.
    qsizetype batchLine(QByteArrayView line);
    // to < 0: the batch's end. source: the member whose line it is (0 the room's own).
    void queueFor(int destination, qsizetype from, qsizetype to = -1, qint16 source = 0);
    // SendToAllButOriginator for a line already encoded; source: the member whose line it is.
    void queueForAll(QByteArrayView line, qint16 originator, qint16 source);
    // Gives the lines relayed to the room so far to each recipient's outbox.
    void settleRelay();
    void dropQueue(int destination);
    // Hands a destination's waiting lines to its socket, as far as it takes them now.
    void writeOut(int destination);
    // How long ago the oldest bytes a destination has not taken were queued (0 when none).
    qint64 behind(int destination, qint64 now) const;
    // Closes the members past their own bounds, then those furthest behind while the room holds
    // more than its budget.
    void keepBounds(const QList<int> &written);
    void updateHolds();
    void acceptConnections();
    void refuse(QTcpSocket *s);
    // Tells a connection the room no longer holds why, then closes it.
    void farewell(QTcpSocket *s, const QByteArray &line);
    void statusOnce(const QString &line);
    // Reads one slice of what arrived; the rest follows in a later pass of the event loop.
    void connectionData(QTcpSocket *s);
    // Reads a slice into the carry-over and acts on its lines; true when it stopped before the
    // last whole line, as the pump has enough to send first.
    bool readSlice(QTcpSocket *s, QByteArray &carry, qint16 index);
    // Closes the connections holding the longest unfinished lines while all of them take more
    // than the room's budget; false when the one being read went.
    bool keepLinesWithinBudget(qint16 reading);
    void scheduleRead(QTcpSocket *s);
    void watch();
    // The host's message for a farewell the member received.
    void closedByHost(const QString &text);
    void connectionClosed(QTcpSocket *s);
    void sckConnection_Close(qint16 index, std::optional<Farewell> why = {});
    void closeElement(qint16 index, std::optional<Farewell> why = {});
    void memberConnected();
    void memberData();
    void memberError();
    void memberClosed();
    void sckConnect_Close();
    void connectFailed();
    void closeConnect();
    void closeAll();

    State m_state = State::Idle;
    QPointer<QTcpServer> m_listener;
    QPointer<QTcpSocket> sckConnect;
    bool m_memberUp = false;
    QByteArray m_connectCarry;
    // Element 0 stands for the listening socket; 1 to intConnections serve members.
    QVector<QPointer<QTcpSocket>> sckConnection;
    QVector<QByteArray> m_carry;
    // Per element: since when it is connected, since when its carry-over holds an unfinished
    // line and since its last byte (invalid when none), whether it has joined, whether the host
    // holds back from reading it.
    struct Peer
    {
        QElapsedTimer connected, lineSince, lastByte;
        bool joined = false;
        bool readQueued = false;
        bool held = false;
    };
    QVector<Peer> m_peer;
    QElapsedTimer m_connectLineSince, m_connectLastByte;
    bool m_connectReadQueued = false;
    // While a socket's lines are read: stop after the line that takes the batch past this.
    qsizetype m_batchLimit = 0;
    bool m_stoppedEarly = false;
    // Connections whose carry-over still holds whole lines.
    QSet<qint16> m_stoppedLines;
    QTimer *m_watch = nullptr;
    QElapsedTimer m_clock;
    // Connections still being told why they are closed.
    int m_farewells = 0;
    QElapsedTimer m_lastOnceLine;
    QList<Entry> m_list;
    // The queue. Lines queued since the last pump are encoded once into m_batch, however many
    // destinations they go to; a destination (0 is sckConnect, n >= 1 is sckConnection(n))
    // holds ranges of it. The pump makes the batch a chunk that every destination's waiting
    // pieces share: a line relayed to the whole room, or a stroke of them, is held once however
    // many members have yet to take it, and written from there to each socket.
    struct Chunk
    {
        Chunk(QByteArray b, std::shared_ptr<qint64> counter);
        ~Chunk();
        Q_DISABLE_COPY(Chunk)
        const QByteArray bytes;
        const std::shared_ptr<qint64> held;
    };
    struct Range
    {
        qsizetype from, to;
        qint16 source;
    };
    struct Piece
    {
        std::shared_ptr<const Chunk> chunk;
        qsizetype from, to;
        qint16 source;
        qint64 queuedAt;
        bool traced = false;
    };
    struct Outbox
    {
        std::vector<Range> ranges; // of the batch
        std::deque<Piece> waiting;
        qint64 waitingBytes = 0;
        // When the oldest bytes in the socket's own buffer were queued.
        qint64 inSocketSince = 0;
        bool isEmpty() const { return ranges.empty() && waiting.empty(); }
    };
    QByteArray m_batch;
    std::vector<Outbox> m_out;
    const std::shared_ptr<qint64> m_held = std::make_shared<qint64>(0);
    // The destinations with ranges of the batch.
    QList<int> m_pending;
    // Nesting of the reader, and the connected sockets while it reads (see queueForAll).
    int m_reading = 0;
    bool m_recipientsKnown = false;
    QVector<qint16> m_recipients;
    // Lines relayed from one originator to every recipient while an arrival is read: batch
    // bytes [from, to), not yet in the recipients' outboxes (from < 0 when there are none).
    struct Relay
    {
        qint16 originator = 0, source = 0;
        qsizetype from = -1, to = -1;
    };
    Relay m_relay;
    bool m_pumpScheduled = false;
    // After long lines, their freed buffers are given back to the system once they stop.
    QTimer *m_giveBack = nullptr;
};

} // namespace telecon
