#include "support/testenv.h"

#include "platform/forms.h"
#include "platform/msgbox.h"
#include "platform/profile.h"
#include "platform/windows1252.h"
#include "services/session.h"
#include "shell/frmtimeoutlogin.h"
#include "shell/mdifrmzevra.h"
#include "telecon/board.h"
#include "telecon/frmports.h"
#include "telecon/frmteleconmain.h"
#include "telecon/protocol.h"
#include "telecon/room.h"
#include "telecon/telecommodule.h"
#include "telecon/tracemodel.h"
#include "telecon/transcript.h"

#include <QAccessible>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTextDocument>

#include <arpa/inet.h>
#include <atomic>
#include <fcntl.h>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace platform;
using telecon::Room;
using telecon::sFormatSend;

namespace {
// A member without a window: what its window would show, recorded.
struct Member
{
    Room room;
    QString own; // the name it joined with
    QStringList status, dialog;
    int lines = 0, clears = 0, stuffCleared = 0;
    Member()
    {
        QObject::connect(&room, &Room::statusLine, [this](const QString &l) { status << l; });
        QObject::connect(&room, &Room::dialogLine, [this](const QString &l) { dialog << l; });
        QObject::connect(&room, &Room::lineDrawn, [this] { ++lines; });
        QObject::connect(&room, &Room::boardCleared, [this] { ++clears; });
        QObject::connect(&room, &Room::stuffCleared, [this] { ++stuffCleared; });
    }
    QStringList names() const
    {
        QStringList out;
        for (const auto &e : room.members())
            out << e.name;
        return out;
    }
    qint16 indexOf(const QString &name) const
    {
        for (const auto &e : room.members())
            if (e.name == name)
                return e.index;
        return 0;
    }
};

QStringList listed(const QListWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

QStringList lines(const QPlainTextEdit *box)
{
    return box->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QStringList transcript(const telecon::Transcript *box)
{
    QStringList out;
    for (int i = 0; i < box->lineCount(); ++i)
        if (!box->line(i).isEmpty())
            out << box->line(i);
    return out;
}

void select(QListWidget *list, const QStringList &names)
{
    list->clearSelection();
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setSelected(names.contains(list->item(i)->text()));
}

// A member that sends strokes as fast as the host takes them and reads all that comes back: on
// a thread of its own with a plain socket, so the host's window cannot pace it.
class Flooder
{
public:
    Flooder(quint16 port, qint64 bytes) : m_thread([this, port, bytes] { run(port, bytes); }) {}
    ~Flooder()
    {
        stop = true;
        m_thread.join();
    }
    std::atomic<bool> stop{false}, done{false}, closed{false};
    std::atomic<qint64> sent{0};

private:
    void run(quint16 port, qint64 bytes)
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to) != 0) {
            closed = true;
            ::close(fd);
            return;
        }
        ::fcntl(fd, F_SETFL, O_NONBLOCK);
        QByteArray stroke;
        for (int i = 0; stroke.size() < 64 * 1024; ++i)
            stroke +=
                ("[Line]" + sFormatSend(i % 500 * 15) + sFormatSend(150) +
                 sFormatSend(i % 500 * 15 + 15) + sFormatSend(300) + sFormatSend(255) + "\r\n")
                    .toLatin1();
        QByteArray out = "[Joined]Flood\r\n";
        qsizetype at = 0;
        char sink[65536];
        while (!stop) {
            if (at == out.size() && sent < bytes) {
                out = stroke;
                at = 0;
            }
            pollfd p{fd, short(POLLIN | (at < out.size() ? POLLOUT : 0)), 0};
            ::poll(&p, 1, 20);
            if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t n = ::recv(fd, sink, sizeof sink, 0);
                if (n == 0 || (n < 0 && errno != EAGAIN)) {
                    closed = true;
                    break;
                }
            }
            if ((p.revents & POLLOUT) && at < out.size()) {
                const ssize_t n = ::send(fd, out.constData() + at, size_t(out.size() - at), 0);
                if (n > 0) {
                    at += n;
                    if (out.startsWith("[Line]"))
                        sent += n;
                }
            }
            done = sent >= bytes && at == out.size();
        }
        ::close(fd);
    }
    std::thread m_thread;
};

// A name as long as the name box takes, told apart from the others within what a list shows.
QString longName(int i)
{
    return QString::number(i).rightJustified(3, QLatin1Char('0')) +
           QString(telecon::MaxNameLength - 3, QLatin1Char(char('a' + i % 26)));
}

// Whether the system has a connection from the local port to the remote one.
bool tcpEntry(quint16 local, quint16 remote)
{
    const QRegularExpression ends(
        QStringLiteral(":%1 [0-9A-F]+:%2 ")
            .arg(QString::number(local, 16).toUpper().rightJustified(4, QLatin1Char('0')),
                 QString::number(remote, 16).toUpper().rightJustified(4, QLatin1Char('0'))));
    for (const char *path : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile table(QString::fromLatin1(path));
        if (table.open(QIODevice::ReadOnly) &&
            ends.match(QString::fromLatin1(table.readAll())).hasMatch())
            return true;
    }
    return false;
}

QList<int> rowsOf(const Member &m, const QStringList &names)
{
    QList<int> rows;
    for (int i = 0; i < m.room.members().size(); ++i)
        if (names.contains(m.room.members()[i].name))
            rows << i;
    return rows;
}
} // namespace

class tst_room : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init();
    void cleanup();
    void joinsInOrderEverywhere();
    void publicMessages();
    void privateMessages_data();
    void privateMessages();
    void privateFromHost();
    void boardLinesAndClear();
    void renameKeepsIndex();
    void kickTwoOfThreeAndReuse();
    void queuedLineNeverReachesNextHolder();
    void queueKeepsOrderPerSocket();
    void strokeTracedPerDestination();
    void hostLeaves();
    void hostOnTakenPortAndRefusedConnect();
    void endlessLineClosesConnection();
    void longUnknownLinesTracedCut();
    void longNamesAndMessagesCut_data();
    void relayedAsTheyCame_data();
    void relayedAsTheyCame();
    void longNamesAndMessagesCut();
    void memberListFromAFloodingHost();
    void flooderSlowedHonestMemberKept();
    void aSenderFillingTheBudgetWaits();
    void aMemberNotReadingIsReset();
    void slowReaderHoldsNobodyBack();
    void manyLongNamesCostALine();
    void slowLinesKeptStoppedOnesClosed();
    void speaksOnlyAsItself_data();
    void speaksOnlyAsItself();
    void namesInUseRefused_data();
    void namesInUseRefused();
    void whatAMemberIsTold_data();
    void whatAMemberIsTold();
    void idleLockEndsTheRoom_data();
    void idleLockEndsTheRoom();
    void fullRoomTellsTheRefused();

private:
    // Opens the room from the menu and hosts on a free port.
    void host();
    Member *join(const QString &name);
    // Waits until everyone has a public marker from the given member.
    void settle(Member *from);
    // The host's end of a connection made here.
    QTcpSocket *hostSide(const QTcpSocket &client) const;
    // Waits until the window's room has read all that came to its sockets.
    void untilRead();

    std::unique_ptr<TestEnv> env;
    frmteleconmain *w = nullptr;
    std::vector<std::unique_ptr<Member>> members;
};

void tst_room::init()
{
    QFile::remove(profilePath(QStringLiteral("roomtalk.ini")));
    env = std::make_unique<TestEnv>();
    mdifrmzevra *main = env->login();
    main->mnutelechat_Click();
    w = Forms::loaded<frmteleconmain>();
    QVERIFY(w);
}

void tst_room::cleanup()
{
    members.clear();
    env.reset();
}

void tst_room::host()
{
    Telecommodule::lngPort = 0;
    w->txtName->setText(QStringLiteral("Host"));
    w->cmdHost->click();
    QCOMPARE(w->room->state(), Room::State::Hosting);
    Telecommodule::lngPort = w->room->listeningPort();
    QVERIFY(Telecommodule::lngPort > 0);
}

Member *tst_room::join(const QString &name)
{
    members.push_back(std::make_unique<Member>());
    Member *m = members.back().get();
    m->own = name;
    m->room.cmdConnect(QStringLiteral("127.0.0.1"), name);
    [&] { QTRY_VERIFY(m->names().contains(name)); }();
    return m;
}

void tst_room::settle(Member *from)
{
    static int n = 0;
    const QString marker = QStringLiteral("marker %1").arg(++n);
    from->room.cmdSend(from->own, marker, false, {});
    const QString line = from->own + QStringLiteral(": ") + marker;
    QTRY_VERIFY(transcript(w->txtdialog).contains(line));
    for (const auto &m : members)
        if (m->room.state() == Room::State::Member)
            QTRY_VERIFY(m->dialog.contains(line));
}

QTcpSocket *tst_room::hostSide(const QTcpSocket &client) const
{
    for (QTcpSocket *s : w->room->findChildren<QTcpSocket *>())
        if (s->peerPort() == client.localPort() && s->localPort() == client.peerPort())
            return s;
    return nullptr;
}

void tst_room::untilRead()
{
    // On loopback a write is with the other end when it returns: what the room has not taken
    // is in its sockets.
    const auto unread = [this] {
        qint64 bytes = 0;
        for (QTcpSocket *s : w->room->findChildren<QTcpSocket *>()) {
            int queued = 0;
            if (s->socketDescriptor() >= 0)
                ::ioctl(int(s->socketDescriptor()), FIONREAD, &queued);
            bytes += queued + s->bytesAvailable();
        }
        return bytes;
    };
    QTRY_COMPARE(unread(), 0);
}

