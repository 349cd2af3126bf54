#include "support/testenv.h"

#include "platform/forms.h"
#include "platform/msgbox.h"
#include "platform/program.h"
#include "shell/mdifrmzevra.h"
#include "telecon/filetransfer.h"
#include "telecon/frmfileclient.h"
#include "telecon/frmfileserver.h"
#include "telecon/progresspicture.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTreeWidget>

#include <memory>

using namespace platform;

namespace {
constexpr int Wait = 10000;

QString teleconPath(const QString &name = QString())
{
    const QString folder = programPath(QStringLiteral("telecon"));
    return name.isEmpty() ? folder : QDir(folder).filePath(name);
}

// Every entry of telecon, hidden ones included.
QStringList teleconEntries()
{
    return QDir(teleconPath()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(data), qint64(data.size()));
}

QByteArray pattern(int size)
{
    QByteArray b(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        b[i] = ",:ab\0\xff\n"[i % 7];
    return b;
}

QString cell(frmfileserver *w, int row, int column)
{
    QTreeWidgetItem *item = w->lstConnections->topLevelItem(row);
    return item ? item->text(column) : QStringLiteral("<no row>");
}

frmfileserver *startReceiver()
{
    auto *w = Forms::show<frmfileserver>();
    w->txtListenPort->setText(QStringLiteral("0"));
    w->cmdConnect->click();
    return w;
}

quint16 portOf(frmfileserver *w)
{
    return quint16(w->txtListenPort->text().toUInt());
}

// A plain sender, for what the sender window never writes.
std::unique_ptr<QTcpSocket> rawSender(quint16 port, bool wait = true)
{
    auto s = std::make_unique<QTcpSocket>();
    s->connectToHost(QHostAddress::LocalHost, port);
    if (wait && !s->waitForConnected(Wait))
        qWarning("no connection");
    return s;
}

void push(QTcpSocket *s, const QByteArray &bytes)
{
    s->write(bytes);
    while (s->bytesToWrite() > 0 && s->waitForBytesWritten(Wait)) {
    }
}

frmfileclient *senderWindow(quint16 port, const QString &path)
{
    auto *c = Forms::show<frmfileclient>();
    c->txtRemoteCon->setText(QStringLiteral("127.0.0.1"));
    c->txtRemotePort->setText(QString::number(port));
    c->txtFileName->setText(path);
    return c;
}
} // namespace

class tst_filewindows : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void init() { m_env = std::make_unique<TestEnv>(); }
    void cleanup() { m_env.reset(); }

    void senderWindowToReceiver_data();
    void senderWindowToReceiver();
    void wireRefusals_data();
    void wireRefusals();
    void twoSendersThenThirdReusesElementOne();
    void earlyCloseKeepsOlderFileAndSameNameIsNumbered();
    void extraBytesAreNotWritten();
    void stopListeningMidTransfer();
    void closingReceiverMidTransferLeavesNoFile();
    void silentAndSurplusConnectionsAreClosed();
    void senderFailuresSayWhy();
    void senderCancelKeepsMemoryFlat();
    void sendDoesNothingWithoutAFile_data();
    void sendDoesNothingWithoutAFile();
    void portBoxes_data();
    void portBoxes();
    void listeningFailures();
    void menuItemsOpenTheWindows();
    void leftoverPartsRemovedWhenListening();

private:
    std::unique_ptr<TestEnv> m_env;
};

void tst_filewindows::senderWindowToReceiver_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kept");
    QTest::newRow("10,000 bytes with : and ,") << 10000 << "scan,1.bin"
                                               << "scan,1.bin";
    QTest::newRow("8192 bytes") << 8192 << "scan,1.bin"
                                << "scan,1.bin";
    QTest::newRow("0 bytes") << 0 << "scan,1.bin"
                             << "scan,1.bin";
    QTest::newRow("several chunks") << 3 * 1024 * 1024 + 17 << "scan,1.bin"
                                    << "scan,1.bin";
    // The receiver refuses control characters: the sender sends the name it keeps.
    QTest::newRow("a tab in the name") << 10 << "scan\tleft.txt"
                                       << "scan_left.txt";
}

