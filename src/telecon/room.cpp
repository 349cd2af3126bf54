#include "telecon/room.h"

#include "platform/msgbox.h"
#include "platform/windows1252.h"
#include "telecon/protocol.h"
#include "telecon/telecommodule.h"

#include <QCryptographicHash>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>

#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

namespace telecon {

namespace {
const QString TagChangeName = QStringLiteral("[Change Name]");
const QString TagClearDraw = QStringLiteral("[Clear Draw]");
const QString TagDisconnected = QStringLiteral("[Disconnected]");
const QString TagJoined = QStringLiteral("[Joined]");
const QString TagKicked = QStringLiteral("[Kicked]");
const QString TagLine = QStringLiteral("[Line]");
const QString TagMessage = QStringLiteral("[Message]");
const QString TagNewNameList = QStringLiteral("[NEW NAME LIST]");
const QString TagPeople = QStringLiteral("[People]");
const QString TagPrivateMessage = QStringLiteral("[Private Message]");
// The host's answer to a connection it has no place for, before it closes it. A peer that does
// not know the tag ignores it as any other.
const QString TagRoomFull = QStringLiteral("[Room Full]");
// The host's answer to a connection it closes for time: why (a number field) and the seconds
// it waited (a number field). An older peer ignores it.
const QString TagTimedOut = QStringLiteral("[Timed Out]");
// The host's answer to a connection it closes for any other reason: why and a figure (number
// fields). An older peer ignores it too.
const QString TagClosed = QStringLiteral("[Closed]");

// Bytes a socket keeps in its own buffer beyond what the system took: with many members that
// read nothing, each holds no more than this apart from the chunks all of them share.
constexpr qint64 SocketWindow = 16 * 1024;

constexpr int ToServer = 0;

// A bound as a computer is told it: whole seconds, at least one.
int wholeSeconds(int ms)
{
    return qMax(1, (ms + 999) / 1000);
}

// Names and messages are cut where this room's own boxes stop: only a foreign peer sends more.
QString cutName(const QString &text)
{
    return text.left(MaxNameLength);
}

// A name as the member list holds it: a room of long names costs no more than a list shows.
QString listedName(const QString &text)
{
    return text.left(MaxListedName);
}

// Sockets the program closes itself are forgotten first: no close handler runs for them here.
// reset: the system drops what it still holds for the peer, rather than keep trying to deliver
// it to a computer that does not read.
void dropSocket(QTcpSocket *s, bool reset = false)
{
    if (!s)
        return;
    QObject::disconnect(s, nullptr, nullptr, nullptr);
    if (reset && s->socketDescriptor() >= 0) {
        const linger now{1, 0};
        ::setsockopt(int(s->socketDescriptor()), SOL_SOCKET, SO_LINGER, &now, sizeof now);
    }
    s->abort();
    s->deleteLater();
}

// Bytes the system still holds for the peer: not sent, or sent and not acknowledged.
int heldBySystem(const QTcpSocket *s)
{
    int bytes = 0;
    if (s->socketDescriptor() < 0 || ::ioctl(int(s->socketDescriptor()), SIOCOUTQ, &bytes) != 0)
        return 0;
    return bytes;
}

// A name as the host knows it by: its length and a digest of its characters.
QByteArray digestOf(QStringView name)
{
    return QCryptographicHash::hash(
        QByteArrayView(reinterpret_cast<const char *>(name.utf16()), name.size() * 2),
        QCryptographicHash::Sha256);
}
} // namespace

Room::Room(QObject *parent) : QObject(parent)
{
    sckConnection.append(nullptr);
    m_carry.append(QByteArray());
    m_peer.resize(1);
    m_out.resize(1);
    m_clock.start();
    m_watch = new QTimer(this);
    m_watch->setInterval(250);
    connect(m_watch, &QTimer::timeout, this, &Room::watch);
}

Room::Chunk::Chunk(QByteArray b, std::shared_ptr<Held> counter, Shares s)
    : bytes(std::move(b)), held(std::move(counter)), shares(std::move(s))
{
    held->total += bytes.capacity();
    for (const auto &[source, n] : shares)
        held->bySource[source] += n;
}

Room::Chunk::~Chunk()
{
    held->total -= bytes.capacity();
    for (const auto &[source, n] : shares) {
        auto at = held->bySource.find(source);
        if (at != held->bySource.end() && (*at -= n) <= 0)
            held->bySource.erase(at);
    }
}

Room::~Room()
{
    closeAll();
}

QString Room::wireText(const QString &text)
{
    return shownText(platform::fromWindows1252(platform::toWindows1252(text)));
}

// ---- state ----

void Room::setState(State s)
{
    if (m_state == s)
        return;
    m_state = s;
    if (s == State::Idle && m_leaving.empty())
        m_watch->stop();
    else if (!m_watch->isActive())
        m_watch->start();
    emit stateChanged(s);
}

bool Room::bConnected() const
{
    if (sckConnect)
        return true;
    for (int i = 1; i < sckConnection.size(); ++i)
        if (sckConnection[i])
            return true;
    return false;
}

quint16 Room::listeningPort() const
{
    return m_listener ? m_listener->serverPort() : 0;
}

bool Room::isConnected(qint16 index) const
{
    return index >= 1 && index < sckConnection.size() && sckConnection[index] &&
           sckConnection[index]->state() == QAbstractSocket::ConnectedState;
}

QString Room::sConnectionName(qint16 index) const
{
    const int row = rowOf(index);
    return row < 0 ? QString() : m_list[row].name;
}

QList<QPair<QString, QString>> Room::queued() const
{
    QList<QPair<QString, QString>> out;
    for (int d = 0; d < int(m_out.size()); ++d) {
        const Outbox &o = m_out[d];
        QByteArray bytes;
        for (const Piece &p : o.waiting)
            bytes += QByteArrayView(p.chunk->bytes).sliced(p.from, p.to - p.from);
        for (const Range &r : o.ranges)
            bytes += QByteArrayView(m_batch).sliced(r.from, r.to - r.from);
        for (qsizetype at = 0; at < bytes.size();) {
            const qsizetype end = bytes.indexOf("\r\n", at);
            out.append({platform::fromWindows1252(QByteArrayView(bytes).sliced(at, end - at)),
                        destinationName(d)});
            at = end + 2;
        }
    }
    return out;
}

QList<qint16> Room::heldBack() const
{
    QList<qint16> out;
    for (int i = 1; i < m_peer.size(); ++i)
        if (m_peer[i].held)
            out.append(qint16(i));
    return out;
}

void Room::status(const QString &line)
{
    emit statusLine(shownText(line));
}

void Room::OpenConnection()
{
    emit connectionButtonsShown(false);
}

void Room::CloseConnection()
{
    emit connectionButtonsShown(true);
}

// ---- the member list ----

int Room::rowOf(qint16 index) const
{
    for (int i = 0; i < m_list.size(); ++i)
        if (m_list[i].index == index)
            return i;
    return -1;
}

void Room::AddName(qint16 index, const QString &name)
{
    // Sorted without regard to case; an equal name goes after those listed. The list is kept
    // sorted, so its place is found by halving.
    const auto at = std::upper_bound(
        m_list.cbegin(), m_list.cend(), name, [](const QString &n, const Entry &e) {
            return QString::compare(n, e.name, Qt::CaseInsensitive) < 0;
        });
    const int row = int(at - m_list.cbegin());
    m_list.insert(row, {name, index});
    emit memberInserted(row, shownText(name), index);
}

void Room::ChangeAddName(qint16 index, const QString &name)
{
    const int row = rowOf(index);
    if (row >= 0)
        removeRow(row);
    AddName(index, name);
}

void Room::RemoveName(qint16 index)
{
    const int row = rowOf(index);
    if (row >= 0)
        removeRow(row);
}

void Room::removeRow(int row)
{
    m_list.removeAt(row);
    emit memberRemoved(row);
}

void Room::SendPeopleList()
{
    // Every member gets the same lines: encoded once and shared, as a relayed line is.
    qsizetype from = -1;
    for (const Entry &to : std::as_const(m_list)) {
        if (to.index == -1 || !isConnected(to.index))
            continue;
        if (from < 0) {
            from = batchLine(platform::toWindows1252(TagNewNameList));
            for (const Entry &e : std::as_const(m_list))
                batchLine(platform::toWindows1252(TagPeople + sFormatSend(e.index) + e.name));
        }
        queueFor(to.index, from);
    }
}

void Room::ClearStuff()
{
    m_relay = {};
    for (Outbox &o : m_out)
        o = {};
    m_pending.clear();
    m_batch = {};
    emit kickShown(false);
    while (!m_list.isEmpty())
        removeRow(int(m_list.size()) - 1);
    emit stuffCleared();
}

// ---- the queue ----

QString Room::destinationName(int destination)
{
    if (destination == ToServer)
        return QStringLiteral("sckConnect");
    return QStringLiteral("sckConnection(%1)").arg(destination);
}

QTcpSocket *Room::socketFor(int destination) const
{
    if (destination == ToServer)
        return sckConnect;
    if (destination >= 1 && destination < sckConnection.size())
        return sckConnection[destination];
    return nullptr;
}

qsizetype Room::batchLine(QByteArrayView line)
{
    const qsizetype from = m_batch.size();
    m_batch += line;
    m_batch += "\r\n";
    return from;
}

void Room::queueFor(int destination, qsizetype from, qsizetype to, qint16 source)
{
    settleRelay();
    if (to < 0)
        to = m_batch.size();
    if (destination >= int(m_out.size()))
        m_out.resize(size_t(destination) + 1);
    Outbox &o = m_out[size_t(destination)];
    // Lines that follow on in the batch extend the range.
    if (!o.ranges.empty() && o.ranges.back().to == from && o.ranges.back().source == source) {
        o.ranges.back().to = to;
        return;
    }
    if (o.ranges.empty())
        m_pending.append(destination);
    o.ranges.push_back({from, to, source});
    schedulePump();
}

qint64 Room::unsent(int destination) const
{
    qint64 bytes = 0;
    if (destination >= 0 && destination < int(m_out.size())) {
        const Outbox &o = m_out[size_t(destination)];
        bytes = o.waitingBytes;
        for (const Range &r : o.ranges)
            bytes += r.to - r.from;
    }
    if (const QTcpSocket *s = socketFor(destination))
        bytes += s->bytesToWrite();
    return bytes;
}

qint64 Room::behind(int destination, qint64 now) const
{
    if (destination < 0 || destination >= int(m_out.size()))
        return 0;
    const Outbox &o = m_out[size_t(destination)];
    const QTcpSocket *s = socketFor(destination);
    if (s && s->bytesToWrite() > 0)
        return now - o.inSocketSince;
    if (!o.waiting.empty())
        return now - o.waiting.front().queuedAt;
    return 0;
}

void Room::dropQueue(int destination)
{
    settleRelay();
    if (destination < int(m_out.size())) {
        m_out[size_t(destination)] = {};
        m_pending.removeAll(destination);
    }
}

void Room::schedulePump()
{
    // The pump runs once the handler that queued has returned.
    if (m_pumpScheduled)
        return;
    m_pumpScheduled = true;
    QMetaObject::invokeMethod(this, &Room::tmrSendData_Timer, Qt::QueuedConnection);
}

void Room::SendToServer(const QString &line)
{
    queueFor(ToServer, batchLine(platform::toWindows1252(line)));
}

void Room::SendToPerson(const QString &line, qint16 index)
{
    // A line for a connection that is not up would reach whoever holds the index next.
    if (!isConnected(index))
        return;
    queueFor(index, batchLine(platform::toWindows1252(line)));
}

void Room::SendToAll(const QString &line, bool alsoToSelf)
{
    SendToAllButOriginator(line, 0);
    if (alsoToSelf)
        SendToSelf(line);
}

void Room::SendToAllButOriginator(const QString &line, qint16 originator)
{
    queueForAll(platform::toWindows1252(line), originator, 0);
}

void Room::queueForAll(QByteArrayView line, qint16 originator, qint16 source)
{
    // A line from the same member as the last relayed, straight after it in the batch, joins the
    // range its recipients share: a stroke costs each member one range, not a step per line.
    if (m_relay.from >= 0 && m_relay.originator == originator && m_relay.source == source &&
        m_relay.to == m_batch.size() && m_recipientsKnown) {
        batchLine(line);
        m_relay.to = m_batch.size();
        return;
    }
    settleRelay();
    // Sockets change state only between events, or when this room closes one: while an arrival
    // is read, the connected ones are looked up once, not once per line of a stroke. A
    // connection hears the room once it has joined under a name the others see.
    if (m_reading == 0 || !m_recipientsKnown) {
        m_recipients.clear();
        for (int i = 1; i < sckConnection.size(); ++i)
            if (m_peer[i].joined && isConnected(qint16(i)))
                m_recipients.append(qint16(i));
        m_recipientsKnown = m_reading > 0;
    }
    // In the batch once, shared by every destination.
    qsizetype from = -1;
    for (qint16 i : std::as_const(m_recipients)) {
        if (i == originator)
            continue;
        if (from < 0)
            from = batchLine(line);
        // While an arrival is read, the recipients get the range once the lines stop following.
        if (m_reading > 0) {
            m_relay = {originator, source, from, m_batch.size()};
            schedulePump();
            return;
        }
        queueFor(i, from, -1, source);
    }
}

void Room::settleRelay()
{
    if (m_relay.from < 0)
        return;
    const Relay relay = std::exchange(m_relay, {});
    for (qint16 i : std::as_const(m_recipients))
        if (i != relay.originator)
            queueFor(i, relay.from, relay.to, relay.source);
}

void Room::SendToSelf(const QString &line)
{
    QByteArray data = platform::toWindows1252(line) + "\r\n";
    ProcessData(data, -1);
}

void Room::tmrSendData_Timer()
{
    m_pumpScheduled = false;
    settleRelay();
    // What was queued since the last pump becomes one chunk that every destination shares.
    const qint64 now = this->now();
    std::shared_ptr<const Chunk> chunk;
    const QList<int> pending = std::exchange(m_pending, {});
    if (!m_batch.isEmpty()) {
        // Whose lines it holds: the ranges of each member's lines, each byte counted once however
        // many destinations it goes to.
        std::vector<Range> relayed;
        for (int d : pending)
            for (const Range &r : m_out[size_t(d)].ranges)
                if (r.source >= 1)
                    relayed.push_back(r);
        std::sort(relayed.begin(), relayed.end(), [](const Range &a, const Range &b) {
            return a.source != b.source ? a.source < b.source : a.from < b.from;
        });
        Shares shares;
        qsizetype reached = 0;
        for (const Range &r : relayed) {
            if (shares.empty() || shares.back().first != r.source) {
                shares.push_back({r.source, 0});
                reached = 0;
            }
            const qsizetype from = qMax(r.from, reached);
            if (r.to > from)
                shares.back().second += r.to - from;
            reached = qMax(reached, r.to);
        }
        chunk =
            std::make_shared<const Chunk>(std::exchange(m_batch, {}), m_held, std::move(shares));
    }
    for (int d : pending) {
        Outbox &o = m_out[size_t(d)];
        for (const Range &r : o.ranges) {
            o.waiting.push_back({chunk, r.from, r.to, r.source, now});
            o.waitingBytes += r.to - r.from;
        }
        o.ranges.clear();
        writeOut(d);
    }
    keepBounds(pending);
}

void Room::writeOut(int destination)
{
    QTcpSocket *s = socketFor(destination);
    if (!s || s->state() != QAbstractSocket::ConnectedState)
        return; // waits while its socket connects
    while (!m_out[size_t(destination)].waiting.empty()) {
        Piece *p = &m_out[size_t(destination)].waiting.front();
        if (!p->traced) {
            p->traced = true;
            // What is traced is taken before a handler runs: it may queue lines, and so move the
            // outbox it lies in, or close the socket.
            const std::shared_ptr<const Chunk> chunk = p->chunk;
            const QByteArray traced = p->from == 0 && p->to == chunk->bytes.size()
                                          ? chunk->bytes
                                          : chunk->bytes.sliced(p->from, p->to - p->from);
            emit sentData(destination, traced);
            if (socketFor(destination) != s || m_out[size_t(destination)].waiting.empty())
                return;
            p = &m_out[size_t(destination)].waiting.front();
        }
        Outbox &o = m_out[size_t(destination)];
        const QByteArray &bytes = p->chunk->bytes;
        const qint64 want = p->to - p->from;
        qint64 taken = 0;
        const qint64 inSocket = s->bytesToWrite();
        if (inSocket == 0) {
            // The system takes what it can at once, from the chunk every member shares. Through
            // QTcpSocket alone each write is copied and waits a pass of the event loop: bench_room
            // measured fan-out at 3.0x its plain C baseline (1.5x here), a stroke at 25x (2.0x).
            taken = qMax<ssize_t>(0, ::send(int(s->socketDescriptor()), bytes.constData() + p->from,
                                            size_t(want), MSG_DONTWAIT | MSG_NOSIGNAL));
        }
        if (taken < want && inSocket < SocketWindow) {
            // The socket keeps a little more and says when the system takes it; the rest waits
            // here, shared.
            const qint64 more = qMin(want - taken, SocketWindow - inSocket);
            if (inSocket == 0)
                o.inSocketSince = p->queuedAt;
            s->write(bytes.constData() + p->from + taken, more);
            taken += more;
        }
        if (taken > 0)
            o.midLine = bytes[p->from + taken - 1] != '\n';
        p->from += taken;
        o.waitingBytes -= taken;
        if (p->from < p->to)
            break;
        o.waiting.pop_front();
    }
}

void Room::keepBounds(const QList<int> &written)
{
    // A member is closed for its own bounds only: one that does not take its own share is taken
    // for gone. What the room holds in all is kept within its budget by reading less, below.
    for (int d : written) {
        if (unsent(d) <= limits.maxUnsent)
            continue;
        if (d == ToServer)
            sckConnect_Close();
        else
            sckConnection_Close(qint16(d), Farewell::NotTaking);
    }
    updateHolds();
}

void Room::updateHolds()
{
    // Two reasons hold a member's reading back, each until it no longer applies:
    // - the room holds more than its budget: the members whose lines fill it are not read
    //   until it is down to three quarters, so a sender waits rather than a reader being
    //   dropped;
    // - a member that keeps up is behind: the members whose lines it is behind with are not
    //   read until it is nearly through them; one that has fallen far behind holds nobody, and
    //   others go on talking.
    QVarLengthArray<qint16, 8> hold;
    const qint64 holding = m_held->total + m_batch.size();
    m_overBudget = bServer && (holding > limits.roomBudget ||
                               (m_overBudget && holding > limits.roomBudget / 4 * 3));
    if (m_overBudget)
        for (auto at = m_held->bySource.cbegin(); at != m_held->bySource.cend(); ++at)
            if (at.key() >= 1 && at.key() < m_peer.size() &&
                (at.value() >= HoldShare || m_peer[at.key()].held))
                hold.append(at.key());
    if (bServer) {
        const qint64 now = this->now();
        for (int d = 1; d < sckConnection.size(); ++d) {
            if (!sckConnection[d])
                continue;
            const qint64 bytes = unsent(d);
            if (bytes <= LowWater || behind(d, now) > limits.keepUpMs)
                continue;
            QVarLengthArray<QPair<qint16, qint64>, 8> bySource;
            for (const Piece &p : m_out[size_t(d)].waiting) {
                if (p.source < 1)
                    continue;
                auto at = std::find_if(bySource.begin(), bySource.end(),
                                       [&](const auto &e) { return e.first == p.source; });
                if (at == bySource.end())
                    bySource.append({p.source, p.to - p.from});
                else
                    at->second += p.to - p.from;
            }
            for (const auto &[source, share] : bySource)
                if (share > HoldShare && (bytes > HighWater || m_peer[source].held) &&
                    !hold.contains(source))
                    hold.append(source);
        }
    }
    for (int i = 1; i < m_peer.size(); ++i) {
        const bool held = hold.contains(qint16(i));
        if (m_peer[i].held == held)
            continue;
        m_peer[i].held = held;
        QTcpSocket *s = sckConnection[i];
        if (held || !s)
            continue;
        // Time spent held back is not the member's.
        if (m_peer[i].lastByte >= 0)
            m_peer[i].lastByte = now();
        if (s->bytesAvailable() > 0 || m_stoppedLines.contains(qint16(i)))
            scheduleRead(s);
    }
}

// ---- the reader ----

void Room::ProcessData(QByteArray &data, qint16 index)
{
    // A handler that closes the socket empties its carry-over; the lines read stay valid.
    const QByteArray arrived = data;
    ++m_reading;
    const auto done = qScopeGuard([this] {
        if (--m_reading == 0) {
            settleRelay();
            m_recipientsKnown = false;
        }
    });
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = arrived.indexOf("\r\n", start);
        if (end < 0)
            break;
        const QByteArrayView raw = QByteArrayView(arrived).sliced(start, end - start);
        emit receivedData(index, arrived, start, end - start);
        handleLine(index, raw);
        start = end + 2;
        if (data.isEmpty())
            return; // closed by the handler: the rest is not acted on
        // A socket's reader stops once a pass has queued enough for the pump: the rest of the
        // arrival waits in the carry-over for the next pass.
        if (m_batchLimit > 0 && m_batch.size() > m_batchLimit) {
            m_stoppedEarly = true;
            break;
        }
    }
    // The lines read go; the arrival above still shares the buffer, so only the rest is copied
    // (removing in place would copy the whole buffer first).
    if (start >= data.size())
        data.clear();
    else if (start > 0)
        data = arrived.sliced(start);
    // A long line read leaves a large buffer behind for a short carry-over.
    if (data.capacity() > 64 * 1024 && data.capacity() > 4 * data.size())
        data.squeeze();
}

