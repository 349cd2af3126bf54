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
    // How long a connection may stay without joining, or hold a line that does not end; how
    // long a member that has unsent lines may go without taking any before it no longer holds
    // the others back; and the unsent bytes at which a member is taken for gone.
    struct Limits
    {
        int joinMs = 10000;
        int lineMs = 10000;
        int stallMs = 2000;
        qint64 maxUnsent = MaxUnsentPerPeer;
    };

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
    // True while the host reads from no member, as a member that reads is backed up.
    bool readingPaused() const { return m_paused; }
    // Bytes written for a destination (0 is sckConnect) that it has not taken yet.
    qint64 unsent(int destination) const;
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
    // Lines that left for one destination (0 is sckConnect, n >= 1 sckConnection(n)) in one
    // write, as the wire bytes (CR LF after each line).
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
    // to < 0: the batch's end.
    void queueFor(int destination, qsizetype from, qsizetype to = -1);
    // SendToAllButOriginator for a line already encoded.
    void queueForAll(QByteArrayView line, qint16 originator);
    // Gives the lines relayed to the room so far to each recipient's outbox.
    void settleRelay();
    QByteArray queuedFor(int destination) const;
    void dropQueue(int destination);

    void acceptConnections();
    void refuse(QTcpSocket *s);
    // Reads one slice of what arrived; the rest follows in a later pass of the event loop.
    void connectionData(QTcpSocket *s);
    // Reads a slice into the carry-over and acts on its lines; true when it stopped before the
    // last whole line, as the pump has enough to send first.
    bool readSlice(QTcpSocket *s, QByteArray &carry, qint16 index);
    void scheduleRead(QTcpSocket *s);
    void progressed(int destination);
    bool stalled(int destination) const;
    void updatePause();
    void watch();
    void connectionClosed(QTcpSocket *s);
    void sckConnection_Close(qint16 index);
    void closeElement(qint16 index);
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
    // line (invalid when none), whether it has joined.
    struct Peer
    {
        QElapsedTimer connected, lineSince;
        bool joined = false;
        bool readQueued = false;
    };
    QVector<Peer> m_peer;
    QElapsedTimer m_connectLineSince;
    bool m_connectReadQueued = false;
    // While a socket's lines are read: stop after the line that takes the batch past this.
    qsizetype m_batchLimit = 0;
    bool m_stoppedEarly = false;
    // Connections whose carry-over still holds whole lines.
    QSet<qint16> m_stoppedLines;
    // Per destination: when it last took bytes, while it has some unsent.
    QVector<QElapsedTimer> m_progress;
    bool m_paused = false;
    QTimer *m_watch = nullptr;
    // Refused connections still being told so.
    int m_refusing = 0;
    QElapsedTimer m_lastRefusalLine;
    QList<Entry> m_list;
    // The queue. Lines queued since the last pump are encoded once into m_batch, however many
    // destinations they go to; a destination (0 is sckConnect, n >= 1 is sckConnection(n))
    // holds a range of it, so that a line relayed to the whole room, or a stroke of them, leaves
    // as one shared buffer written to every socket. Lines that must wait for their socket, or
    // that do not follow on in the batch, are copied out into `held`, which goes first.
    struct Outbox
    {
        QByteArray held;
        qsizetype from = 0, to = 0;
        bool isEmpty() const { return held.isEmpty() && from == to; }
    };
    QByteArray m_batch;
    QVector<Outbox> m_out;
    // The destinations with lines, oldest first.
    QList<int> m_pending;
    // Nesting of the reader, and the connected sockets while it reads (see queueForAll).
    int m_reading = 0;
    bool m_recipientsKnown = false;
    QVector<qint16> m_recipients;
    // Lines relayed from one originator to every recipient while an arrival is read: batch
    // bytes [from, to), not yet in the recipients' outboxes (from < 0 when there are none).
    struct Relay
    {
        qint16 originator = 0;
        qsizetype from = -1, to = -1;
    };
    Relay m_relay;
    bool m_pumpScheduled = false;
    // After long lines, their freed buffers are given back to the system once they stop.
    QTimer *m_giveBack = nullptr;
};

} // namespace telecon