void tst_filewindows::senderWindowToReceiver()
{
    QFETCH(int, size);
    QFETCH(QString, name);
    QFETCH(QString, kept);
    frmfileserver *receiver = startReceiver();
    QCOMPARE(receiver->cmdConnect->text(), QStringLiteral("Stop Listening for Connections"));
    QTRY_COMPARE(cell(receiver, 0, 1), QStringLiteral("Listening"));
    const QByteArray data = pattern(size);
    const QString source = m_env->path(name);
    writeFile(source, data);
    QCOMPARE(filetransfer::sentName(source), kept);

    frmfileclient *c = senderWindow(portOf(receiver), source);
    c->cmdSendFile->click();
    QCOMPARE(c->cmdSendFile->text(), QStringLiteral("&Cancel Sending..."));
    QTRY_COMPARE_WITH_TIMEOUT(c->cmdSendFile->text(), QStringLiteral("&Send File"), Wait);

    QCOMPARE(msgboxscript::shown().size(), 0);
    QCOMPARE(c->lblProgress->text(), QStringLiteral("100.00% Done"));
    QCOMPARE(c->picProgress->fraction(), 1.0);
    QCOMPARE(cell(receiver, 1, 0), QStringLiteral("1"));
    QCOMPARE(cell(receiver, 1, 2), QStringLiteral("127.0.0.1"));
    QCOMPARE(cell(receiver, 1, 3), kept);
    QCOMPARE(cell(receiver, 1, 4), QStringLiteral("Transfer Complete"));
    QTRY_COMPARE(cell(receiver, 1, 1), QStringLiteral("Closed"));
    QCOMPARE(teleconEntries(), QStringList{kept});
    QVERIFY(readFile(teleconPath(kept)) == data);

    // Once idle, the speed line reads zeros.
    c->tmrCalcSpeed_Timer();
    QCOMPARE(c->lblSendSpeed->text(),
             QStringLiteral("0.00 KBytes Sent, 0.00 Kb/Sec, Time left: 00:00:00"));
}

void tst_filewindows::wireRefusals_data()
{
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<QString>("progress");
    QTest::addColumn<QString>("fileName");
    QTest::newRow("bad size") << QByteArray("12a,x.txt:abc") << "Refused: bad header"
                              << "";
    QTest::newRow("no header end")
        << QByteArray("3,") + QByteArray(5000, 'n') << "Refused: bad header"
        << "";
    QTest::newRow("..") << QByteArray("3,..:abc") << "Refused: bad file name"
                        << "";
    QTest::newRow("control character") << QByteArray("3,a\tb:abc") << "Refused: bad file name"
                                       << "";
    QTest::newRow("header not finished") << QByteArray("3,x.t") << "No file received"
                                         << "";
    QTest::newRow("nothing sent") << QByteArray() << "No file received"
                                  << "";
    QTest::newRow("size 0 with a path") << QByteArray("0,..\\sub/empty.txt:") << "Transfer Complete"
                                        << "empty.txt";
}

void tst_filewindows::wireRefusals()
{
    QFETCH(QByteArray, wire);
    QFETCH(QString, progress);
    QFETCH(QString, fileName);
    frmfileserver *receiver = startReceiver();
    // A file completed on the same row first: what follows never shows its name.
    auto first = rawSender(portOf(receiver));
    push(first.get(), "0,zero-size.txt:");
    QTRY_COMPARE(cell(receiver, 1, 4), QStringLiteral("Transfer Complete"));
    QCOMPARE(cell(receiver, 1, 3), QStringLiteral("zero-size.txt"));
    auto s = rawSender(portOf(receiver));
    QTRY_COMPARE(cell(receiver, 1, 1), QStringLiteral("Connected"));
    QCOMPARE(receiver->highestElement(), 1);
    if (!wire.isEmpty())
        push(s.get(), wire);
    // A refusal closes at once; the rest end when the sender closes.
    if (progress == QLatin1String("No file received"))
        s->disconnectFromHost();
    QTRY_COMPARE_WITH_TIMEOUT(cell(receiver, 1, 3) + QLatin1Char('|') + cell(receiver, 1, 4),
                              fileName + QLatin1Char('|') + progress, Wait);
    QTRY_COMPARE(cell(receiver, 1, 1), QStringLiteral("Closed"));
    QStringList kept{QStringLiteral("zero-size.txt")};
    if (!fileName.isEmpty())
        kept.prepend(fileName);
    QCOMPARE(teleconEntries(), kept);
    if (!fileName.isEmpty())
        QCOMPARE(QFileInfo(teleconPath(fileName)).size(), qint64(0));
    // The list's progress column keeps what it was widened to.
    QVERIFY(receiver->lstConnections->columnWidth(4) >=
            receiver->fontMetrics().horizontalAdvance(progress));
}