void Room::handleLine(qint16 index, QByteArrayView raw)
{
    // Only as much of a line is read as the room uses: a peer's megabyte costs no more than its
    // first fields, and names and messages are cut where this room's own boxes stop (one
    // character a byte in the code page).
    const qsizetype close = raw.indexOf(']');
    const QString tag = close < 0 ? QString() : platform::fromWindows1252(raw.first(close + 1));
    const QByteArrayView bytes = close < 0 ? raw : raw.sliced(close + 1);
    const auto body = [bytes](qsizetype length) {
        return platform::fromWindows1252(bytes.first(qMin(length, bytes.size())));
    };
    constexpr qsizetype Field = 10;
    // Until a connection has joined under a name the others see, the room hears nothing else
    // from it.
    if (bServer && index >= 1 &&
        (index >= m_peer.size() || (!m_peer[index].joined && tag != TagJoined)))
        return;

    if (tag == TagChangeName) {
        if (bServer) {
            const QString name = keptText(body(MaxNameLength));
            if (nameInUse(name, index)) {
                tellRefused(index, QStringLiteral("The host kept this computer's name \"%1\": the "
                                                  "name \"%2\" is in use in the room.")
                                       .arg(sConnectionName(index), listedName(name)));
                return;
            }
            setIdentity(index, name);
            ChangeAddName(index, listedName(name));
            SendPeopleList();
        }
    } else if (tag == TagClearDraw) {
        emit boardCleared();
        if (bServer)
            SendToAllButOriginator(TagClearDraw, index);
    } else if (tag == TagDisconnected) {
        if (bServer)
            return;
        const auto who = indexField(body(Field), 1);
        if (!who || rowOf(*who) < 0)
            return;
        const QString name = sConnectionName(*who);
        if (!name.isEmpty())
            status(name + QStringLiteral(" disconnected."));
        RemoveName(*who);
    } else if (tag == TagJoined) {
        const QString name = keptText(body(MaxNameLength));
        if (bServer) {
            Peer &peer = m_peer[index];
            if (!peer.joined && joinedCount() >= limits.places) {
                statusOnce(QStringLiteral("A computer could not join: the room is full (%1 "
                                          "members).")
                               .arg(limits.places));
                closeElement(index, Farewell::RoomFull);
                return;
            }
            // No two entries a reader would take for one, the host's own among them.
            if (nameInUse(name, index)) {
                if (!peer.joined) {
                    statusOnce(QStringLiteral("A computer could not join: the name \"%1\" is in "
                                              "use in the room.")
                                   .arg(listedName(name)));
                    closeElement(index, Farewell::NameInUse);
                } else {
                    tellRefused(index, QStringLiteral("The host kept this computer's name "
                                                      "\"%1\": the name \"%2\" is in use in the "
                                                      "room.")
                                           .arg(sConnectionName(index), listedName(name)));
                }
                return;
            }
            status(name + QStringLiteral(" joined."));
            setIdentity(index, name);
            // Relayed as the list keeps it: a room of long names costs its members no more.
            SendToAll(TagJoined + listedName(name));
            // One entry per connection: joining again renames it.
            ChangeAddName(index, listedName(name));
            SendPeopleList();
        } else {
            status(name + QStringLiteral(" joined."));
        }
    } else if (tag == TagKicked) {
        if (bServer)
            return;
        const auto who = indexField(body(Field), 1);
        if (!who || rowOf(*who) < 0)
            return;
        status(QStringLiteral("Kicked ") + sConnectionName(*who) + QStringLiteral("."));
        RemoveName(*who);
    } else if (tag == TagLine) {
        const QString fields = body(5 * Field);
        const auto x1 = coordinateField(fields, 1), y1 = coordinateField(fields, 2),
                   x2 = coordinateField(fields, 3), y2 = coordinateField(fields, 4);
        const auto colour = colourField(fields, 5);
        if (!x1 || !y1 || !x2 || !y2 || !colour)
            return;
        emit lineDrawn(*x1, *y1, *x2, *y2, *colour);
        // "[Line]" and its five fields as they came.
        if (bServer)
            queueForAll(raw.first(close + 1 + fields.size()), 0, index);
    } else if (tag == TagMessage) {
        const qsizetype length = qMin<qsizetype>(MaxMessageText, bytes.size());
        const QString text = keptText(body(MaxMessageText));
        // A member speaks under its own name only.
        if (bServer && !speaksAs(index, text, false)) {
            tellRefused(index, QStringLiteral("The host did not pass on a message from this "
                                              "computer: its messages must begin with its name "
                                              "in the room, \"%1: \".")
                                   .arg(sConnectionName(index)));
            return;
        }
        emit dialogLine(text);
        // Relayed as it came, cut as it is shown; without the characters that were taken out.
        if (bServer) {
            if (text.size() == length)
                queueForAll(raw.first(close + 1 + length), index, index);
            else
                queueForAll(platform::toWindows1252(TagMessage + text), index, index);
        }
    } else if (tag == TagNewNameList) {
        if (!bServer)
            while (!m_list.isEmpty())
                removeRow(int(m_list.size()) - 1);
    } else if (tag == TagPeople) {
        if (bServer)
            return;
        const QString fields = body(Field + MaxListedName);
        const auto who = indexField(fields, 1);
        if (!who)
            return;
        // No host has more entries than this; a list that says otherwise is not followed.
        if (rowOf(*who) < 0 && m_list.size() >= MaxListEntries)
            return;
        ChangeAddName(*who, keptText(sLongParam(fields, 2)));
    } else if (tag == TagPrivateMessage) {
        if (!bServer)
            return;
        // No member can name more targets than a room has entries: such a line is malformed.
        const auto given = indexField(body(Field), 1);
        if (!given || *given < 0 || *given > MaxListEntries)
            return;
        const QString fields = body((*given + 1) * Field + MaxMessageText);
        const auto count = countField(fields, 1);
        if (!count)
            return;
        // The targets are a set of the members present: each gets the text once, however often
        // it is named.
        bool toHost = false;
        QVarLengthArray<qint16, 16> targets;
        for (int k = 2; k <= *count + 1; ++k) {
            const auto target = indexField(fields, k);
            if (!target)
                return;
            if (*target == -1)
                toHost = true;
            else if (*target != index && isConnected(*target) && m_peer[*target].joined &&
                     !targets.contains(*target))
                targets.append(*target);
        }
        const QString text = keptText(sLongParam(fields, *count + 2));
        if (!speaksAs(index, text, true)) {
            tellRefused(index, QStringLiteral("The host did not pass on a private message from "
                                              "this computer: its private messages must begin "
                                              "with its name in the room, \"*%1*: \".")
                                   .arg(sConnectionName(index)));
            return;
        }
        if (toHost)
            emit dialogLine(text);
        if (!targets.isEmpty()) {
            const qsizetype from = batchLine(platform::toWindows1252(TagMessage + text));
            for (qint16 target : std::as_const(targets))
                queueFor(target, from, -1, index);
        }
    } else if (tag == TagRoomFull) {
        if (bServer || !sckConnect)
            return;
        closedByHost(QStringLiteral("The consultation room is full: it has %1 members. Connect "
                                    "again when a member has left.")
                         .arg(MaxMembers));
    } else if (tag == TagTimedOut) {
        if (bServer || !sckConnect)
            return;
        const QString fields = body(2 * Field);
        const auto why = indexField(fields, 1), seconds = indexField(fields, 2);
        if (!why || !seconds || *seconds < 1)
            return;
        const QString closed = QStringLiteral("The host of the consultation room closed the "
                                              "connection: ");
        if (*why == int(Farewell::NotJoined))
            closedByHost(
                closed +
                QStringLiteral("this computer did not join within %1 seconds.").arg(*seconds));
        else if (*why == int(Farewell::LineStopped))
            closedByHost(closed + QStringLiteral("a line from this computer stopped arriving for "
                                                 "%1 seconds.")
                                      .arg(*seconds));
        else if (*why == int(Farewell::LineTooSlow))
            closedByHost(closed + QStringLiteral("a line from this computer took longer than %1 "
                                                 "seconds to arrive.")
                                      .arg(*seconds));
    } else if (tag == TagClosed) {
        if (bServer || !sckConnect)
            return;
        const QString fields = body(2 * Field);
        const auto why = indexField(fields, 1), figure = indexField(fields, 2);
        if (!why || !figure || *figure < 0)
            return;
        const QString closed = QStringLiteral("The host of the consultation room closed the "
                                              "connection: ");
        QString reason;
        switch (Farewell(*why + 100)) {
        case Farewell::NotTaking:
            reason = QStringLiteral("this computer did not take what the room sent it (%1 MB "
                                    "waited for it).")
                         .arg(*figure);
            break;
        case Farewell::Behind:
            reason = QStringLiteral("this computer fell more than %1 seconds behind what the room "
                                    "sent it.")
                         .arg(*figure);
            break;
        case Farewell::LineTooLong:
            reason = QStringLiteral("a line from this computer was longer than the room takes "
                                    "(%1 MB).")
                         .arg(*figure);
            break;
        case Farewell::LinesFull:
            reason = QStringLiteral("unfinished lines filled the room's memory (%1 MB), and the "
                                    "line from this computer was the longest.")
                         .arg(*figure);
            break;
        case Farewell::HostLeft:
            reason = QStringLiteral("the host ended the consultation.");
            break;
        case Farewell::HostLocked:
            reason = QStringLiteral("the host's program locked after idle time.");
            break;
        case Farewell::Kicked:
            reason = QStringLiteral("the host removed this computer from the room.");
            break;
        case Farewell::TooMany:
            reason = QStringLiteral("too many connections came from this computer's address (at "
                                    "most %1).")
                         .arg(*figure);
            break;
        case Farewell::NameInUse:
            reason = QStringLiteral("the name this computer joined with is in use in the room. "
                                    "Choose another name and connect again.");
            break;
        case Farewell::Busy:
            reason = QStringLiteral("too many computers were joining at once. Connect again in a "
                                    "moment.");
            break;
        default:
            return;
        }
        closedByHost(closed + reason);
    }
}