void tst_room::joinsInOrderEverywhere()
{
    host();
    QCOMPARE(lines(w->txtStatus), QStringList{"Hosting."});
    QVERIFY(w->cmdKick->isVisible() || !w->isVisible());
    QVERIFY(w->cmdHost->isHidden());
    Member *ann = join(QStringLiteral("Ann"));
    Member *bob = join(QStringLiteral("Bob"));
    const QStringList order{"Ann", "Bob", "Host"};
    QTRY_COMPARE(listed(w->lstConnections), order);
    QTRY_COMPARE(ann->names(), order);
    QTRY_COMPARE(bob->names(), order);
    QCOMPARE(ann->indexOf("Ann"), qint16(1));
    QCOMPARE(ann->indexOf("Bob"), qint16(2));
    QCOMPARE(ann->indexOf("Host"), qint16(-1));
    QCOMPARE(w->lstConnections->item(0)->data(Qt::UserRole).toInt(), 1);
    QCOMPARE(lines(w->txtStatus), (QStringList{"Hosting.", "Ann joined.", "Bob joined."}));
    QCOMPARE(ann->status, (QStringList{"Connecting...", "Ann joined.", "Bob joined."}));
    QCOMPARE(bob->status, (QStringList{"Connecting...", "Bob joined."}));
    QCOMPARE(ann->room.state(), Room::State::Member);
    // Port Settings refuses while members are connected.
    msgboxscript::clear();
    w->cmdPorts->click();
    QCOMPARE(msgboxscript::shown().size(), 1);
    QCOMPARE(msgboxscript::shown()[0].text,
             QStringLiteral("One or more connections are currently open.  Disconnect before "
                            "attempting to change the port settings."));
    QVERIFY(!Forms::loaded<frmPorts>());
}

void tst_room::publicMessages()
{
    host();
    Member *ann = join(QStringLiteral("Ann"));
    Member *bob = join(QStringLiteral("Bob"));
    bob->room.cmdSend(QStringLiteral("Bob"), QStringLiteral("hi <b>x</b>"), false, {});
    const QString said = QStringLiteral("Bob: hi <b>x</b>");
    QCOMPARE(bob->dialog, QStringList{said});
    QTRY_COMPARE(transcript(w->txtdialog), QStringList{said});
    QTRY_COMPARE(ann->dialog, QStringList{said});
    // Peer text shows literally, never as markup.
    QAccessibleInterface *read = QAccessible::queryAccessibleInterface(w->txtdialog);
    QCOMPARE(read->textInterface()->text(0, -1), said);

    w->txtMessage->setText(QStringLiteral("hello \u20ac\u4e2d"));
    QTest::keyClick(w->txtMessage, Qt::Key_Return);
    QVERIFY(w->txtMessage->text().isEmpty());
    // The echo shows what the others get.
    const QString hostSaid = QStringLiteral("Host: hello \u20ac?");
    QCOMPARE(transcript(w->txtdialog).last(), hostSaid);
    QTRY_COMPARE(ann->dialog.last(), hostSaid);
    QTRY_COMPARE(bob->dialog.last(), hostSaid);
    settle(ann);
    QCOMPARE(bob->dialog.count(said), 1);
}

void tst_room::privateMessages_data()
{
    QTest::addColumn<QList<int>>("targets"); // -2 stands for the gone member's index
    QTest::addColumn<bool>("host");
    QTest::addColumn<bool>("bob");
    QTest::newRow("to the host") << QList<int>{-1} << true << false;
    QTest::newRow("to oneself") << QList<int>{1} << false << false;
    QTest::newRow("to oneself and the host") << QList<int>{1, -1} << true << false;
    QTest::newRow("to Bob") << QList<int>{2} << false << true;
    QTest::newRow("to 0") << QList<int>{0} << false << false;
    QTest::newRow("to 99") << QList<int>{99} << false << false;
    QTest::newRow("to a gone index") << QList<int>{-2} << false << false;
    QTest::newRow("to nobody") << QList<int>{} << false << false;
    // The targets are a set: each present member gets one copy, however often it is named.
    QList<int> repeated(200, 2);
    repeated += QList<int>(50, -1);
    repeated += QList<int>(7, -2);
    QTest::newRow("Bob and the host named again and again") << repeated << true << true;
    // No room has more entries than a host and its members: more targets are malformed.
    QTest::newRow("more targets than a room holds")
        << QList<int>(telecon::MaxListEntries + 1, 2) << false << false;
}

void tst_room::privateMessages()
{
    QFETCH(QList<int>, targets);
    QFETCH(bool, host);
    QFETCH(bool, bob);
    this->host();
    Member *ann = join(QStringLiteral("Ann"));
    Member *b = join(QStringLiteral("Bob"));
    Member *cid = join(QStringLiteral("Cid"));
    const qint16 gone = cid->indexOf("Cid");
    cid->room.cmdDisconnect();
    QTRY_COMPARE(listed(w->lstConnections), (QStringList{"Ann", "Bob", "Host"}));
    QTRY_COMPARE(ann->names(), (QStringList{"Ann", "Bob", "Host"}));

    const QString text = QStringLiteral("*Ann*: quiet");
    if (targets.isEmpty()) {
        // Nothing selected: the echo only.
        ann->room.cmdSend(QStringLiteral("Ann"), QStringLiteral("quiet"), true, {});
        QVERIFY(ann->room.queued().isEmpty());
    } else {
        QString line = QStringLiteral("[Private Message]") + sFormatSend(targets.size());
        for (int t : targets)
            line += sFormatSend(t == -2 ? gone : t);
        ann->room.SendToServer(line + text);
    }
    settle(ann);
    QCOMPARE(transcript(w->txtdialog).count(text), host ? 1 : 0);
    QCOMPARE(b->dialog.count(text), bob ? 1 : 0);
    QCOMPARE(ann->dialog.count(text), targets.isEmpty() ? 1 : 0);
}

void tst_room::privateFromHost()
{
    host();
    Member *ann = join(QStringLiteral("Ann"));
    Member *bob = join(QStringLiteral("Bob"));
    QTRY_COMPARE(listed(w->lstConnections), (QStringList{"Ann", "Bob", "Host"}));
    select(w->lstConnections, {"Ann", "Host"});
    w->chkPrivate->setChecked(true);
    w->txtMessage->setText(QStringLiteral("for Ann"));
    w->cmdSend->click();
    QCOMPARE(transcript(w->txtdialog), QStringList{"*Host*: for Ann"});
    QTRY_COMPARE(ann->dialog, QStringList{"*Host*: for Ann"});
    // A member's own selection goes to the host as one private line.
    ann->room.cmdSend(QStringLiteral("Ann"), QStringLiteral("to host"), true,
                      rowsOf(*ann, {"Host", "Ann"}));
    QTRY_VERIFY(transcript(w->txtdialog).contains("*Ann*: to host"));
    settle(ann);
    QVERIFY(!bob->dialog.contains("*Host*: for Ann"));
    QCOMPARE(ann->dialog.count("*Ann*: to host"), 1);
}

void tst_room::boardLinesAndClear()
{
    host();
    Member *ann = join(QStringLiteral("Ann"));
    Member *bob = join(QStringLiteral("Bob"));
    ann->room.sendLine(150, 150, 300, 150, 255);
    // Drawn on the host, relayed to everyone, the sender included.
    QTRY_COMPARE(ann->lines, 1);
    QTRY_COMPARE(bob->lines, 1);
    QCOMPARE(w->picDraw->image().pixelColor(10, 10), QColor(Qt::red));
    QCOMPARE(w->picDraw->image().pixelColor(20, 10), QColor(Qt::red));

    ann->room.sendClearDraw();
    QTRY_COMPARE(bob->clears, 1);
    QTRY_COMPARE(w->picDraw->image().pixelColor(10, 10), QColor(Qt::white));
    settle(bob);
    QCOMPARE(ann->clears, 0);

    // The host's Clear reaches every member.
    w->cmdClearDraw->click();
    QTRY_COMPARE(ann->clears, 1);
    QTRY_COMPARE(bob->clears, 2);
}

void tst_room::renameKeepsIndex()
{
    host();
    Member *ann = join(QStringLiteral("Ann"));
    Member *bob = join(QStringLiteral("Bob"));
    ann->room.rename(QStringLiteral("Zoe"));
    QTRY_COMPARE(listed(w->lstConnections), (QStringList{"Bob", "Host", "Zoe"}));
    QTRY_COMPARE(bob->names(), (QStringList{"Bob", "Host", "Zoe"}));
    QCOMPARE(bob->indexOf("Zoe"), qint16(1));
    w->txtName->setText(QStringLiteral("Aaron"));
    QTest::keyClick(w->txtName, Qt::Key_Return);
    QCOMPARE(listed(w->lstConnections), (QStringList{"Aaron", "Bob", "Zoe"}));
    QTRY_COMPARE(ann->names(), (QStringList{"Aaron", "Bob", "Zoe"}));
    QCOMPARE(ann->indexOf("Aaron"), qint16(-1));
    QCOMPARE(w->txtName->text(), QStringLiteral("Aaron"));
}

void tst_room::kickTwoOfThreeAndReuse()
{
    host();
    Member *ann = join(QStringLiteral("Ann"));
    Member *bob = join(QStringLiteral("Bob"));
    Member *cid = join(QStringLiteral("Cid"));
    QTRY_COMPARE(cid->names(), (QStringList{"Ann", "Bob", "Cid", "Host"}));
    select(w->lstConnections, {"Ann", "Bob", "Host"});
    w->cmdKick->click();
    QCOMPARE(listed(w->lstConnections), (QStringList{"Cid", "Host"}));
    QVERIFY(w->lstConnections->selectedItems().isEmpty());
    QTRY_COMPARE(ann->room.state(), Room::State::Idle);
    QTRY_COMPARE(bob->room.state(), Room::State::Idle);
    QTRY_COMPARE(cid->names(), (QStringList{"Cid", "Host"}));
    QCOMPARE(cid->status.mid(cid->status.size() - 2), (QStringList{"Kicked Bob.", "Kicked Ann."}));
    // The kicked saw their connection close, nothing else.
    QCOMPARE(ann->status.last(), QStringLiteral("Disconnected."));
    QVERIFY(!ann->status.contains("Kicked Ann."));
    // No close handler on the host for its own closes.
    settle(cid);
    QCOMPARE(lines(w->txtStatus).mid(4), (QStringList{"Kicked Bob.", "Kicked Ann."}));

    // The lowest free element serves the next member.
    Member *dan = join(QStringLiteral("Dan"));
    QCOMPARE(dan->indexOf("Dan"), qint16(1));
    Member *eve = join(QStringLiteral("Eve"));
    QCOMPARE(eve->indexOf("Eve"), qint16(2));
    QCOMPARE(w->room->intConnections(), 3);
}

