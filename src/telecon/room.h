#pragma once

#include "telecon/protocol.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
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
    // How long a connection may take to join, whatever it sends meanwhile; how long a line may
    // go without a byte, and take in all; how far behind a member may fall before it no longer
    // holds the senders back, and before it is closed; the unsent bytes at which a member is
    // closed; those the room holds in all before it stops reading from the members who sent
    // them; the members who may join; the connections one address may hold; how long a closed
    // connection is given to take the line that says why.
    struct Limits
    {
        int joinMs = 10000;
        int lineMs = 10000;
        int lineTotalMs = 300000;
        int keepUpMs = 3000;
        int behindMs = 60000;
        qint64 maxUnsent = MaxUnsentPerPeer;
        qint64 roomBudget = RoomUnsentBudget;
        int places = MaxMembers;
        int perAddress = MaxPerAddress;
        int farewellMs = 5000;
    };
    // Why the host closed a connection, as it tells the computer first. The first three go as
    // "[Timed Out]" with the seconds waited, the others as "[Closed]" with a figure (the
    // reason's number on the wire is its value less 100).
    enum class Farewell {
        NotJoined = 1,
        LineStopped = 2,
        LineTooSlow = 3,
        NotTaking = 101,   // its unsent bytes reached their bound (MB)
        Behind = 102,      // the oldest bytes it had yet to take were this old (s)
        LineTooLong = 103, // a line longer than any the room writes (MB)
        LinesFull = 104,   // unfinished lines filled the room's budget, its own the longest (MB)
        HostLeft = 105,
        HostLocked = 106,
        Kicked = 107,
        TooMany = 108, // connections from its address (count)
        NameInUse = 109,
        Busy = 110,     // too many computers joining at once
        RoomFull = 200, // goes as "[Room Full]"
    };

    explicit Room(QObject *parent = nullptr);
    ~Room() override;

    // ---- what the user does ----
    // Listens on the chat port; false (after telling the user) when it cannot.
    bool cmdHost(const QString &name);
    void cmdConnect(const QString &host, const QString &name);
    void cmdDisconnect(Farewell why = Farewell::HostLeft);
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
    qint64 heldBytes() const { return m_held->total; }
    Limits limits;
    // The room's clock in milliseconds: steady time plus what tests moved it on.
    qint64 now() const { return m_clock.elapsed() + m_moved; }
    void moveClock(qint64 ms) { m_moved += ms; }
    // One look at every connection's bounds (a timer runs it; tests call it after moving the
    // clock).
    void watch();
    // Connections told why they are closed and given a moment to take it.
    int leaving() const { return int(m_leaving.size()); }

    // ---- the protocol ----
    void ProcessData(QByteArray &data, qint16 index);
    // For the protocol's tests, which read lines without sockets: the connection `index` counts
    // as a member joined as `name`.
    void joinWithoutSocket(qint16 index, const QString &name);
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
    // Tells a connection the room no longer holds why, then closes it: at once when the
    // system has taken the line; else once the computer has taken it, or with a reset after a
    // moment, so that the system drops what it still holds for it. midLine: the stream broke
    // off inside a line, which is ended first.
    void farewell(QTcpSocket *s, const QByteArray &line, bool midLine = false);
    void seeOffLeaving();
    static QByteArray farewellLine(Farewell why, const Limits &limits);
    void statusOnce(const QString &line);
    int joinedCount() const;
    // Whether a name would be taken for one another entry has.
    bool nameInUse(const QString &name, qint16 except) const;
    // Whether a message line begins with its member's own name, as every copy of the room
    // writes it ("Name: ", "*Name*: " for a private one).
    bool speaksAs(qint16 index, const QString &text, bool isPrivate) const;
    void setIdentity(qint16 index, const QString &name);
    // Tells a member why a line of its was refused; once a second at most.
    void tellRefused(qint16 index, const QString &text);
    // Reads one slice of what arrived; the rest follows in a later pass of the event loop.
    void connectionData(QTcpSocket *s);
    // Reads a slice into the carry-over and acts on its lines; true when it stopped before the
    // last whole line, as the pump has enough to send first.
    bool readSlice(QTcpSocket *s, QByteArray &carry, qint16 index);
    // Closes the connections holding the longest unfinished lines while all of them take more
    // than the room's budget; false when the one being read went.
    bool keepLinesWithinBudget(qint16 reading);
    void scheduleRead(QTcpSocket *s);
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
    void closeAll(std::optional<Farewell> why = {});

    State m_state = State::Idle;
    QPointer<QTcpServer> m_listener;
    QPointer<QTcpSocket> sckConnect;
    bool m_memberUp = false;
    QByteArray m_connectCarry;
    // Element 0 stands for the listening socket; 1 to intConnections serve members.
    QVector<QPointer<QTcpSocket>> sckConnection;
    QVector<QByteArray> m_carry;
    // Per element, on the room's clock (-1 for never): since when it is connected, since when
    // its carry-over holds an unfinished line and since its last byte; whether it has joined and
    // under which name (its length and a digest of it: a name may be long); whether the host
    // holds back from reading it; when it was last told why a line was refused.
    struct Peer
    {
        qint64 connected = -1, lineSince = -1, lastByte = -1, toldAt = -1;
        bool joined = false;
        bool readQueued = false;
        bool held = false;
        qsizetype nameLength = 0;
        QByteArray nameDigest;
    };
    QVector<Peer> m_peer;
    qint64 m_connectLineSince = -1, m_connectLastByte = -1;
    bool m_connectReadQueued = false;
    // While a socket's lines are read: stop after the line that takes the batch past this.
    qsizetype m_batchLimit = 0;
    bool m_stoppedEarly = false;
    // Connections whose carry-over still holds whole lines.
    QSet<qint16> m_stoppedLines;
    QTimer *m_watch = nullptr;
    QElapsedTimer m_clock;
    qint64 m_moved = 0;
    // Connections still being told why they are closed: until when, and whether the system has
    // been told that nothing follows.
    struct Leaving
    {
        QPointer<QTcpSocket> socket;
        qint64 until = 0;
        bool shut = false;
    };
    std::vector<Leaving> m_leaving;
    qint64 m_lastOnceLine = -1;
    QList<Entry> m_list;
    // The queue. Lines queued since the last pump are encoded once into m_batch, however many
    // destinations they go to; a destination (0 is sckConnect, n >= 1 is sckConnection(n))
    // holds ranges of it. The pump makes the batch a chunk that every destination's waiting
    // pieces share: a line relayed to the whole room, or a stroke of them, is held once however
    // many members have yet to take it, and written from there to each socket.
    // What the chunks hold, in all and by the member whose lines they are.
    struct Held
    {
        qint64 total = 0;
        QHash<qint16, qint64> bySource;
    };
    using Shares = std::vector<std::pair<qint16, qint64>>;
    struct Chunk
    {
        Chunk(QByteArray b, std::shared_ptr<Held> counter, Shares s);
        ~Chunk();
        Q_DISABLE_COPY(Chunk)
        const QByteArray bytes;
        const std::shared_ptr<Held> held;
        const Shares shares;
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
        // The bytes handed to the socket so far end inside a line.
        bool midLine = false;
        bool isEmpty() const { return ranges.empty() && waiting.empty(); }
    };
    QByteArray m_batch;
    std::vector<Outbox> m_out;
    const std::shared_ptr<Held> m_held = std::make_shared<Held>();
    // Reading is held back from the members whose lines fill the room's budget.
    bool m_overBudget = false;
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
};

} // namespace telecon