void Room::closedByHost(const QString &text)
{
    // Closed as when the host goes; the message waits until the reader is done.
    sckConnect_Close();
    QMetaObject::invokeMethod(
        this, [text] { platform::msgBox(text, QMessageBox::Ok, platform::Icon::Warning); },
        Qt::QueuedConnection);
}

// ---- hosting ----

bool Room::cmdHost(const QString &name)
{
    OpenConnection();
    bServer = true;
    ClearStuff();
    closeAll();

    m_listener = new QTcpServer(this);
    m_listener->setMaxPendingConnections(MaxMembers);
    const quint16 port = quint16(qBound(0, Telecommodule::lngPort, 65535));
    if (!m_listener->listen(QHostAddress::Any, port)) {
        const auto error = m_listener->serverError();
        delete m_listener;
        QString text = QStringLiteral("Unable to host on port %1.").arg(port);
        if (error == QAbstractSocket::SocketAccessError)
            text += QStringLiteral("\nPorts below 1024 need administrator rights on this "
                                   "computer. Choose a port of 1024 or above in Port Settings; "
                                   "members must use the same port.");
        else if (error == QAbstractSocket::AddressInUseError)
            text += QStringLiteral("\nAnother program is using this port.");
        platform::msgBox(text, QMessageBox::Ok, platform::Icon::Warning);
        bServer = false;
        status(QStringLiteral("Disconnected."));
        CloseConnection();
        setState(State::Idle);
        return false;
    }
    connect(m_listener, &QTcpServer::newConnection, this, &Room::acceptConnections);
    status(QStringLiteral("Hosting."));
    AddName(-1, listedName(wireText(name)));
    emit kickShown(true);
    setState(State::Hosting);
    return true;
}

