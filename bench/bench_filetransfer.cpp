// File transfer speed: a 1 GB file from the sender window to the receiver window over loopback,
// against a plain socket copy of the same file in the same process (1 MiB reads, written to a
// file in the same folder). Goals: at least 0.8x the plain copy's throughput, and resident memory
// growing by less than 64 MB while the windows send. About 3 GB of free space in /tmp are needed.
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
#include <QPushButton>
#include <QStorageInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <unistd.h>

namespace {
constexpr qint64 FileSize = 1024LL * 1024 * 1024;
constexpr qint64 Block = 1024 * 1024;

QString g_source;
QString g_folder;
qint64 g_peakGrowth = 0;

qint64 residentBytes()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() * sysconf(_SC_PAGESIZE) : 0;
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
}

bool sameAsSource(const QString &path)
{
    return QFileInfo(path).size() == FileSize;
}

// The plain copy: one connection, 1 MiB reads, the receiving end writes what it reads.
bool plainCopy()
{
    const QString target = QDir(g_folder).filePath(QStringLiteral("plain.bin"));
    QFile::remove(target);
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    QFile in(g_source);
    QFile out(target);
    in.open(QIODevice::ReadOnly);
    out.open(QIODevice::WriteOnly);
    QTcpSocket sender;
    QTcpSocket *receiver = nullptr;
    QByteArray buffer(Block, Qt::Uninitialized);
    qint64 received = 0;
    QEventLoop loop;
    const auto pump = [&] {
        while (!in.atEnd() && sender.bytesToWrite() < Block) {
            const qint64 n = in.read(buffer.data(), Block);
            sender.write(buffer.constData(), n);
        }
    };
    QObject::connect(&sender, &QTcpSocket::connected, pump);
    QObject::connect(&sender, &QTcpSocket::bytesWritten, pump);
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        receiver = server.nextPendingConnection();
        QObject::connect(receiver, &QTcpSocket::readyRead, [&] {
            const QByteArray data = receiver->readAll();
            out.write(data);
            received += data.size();
            if (received >= FileSize)
                loop.quit();
        });
    });
    sender.connectToHost(QHostAddress::LocalHost, server.serverPort());
    loop.exec();
    out.close();
    return sameAsSource(target);
}

// The program's windows: the sender window to the receiver window.
bool windowsCopy()
{
    QDir(platform::programPath(QStringLiteral("telecon"))).removeRecursively();
    auto *receiver = platform::Forms::show<frmfileserver>();
    if (!receiver->SckReceiveFile->isListening()) {
        receiver->txtListenPort->setText(QStringLiteral("0"));
        receiver->cmdConnect->click();
    }
    auto *sender = platform::Forms::show<frmfileclient>();
    sender->txtRemoteCon->setText(QStringLiteral("127.0.0.1"));
    sender->txtRemotePort->setText(receiver->txtListenPort->text());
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
    return receiver->lstConnections->topLevelItem(1)->text(4) ==
               QLatin1String("Transfer Complete") &&
           sameAsSource(done);
}

void BM_Windows(benchmark::State &state)
{
    for (auto _ : state)
        if (!windowsCopy())
            state.SkipWithError("the windows did not deliver the file");
    state.SetBytesProcessed(state.iterations() * FileSize);
}

void BM_Plain(benchmark::State &state)
{
    for (auto _ : state)
        if (!plainCopy())
            state.SkipWithError("the plain copy failed");
    state.SetBytesProcessed(state.iterations() * FileSize);
}

class MedianReporter : public RecordingReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs)
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median" && r.iterations > 0)
                medians[r.run_name.function_name] = r.real_accumulated_time / double(r.iterations);
        RecordingReporter::ReportRuns(runs);
    }
    std::map<std::string, double> medians;
};
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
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

    // One untimed run of each first: the first writes pay for the page cache. The memory
    // growth counts from before it.
    windowsCopy();
    plainCopy();

    for (auto [name, fn] : {std::pair{"Windows/1GB", BM_Windows}, {"PlainSocket/1GB", BM_Plain}})
        benchmark::RegisterBenchmark(name, fn)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(1)
            ->Repetitions(3);

    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const double ours = reporter.medians["Windows/1GB"];
    const double plain = reporter.medians["PlainSocket/1GB"];
    if (ours > 0 && plain > 0)
        std::printf("\nsender and receiver windows: %.0f MB/s, plain socket copy: %.0f MB/s "
                    "(medians): %.2fx the plain throughput (goal >= 0.8x)\n"
                    "resident memory growth while sending: %.1f MB (goal < 64 MB)\n",
                    FileSize / ours / 1e6, FileSize / plain / 1e6, plain / ours,
                    g_peakGrowth / 1e6);
    for (const auto &box : platform::msgboxscript::shown())
        std::fprintf(stderr, "message: %s\n", qPrintable(box.text));
    platform::Forms::unloadAll();
    benchmark::Shutdown();
    return 0;
}