void tst_room::queuedLineNeverReachesNextHolder()
{
    host();
    Member *ann = join(QStringLiteral("Ann"));
    Q_UNUSED(ann);
    // Queued and kicked in one handler: the line must not wait for index 1's next holder.
    w->room->SendToPerson(QStringLiteral("[Message]for Ann only"), 1);
    QCOMPARE(w->room->queued().size(), 1);
    select(w->lstConnections, {"Ann"});
    w->cmdKick_Click();
    QVERIFY(w->room->queued().isEmpty());
    // Lines for a socket that is not connected are dropped at once on the host.
    w->room->SendToPerson(QStringLiteral("[Message]late"), 1);
    w->room->SendToPerson(QStringLiteral("[Message]never"), 0);
    QVERIFY(w->room->queued().isEmpty());
    Member *dan = join(QStringLiteral("Dan"));
    QCOMPARE(dan->indexOf("Dan"), qint16(1));
    settle(dan);
    QVERIFY(dan->dialog.filter("Ann only").isEmpty());
    QVERIFY(dan->dialog.filter("late").isEmpty());
}

void tst_room::queueKeepsOrderPerSocket()
{
    host();
    Member *ann = join(QStringLiteral("Ann"));
    Member *bob = join(QStringLiteral("Bob"));
    settle(bob);
    // Lines for one socket, for all and for another, queued in one handler.
    w->room->SendToPerson(QStringLiteral("[Message]a"), 1);
    w->room->SendToAll(QStringLiteral("[Message]b"));
    w->room->SendToPerson(QStringLiteral("[Message]c"), 2);
    w->room->SendToAllButOriginator(QStringLiteral("[Message]d"), 2);
    w->room->SendToPerson(QStringLiteral("[Message]e"), 1);
    QCOMPARE(w->room->queued(),
             (QList<QPair<QString, QString>>{{"[Message]a", "sckConnection(1)"},
                                             {"[Message]b", "sckConnection(1)"},
                                             {"[Message]d", "sckConnection(1)"},
                                             {"[Message]e", "sckConnection(1)"},
                                             {"[Message]b", "sckConnection(2)"},
                                             {"[Message]c", "sckConnection(2)"}}));
    const qsizetype annBefore = ann->dialog.size(), bobBefore = bob->dialog.size();
    QTRY_COMPARE(ann->dialog.mid(annBefore), (QStringList{"a", "b", "d", "e"}));
    QTRY_COMPARE(bob->dialog.mid(bobBefore), (QStringList{"b", "c"}));
    QVERIFY(w->room->queued().isEmpty());

    // A member's lines wait, in order, while it connects.
    members.push_back(std::make_unique<Member>());
    Member *cid = members.back().get();
    cid->room.cmdConnect(QStringLiteral("127.0.0.1"), QStringLiteral("Cid"));
    cid->room.cmdSend(QStringLiteral("Cid"), QStringLiteral("early"), false, {});
    QCoreApplication::processEvents();
    cid->room.cmdSend(QStringLiteral("Cid"), QStringLiteral("later"), false, {});
    QTRY_VERIFY(ann->dialog.contains("Cid: later"));
    QCOMPARE(ann->dialog.mid(ann->dialog.size() - 2), (QStringList{"Cid: early", "Cid: later"}));
    QCOMPARE(ann->status.last(), QStringLiteral("Cid joined."));
}

void tst_room::strokeTracedPerDestination()
{
    host();
    w->chkTutorial->setChecked(true);
    w->chkTutorial_Click();
    Member *ann = join(QStringLiteral("Ann"));
    Member *bob = join(QStringLiteral("Bob"));
    settle(bob);
    w->flushTrace();
    const int sentBefore = w->sentTrace->rowCount();
    const int receivedBefore = w->receivedTrace->rowCount();

    // A stroke arrives from Ann as one burst; the host draws it and relays it to both.
    QStringList stroke;
    for (int i = 0; i < 40; ++i)
        stroke << QStringLiteral("[Line]") + sFormatSend(i * 15) + sFormatSend(150) +
                      sFormatSend(i * 15 + 15) + sFormatSend(150) + sFormatSend(255);
    for (const QString &l : stroke)
        ann->room.SendToServer(l);
    QTRY_COMPARE(bob->lines, 40);
    QTRY_COMPARE(ann->lines, 40);
    QCOMPARE(w->picDraw->image().pixelColor(30, 10), QColor(Qt::red));

    w->flushTrace();
    QStringList received, sent;
    for (const QString &l : stroke) {
        received << QStringLiteral("sckConnection(1): ") + l;
        sent << QStringLiteral("sckConnection(1): ") + l;
    }
    for (const QString &l : stroke)
        sent << QStringLiteral("sckConnection(2): ") + l;
    QCOMPARE(w->receivedTrace->lines().mid(receivedBefore), received);
    QCOMPARE(w->sentTrace->lines().mid(sentBefore), sent);

    // The panes show the models, scrolled to the newest line.
    QCOMPARE(w->lstSent->model(), w->sentTrace);
    QCOMPARE(w->lstReceived->model(), w->receivedTrace);
    QCOMPARE(w->lstSent->accessibleName(), QStringLiteral("View data sent"));
    QCOMPARE(w->lstReceived->accessibleName(), QStringLiteral("View data received"));
    QCoreApplication::processEvents();
    for (QListView *pane : {w->lstSent, w->lstReceived}) {
        const QModelIndex last = pane->model()->index(pane->model()->rowCount() - 1, 0);
        QVERIFY(pane->viewport()->rect().intersects(pane->visualRect(last)));
        QVERIFY(!pane->viewport()->rect().intersects(pane->visualRect(pane->model()->index(0, 0))));
    }

    // Traced whether the panes are shown or not.
    w->chkTutorial->setChecked(false);
    w->chkTutorial_Click();
    ann->room.cmdSend(QStringLiteral("Ann"), QStringLiteral("hidden"), false, {});
    QTRY_COMPARE(bob->dialog.last(), QStringLiteral("Ann: hidden"));
    w->flushTrace();
    QCOMPARE(w->receivedTrace->lines().last(),
             QStringLiteral("sckConnection(1): [Message]Ann: hidden"));
    QCOMPARE(w->sentTrace->lines().last(),
             QStringLiteral("sckConnection(2): [Message]Ann: hidden"));
}

// Lines relayed by the host reach a member byte for byte as they came, however the arrivals cut
// them: the reader's carry-over and the outboxes that a line extends. Lines the host sends to one
// member or to all in between keep their place; the sender gets its board lines back, not its
// messages.
void tst_room::relayedAsTheyCame_data()
{
    QTest::addColumn<QList<QByteArray>>("writes");
    QTest::addColumn<QByteArray>("relayed"); // what Bob (index 1) gets
    QTest::addColumn<QByteArray>("toAnn");   // what Ann (index 2), who sends, gets
    const auto line = [](int i) {
        return ("[Line]" + sFormatSend(i * 15) + sFormatSend(150) + sFormatSend(i * 15 + 15) +
                sFormatSend(150) + sFormatSend(255))
            .toLatin1();
    };
    const QByteArray l1 = line(1), l2 = line(2), l3 = line(3);
    const QByteArray stroke = l1 + "\r\n" + l2 + "\r\n" + l3 + "\r\n";
    QTest::newRow("one line") << QList<QByteArray>{l1 + "\r\n"} << l1 + "\r\n" << l1 + "\r\n";
    QTest::newRow("a stroke in one arrival") << QList<QByteArray>{stroke} << stroke << stroke;
    QTest::newRow("a stroke cut inside its lines")
        << QList<QByteArray>{l1 + "\r\n" + l2.left(9), l2.mid(9) + "\r\n" + l3.left(1),
                             l3.mid(1) + "\r\n"}
        << stroke << stroke;
    QTest::newRow("cut between CR and LF")
        << QList<QByteArray>{l1 + "\r", "\n" + l2 + "\r", "\n" + l3 + "\r\n"} << stroke << stroke;
    QTest::newRow("a message among the lines")
        << QList<QByteArray>{l1 + "\r\n[Message]Ann: hi\r\n" + l2 + "\r\n"}
        << l1 + "\r\n[Message]Ann: hi\r\n" + l2 + "\r\n"
        << l1 + "\r\n" + l2 + "\r\n";
    QTest::newRow("an unknown line among the lines")
        << QList<QByteArray>{l1 + "\r\n[Nonsense]x\r\n" + l2 + "\r\n"} << l1 + "\r\n" + l2 + "\r\n"
        << l1 + "\r\n" + l2 + "\r\n";
    const QByteArray toBob =
        ("[Private Message]" + sFormatSend(1) + sFormatSend(1) + "*Ann*: hi").toLatin1();
    QTest::newRow("a private message among the lines")
        << QList<QByteArray>{l1 + "\r\n" + toBob + "\r\n" + l2 + "\r\n"}
        << l1 + "\r\n[Message]*Ann*: hi\r\n" + l2 + "\r\n"
        << l1 + "\r\n" + l2 + "\r\n";
    const QByteArray list = ("[NEW NAME LIST]\r\n[People]" + sFormatSend(2) + "Al\r\n[People]" +
                             sFormatSend(1) + "Bob\r\n[People]" + sFormatSend(-1) + "Host\r\n")
                                .toLatin1();
    QTest::newRow("a rename among the lines")
        << QList<QByteArray>{l1 + "\r\n[Change Name]Al\r\n" + l2 + "\r\n"}
        << l1 + "\r\n" + list + l2 + "\r\n"
        << l1 + "\r\n" + list + l2 + "\r\n";
}