void Room::acceptConnections()
{
    while (m_listener && m_listener->hasPendingConnections()) {
        QTcpSocket *s = m_listener->nextPendingConnection();
        // Only members who joined hold places; a connection has a few seconds to join, and one
        // address holds so many connections at most.
        int waiting = 0, fromThere = 0;
        const QHostAddress from = s->peerAddress();
        for (int i = 1; i < sckConnection.size(); ++i) {
            if (!sckConnection[i])
                continue;
            waiting += m_peer[i].joined ? 0 : 1;
            fromThere += sckConnection[i]->peerAddress().isEqual(from) ? 1 : 0;
        }
        int element = -1;
        for (int i = 1; i < sckConnection.size() && element < 0; ++i)
            if (!sckConnection[i])
                element = i;
        if (joinedCount() >= limits.places) {
            refuse(s);
            continue;
        }
        if (fromThere >= limits.perAddress || waiting >= MaxMembers) {
            statusOnce(fromThere >= limits.perAddress
                           ? QStringLiteral("A computer could not join: its address has %1 "
                                            "connections to the room.")
                                 .arg(limits.perAddress)
                           : QStringLiteral("A computer could not join: %1 computers were "
                                            "joining at once.")
                                 .arg(MaxMembers));
            farewell(
                s, farewellLine(fromThere >= limits.perAddress ? Farewell::TooMany : Farewell::Busy,
                                limits));
            continue;
        }
        if (element < 0 && sckConnection.size() <= 32767) {
            sckConnection.append(nullptr);
            m_carry.append(QByteArray());
            m_peer.resize(sckConnection.size());
            m_out.resize(size_t(sckConnection.size()));
            element = int(sckConnection.size()) - 1;
        }
        if (element < 0) {
            farewell(s, farewellLine(Farewell::Busy, limits));
            continue;
        }
        s->setParent(this);
        // What the socket buffers before the sender has to wait: a flooding member is slowed
        // by its own connection.
        s->setReadBufferSize(ReadSlice);
        // What the system holds for a member that does not read stays small: the rest waits in
        // the room, within its budget.
        ::setsockopt(int(s->socketDescriptor()), SOL_SOCKET, SO_SNDBUF, &MemberSendBuffer,
                     sizeof MemberSendBuffer);
        sckConnection[element] = s;
        m_recipientsKnown = false;
        m_carry[element].clear();
        m_peer[element] = {};
        m_peer[element].connected = now();
        connect(s, &QTcpSocket::readyRead, this, [this, s] { connectionData(s); });
        connect(s, &QTcpSocket::disconnected, this, [this, s] { connectionClosed(s); });
        // The socket took what it kept: more of what waits follows.
        connect(s, &QTcpSocket::bytesWritten, this, [this, s] {
            const int index = int(sckConnection.indexOf(s));
            if (index < 1)
                return;
            writeOut(index);
            if (unsent(index) <= LowWater || !heldBack().isEmpty())
                updateHolds();
        });
        if (s->bytesAvailable() > 0)
            scheduleRead(s);
    }
}

