// File transfer speed: a 1 GB file from the sender window to the receiver window over loopback
// (offscreen, no display needed). The two windows run in two processes, as on two computers:
// this one holds the sender, a copy of it started with --receiver holds the receiver. Baseline,
// the engine's limit in plain C: a thread read()s the same file in 1 MiB blocks and send()s them
// on a loopback TCP connection, the other end recv()s and write()s them to a file in the same
// folder; no Qt type involved. Goals: at least 0.8x the baseline's throughput (the ratio of
// interleaved pairs' times at most 1.25), and resident memory of both processes growing by less
// than 64 MB while the windows send. About 3 GB of free space in /tmp are needed.
#include "benchsupport.h"

#include "platform/forms.h"
#include "platform/msgbox.h"
#include "platform/program.h"
#include "telecon/frmfileclient.h"
#include "telecon/frmfileserver.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStorageInfo>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {
constexpr qint64 FileSize = 1024LL * 1024 * 1024;
constexpr qint64 Block = 1024 * 1024;
constexpr int Pairs = 5;

QString g_source;
QString g_folder;
qint64 g_peakGrowth = 0;
QProcess *g_receiver = nullptr;
QString g_receiverPort;

qint64 residentOf(const QString &process)
{
    QFile f(QStringLiteral("/proc/%1/statm").arg(process));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() * sysconf(_SC_PAGESIZE) : 0;
}

// This process and the receiver's together.
qint64 residentBytes()
{
    return residentOf(QStringLiteral("self")) +
           (g_receiver ? residentOf(QString::number(g_receiver->processId())) : 0);
}

// Samples resident memory while the event loop runs, keeping the largest growth seen.
class MemoryWatch
{
public:
    MemoryWatch() : m_base(residentBytes())
    {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout,
                         [this] { m_peak = qMax(m_peak, residentBytes() - m_base); });
        m_timer.start();
    }
    qint64 growth() const { return qMax(m_peak, residentBytes() - m_base); }

private:
    QTimer m_timer;
    qint64 m_base;
    qint64 m_peak = 0;
};

void makeSource()
{
    QFile f(g_source);
    f.open(QIODevice::WriteOnly);
    QByteArray block(Block, Qt::Uninitialized);
    for (qint64 i = 0; i < Block; ++i)
        block[i] = char((i * 131) ^ (i >> 9));
    for (qint64 n = 0; n < FileSize / Block; ++n) {
        block[0] = char(n);
        f.write(block);
    }
    // On disk before any copy is timed, so that its writing back takes no copy's time.
    f.flush();
    ::fsync(f.handle());
}

bool sameAsSource(const QString &path)
{
    return QFileInfo(path).size() == FileSize;
}

// The plain copy: one connection, 1 MiB reads, the receiving end writes what it reads.
bool plainCopy()
{
    const QByteArray target = QDir(g_folder).filePath(QStringLiteral("plain.bin")).toLocal8Bit();
    const QByteArray source = g_source.toLocal8Bit();
    ::unlink(target.constData());
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener, reinterpret_cast<sockaddr *>(&a), sizeof a);
    ::listen(listener, 1);
    socklen_t length = sizeof a;
    ::getsockname(listener, reinterpret_cast<sockaddr *>(&a), &length);
    std::thread sender([a, source] {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (::connect(fd, reinterpret_cast<const sockaddr *>(&a), sizeof a) != 0)
            return;
        const int in = ::open(source.constData(), O_RDONLY);
        std::vector<char> block(Block);
        for (ssize_t n; (n = ::read(in, block.data(), Block)) > 0;)
            for (ssize_t at = 0; at < n;) {
                const ssize_t sent = ::send(fd, block.data() + at, size_t(n - at), 0);
                if (sent <= 0)
                    break;
                at += sent;
            }
        ::close(in);
        ::close(fd);
    });
    const int fd = ::accept(listener, nullptr, nullptr);
    const int out = ::open(target.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char> block(Block);
    qint64 received = 0;
    for (ssize_t n; (n = ::recv(fd, block.data(), Block, 0)) > 0;) {
        if (::write(out, block.data(), size_t(n)) != n)
            break;
        received += n;
    }
    ::close(out);
    ::close(fd);
    ::close(listener);
    sender.join();
    return received == FileSize && sameAsSource(QString::fromLocal8Bit(target));
}

// The receiver's process: its window listens on a free port, written out as one line.
int receiverMain(const QString &folder)
{
    platform::setProgramFolder(folder);
    platform::msgboxscript::start();
    auto *receiver = platform::Forms::show<frmfileserver>();
    if (!receiver->SckReceiveFile->isListening()) {
        receiver->txtListenPort->setText(QStringLiteral("0"));
        receiver->cmdConnect->click();
    }
    std::printf("%s\n", qPrintable(receiver->txtListenPort->text()));
    std::fflush(stdout);
    const int code = QCoreApplication::exec();
    platform::Forms::unloadAll();
    return code;
}