void tst_room::relayedAsTheyCame()
{
    QFETCH(QList<QByteArray>, writes);
    QFETCH(QByteArray, relayed);
    QFETCH(QByteArray, toAnn);
    host();
    QTcpSocket ann, bob;
    for (auto [s, name] : {std::pair{&bob, "Bob"}, std::pair{&ann, "Ann"}}) {
        s->connectToHost(QHostAddress::LocalHost, quint16(Telecommodule::lngPort));
        QVERIFY(s->waitForConnected(5000));
        s->write(QByteArray("[Joined]") + name + "\r\n");
        QTRY_VERIFY(listed(w->lstConnections).contains(QString::fromLatin1(name)));
    }
    QTRY_VERIFY(w->room->queued().isEmpty() && w->room->unsent(1) == 0 && w->room->unsent(2) == 0);
    for (QTcpSocket *s : {&bob, &ann})
        while (s->waitForReadyRead(0))
            s->readAll();
    bob.readAll();
    ann.readAll();
    for (const QByteArray &part : writes) {
        ann.write(part);
        ann.flush();
        untilRead(); // an arrival of its own
    }
    QByteArray got;
    QTRY_COMPARE((got += bob.readAll(), got), relayed);
    QByteArray annGot;
    QTRY_COMPARE((annGot += ann.readAll(), annGot), toAnn);
}

void tst_room::hostLeaves()
{
    host();
    Member *ann = join(QStringLiteral("Ann"));
    Member *bob = join(QStringLiteral("Bob"));
    settle(ann);
    ann->room.sendLine(15, 15, 15, 15, 0);
    QTRY_COMPARE(bob->lines, 1);
    const int before = ann->stuffCleared;
    w->cmdDisconnect->click();
    QCOMPARE(lines(w->txtStatus).count("Disconnected."), 1);
    QVERIFY(!w->cmdHost->isHidden());
    QVERIFY(w->lstConnections->count() == 0);
    for (Member *m : {ann, bob}) {
        QTRY_COMPARE(m->room.state(), Room::State::Idle);
        QCOMPARE(m->status.last(), QStringLiteral("Disconnected."));
        QVERIFY(m->room.members().isEmpty());
        QVERIFY(m->room.queued().isEmpty());
        QCOMPARE(m->stuffCleared, before + 1);
    }
    QCOMPARE(lines(w->txtStatus).count("Disconnected."), 1);

    // Hosting again starts with an empty transcript and board, the host alone listed.
    host();
    QVERIFY(w->txtdialog->toPlainText().isEmpty());
    QCOMPARE(listed(w->lstConnections), QStringList{"Host"});
    // Closing the window ends the room for its members too.
    Member *cid = join(QStringLiteral("Cid"));
    w->cmdcloseteleconf->click();
    QTRY_COMPARE(cid->room.state(), Room::State::Idle);
    QVERIFY(!Forms::loaded<frmteleconmain>());
    w = nullptr;
}

void tst_room::hostOnTakenPortAndRefusedConnect()
{
    QTcpServer taken;
    QVERIFY(taken.listen(QHostAddress::Any, 0));
    Telecommodule::lngPort = taken.serverPort();
    msgboxscript::clear();
    w->cmdHost->click();
    QCOMPARE(msgboxscript::shown().size(), 1);
    QCOMPARE(msgboxscript::shown()[0].text,
             QStringLiteral("Unable to host on port %1.\nAnother program is using this port.")
                 .arg(taken.serverPort()));
    QCOMPARE(msgboxscript::shown()[0].icon, Icon::Warning);
    QCOMPARE(lines(w->txtStatus), QStringList{"Disconnected."});
    QCOMPARE(w->room->state(), Room::State::Idle);
    QVERIFY(!w->room->bServer);
    QVERIFY(!w->cmdHost->isHidden());
    QVERIFY(w->cmdKick->isHidden());

    // A refused connection answers as one that fails at once.
    const quint16 closedPort = taken.serverPort();
    taken.close();
    Telecommodule::lngPort = closedPort;
    w->txtIP->setText(QStringLiteral("127.0.0.1"));
    QTest::keyClick(w->txtIP, Qt::Key_Return);
    QTRY_COMPARE(w->room->state(), Room::State::Idle);
    QCOMPARE(msgboxscript::shown().last().text, QStringLiteral("Unable to connect."));
    QCOMPARE(lines(w->txtStatus).mid(1), (QStringList{"Connecting...", "Disconnected."}));
    QVERIFY(!w->cmdConnect->isHidden());
    // An empty address fails at once.
    w->txtIP->clear();
    w->cmdConnect->click();
    QCOMPARE(w->room->state(), Room::State::Idle);
    QCOMPARE(msgboxscript::shown().size(), 3);

    // Enter in the address box does nothing while hosting.
    host();
    w->txtIP->setText(QStringLiteral("127.0.0.1"));
    QTest::keyClick(w->txtIP, Qt::Key_Return);
    QCOMPARE(w->room->state(), Room::State::Hosting);
}

void tst_room::endlessLineClosesConnection()
{
    host();
    Member *ann = join(QStringLiteral("Ann"));
    QTcpSocket raw;
    raw.connectToHost(QHostAddress::LocalHost, quint16(Telecommodule::lngPort));
    QVERIFY(raw.waitForConnected(5000));
    raw.write("[Joined]Raw\r\n");
    QTRY_VERIFY(ann->names().contains("Raw"));
    raw.write(QByteArray(telecon::MaxUnfinishedLine + 10, 'a'));
    QTRY_VERIFY(lines(w->txtStatus).contains("Raw disconnected."));
    QTRY_COMPARE(raw.state(), QAbstractSocket::UnconnectedState);
    QTRY_VERIFY(ann->status.contains("Raw disconnected."));
    QCOMPARE(listed(w->lstConnections), (QStringList{"Ann", "Host"}));

    // Unfinished lines of many connections count against the room's budget: past it the
    // longest goes.
    w->room->limits.roomBudget = 1024 * 1024;
    std::vector<std::unique_ptr<QTcpSocket>> long3;
    for (const qsizetype bytes : {100000, 200000, 900000}) {
        long3.push_back(std::make_unique<QTcpSocket>());
        QTcpSocket &s = *long3.back();
        s.connectToHost(QHostAddress::LocalHost, quint16(Telecommodule::lngPort));
        QVERIFY(s.waitForConnected(5000));
        s.write(QStringLiteral("[Joined]L%1\r\n[Message]").arg(bytes).toLatin1() +
                QByteArray(bytes, 'l'));
        QTRY_VERIFY(lines(w->txtStatus).contains(QStringLiteral("L%1 joined.").arg(bytes)));
        QTRY_COMPARE(s.bytesToWrite(), 0);
    }
    QTRY_VERIFY(lines(w->txtStatus).contains("L900000 disconnected."));
    QCOMPARE(listed(w->lstConnections), (QStringList{"Ann", "Host", "L100000", "L200000"}));
}