int Room::joinedCount() const
{
    int n = 0;
    for (int i = 1; i < sckConnection.size(); ++i)
        n += sckConnection[i] && m_peer[i].joined ? 1 : 0;
    return n;
}

bool Room::nameInUse(const QString &name, qint16 except) const
{
    const QString listed = listedName(name);
    return std::any_of(m_list.cbegin(), m_list.cend(), [&](const Entry &e) {
        return e.index != except && sameName(e.name, listed);
    });
}

void Room::joinWithoutSocket(qint16 index, const QString &name)
{
    if (index < 1)
        return;
    if (m_peer.size() <= index)
        m_peer.resize(index + 1);
    setIdentity(index, name);
}

void Room::setIdentity(qint16 index, const QString &name)
{
    Peer &peer = m_peer[index];
    if (!peer.joined)
        m_recipientsKnown = false;
    peer.joined = true;
    peer.nameLength = name.size();
    peer.nameDigest = digestOf(name);
}

bool Room::speaksAs(qint16 index, const QString &text, bool isPrivate) const
{
    if (index < 1 || index >= m_peer.size())
        return true; // the host's own lines
    const Peer &peer = m_peer[index];
    const QLatin1StringView after = isPrivate ? QLatin1StringView("*: ") : QLatin1StringView(": ");
    const qsizetype at = isPrivate ? 1 : 0;
    if (!peer.joined || text.size() < at + peer.nameLength + after.size())
        return false;
    if (isPrivate && text.front() != QLatin1Char('*'))
        return false;
    return QStringView(text).sliced(at + peer.nameLength, after.size()) == after &&
           digestOf(QStringView(text).sliced(at, peer.nameLength)) == peer.nameDigest;
}