void tst_filewindows::twoSendersThenThirdReusesElementOne()
{
    frmfileserver *receiver = startReceiver();
    const quint16 port = portOf(receiver);
    auto a = rawSender(port);
    auto b = rawSender(port);
    push(a.get(), "4,a.txt:aa");
    push(b.get(), "2,b.txt:b");
    QTRY_COMPARE(cell(receiver, 1, 3) + cell(receiver, 2, 3), QStringLiteral("a.txtb.txt"));
    QCOMPARE(receiver->highestElement(), 2);
    push(a.get(), "aa");
    push(b.get(), "b");
    QTRY_COMPARE(cell(receiver, 1, 4), QStringLiteral("Transfer Complete"));
    QTRY_COMPARE(cell(receiver, 2, 4), QStringLiteral("Transfer Complete"));
    QCOMPARE(readFile(teleconPath("a.txt")), QByteArray("aaaa"));
    QCOMPARE(readFile(teleconPath("b.txt")), QByteArray("bb"));

    // The third takes element 1 again; its row keeps the old file until a new header comes.
    auto c = rawSender(port);
    QTRY_COMPARE(cell(receiver, 1, 1), QStringLiteral("Connected"));
    QCOMPARE(receiver->highestElement(), 2);
    QCOMPARE(receiver->lstConnections->topLevelItemCount(), 3);
    QCOMPARE(cell(receiver, 1, 2), QStringLiteral("127.0.0.1"));
    QCOMPARE(cell(receiver, 1, 3), QStringLiteral("a.txt"));
    QCOMPARE(cell(receiver, 1, 4), QStringLiteral("Transfer Complete"));
    push(c.get(), "10,c.txt:12345");
    QTRY_COMPARE(cell(receiver, 1, 3), QStringLiteral("c.txt"));
    QTRY_COMPARE(cell(receiver, 1, 4), QStringLiteral("50.00 %"));
}

void tst_filewindows::earlyCloseKeepsOlderFileAndSameNameIsNumbered()
{
    frmfileserver *receiver = startReceiver();
    QVERIFY(QDir().mkpath(teleconPath()));
    writeFile(teleconPath("x.txt"), "older file");

    auto early = rawSender(portOf(receiver));
    push(early.get(), "10,x.txt:abcd");
    QTRY_COMPARE(cell(receiver, 1, 4), QStringLiteral("40.00 %"));
    early->disconnectFromHost();
    QTRY_COMPARE(cell(receiver, 1, 4), QStringLiteral("Incomplete, File Deleted"));
    QCOMPARE(teleconEntries(), QStringList{QStringLiteral("x.txt")});
    QCOMPARE(readFile(teleconPath("x.txt")), QByteArray("older file"));

    for (const char *expected : {"x (2).txt", "x (3).txt"}) {
        auto whole = rawSender(portOf(receiver));
        push(whole.get(), "3,x.txt:new");
        QTRY_COMPARE(cell(receiver, 1, 3), QString::fromLatin1(expected));
        QCOMPARE(cell(receiver, 1, 4), QStringLiteral("Transfer Complete"));
        QCOMPARE(readFile(teleconPath(QString::fromLatin1(expected))), QByteArray("new"));
        QTRY_COMPARE(whole->state(), QAbstractSocket::UnconnectedState);
    }
    QCOMPARE(readFile(teleconPath("x.txt")), QByteArray("older file"));

    // A name as long as the file system takes: the second one is numbered within that length.
    const QString longName = QString(251, QLatin1Char('n')) + QStringLiteral(".txt");
    for (const QString &expected :
         {longName, QString(247, QLatin1Char('n')) + QStringLiteral(" (2).txt")}) {
        auto whole = rawSender(portOf(receiver));
        push(whole.get(), "3," + longName.toLatin1() + ":new");
        QTRY_COMPARE(cell(receiver, 1, 3), expected);
        QCOMPARE(cell(receiver, 1, 4), QStringLiteral("Transfer Complete"));
        QCOMPARE(readFile(teleconPath(expected)), QByteArray("new"));
        QTRY_COMPARE(whole->state(), QAbstractSocket::UnconnectedState);
    }
}