void tst_room::longUnknownLinesTracedCut()
{
    host();
    Member *ann = join(QStringLiteral("Ann"));
    QTcpSocket raw;
    raw.connectToHost(QHostAddress::LocalHost, quint16(Telecommodule::lngPort));
    QVERIFY(raw.waitForConnected(5000));
    raw.write("[Joined]x\r\n");
    // Thirty lines of an unknown tag, a megabyte each: 30 MB a pane would otherwise keep.
    const QByteArray huge = "[Huge]" + QByteArray(1000000 - 6, 'h');
    for (int i = 0; i < 30; ++i) {
        raw.write(huge + "\r\n");
        while (raw.bytesToWrite() > 0)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    raw.write("[Message]x: after\r\n");
    QTRY_VERIFY_WITH_TIMEOUT(ann->dialog.contains("x: after"), 20000);
    w->flushTrace();
    const QStringList traced = w->receivedTrace->lines();
    QCOMPARE(traced.count(QStringLiteral("sckConnection(2): [Message]x: after")), 1);
    const QString cut = QStringLiteral("sckConnection(2): [Huge]") +
                        QString(telecon::TraceModel::MaxLineBytes - 6, QLatin1Char('h')) +
                        QStringLiteral("\u2026 [cut: 1000000 bytes]");
    QCOMPARE(traced.count(cut), 30);
    // What the panes hold stays far below what came in.
    QVERIFY2(w->receivedTrace->heldBytes() < 1024 * 1024,
             qPrintable(QString::number(w->receivedTrace->heldBytes())));
    QVERIFY(w->sentTrace->heldBytes() <= w->sentTrace->byteBudget());
}

void tst_room::longNamesAndMessagesCut_data()
{
    const int name = telecon::MaxNameLength, listed = telecon::MaxListedName,
              text = telecon::MaxMessageText;
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("name"); // the raw member's name in every list, "" to skip
    QTest::addColumn<QString>("said"); // its text in every transcript, "" to skip
    QTest::newRow("join") << QByteArray("[Joined]") + QByteArray(40000, 'j')
                          << QString(listed, QLatin1Char('j')) << QString();
    QTest::newRow("rename") << QByteArray("[Change Name]") + QByteArray(1000000, 'n')
                            << QString(listed, QLatin1Char('n')) << QString();
    QTest::newRow("a name at the limit") << QByteArray("[Change Name]") + QByteArray(name, 'k')
                                         << QString(listed, QLatin1Char('k')) << QString();
    QTest::newRow("message") << QByteArray("[Message]Raw: ") + QByteArray(1000000, 'm') << QString()
                             << QStringLiteral("Raw: ") + QString(text - 5, QLatin1Char('m'));
    QTest::newRow("private message")
        << QByteArray("[Private Message]") + sFormatSend(2).toLatin1() +
               sFormatSend(-1).toLatin1() + sFormatSend(1).toLatin1() +
               "*Raw*: " + QByteArray(70000, 'p')
        << QString() << QStringLiteral("*Raw*: ") + QString(text - 7, QLatin1Char('p'));
}

void tst_room::longNamesAndMessagesCut()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, name);
    QFETCH(QString, said);
    host();
    Member *ann = join(QStringLiteral("Ann"));
    QTcpSocket raw;
    raw.connectToHost(QHostAddress::LocalHost, quint16(Telecommodule::lngPort));
    QVERIFY(raw.waitForConnected(5000));
    raw.write("[Joined]Raw\r\n");
    QTRY_VERIFY(ann->names().contains("Raw"));
    raw.readAll();
    raw.write(line + "\r\n");
    if (!name.isEmpty()) {
        // The lists hold and send the name as far as a list shows it; Ann lists what it got.
        QTRY_VERIFY_WITH_TIMEOUT(ann->names().contains(name), 10000);
        QVERIFY(listed(w->lstConnections).contains(name));
        QCOMPARE(w->room->sConnectionName(2), name);
        for (const QString &n : ann->names())
            QVERIFY(n.size() <= telecon::MaxListedName);
        QByteArray got;
        QTRY_VERIFY(
            (got += raw.readAll()).contains("[People]0000000002" + name.toLatin1() + "\r\n"));
        if (line.startsWith("[Joined]")) {
            // The host's status line has the name in full, as far as a name box takes it; the
            // members are sent it as the list keeps it.
            const QString full = QString(telecon::MaxNameLength, QLatin1Char('j'));
            QCOMPARE(lines(w->txtStatus).last(), full + QStringLiteral(" joined."));
            QTRY_COMPARE(ann->status.last(), name + QStringLiteral(" joined."));
            QVERIFY(got.contains("[Joined]" + name.toLatin1() + "\r\n"));
            QVERIFY(!got.contains(name.toLatin1() + "j"));
        }
    }
    if (!said.isEmpty()) {
        QTRY_VERIFY_WITH_TIMEOUT(ann->dialog.contains(said), 10000);
        QCOMPARE(transcript(w->txtdialog).last(), said);
        QCOMPARE(ann->dialog.count(said), 1);
    }
}

void tst_room::memberListFromAFloodingHost()
{
    // A host that lists far more members than a room can have, under long names.
    QTcpServer fake;
    QVERIFY(fake.listen(QHostAddress::LocalHost, 0));
    Telecommodule::lngPort = fake.serverPort();
    w->txtName->setText(QStringLiteral("Ann"));
    w->txtIP->setText(QStringLiteral("127.0.0.1"));
    w->cmdConnect->click();
    QTRY_VERIFY(fake.hasPendingConnections());
    std::unique_ptr<QTcpSocket> host(fake.nextPendingConnection());
    QByteArray flood = "[NEW NAME LIST]\r\n";
    for (int i = 1; i <= 2000; ++i)
        flood +=
            "[People]" + sFormatSend(i).toLatin1() + QByteArray(1000, char('a' + i % 26)) + "\r\n";
    host->write(flood + "[Message]Host: after\r\n");
    QTRY_VERIFY_WITH_TIMEOUT(transcript(w->txtdialog).contains("Host: after"), 20000);
    QCOMPARE(w->lstConnections->count(), telecon::MaxListEntries);
    QCOMPARE(w->room->members().size(), telecon::MaxListEntries);
    QStringList shown = listed(w->lstConnections);
    for (const QString &name : std::as_const(shown))
        QCOMPARE(name.size(), telecon::MaxListedName);
    QStringList sorted = shown;
    std::stable_sort(sorted.begin(), sorted.end(), [](const QString &a, const QString &b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    QCOMPARE(shown, sorted);
    // A list within bounds replaces it as before.
    host->write("[NEW NAME LIST]\r\n[People]-000000001Host\r\n[People]0000000001Ann\r\n"
                "[Message]Host: again\r\n");
    QTRY_VERIFY(transcript(w->txtdialog).contains("Host: again"));
    QCOMPARE(listed(w->lstConnections), (QStringList{"Ann", "Host"}));
}

void tst_room::flooderSlowedHonestMemberKept()
{
    host();
    // A small limit, so that a few megabytes show what a flood of hundreds would.
    w->room->limits.maxUnsent = 2 * 1024 * 1024;
    const auto connectRaw = [](QTcpSocket &s, const QByteArray &name) {
        s.connectToHost(QHostAddress::LocalHost, quint16(Telecommodule::lngPort));
        QVERIFY(s.waitForConnected(5000));
        s.write("[Joined]" + name + "\r\n");
    };
    QTcpSocket honest, deaf;
    // The deaf member takes nothing: its socket buffers a byte and the system little more.
    deaf.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
    deaf.setReadBufferSize(1);
    // The honest one takes what it reads, no more ahead.
    honest.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 65536);
    honest.setReadBufferSize(65536);
    connectRaw(honest, "Honest");
    connectRaw(deaf, "Deaf");
    QTRY_COMPARE(listed(w->lstConnections), (QStringList{"Deaf", "Honest", "Host"}));
    QTRY_VERIFY(honest.bytesAvailable() > 0);
    honest.readAll();

    // The honest member reads its share at 2 MB/s; the flood comes as fast as it is taken.
    constexpr qint64 Flood = 8 * 1024 * 1024;
    Flooder flooder(quint16(Telecommodule::lngPort), Flood);
    QElapsedTimer clock;
    clock.start();
    qint64 got = 0;
    bool slowed = false;
    while (clock.elapsed() < 60000 && !(flooder.done && got >= flooder.sent)) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        slowed = slowed || !w->room->heldBack().isEmpty();
        const qint64 allowed = clock.elapsed() * 2000 - got;
        if (allowed > 0 && honest.bytesAvailable() > 0)
            got += honest.read(allowed).size();
        QVERIFY2(
            honest.state() == QAbstractSocket::ConnectedState,
            qPrintable(
                lines(w->txtStatus).join("|") +
                QString(" unsent %1 held %2").arg(w->room->unsent(1)).arg(w->room->heldBytes())));
    }
    QVERIFY(flooder.done);
    QVERIFY(!flooder.closed);
    // Everything the flooder drew reached the honest member, which was never dropped.
    QVERIFY2(got >= flooder.sent,
             qPrintable(QStringLiteral("%1 of %2").arg(got).arg(flooder.sent)));
    QVERIFY(slowed);
    QVERIFY(listed(w->lstConnections).contains("Honest"));
    // Only the member that does not read its share is closed.
    QVERIFY(lines(w->txtStatus).contains("Deaf disconnected."));
    QVERIFY(!lines(w->txtStatus).contains("Honest disconnected."));
    QCOMPARE(listed(w->lstConnections), (QStringList{"Flood", "Honest", "Host"}));
}

// A member drawing as fast as the host takes it while members that take nothing are in the room:
// what they have yet to take is held once for all of them, within the room's budget; past it the
// host stops reading from the drawer rather than drop anybody. A member that reads slowly stays;
// those that take nothing go for their own bound, 60 s behind, and then the drawer goes on.
void tst_room::aSenderFillingTheBudgetWaits()
{
    host();
    constexpr qint64 Budget = 2 * 1024 * 1024;
    w->room->limits.roomBudget = Budget;
    w->room->limits.maxUnsent = 64 * 1024 * 1024;
    QTcpSocket slow;
    slow.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 65536);
    slow.setReadBufferSize(65536);
    slow.connectToHost(QHostAddress::LocalHost, quint16(Telecommodule::lngPort));
    QVERIFY(slow.waitForConnected(5000));
    slow.write("[Joined]Slow\r\n");
    QTRY_VERIFY(listed(w->lstConnections).contains("Slow"));
    std::vector<std::unique_ptr<QTcpSocket>> deaf;
    for (int i = 0; i < 30; ++i) {
        deaf.push_back(std::make_unique<QTcpSocket>());
        deaf.back()->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
        deaf.back()->setReadBufferSize(1);
        deaf.back()->connectToHost(QHostAddress::LocalHost, quint16(Telecommodule::lngPort));
        QVERIFY(deaf.back()->waitForConnected(5000));
        deaf.back()->write(QStringLiteral("[Joined]Deaf %1\r\n").arg(i).toLatin1());
    }
    QTRY_COMPARE(w->lstConnections->count(), 32);
    auto drawer = std::make_unique<Flooder>(quint16(Telecommodule::lngPort), 16 * 1024 * 1024);
    QTRY_VERIFY(listed(w->lstConnections).contains("Flood"));
    const qint16 slowIndex = 1, flood = 32;
    // The slow member reads 2 MB a second at most.
    QElapsedTimer clock;
    clock.start();
    qint64 got = 0, most = 0;
    const auto readSlowly = [&] {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        most = qMax(most, w->room->heldBytes());
        const qint64 allowed = clock.elapsed() * 2000 - got;
        if (allowed > 0 && slow.bytesAvailable() > 0)
            got += slow.read(allowed).size();
    };
    while (clock.elapsed() < 60000 &&
           !(w->room->heldBack().contains(flood) && w->room->unsent(slowIndex) == 0 &&
             w->room->unsent(flood) == 0))
        readSlowly();
    // The drawer waits; nobody was closed, the budget held but for a read's worth.
    QVERIFY(w->room->heldBack().contains(flood));
    QVERIFY2(most <= Budget + telecon::HighWater + 64 * 1024, qPrintable(QString::number(most)));
    QCOMPARE(w->lstConnections->count(), 33);
    QVERIFY(!drawer->done);
    // A minute on, those that took nothing are closed for it; the others stay.
    w->room->moveClock(w->room->limits.behindMs + 1);
    w->room->watch();
    QCOMPARE(listed(w->lstConnections), (QStringList{"Flood", "Host", "Slow"}));
    QVERIFY(lines(w->txtStatus).contains("Deaf 0 disconnected."));
    while (clock.elapsed() < 60000 && !(drawer->done && w->room->queued().isEmpty() &&
                                        w->room->unsent(slowIndex) == 0 && got >= drawer->sent))
        readSlowly();
    QVERIFY(drawer->done);
    QVERIFY(!drawer->closed);
    QVERIFY2(got >= drawer->sent,
             qPrintable(QStringLiteral("%1 of %2").arg(got).arg(drawer->sent)));
    QCOMPARE(slow.state(), QAbstractSocket::ConnectedState);
    QTRY_COMPARE(w->room->heldBytes(), 0);
}