void Room::tellRefused(qint16 index, const QString &text)
{
    // In the member's transcript, in the room's own words: no member's line begins without its
    // name.
    Peer &peer = m_peer[index];
    const qint64 at = now();
    if (peer.toldAt >= 0 && at - peer.toldAt < 1000)
        return;
    peer.toldAt = at;
    SendToPerson(TagMessage + text, index);
}

void Room::refuse(QTcpSocket *s)
{
    statusOnce(QStringLiteral("A computer could not join: the room is full (%1 members).")
                   .arg(limits.places));
    farewell(s, farewellLine(Farewell::RoomFull, limits));
}

void Room::statusOnce(const QString &line)
{
    // One status line for a burst.
    const qint64 at = now();
    if (m_lastOnceLine < 0 || at - m_lastOnceLine > 1000) {
        m_lastOnceLine = at;
        status(line);
    }
}

QByteArray Room::farewellLine(Farewell why, const Limits &limits)
{
    const auto mb = [](qint64 bytes) { return int((bytes + 1048575) / 1048576); };
    QString line;
    switch (why) {
    case Farewell::NotJoined:
    case Farewell::LineStopped:
    case Farewell::LineTooSlow: {
        const int ms = why == Farewell::NotJoined     ? limits.joinMs
                       : why == Farewell::LineStopped ? limits.lineMs
                                                      : limits.lineTotalMs;
        line = TagTimedOut + sFormatSend(int(why)) + sFormatSend(wholeSeconds(ms));
        break;
    }
    case Farewell::RoomFull:
        line = TagRoomFull;
        break;
    default: {
        int figure = 0;
        if (why == Farewell::NotTaking)
            figure = mb(limits.maxUnsent);
        else if (why == Farewell::Behind)
            figure = wholeSeconds(limits.behindMs);
        else if (why == Farewell::LineTooLong)
            figure = mb(MaxUnfinishedLine);
        else if (why == Farewell::LinesFull)
            figure = mb(limits.roomBudget);
        else if (why == Farewell::TooMany)
            figure = limits.perAddress;
        line = TagClosed + sFormatSend(int(why) - 100) + sFormatSend(figure);
        break;
    }
    }
    return platform::toWindows1252(line);
}

void Room::farewell(QTcpSocket *s, const QByteArray &line, bool midLine)
{
    QObject::disconnect(s, nullptr, this, nullptr);
    s->setParent(this);
    const QByteArray wire = (midLine ? QByteArray("\r\n") : QByteArray()) + line + "\r\n";
    // Straight to the system when the socket holds nothing of its own: a connection just made
    // takes it at once, whatever else is going on.
    qsizetype sent = 0;
    if (s->bytesToWrite() == 0 && s->socketDescriptor() >= 0)
        sent = qMax<qsizetype>(0, ::send(int(s->socketDescriptor()), wire.constData(),
                                         size_t(wire.size()), MSG_DONTWAIT | MSG_NOSIGNAL));
    if (sent < wire.size())
        s->write(wire.constData() + sent, wire.size() - sent);
    // Many at once are not waited for: what the system took goes, the rest is dropped.
    if (m_leaving.size() >= 16) {
        dropSocket(s, s->bytesToWrite() > 0 || heldBySystem(s) > wire.size());
        return;
    }
    connect(s, &QTcpSocket::readyRead, s, [s] { s->skip(s->bytesAvailable()); });
    m_leaving.push_back({s, now() + limits.farewellMs});
    if (!m_watch->isActive())
        m_watch->start();
    seeOffLeaving();
}