void tst_filewindows::extraBytesAreNotWritten()
{
    frmfileserver *receiver = startReceiver();
    auto s = rawSender(portOf(receiver));
    push(s.get(), "5,e.txt:12345");
    push(s.get(), "6789");
    QTRY_COMPARE(cell(receiver, 1, 4), QStringLiteral("Transfer Complete"));
    QCOMPARE(readFile(teleconPath("e.txt")), QByteArray("12345"));
    // In one arrival as well.
    auto t = rawSender(portOf(receiver));
    push(t.get(), "2,f.txt:abcdef");
    QTRY_COMPARE(cell(receiver, 1, 3), QStringLiteral("f.txt"));
    QTRY_COMPARE(cell(receiver, 1, 4), QStringLiteral("Transfer Complete"));
    QCOMPARE(readFile(teleconPath("f.txt")), QByteArray("ab"));
}

void tst_filewindows::stopListeningMidTransfer()
{
    frmfileserver *receiver = startReceiver();
    const quint16 port = portOf(receiver);
    auto s = rawSender(port);
    push(s.get(), "6,m.txt:abc");
    QTRY_COMPARE(cell(receiver, 1, 4), QStringLiteral("50.00 %"));
    receiver->cmdConnect->click();
    QCOMPARE(receiver->cmdConnect->text(), QStringLiteral("Start Listening for Connections"));
    QTRY_COMPARE(cell(receiver, 0, 1), QStringLiteral("Closed"));
    push(s.get(), "def");
    QTRY_COMPARE(cell(receiver, 1, 4), QStringLiteral("Transfer Complete"));
    QCOMPARE(readFile(teleconPath("m.txt")), QByteArray("abcdef"));
    // New connections are refused.
    QTcpSocket late;
    late.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(!late.waitForConnected(Wait));
    QCOMPARE(receiver->lstConnections->topLevelItemCount(), 2);
}

void tst_filewindows::closingReceiverMidTransferLeavesNoFile()
{
    frmfileserver *receiver = startReceiver();
    const quint16 port = portOf(receiver);
    auto s = rawSender(port);
    push(s.get(), "100,c.txt:abc");
    QTRY_COMPARE(cell(receiver, 1, 4), QStringLiteral("3.00 %"));
    QCOMPARE(teleconEntries().size(), 1); // the hidden part
    QVERIFY(teleconEntries().constFirst().startsWith(QLatin1Char('.')));
    QVERIFY(receiver->unloadForm());
    QVERIFY(!Forms::loaded<frmfileserver>());
    QCOMPARE(teleconEntries(), QStringList());
    QTRY_COMPARE(s->state(), QAbstractSocket::UnconnectedState);
    QTcpSocket late;
    late.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(!late.waitForConnected(Wait));
}

void tst_filewindows::silentAndSurplusConnectionsAreClosed()
{
    frmfileserver *receiver = startReceiver();
    const quint16 port = portOf(receiver);
    std::vector<std::unique_ptr<QTcpSocket>> open;
    for (int i = 0; i < frmfileserver::MaxConnections; ++i)
        open.push_back(rawSender(port, false));
    QTRY_COMPARE_WITH_TIMEOUT(receiver->highestElement(), frmfileserver::MaxConnections, Wait);
    auto surplus = rawSender(port);
    QTRY_COMPARE_WITH_TIMEOUT(surplus->state(), QAbstractSocket::UnconnectedState, Wait);
    QCOMPARE(receiver->highestElement(), frmfileserver::MaxConnections);
    QCOMPARE(receiver->lstConnections->topLevelItemCount(), frmfileserver::MaxConnections + 1);

    push(open[0].get(), "9,s.txt:ab");
    QTRY_COMPARE(cell(receiver, 1, 3), QStringLiteral("s.txt"));
    receiver->setSilenceLimit(50);
    QTRY_COMPARE(cell(receiver, 1, 4), QStringLiteral("Incomplete, File Deleted"));
    QTRY_COMPARE(cell(receiver, 2, 4), QStringLiteral("No file received"));
    QTRY_COMPARE(open[0]->state(), QAbstractSocket::UnconnectedState);
    QCOMPARE(teleconEntries(), QStringList());
}