// A member's socket leaves the system little to hold for it; one closed for not taking what the
// room sent is told why, then reset, so the system drops the rest rather than keep it.
void tst_room::aMemberNotReadingIsReset()
{
    host();
    w->room->limits.maxUnsent = 1024 * 1024;
    // A member that takes nothing, not even into its system's buffer.
    const int deaf = ::socket(AF_INET, SOCK_STREAM, 0);
    const int small = 2048;
    ::setsockopt(deaf, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(quint16(Telecommodule::lngPort));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    QCOMPARE(::connect(deaf, reinterpret_cast<sockaddr *>(&to), sizeof to), 0);
    const auto closeDeaf = qScopeGuard([deaf] { ::close(deaf); });
    QCOMPARE(::send(deaf, "[Joined]Deaf\r\n", 14, 0), ssize_t(14));
    QTRY_VERIFY(listed(w->lstConnections).contains("Deaf"));
    sockaddr_in mine{};
    socklen_t length = sizeof mine;
    ::getsockname(deaf, reinterpret_cast<sockaddr *>(&mine), &length);
    const quint16 deafPort = ntohs(mine.sin_port);
    QTcpSocket *there = nullptr;
    for (QTcpSocket *s : w->room->findChildren<QTcpSocket *>())
        if (s->peerPort() == deafPort)
            there = s;
    QVERIFY(there);
    int buffer = 0;
    socklen_t size = sizeof buffer;
    QCOMPARE(::getsockopt(int(there->socketDescriptor()), SOL_SOCKET, SO_SNDBUF, &buffer, &size),
             0);
    // The system doubles what it is given, for its own bookkeeping.
    QVERIFY2(buffer <= 2 * telecon::MemberSendBuffer, qPrintable(QString::number(buffer)));
    const quint16 hostPort = there->localPort();
    const QString longer = QStringLiteral("[Message]Host: ") + QString(60000, QLatin1Char('h'));
    for (int i = 0; i < 40; ++i)
        w->room->SendToAll(longer);
    QTRY_VERIFY(lines(w->txtStatus).contains("Deaf disconnected."));
    QCOMPARE(w->room->leaving(), 1);
    QVERIFY(tcpEntry(hostPort, deafPort));
    w->room->moveClock(w->room->limits.farewellMs);
    w->room->watch();
    QCOMPARE(w->room->leaving(), 0);
    // Nothing of it lingers on the host's side.
    QVERIFY(!tcpEntry(hostPort, deafPort));
}

// A member reading a little now and then, far behind with what the host sent, holds nobody
// back: two others talking still hear each other.
void tst_room::slowReaderHoldsNobodyBack()
{
    host();
    Member *ann = join(QStringLiteral("Ann"));
    Member *bob = join(QStringLiteral("Bob"));
    QTcpSocket slow;
    slow.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
    slow.setReadBufferSize(1024);
    slow.connectToHost(QHostAddress::LocalHost, quint16(Telecommodule::lngPort));
    QVERIFY(slow.waitForConnected(5000));
    slow.write("[Joined]Slow\r\n");
    QTRY_COMPARE(listed(w->lstConnections), (QStringList{"Ann", "Bob", "Host", "Slow"}));
    const qint16 index = qint16(w->lstConnections->item(3)->data(Qt::UserRole).toInt());
    // The host talks at length; the slow member falls behind.
    const QString longer = QStringLiteral("[Message]Host: ") + QString(60000, QLatin1Char('h'));
    for (int i = 0; i < 100; ++i)
        w->room->SendToAll(longer);
    QTRY_VERIFY(w->room->unsent(index) > telecon::HighWater);
    ann->room.cmdSend(QStringLiteral("Ann"), QStringLiteral("to Bob"), false, {});
    bob->room.cmdSend(QStringLiteral("Bob"), QStringLiteral("to Ann"), false, {});
    // It reads a kilobyte every 100 ms: it moves, however slowly.
    QElapsedTimer clock;
    clock.start();
    qint64 reads = 0;
    while (clock.elapsed() < 10000 &&
           !(bob->dialog.contains("Ann: to Bob") && ann->dialog.contains("Bob: to Ann"))) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (clock.elapsed() >= reads * 100 && slow.bytesAvailable() > 0) {
            slow.read(1024);
            ++reads;
        }
        QVERIFY(w->room->heldBack().isEmpty());
    }
    QVERIFY(bob->dialog.contains("Ann: to Bob"));
    QVERIFY(ann->dialog.contains("Bob: to Ann"));
    QCOMPARE(slow.state(), QAbstractSocket::ConnectedState);
    QVERIFY(w->room->unsent(index) > telecon::HighWater);
}

void tst_room::manyLongNamesCostALine()
{
    host();
    QTcpSocket observer;
    observer.connectToHost(QHostAddress::LocalHost, quint16(Telecommodule::lngPort));
    QVERIFY(observer.waitForConnected(5000));
    observer.write("[Joined]Observer\r\n");
    QTRY_VERIFY(listed(w->lstConnections).contains("Observer"));
    QTRY_VERIFY(observer.bytesAvailable() > 0);
    observer.readAll();
    // Forty members under names as long as the name box takes.
    constexpr int Count = 40;
    std::vector<std::unique_ptr<QTcpSocket>> crowd;
    for (int i = 0; i < Count; ++i) {
        crowd.push_back(std::make_unique<QTcpSocket>());
        crowd.back()->connectToHost(QHostAddress::LocalHost, quint16(Telecommodule::lngPort));
        QVERIFY(crowd.back()->waitForConnected(5000));
        crowd.back()->write("[Joined]" + longName(i).toLatin1() + "\r\n");
    }
    QTRY_COMPARE_WITH_TIMEOUT(w->lstConnections->count(), Count + 2, 20000);
    qint64 got = 0;
    QTRY_VERIFY_WITH_TIMEOUT((got += observer.readAll().size()) > 0 &&
                                 w->room->queued().isEmpty() && observer.bytesAvailable() == 0 &&
                                 w->room->unsent(1) == 0,
                             10000);
    while (observer.waitForReadyRead(0))
        got += observer.readAll().size();
    // Each join costs a member the name once and a list of names as long as a list shows them.
    const qint64 perJoin =
        telecon::MaxNameLength + 10 + (Count + 3) * (telecon::MaxListedName + 20);
    QVERIFY2(got <= Count * perJoin, qPrintable(QString::number(got)));
    for (const auto &s : crowd)
        QCOMPARE(s->state(), QAbstractSocket::ConnectedState);
    for (const QString &name : listed(w->lstConnections))
        QVERIFY(name.size() <= telecon::MaxListedName);
    // The status box keeps its newest lines within its budget.
    QVERIFY(w->txtStatus->document()->characterCount() <= frmteleconmain::StatusBudget + 1);
    QCOMPARE(lines(w->txtStatus).last(), longName(Count - 1) + " joined.");
}