void Room::seeOffLeaving()
{
    const qint64 at = now();
    for (auto it = m_leaving.begin(); it != m_leaving.end();) {
        QTcpSocket *s = it->socket;
        if (!s) {
            it = m_leaving.erase(it);
            continue;
        }
        if (s->bytesToWrite() > 0)
            s->flush();
        // Nothing follows the line: the computer sees the end once it has read it.
        if (!it->shut && s->bytesToWrite() == 0 && s->socketDescriptor() >= 0) {
            ::shutdown(int(s->socketDescriptor()), SHUT_WR);
            it->shut = true;
        }
        // All said was acknowledged; only the end of the stream may still be on its way.
        const bool taken = it->shut && heldBySystem(s) <= 1;
        const bool closedThere = s->state() != QAbstractSocket::ConnectedState;
        if (taken || closedThere || at >= it->until) {
            // Closed as usual once all was taken; a computer that did not take it is reset,
            // so that the system does not keep it.
            dropSocket(s, !taken && !closedThere);
            it = m_leaving.erase(it);
            continue;
        }
        ++it;
    }
}

void Room::connectionData(QTcpSocket *s)
{
    const qint16 index = qint16(sckConnection.indexOf(s));
    if (index < 1)
        return;
    m_peer[index].readQueued = false;
    // Held back while a member that keeps up is behind with its lines; the socket's own buffer
    // then fills and the sender waits.
    if (m_peer[index].held)
        return;
    // Over the budget, the lines of those who fill it wait in their own connections.
    if (!m_overBudget && m_held->total + m_batch.size() > limits.roomBudget) {
        updateHolds();
        if (m_peer[index].held)
            return;
    }
    const bool more = readSlice(s, m_carry[index], index);
    // The handlers above may have closed it.
    if (index >= sckConnection.size() || sckConnection[index] != s)
        return;
    if (!more && m_carry[index].size() > MaxUnfinishedLine) {
        sckConnection_Close(index, Farewell::LineTooLong);
        return;
    }
    // Lines no member of this room sends so long count against the room as a whole: past its
    // budget the longest go.
    if (!more && m_carry[index].size() > MaxMessageText + 1024 && !keepLinesWithinBudget(index))
        return;
    if (more || s->bytesAvailable() > 0)
        scheduleRead(s);
}

bool Room::keepLinesWithinBudget(qint16 reading)
{
    for (;;) {
        qint64 total = 0;
        int longest = -1;
        for (int i = 1; i < m_carry.size(); ++i) {
            total += m_carry[i].capacity();
            if (longest < 0 || m_carry[i].capacity() > m_carry[longest].capacity())
                longest = i;
        }
        if (total <= limits.roomBudget || longest < 0)
            return true;
        sckConnection_Close(qint16(longest), Farewell::LinesFull);
        if (longest == reading)
            return false;
    }
}

bool Room::readSlice(QTcpSocket *s, QByteArray &carry, qint16 index)
{
    // The carry-over may still hold whole lines when the last pass stopped early; then no more is
    // read until they are done.
    if (!m_stoppedLines.contains(index)) {
        // Read straight into the carry-over: a buffer of a slice's size for a few bytes would be
        // kept alive by the trace panes.
        const qsizetype had = carry.size();
        const qint64 n = qMin(s->bytesAvailable(), ReadSlice);
        carry.resize(had + qsizetype(n));
        const qint64 got = s->read(carry.data() + had, n);
        carry.resize(had + qsizetype(qMax<qint64>(got, 0)));
        if (got > 0)
            (index < 0 ? m_connectLastByte : m_peer[index].lastByte) = now();
    }
    const qsizetype had = carry.size();
    m_batchLimit = bServer ? HighWater : 0;
    m_stoppedEarly = false;
    ProcessData(carry, index);
    m_batchLimit = 0;
    const bool stopped = std::exchange(m_stoppedEarly, false);
    if (stopped)
        m_stoppedLines.insert(index);
    else
        m_stoppedLines.remove(index);
    qint64 &since = index < 0 ? m_connectLineSince : m_peer[index].lineSince;
    if (carry.isEmpty())
        since = -1;
    else if (carry.size() < had || since < 0)
        since = now(); // a line begun since the last one ended
    return stopped;
}

void Room::scheduleRead(QTcpSocket *s)
{
    const qsizetype index = sckConnection.indexOf(s);
    if (s != sckConnect && index < 1)
        return;
    bool &queued = s == sckConnect ? m_connectReadQueued : m_peer[index].readQueued;
    if (queued)
        return;
    queued = true;
    QMetaObject::invokeMethod(
        this,
        [this, p = QPointer<QTcpSocket>(s)] {
            if (!p)
                return;
            if (p == sckConnect)
                memberData();
            else
                connectionData(p);
        },
        Qt::QueuedConnection);
}

void Room::connectionClosed(QTcpSocket *s)
{
    const qint16 index = qint16(sckConnection.indexOf(s));
    if (index >= 1)
        sckConnection_Close(index);
}

void Room::closeElement(qint16 index, std::optional<Farewell> why)
{
    if (index < 1 || index >= sckConnection.size())
        return;
    QTcpSocket *s = sckConnection[index];
    sckConnection[index] = nullptr;
    const bool midLine = index < int(m_out.size()) && m_out[size_t(index)].midLine;
    if (s && why && s->state() == QAbstractSocket::ConnectedState)
        farewell(s, farewellLine(*why, limits), midLine);
    else
        dropSocket(s);
    m_recipientsKnown = false;
    m_carry[index].clear();
    m_peer[index] = {};
    m_stoppedLines.remove(index);
    dropQueue(index);
    // Its lines no longer hold anybody back.
    if (!heldBack().isEmpty())
        updateHolds();
}

void Room::watch()
{
    const qint64 now = this->now();
    for (int i = 1; i < sckConnection.size(); ++i) {
        const QTcpSocket *s = sckConnection[i];
        if (!s)
            continue;
        const Peer &p = m_peer[i];
        // Joining has a bound of its own, whatever comes meanwhile. Idle is no byte for a while:
        // a line whose bytes keep coming is not, within a generous bound for the whole line.
        // Time held back is the room's, not the member's.
        const bool waiting = p.held || s->bytesAvailable() > 0;
        const bool lineStopped = !waiting && p.lineSince >= 0 && now - p.lastByte > limits.lineMs;
        const bool lineTooSlow = p.lineSince >= 0 && now - p.lineSince > limits.lineTotalMs;
        const bool notJoined = !p.joined && now - p.connected >= limits.joinMs;
        if (notJoined) {
            statusOnce(QStringLiteral("A computer was disconnected: it did not join within %1 "
                                      "seconds.")
                           .arg(wholeSeconds(limits.joinMs)));
            sckConnection_Close(qint16(i), Farewell::NotJoined);
        } else if (lineStopped || lineTooSlow) {
            sckConnection_Close(qint16(i),
                                lineStopped ? Farewell::LineStopped : Farewell::LineTooSlow);
        } else if (behind(i, now) > limits.behindMs) {
            // It cannot keep up: what waits for it would only grow.
            sckConnection_Close(qint16(i), Farewell::Behind);
        }
    }
    if (sckConnect && m_connectLineSince >= 0 && sckConnect->bytesAvailable() == 0 &&
        (now - m_connectLastByte > limits.lineMs ||
         now - m_connectLineSince > limits.lineTotalMs)) {
        status(QStringLiteral("A line from the host did not arrive in time."));
        sckConnect_Close();
    } else if (sckConnect && behind(ToServer, now) > limits.behindMs) {
        sckConnect_Close();
    }
    updateHolds();
    seeOffLeaving();
    if (m_state == State::Idle && m_leaving.empty())
        m_watch->stop();
}