bool startReceiver()
{
    g_receiver = new QProcess;
    g_receiver->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    g_receiver->start(QCoreApplication::applicationFilePath(),
                      {QStringLiteral("--receiver"), g_folder});
    if (!g_receiver->waitForStarted() || !g_receiver->waitForReadyRead(30000))
        return false;
    g_receiverPort = QString::fromLatin1(g_receiver->readLine().trimmed());
    return g_receiverPort.toInt() > 0;
}

// The program's windows: the sender window here to the receiver window in its process. The
// receiver names the file only once it is whole, and closes the connection then.
bool windowsCopy()
{
    QDir(platform::programPath(QStringLiteral("telecon"))).removeRecursively();
    platform::msgboxscript::clear();
    auto *sender = platform::Forms::show<frmfileclient>();
    sender->txtRemoteCon->setText(QStringLiteral("127.0.0.1"));
    sender->txtRemotePort->setText(g_receiverPort);
    sender->txtFileName->setText(g_source);
    MemoryWatch memory;
    QEventLoop loop;
    QTimer check;
    check.setInterval(5);
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (sender->state() == frmfileclient::State::Idle)
            loop.quit();
    });
    sender->cmdSendFile->click();
    check.start();
    loop.exec();
    g_peakGrowth = qMax(g_peakGrowth, memory.growth());
    const QString done = platform::programPath(QStringLiteral("telecon/big.bin"));
    return platform::msgboxscript::shown().isEmpty() && sameAsSource(done);
}

std::vector<double> g_ours, g_plain, g_ratios;

// The copy is removed after it is checked: a gigabyte of dirty pages left behind would be
// written back to disk during the next copy, whichever side made it.
double timed(bool (*copy)(), const char *what)
{
    QElapsedTimer t;
    t.start();
    if (!copy())
        std::fprintf(stderr, "bench_filetransfer: %s did not deliver the file\n", what);
    const double seconds = t.nsecsElapsed() / 1e9;
    QFile::remove(QDir(g_folder).filePath(QStringLiteral("plain.bin")));
    QDir(platform::programPath(QStringLiteral("telecon"))).removeRecursively();
    return seconds;
}

// Pairs taken in turn, the order within a pair alternating.
void BM_Pairs(benchmark::State &state)
{
    for (auto _ : state) {
        for (int i = 0; i < Pairs; ++i) {
            double ours, plain;
            if (i % 2 == 0) {
                ours = timed(windowsCopy, "the windows");
                plain = timed(plainCopy, "the plain copy");
            } else {
                plain = timed(plainCopy, "the plain copy");
                ours = timed(windowsCopy, "the windows");
            }
            g_ours.push_back(ours);
            g_plain.push_back(plain);
            g_ratios.push_back(ours / plain);
        }
    }
}
} // namespace

int main(int argc, char **argv)
{
    // Offscreen: the windows need no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], "--receiver") == 0)
        return receiverMain(QString::fromLocal8Bit(argv[2]));
    const QStorageInfo tmp(QDir::tempPath());
    if (tmp.bytesAvailable() < 3LL * 1024 * 1024 * 1024) {
        std::fprintf(stderr, "bench_filetransfer: less than 3 GB free in %s\n",
                     qPrintable(tmp.rootPath()));
        return 1;
    }
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/bench_filetransfer-XXXXXX"));
    g_folder = dir.path();
    g_source = QDir(g_folder).filePath(QStringLiteral("big.bin"));
    platform::setProgramFolder(g_folder);
    platform::msgboxscript::start();
    makeSource();
    if (!startReceiver()) {
        std::fprintf(stderr, "bench_filetransfer: the receiver's process did not start\n");
        return 1;
    }

    // One untimed run of each first: the first writes pay for the page cache. The memory
    // growth counts from before it.
    timed(windowsCopy, "the windows");
    timed(plainCopy, "the plain copy");

    benchmark::RegisterBenchmark("Windows against plain C, 5 pairs of 1 GB", BM_Pairs)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    if (!g_ratios.empty()) {
        const auto r = RecordingReporter::spreadOf(g_ratios);
        const double ours = RecordingReporter::spreadOf(g_ours).median;
        const double plain = RecordingReporter::spreadOf(g_plain).median;
        std::printf("\nsender and receiver windows: %.0f MB/s, plain C copy: %.0f MB/s (medians); "
                    "time ratio of %zu interleaved pairs %.2fx / %.2fx / %.2fx (fastest / median "
                    "/ slowest; goal <= 1.25x, i.e. at least 0.8x the throughput)\n"
                    "resident memory growth while sending: %.1f MB (goal < 64 MB)\n",
                    FileSize / ours / 1e6, FileSize / plain / 1e6, g_ratios.size(), r.min, r.median,
                    r.max, g_peakGrowth / 1e6);
    }
    for (const auto &box : platform::msgboxscript::shown())
        std::fprintf(stderr, "message: %s\n", qPrintable(box.text));
    platform::Forms::unloadAll();
    g_receiver->kill();
    g_receiver->waitForFinished();
    delete g_receiver;
    benchmark::Shutdown();
    return 0;
}