void tst_filewindows::senderFailuresSayWhy()
{
    // Larger than what the kernel buffers, so the receiver below can end it midway.
    const QString source = m_env->path(QStringLiteral("f.bin"));
    writeFile(source, pattern(64 * 1024 * 1024));

    // Nobody listens on a port that was just free.
    quint16 freePort = 0;
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        freePort = probe.serverPort();
    }
    frmfileclient *c = senderWindow(freePort, source);
    c->cmdSendFile->click();
    QTRY_COMPARE_WITH_TIMEOUT(msgboxscript::shown().size(), 1, Wait);
    QCOMPARE(msgboxscript::shown().at(0).text,
             QStringLiteral("The file could not be sent.\nConnection refused"));
    QCOMPARE(msgboxscript::shown().at(0).icon, Icon::Warning);
    QCOMPARE(c->cmdSendFile->text(), QStringLiteral("&Send File"));
    QCOMPARE(c->lblProgress->text(), QStringLiteral("0.00% Done"));
    QCOMPARE(c->state(), frmfileclient::State::Idle);

    // A receiver that ends the connection before the whole file was handed over.
    msgboxscript::clear();
    QTcpServer rude;
    QVERIFY(rude.listen(QHostAddress::LocalHost, 0));
    connect(&rude, &QTcpServer::newConnection, &rude, [&rude] {
        QTcpSocket *s = rude.nextPendingConnection();
        s->setReadBufferSize(1);
        QTimer::singleShot(50, s, [s] { s->abort(); });
    });
    c->txtRemotePort->setText(QString::number(rude.serverPort()));
    c->cmdSendFile->click();
    QTRY_COMPARE_WITH_TIMEOUT(msgboxscript::shown().size(), 1, Wait);
    QVERIFY2(msgboxscript::shown().at(0).text.startsWith(
                 QStringLiteral("The file could not be sent.\n")),
             qPrintable(msgboxscript::shown().at(0).text));
    QCOMPARE(c->lblProgress->text(), QStringLiteral("0.00% Done"));
    QCOMPARE(c->picProgress->fraction(), 0.0);

    // Too large to announce: the size is checked before anything happens.
    msgboxscript::clear();
    const QString big = m_env->path(QStringLiteral("big.bin"));
    {
        QFile f(big);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.resize(qint64(2147483648))); // sparse
    }
    c->txtFileName->setText(big);
    c->cmdSendFile->click();
    QCOMPARE(msgboxscript::shown().size(), 1);
    QCOMPARE(msgboxscript::shown().at(0).text,
             QStringLiteral("The file is too large to send (at most 2,147,483,647 bytes)."));
    QCOMPARE(c->cmdSendFile->text(), QStringLiteral("&Send File"));
}

void tst_filewindows::senderCancelKeepsMemoryFlat()
{
    // A receiver that takes the connection but reads nothing: the sender's queue stays bounded.
    QTcpServer slow;
    QVERIFY(slow.listen(QHostAddress::LocalHost, 0));
    QTcpSocket *peer = nullptr;
    connect(&slow, &QTcpServer::newConnection, &slow, [&] {
        peer = slow.nextPendingConnection();
        peer->setReadBufferSize(1);
    });
    const QString source = m_env->path(QStringLiteral("large.bin"));
    writeFile(source, pattern(64 * 1024 * 1024));
    frmfileclient *c = senderWindow(slow.serverPort(), source);
    c->cmdSendFile->click();
    QTRY_VERIFY_WITH_TIMEOUT(c->state() == frmfileclient::State::Sending, Wait);
    QTRY_VERIFY(c->lblProgress->text() != QStringLiteral("0.0% Sent"));
    // Until the systems' buffers are full and the window's own queue with them.
    QTRY_VERIFY_WITH_TIMEOUT(c->SckSendFile->bytesToWrite() >= 1024 * 1024, Wait);
    QVERIFY(c->position() < 64 * 1024 * 1024);
    QVERIFY(c->SckSendFile->bytesToWrite() <= 1024 * 1024 + 256 * 1024);
    QVERIFY(c->lblProgress->text().endsWith(QStringLiteral("% Done")));

    c->tmrCalcSpeed_Timer();
    QVERIFY(c->lblSendSpeed->text().contains(QStringLiteral("KBytes Sent")));
    c->cmdSendFile->click(); // Cancel
    QCOMPARE(c->state(), frmfileclient::State::Idle);
    QCOMPARE(c->cmdSendFile->text(), QStringLiteral("&Send File"));
    QCOMPARE(c->lblProgress->text(), QStringLiteral("0.00% Done"));
    QCOMPARE(msgboxscript::shown().size(), 0);
    QCOMPARE(c->SckSendFile->state(), QAbstractSocket::UnconnectedState);
    QVERIFY(peer);
}