void Room::sckConnection_Close(qint16 index, std::optional<Farewell> why)
{
    closeElement(index, why);
    const int row = rowOf(index);
    if (row < 0)
        return;
    const QString name = m_list[row].name;
    if (!name.isEmpty())
        status(name + QStringLiteral(" disconnected."));
    RemoveName(index);
    SendToAll(TagDisconnected + sFormatSend(index));
}

void Room::cmdKick(const QList<int> &selectedRows)
{
    QVector<bool> selected(m_list.size(), false);
    for (int r : selectedRows)
        if (r >= 0 && r < selected.size())
            selected[r] = true;
    for (int i = int(m_list.size()) - 1; i >= 0; --i) {
        if (!selected[i] || m_list[i].index == -1)
            continue;
        const qint16 gone = m_list[i].index;
        for (int j = 0; j < m_list.size(); ++j)
            if (m_list[j].index != -1 && !selected[j] && isConnected(m_list[j].index))
                SendToPerson(TagKicked + sFormatSend(gone), m_list[j].index);
        closeElement(gone, Farewell::Kicked);
        status(QStringLiteral("Kicked ") + m_list[i].name + QStringLiteral("."));
        removeRow(i);
        selected.remove(i);
    }
}

// ---- joining ----

void Room::cmdConnect(const QString &host, const QString &name)
{
    OpenConnection();
    bServer = false;
    ClearStuff();
    status(QStringLiteral("Connecting..."));
    closeAll();

    sckConnect = new QTcpSocket(this);
    sckConnect->setReadBufferSize(ReadSlice);
    m_memberUp = false;
    m_connectCarry.clear();
    setState(State::Connecting);
    connect(sckConnect, &QTcpSocket::connected, this, &Room::memberConnected);
    connect(sckConnect, &QTcpSocket::readyRead, this, &Room::memberData);
    connect(sckConnect, &QTcpSocket::disconnected, this, &Room::memberClosed);
    connect(sckConnect, &QTcpSocket::errorOccurred, this, &Room::memberError);
    connect(sckConnect, &QTcpSocket::bytesWritten, this, [this] { writeOut(ToServer); });
    SendToServer(TagJoined + cutName(wireText(name)));

    const QString target = host.trimmed();
    const qint32 port = Telecommodule::lngPort;
    if (target.isEmpty() || port < 1 || port > 65535) {
        connectFailed();
        return;
    }
    sckConnect->connectToHost(target, quint16(port));
}

void Room::memberConnected()
{
    m_memberUp = true;
    setState(State::Member);
    writeOut(ToServer);
}

void Room::memberData()
{
    m_connectReadQueued = false;
    if (!sckConnect)
        return;
    QPointer<QTcpSocket> s = sckConnect;
    const bool more = readSlice(s, m_connectCarry, -1);
    if (!s || s != sckConnect)
        return;
    if (!more && m_connectCarry.size() > MaxUnfinishedLine) {
        sckConnect_Close();
        return;
    }
    if (more || s->bytesAvailable() > 0)
        scheduleRead(s);
}

void Room::memberError()
{
    // Refused, unreachable or unknown: the same answer as a connect that fails at once.
    if (!m_memberUp)
        connectFailed();
}

void Room::memberClosed()
{
    if (m_memberUp)
        sckConnect_Close();
    else
        connectFailed();
}

void Room::connectFailed()
{
    closeConnect();
    platform::msgBox(QStringLiteral("Unable to connect."), QMessageBox::Ok,
                     platform::Icon::Warning);
    status(QStringLiteral("Disconnected."));
    CloseConnection();
    setState(State::Idle);
}

void Room::sckConnect_Close()
{
    status(QStringLiteral("Disconnected."));
    closeConnect();
    ClearStuff();
    CloseConnection();
    setState(State::Idle);
}

// ---- leaving ----

void Room::closeConnect()
{
    dropSocket(sckConnect);
    sckConnect = nullptr;
    m_memberUp = false;
    m_connectCarry.clear();
    m_connectLineSince = -1;
    m_connectLastByte = -1;
    m_connectReadQueued = false;
}

void Room::closeAll(std::optional<Farewell> why)
{
    closeConnect();
    for (int i = 1; i < sckConnection.size(); ++i)
        closeElement(qint16(i), why);
    if (m_listener) {
        m_listener->close();
        delete m_listener;
    }
    m_stoppedLines.clear();
}

void Room::cmdDisconnect(Farewell why)
{
    closeAll(why);
    bServer = false;
    status(QStringLiteral("Disconnected."));
    ClearStuff();
    CloseConnection();
    setState(State::Idle);
}

void Room::unload()
{
    closeAll(Farewell::HostLeft);
}

// ---- talking and drawing ----

void Room::cmdSend(const QString &name, const QString &text, bool isPrivate,
                   const QList<int> &selectedRows)
{
    const QString who = cutName(wireText(name));
    const QString said = wireText(text.left(MaxMessageLength));
    QList<int> rows = selectedRows;
    std::sort(rows.begin(), rows.end());
    QString shown;
    if (!isPrivate) {
        shown = who + QStringLiteral(": ") + said;
        if (bServer)
            SendToAll(TagMessage + shown);
        else
            SendToServer(TagMessage + shown);
    } else {
        shown = QStringLiteral("*") + who + QStringLiteral("*: ") + said;
        QList<qint16> targets;
        for (int r : std::as_const(rows))
            if (r >= 0 && r < m_list.size())
                targets.append(m_list[r].index);
        if (bServer) {
            for (qint16 t : std::as_const(targets))
                if (t != -1)
                    SendToPerson(TagMessage + shown, t);
        } else if (!targets.isEmpty()) {
            QString line = TagPrivateMessage + sFormatSend(targets.size());
            for (qint16 t : std::as_const(targets))
                line += sFormatSend(t);
            SendToServer(line + shown);
        }
    }
    emit dialogLine(shown);
}

void Room::rename(const QString &name)
{
    if (bServer) {
        ChangeAddName(-1, listedName(wireText(name)));
        SendPeopleList();
    } else {
        SendToServer(TagChangeName + cutName(wireText(name)));
    }
}

void Room::sendLine(double x1, double y1, double x2, double y2, qint32 colour)
{
    const QString line = TagLine + sFormatSend(x1) + sFormatSend(y1) + sFormatSend(x2) +
                         sFormatSend(y2) + sFormatSend(colour);
    if (bServer)
        SendToAll(line);
    else
        SendToServer(line);
}

void Room::sendClearDraw()
{
    if (bServer)
        SendToAll(TagClearDraw);
    else
        SendToServer(TagClearDraw);
}

} // namespace telecon