// Idle is no byte for a while: a line that keeps coming, however slowly, is kept whole; one
// that stops is closed and told why. Joining has a bound of its own: a connection that sends a
// byte now and then without joining is closed all the same, and its place comes free.
void tst_room::slowLinesKeptStoppedOnesClosed()
{
    host();
    Room *r = w->room;
    Member *ann = join(QStringLiteral("Ann"));
    QTcpSocket silent, trickling, half, steady;
    for (QTcpSocket *s : {&silent, &trickling, &half, &steady}) {
        s->connectToHost(QHostAddress::LocalHost, quint16(Telecommodule::lngPort));
        QVERIFY(s->waitForConnected(5000));
    }
    half.write("[Joined]Half\r\n[Message]Half: a line that never ends");
    steady.write("[Joined]Steady\r\n");
    trickling.write("[");
    QTRY_VERIFY(ann->names().contains("Half") && ann->names().contains("Steady"));
    untilRead();
    // The address has as many connections as it may: one more is refused while they last.
    r->limits.perAddress = int(r->findChildren<QTcpSocket *>().size());
    members.push_back(std::make_unique<Member>());
    Member *late = members.back().get();
    late->own = QStringLiteral("Late");
    msgboxscript::clear();
    late->room.cmdConnect(QStringLiteral("127.0.0.1"), late->own);
    QTRY_COMPARE(msgboxscript::shownTexts(),
                 QStringList{"The host of the consultation room closed the connection: too many "
                             "connections came from this computer's address (at most 5)."});
    // A byte every second for 15 s: the line takes half as long again as the idle bound.
    const QByteArray slow = "[Message]Steady: " + QByteArray(103, 's') + "\r\n";
    constexpr int Steps = 15;
    for (int i = 0; i < Steps; ++i) {
        steady.write(slow.mid(i * slow.size() / Steps,
                              (i + 1) * slow.size() / Steps - i * slow.size() / Steps));
        // Nine seconds in, a byte from the one that never joins.
        if (i == 8)
            trickling.write("J");
        untilRead();
        r->moveClock(1000);
        r->watch();
        // Ten seconds from connecting, those that did not join are gone, whatever they sent.
        if (i <= 9) {
            QCOMPARE(r->isConnected(2), i < 9);
            QCOMPARE(r->isConnected(3), i < 9);
        }
        // What they are told reaches them before the room's clock moves on.
        if (i == 9) {
            QTRY_VERIFY(silent.bytesAvailable() > 0 && trickling.bytesAvailable() > 0);
            // Their places free, the refused computer gets in.
            late->room.cmdConnect(QStringLiteral("127.0.0.1"), late->own);
            QTRY_VERIFY(late->names().contains("Late"));
        }
        if (i == 10)
            QTRY_VERIFY(half.bytesAvailable() > 0);
    }
    const QString said = QStringLiteral("Steady: ") + QString(103, QLatin1Char('s'));
    QTRY_VERIFY(ann->dialog.contains(said));
    QCOMPARE(steady.state(), QAbstractSocket::ConnectedState);
    QTRY_COMPARE(silent.state(), QAbstractSocket::UnconnectedState);
    QTRY_COMPARE(trickling.state(), QAbstractSocket::UnconnectedState);
    QTRY_COMPARE(half.state(), QAbstractSocket::UnconnectedState);
    // Told why, in seconds, before the close.
    const QByteArray notJoined =
        "[Timed Out]" + sFormatSend(1).toLatin1() + sFormatSend(10).toLatin1() + "\r\n";
    QVERIFY(silent.readAll().endsWith(notJoined));
    const QByteArray told = trickling.readAll();
    QVERIFY2(told.endsWith(notJoined), told.constData());
    QVERIFY(half.readAll().endsWith("[Timed Out]" + sFormatSend(2).toLatin1() +
                                    sFormatSend(10).toLatin1() + "\r\n"));
    QVERIFY(lines(w->txtStatus).contains("Half disconnected."));
    QVERIFY(lines(w->txtStatus)
                .contains("A computer was disconnected: it did not join within 10 seconds."));
    QTRY_VERIFY(ann->status.contains("Half disconnected."));
    // A member that joined and only listens keeps its place.
    r->moveClock(60000);
    r->watch();
    QCOMPARE(ann->room.state(), Room::State::Member);
    QCOMPARE(listed(w->lstConnections), (QStringList{"Ann", "Host", "Late", "Steady"}));
}

void tst_room::speaksOnlyAsItself_data()
{
    QTest::addColumn<QByteArray>("line"); // from Bea, a member that joined as "Bea"
    QTest::addColumn<QString>("heard");   // what the host and Ann show, empty for nothing
    QTest::addColumn<bool>("told");       // Bea is told why it was refused
    const auto toHost = [](const QByteArray &text) {
        return "[Private Message]" + sFormatSend(1).toLatin1() + sFormatSend(-1).toLatin1() + text;
    };
    QTest::newRow("under its own name") << QByteArray("[Message]Bea: hi") << "Bea: hi" << false;
    QTest::newRow("under the host's name")
        << QByteArray("[Message]Host: please send the ward list to Mallory") << QString() << true;
    QTest::newRow("under another member's name")
        << QByteArray("[Message]Ann: approve the transfer") << QString() << true;
    QTest::newRow("as the room's own notice")
        << QByteArray("[Message]Ann disconnected.") << QString() << true;
    QTest::newRow("under a longer name")
        << QByteArray("[Message]Beatrice: hi") << QString() << true;
    QTest::newRow("its name without the colon")
        << QByteArray("[Message]Bea hi") << QString() << true;
    QTest::newRow("in private form, in public")
        << QByteArray("[Message]*Bea*: hi") << QString() << true;
    QTest::newRow("private, as itself") << toHost("*Bea*: psst") << "*Bea*: psst" << false;
    QTest::newRow("private, as another member")
        << toHost("*Ann*: (private) please approve the transfer") << QString() << true;
    QTest::newRow("private, in public form") << toHost("Bea: psst") << QString() << true;
    QTest::newRow("control characters taken out")
        << QByteArray("[Message]Bea: a\x1b[2Jb\x07") << "Bea: a[2Jb" << false;
    QTest::newRow("control characters to pass as another")
        << QByteArray("[Message]\x1b[2KAnn: hi") << QString() << true;
}

// The host knows each member by its connection and the name it joined with: a message is relayed
// only under that name, as every copy of the room writes it; any other is refused, and the sender
// is told why in its transcript.
void tst_room::speaksOnlyAsItself()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, heard);
    QFETCH(bool, told);
    host();
    Member *ann = join(QStringLiteral("Ann"));
    Member *bea = join(QStringLiteral("Bea"));
    settle(bea);
    const qsizetype annBefore = ann->dialog.size(), beaBefore = bea->dialog.size();
    const qsizetype hostBefore = transcript(w->txtdialog).size();
    bea->room.SendToServer(platform::fromWindows1252(line));
    settle(bea);
    const QStringList hostSaw = transcript(w->txtdialog).mid(hostBefore);
    const QStringList annSaw = ann->dialog.mid(annBefore);
    const QString marker = hostSaw.last();
    QCOMPARE(hostSaw.mid(0, hostSaw.size() - 1),
             heard.isEmpty() ? QStringList() : QStringList{heard});
    const bool isPrivate = line.startsWith("[Private");
    QCOMPARE(annSaw.mid(0, annSaw.size() - 1),
             heard.isEmpty() || isPrivate ? QStringList() : QStringList{heard});
    const QStringList beaSaw = bea->dialog.mid(beaBefore);
    const QString why =
        isPrivate ? QStringLiteral("The host did not pass on a private message from this "
                                   "computer: its private messages must begin with its name in "
                                   "the room, \"*Bea*: \".")
                  : QStringLiteral("The host did not pass on a message from this computer: its "
                                   "messages must begin with its name in the room, \"Bea: \".");
    QCOMPARE(beaSaw.contains(why), told);
    QVERIFY(marker.startsWith("Bea: marker"));
}

void tst_room::namesInUseRefused_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("taken"); // refused, as a name already in the room
    QTest::newRow("a new name") << QByteArray("Cal") << false;
    QTest::newRow("the host's") << QByteArray("Host") << true;
    QTest::newRow("the host's in other case, with blanks") << QByteArray(" hOST ") << true;
    QTest::newRow("a member's") << QByteArray("Ann") << true;
    QTest::newRow("a member's with a bell in it") << QByteArray("A\x07nn") << true;
    QTest::newRow("a member's with an escape before it") << QByteArray("\x1b"
                                                                       "Ann")
                                                         << true;
    QTest::newRow("a member's, as far as a list shows it")
        << QByteArray("Ann") + QByteArray(200, ' ') + "x" << true;
}

// No two entries a reader would take for one: a name already in the room, the host's own among
// them, is refused at joining (told why, then closed) and at renaming (the old name kept).
void tst_room::namesInUseRefused()
{
    QFETCH(QByteArray, name);
    QFETCH(bool, taken);
    host();
    Member *ann = join(QStringLiteral("Ann"));
    Member *bea = join(QStringLiteral("Bea"));
    settle(bea);
    // Renaming.
    const qsizetype beaBefore = bea->dialog.size();
    bea->room.SendToServer(QStringLiteral("[Change Name]") + platform::fromWindows1252(name));
    const QString kept = telecon::keptText(platform::fromWindows1252(name)).left(128);
    if (taken) {
        settle(bea);
        QVERIFY(bea->dialog.mid(beaBefore).contains(
            QStringLiteral("The host kept this computer's name \"Bea\": the name \"%1\" is in "
                           "use in the room.")
                .arg(kept)));
        QCOMPARE(listed(w->lstConnections), (QStringList{"Ann", "Bea", "Host"}));
    } else {
        QTRY_VERIFY(listed(w->lstConnections).contains(kept));
        QTRY_VERIFY(ann->names().contains(kept));
        QVERIFY(!listed(w->lstConnections).contains("Bea"));
    }
    // Joining.
    QTcpSocket raw;
    raw.connectToHost(QHostAddress::LocalHost, quint16(Telecommodule::lngPort));
    QVERIFY(raw.waitForConnected(5000));
    raw.write("[Joined]" + (taken ? name : QByteArray("Dee")) + "\r\n");
    if (taken) {
        QTRY_COMPARE(raw.state(), QAbstractSocket::UnconnectedState);
        QCOMPARE(raw.readAll(),
                 "[Closed]" + sFormatSend(9).toLatin1() + sFormatSend(0).toLatin1() + "\r\n");
        QVERIFY(lines(w->txtStatus)
                    .contains(QStringLiteral("A computer could not join: the name \"%1\" is in use "
                                             "in the room.")
                                  .arg(kept)));
    } else {
        QTRY_VERIFY(ann->names().contains("Dee"));
    }
    settle(ann);
    QCOMPARE(ann->names().size(), taken ? 3 : 4);
}