void tst_filewindows::sendDoesNothingWithoutAFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("empty") << "";
    QTest::newRow("missing") << "missing.bin";
    QTest::newRow("folder") << "telecon";
    QTest::newRow("wildcard") << "*.mdb";
}

void tst_filewindows::sendDoesNothingWithoutAFile()
{
    QFETCH(QString, name);
    QVERIFY(QDir().mkpath(teleconPath()));
    frmfileclient *c = senderWindow(1, name.isEmpty() ? name : m_env->path(name));
    c->cmdSendFile->click();
    QCOMPARE(c->cmdSendFile->text(), QStringLiteral("&Send File"));
    QCOMPARE(c->state(), frmfileclient::State::Idle);
    QCOMPARE(msgboxscript::shown().size(), 0);
}

void tst_filewindows::portBoxes_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("senderRefuses");
    QTest::newRow("8866x") << "8866x"
                           << "8866" << false;
    QTest::newRow("abc") << "abc"
                         << "0" << true;
    QTest::newRow(" 12.5") << " 12.5"
                           << "12" << false;
    QTest::newRow("70000") << "70000"
                           << "70000" << true;
}

void tst_filewindows::portBoxes()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(bool, senderRefuses);
    auto *c = Forms::show<frmfileclient>();
    auto *r = Forms::show<frmfileserver>();
    c->txtRemotePort->setText(typed);
    c->txtRemotePort_Validate();
    QCOMPARE(c->txtRemotePort->text(), shown);
    r->txtListenPort->setText(typed);
    r->txtListenPort_Validate();
    QCOMPARE(r->txtListenPort->text(), shown);

    const QString source = m_env->path(QStringLiteral("p.bin"));
    writeFile(source, "p");
    c->txtFileName->setText(source);
    c->txtRemotePort->setText(typed);
    c->cmdSendFile->click();
    if (senderRefuses) {
        QCOMPARE(msgboxscript::shown().size(), 1);
        QCOMPARE(msgboxscript::shown().at(0).text,
                 QStringLiteral("Please enter a port number from 1 to 65535."));
        QCOMPARE(c->state(), frmfileclient::State::Idle);
    } else {
        QCOMPARE(c->state(), frmfileclient::State::Connecting);
        c->cmdSendFile->click();
    }
}

void tst_filewindows::listeningFailures()
{
    QTcpServer taken;
    QVERIFY(taken.listen(QHostAddress::Any, 0));
    frmfileserver *r = Forms::show<frmfileserver>();
    r->txtListenPort->setText(QString::number(taken.serverPort()));
    r->cmdConnect->click();
    QCOMPARE(msgboxscript::shown().size(), 1);
    QCOMPARE(msgboxscript::shown().at(0).text,
             QStringLiteral("Unable to listen on port %1.\nAnother program is using this port.")
                 .arg(taken.serverPort()));
    QCOMPARE(msgboxscript::shown().at(0).icon, Icon::Warning);
    QCOMPARE(r->cmdConnect->text(), QStringLiteral("Start Listening for Connections"));

    msgboxscript::clear();
    r->txtListenPort->setText(QStringLiteral("65536"));
    r->cmdConnect->click();
    QCOMPARE(msgboxscript::shown().at(0).text,
             QStringLiteral("Please enter a port number from 1 to 65535."));
    QVERIFY(!r->SckReceiveFile->isListening());
}