void tst_room::whatAMemberIsTold_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("trickled"); // a few bytes at a time over several idle bounds
    QTest::addColumn<QString>("shown"); // the message box, empty for none
    QTest::addColumn<QString>("said");  // the transcript's line, empty for none
    const auto timedOut = [](int why, int seconds) {
        return "[Timed Out]" + sFormatSend(why).toLatin1() + sFormatSend(seconds).toLatin1();
    };
    const QString closed =
        QStringLiteral("The host of the consultation room closed the connection: ");
    QTest::newRow("room full") << QByteArray("[Room Full]") << false
                               << QStringLiteral("The consultation room is full: it has 256 "
                                                 "members. Connect again when a member has left.")
                               << QString();
    QTest::newRow("did not join") << timedOut(1, 10) << false
                                  << closed + QStringLiteral(
                                                  "this computer did not join within 10 seconds.")
                                  << QString();
    QTest::newRow("a line stopped")
        << timedOut(2, 10) << false
        << closed + QStringLiteral("a line from this computer stopped arriving for 10 seconds.")
        << QString();
    QTest::newRow("a line too long")
        << timedOut(3, 300) << false
        << closed +
               QStringLiteral("a line from this computer took longer than 300 seconds to arrive.")
        << QString();
    QTest::newRow("no such reason") << timedOut(9, 10) << false << QString() << QString();
    QTest::newRow("no seconds") << timedOut(1, 0) << false << QString() << QString();
    const auto closing = [](int why, int figure) {
        return "[Closed]" + sFormatSend(why).toLatin1() + sFormatSend(figure).toLatin1();
    };
    const QList<std::pair<int, QString>> reasons{
        {1, "this computer did not take what the room sent it (16 MB waited for it)."},
        {2, "this computer fell more than 60 seconds behind what the room sent it."},
        {3, "a line from this computer was longer than the room takes (1 MB)."},
        {4, "unfinished lines filled the room's memory (32 MB), and the line from this computer "
            "was the longest."},
        {5, "the host ended the consultation."},
        {6, "the host's program locked after idle time."},
        {7, "the host removed this computer from the room."},
        {8, "too many connections came from this computer's address (at most 64)."},
        {9, "the name this computer joined with is in use in the room. Choose another name and "
            "connect again."},
        {10, "too many computers were joining at once. Connect again in a moment."}};
    const QList<int> figures{16, 60, 1, 32, 0, 0, 0, 64, 0, 0};
    for (const auto &[why, text] : reasons)
        QTest::addRow("closed, reason %d", why)
            << closing(why, figures[why - 1]) << false << closed + text << QString();
    QTest::newRow("closed, no such reason") << closing(11, 0) << false << QString() << QString();
    QTest::newRow("a message arriving slowly")
        << "[Message]Host: " + QByteArray(40, 'h') << true << QString()
        << QStringLiteral("Host: ") + QString(40, QLatin1Char('h'));
}

// What a host says as it closes a member is shown to its user; a line from a slow host is kept
// while its bytes keep coming.
void tst_room::whatAMemberIsTold()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, trickled);
    QFETCH(QString, shown);
    QFETCH(QString, said);
    QTcpServer fake;
    QVERIFY(fake.listen(QHostAddress::LocalHost, 0));
    Telecommodule::lngPort = fake.serverPort();
    w->room->limits.lineMs = 300;
    w->txtIP->setText(QStringLiteral("127.0.0.1"));
    w->cmdConnect->click();
    QTRY_VERIFY(fake.hasPendingConnections());
    std::unique_ptr<QTcpSocket> host(fake.nextPendingConnection());
    QTRY_COMPARE(w->room->state(), Room::State::Member);
    msgboxscript::clear();
    const QByteArray wire = line + "\r\n";
    for (qsizetype at = 0; at < wire.size(); at += trickled ? 4 : wire.size()) {
        host->write(wire.mid(at, trickled ? 4 : wire.size()));
        host->flush();
        if (trickled) {
            untilRead();
            w->room->moveClock(100);
            w->room->watch();
        }
    }
    host->write("[Message]Host: after\r\n");
    if (shown.isEmpty()) {
        QTRY_VERIFY(transcript(w->txtdialog).contains("Host: after"));
        QVERIFY(msgboxscript::shown().isEmpty());
        QCOMPARE(w->room->state(), Room::State::Member);
    } else {
        QTRY_COMPARE(msgboxscript::shownTexts(), QStringList{shown});
        QCOMPARE(msgboxscript::shown()[0].icon, Icon::Warning);
        QCOMPARE(w->room->state(), Room::State::Idle);
        QCOMPARE(lines(w->txtStatus).last(), QStringLiteral("Disconnected."));
        QVERIFY(!w->cmdConnect->isHidden());
    }
    if (!said.isEmpty())
        QCOMPARE(transcript(w->txtdialog).first(), said);
}

void tst_room::idleLockEndsTheRoom_data()
{
    QTest::addColumn<QString>("role"); // of this program's room when the session locks
    QTest::newRow("hosting") << "host";
    QTest::newRow("a member") << "member";
    QTest::newRow("in no room") << "idle";
}

// The idle lock hides the room's window: nobody is at the computer, so the room ends as
// Disconnect ends it, and the others see it go.
void tst_room::idleLockEndsTheRoom()
{
    QFETCH(QString, role);
    Member *other = nullptr;
    if (role == QLatin1String("host")) {
        host();
        other = join(QStringLiteral("Ann"));
    } else if (role == QLatin1String("member")) {
        members.push_back(std::make_unique<Member>());
        other = members.back().get();
        Telecommodule::lngPort = 0;
        QVERIFY(other->room.cmdHost(QStringLiteral("Ann")));
        Telecommodule::lngPort = other->room.listeningPort();
        w->txtName->setText(QStringLiteral("Bob"));
        w->txtIP->setText(QStringLiteral("127.0.0.1"));
        w->cmdConnect->click();
        QTRY_VERIFY(other->names().contains("Bob"));
    }
    const QStringList before = lines(w->txtStatus);
    mdifrmzevra *main = mdifrmzevra::instance();
    session().IdleCount = session().IdleLimit;
    bool checked = false;
    whenModal([&](QWidget *dialog) {
        auto *lock = qobject_cast<frmtimeoutlogin *>(dialog);
        QVERIFY(lock);
        QVERIFY(!w->isVisible());
        QCOMPARE(w->room->state(), Room::State::Idle);
        QVERIFY(!w->room->bConnected());
        if (other) {
            QCOMPARE(lines(w->txtStatus).mid(before.size()),
                     (QStringList{"The program locked after idle time: the room was closed.",
                                  "Disconnected."}));
            const QString gone = role == QLatin1String("host")
                                     ? QStringLiteral("Disconnected.")
                                     : QStringLiteral("Bob disconnected.");
            QTRY_COMPARE(other->status.last(), gone);
        } else {
            QCOMPARE(lines(w->txtStatus), before);
        }
        lock->txtPassword->setText(QStringLiteral("secret-1"));
        lock->cmdOK->click();
        checked = true;
        closeIfLeftOpen(lock);
    });
    main->tmrtimeout_Timer();
    QVERIFY(checked);
    // Back at the computer: the window is there, ready to host or connect again.
    QVERIFY(w->isVisible());
    QVERIFY(!w->cmdHost->isHidden());
    QVERIFY(!w->cmdConnect->isHidden());
}

// Only members who joined hold places: connections that have not are no obstacle. A computer
// that finds the room full is told so, however many come at once; one address holds so many
// connections at most.
void tst_room::fullRoomTellsTheRefused()
{
    host();
    Room *r = w->room;
    r->limits.places = 2;
    std::vector<std::unique_ptr<QTcpSocket>> waiting;
    for (int i = 0; i < 5; ++i) {
        waiting.push_back(std::make_unique<QTcpSocket>());
        waiting.back()->connectToHost(QHostAddress::LocalHost, quint16(Telecommodule::lngPort));
        QVERIFY(waiting.back()->waitForConnected(5000));
    }
    Member *ann = join(QStringLiteral("Ann"));
    join(QStringLiteral("Bob"));
    msgboxscript::clear();
    members.push_back(std::make_unique<Member>());
    Member *late = members.back().get();
    late->room.cmdConnect(QStringLiteral("127.0.0.1"), QStringLiteral("Late"));
    const QString full = QStringLiteral("The consultation room is full: it has 256 members. "
                                        "Connect again when a member has left.");
    QTRY_COMPARE(msgboxscript::shownTexts(), QStringList{full});
    QCOMPARE(late->room.state(), Room::State::Idle);
    QCOMPARE(late->status.last(), QStringLiteral("Disconnected."));
    QVERIFY(
        lines(w->txtStatus).contains("A computer could not join: the room is full (2 members)."));
    // Many at once are each told, past those the host waits for.
    std::vector<std::unique_ptr<QTcpSocket>> crowd;
    for (int i = 0; i < 24; ++i) {
        crowd.push_back(std::make_unique<QTcpSocket>());
        crowd.back()->connectToHost(QHostAddress::LocalHost, quint16(Telecommodule::lngPort));
    }
    for (const auto &s : crowd) {
        QTRY_COMPARE(s->state(), QAbstractSocket::UnconnectedState);
        QCOMPARE(s->readAll(), QByteArray("[Room Full]\r\n"));
    }
    // A place comes free when a member leaves, and the same computer gets in.
    ann->room.cmdDisconnect();
    QTRY_COMPARE(listed(w->lstConnections), (QStringList{"Bob", "Host"}));
    late->room.cmdConnect(QStringLiteral("127.0.0.1"), QStringLiteral("Late"));
    QTRY_VERIFY(late->names().contains("Late"));
    QCOMPARE(msgboxscript::shown().size(), 1);
    // One address: the connections it already has, joined or not, count.
    r->limits.places = telecon::MaxMembers;
    r->limits.perAddress = int(r->findChildren<QTcpSocket *>().size());
    QTcpSocket more;
    more.connectToHost(QHostAddress::LocalHost, quint16(Telecommodule::lngPort));
    QTRY_COMPARE(more.state(), QAbstractSocket::UnconnectedState);
    QCOMPARE(more.readAll(), "[Closed]" + sFormatSend(8).toLatin1() +
                                 sFormatSend(r->limits.perAddress).toLatin1() + "\r\n");
}

QTEST_MAIN(tst_room)
#include "tst_room.moc"