void tst_filewindows::menuItemsOpenTheWindows()
{
    mdifrmzevra *main = m_env->login();
    QVERIFY(main);
    for (const char *name : {"mnusendfile", "mnurecievefile"}) {
        QAction *item = main->menuItem(QString::fromLatin1(name));
        QVERIFY2(item, name);
        QVERIFY(item->isEnabled());
        item->trigger();
    }
    auto *c = Forms::loaded<frmfileclient>();
    auto *r = Forms::loaded<frmfileserver>();
    QVERIFY(c && r);
    QCOMPARE(c->windowTitle(), QStringLiteral("Send File"));
    QCOMPARE(r->windowTitle(), QStringLiteral("Recieve File"));
    QCOMPARE(c->txtRemoteCon->text(), QStringLiteral("localhost"));
    QCOMPARE(c->txtRemotePort->text(), QStringLiteral("8866"));
    QCOMPARE(r->txtListenPort->text(), QStringLiteral("8866"));
    QCOMPARE(cell(r, 0, 0), QStringLiteral("0"));
    QCOMPARE(r->lstConnections->topLevelItemCount(), 1);
    // Rows cannot be edited.
    QTreeWidgetItem *row = r->lstConnections->topLevelItem(0);
    QVERIFY(!(row->flags() & Qt::ItemIsEditable));
    QVERIFY(r->lstConnections_BeforeLabelEdit());
}

void tst_filewindows::leftoverPartsRemovedWhenListening()
{
    QVERIFY(QDir().mkpath(teleconPath()));
    const QString leftover = filetransfer::partialFileName(0x0123456789abcdefULL);
    QCOMPARE(leftover, QStringLiteral(".zevra-0123456789abcdef.part"));
    writeFile(teleconPath(leftover), "killed mid-way");
    // Everything else stays: received files, names only like a partial file's, a folder, a
    // link (and what it points to).
    writeFile(teleconPath("keep.txt"), "kept");
    writeFile(teleconPath(".zevra-0123456789ABCDEF.part"), "not ours");
    writeFile(teleconPath(".zevra-12.part"), "not ours");
    const QString folder = filetransfer::partialFileName(1);
    QVERIFY(QDir().mkpath(teleconPath(folder)));
    const QString outside = m_env->path(QStringLiteral("outside.part"));
    writeFile(outside, "outside");
    const QString link = filetransfer::partialFileName(2);
    QVERIFY(QFile::link(outside, teleconPath(link)));
    const QStringList others{".zevra-0000000000000002.part", ".zevra-0123456789ABCDEF.part",
                             ".zevra-12.part", "keep.txt"};
    const auto sorted = [](QStringList l) {
        l.sort();
        return l;
    };
    QCOMPARE(teleconEntries(), sorted(QStringList(others) << leftover));
    QVERIFY(filetransfer::isPartialFileName(leftover) && filetransfer::isPartialFileName(link));

    frmfileserver *receiver = startReceiver();
    QCOMPARE(teleconEntries(), sorted(others));
    QVERIFY(QFileInfo(teleconPath(folder)).isDir());
    QCOMPARE(readFile(outside), QByteArray("outside"));

    // Listening started anew while a transfer runs: its partial file stays, the transfer ends.
    auto s = rawSender(portOf(receiver));
    push(s.get(), "6,m.txt:abc");
    QTRY_COMPARE(cell(receiver, 1, 4), QStringLiteral("50.00 %"));
    const QStringList during = teleconEntries();
    QCOMPARE(during.size(), others.size() + 1);
    receiver->cmdConnect->click();
    writeFile(teleconPath(leftover), "killed again");
    receiver->cmdConnect->click();
    QCOMPARE(receiver->cmdConnect->text(), QStringLiteral("Stop Listening for Connections"));
    QCOMPARE(teleconEntries(), during);
    push(s.get(), "def");
    QTRY_COMPARE(cell(receiver, 1, 4), QStringLiteral("Transfer Complete"));
    QCOMPARE(readFile(teleconPath("m.txt")), QByteArray("abcdef"));
    QCOMPARE(teleconEntries(), sorted(QStringList(others) << QStringLiteral("m.txt")));
}

QTEST_MAIN(tst_filewindows)
#include "tst_filewindows.moc"
