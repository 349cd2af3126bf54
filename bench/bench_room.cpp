// Consultation room speed.
//   FanOut: the room window hosting (offscreen) with 100 connected members: one public message
//   until every member has it, against a raw loop writing the same bytes to the same 100
//   sockets. Goal: at most 2x.
//   Stroke: a member's 1,000-line stroke relayed by the host until every member has it, against
//   the raw loop writing the same lines. Goal: at most 2x.
//   Transcript: 100,000 appends to the transcript; the last 10,000 no slower than the first.
//   Repeated, as one run on a busy machine says little: the medians are compared.
//   Hostile member (printed once, after the timings): one of the 100 sends 1,600 lines of an
//   unknown tag of a megabyte each, then ten renames and ten joins under a million characters,
//   then sixty messages of a megabyte. For each: the heap and resident memory the host keeps, the
//   bytes its trace panes hold, and the longest the window's event loop went without a pass (how
//   long the window would not answer).
#include "benchsupport.h"

#include "platform/forms.h"
#include "platform/program.h"
#include "services/database.h"
#include "shell/mdifrmzevra.h"
#include "telecon/frmteleconmain.h"
#include "telecon/protocol.h"
#include "telecon/room.h"
#include "telecon/telecommodule.h"
#include "telecon/tracemodel.h"
#include "telecon/transcript.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <QTextCursor>
#include <QTextDocument>

#include <QFile>
#include <QTimer>

#include <algorithm>
#include <ctime>
#include <functional>
#include <malloc.h>
#include <memory>
#include <vector>

namespace {
constexpr int Members = 100;
constexpr int StrokeLines = 1000;
constexpr int TranscriptRuns = 7;

struct Client
{
    std::unique_ptr<QTcpSocket> socket;
    qint64 received = 0;
};

frmteleconmain *room = nullptr;
std::vector<Client> clients;
QList<QTcpSocket *> hostSide;
std::vector<double> firstChunks, lastChunks, firstCpu, lastCpu;

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void waitAll(qint64 bytes, int from = 0)
{
    for (;;) {
        bool done = true;
        for (size_t i = size_t(from); i < clients.size() && done; ++i)
            done = clients[i].received >= bytes;
        if (done)
            return;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

void resetCounts()
{
    for (Client &c : clients)
        c.received = 0;
}

QByteArray strokeBytes()
{
    QByteArray out;
    for (int i = 0; i < StrokeLines; ++i)
        out += ("[Line]" + telecon::sFormatSend(i * 15) + telecon::sFormatSend(300) +
                telecon::sFormatSend(i * 15 + 15) + telecon::sFormatSend(300) +
                telecon::sFormatSend(255) + QStringLiteral("\r\n"))
                   .toLatin1();
    return out;
}

void BM_RoomFanOut(benchmark::State &state)
{
    const qint64 line = QByteArray("[Message]Host: bench\r\n").size();
    for (auto _ : state) {
        resetCounts();
        room->txtMessage->setText(QStringLiteral("bench"));
        room->cmdSend_Click();
        waitAll(line);
    }
}

void BM_RawFanOut(benchmark::State &state)
{
    const QByteArray bytes("[Message]Host: bench\r\n");
    for (auto _ : state) {
        resetCounts();
        for (QTcpSocket *s : std::as_const(hostSide))
            s->write(bytes);
        waitAll(bytes.size());
    }
}

void BM_RoomStroke(benchmark::State &state)
{
    const QByteArray bytes = strokeBytes();
    for (auto _ : state) {
        resetCounts();
        clients[0].socket->write(bytes);
        waitAll(bytes.size());
    }
}

void BM_RawStroke(benchmark::State &state)
{
    const QByteArray bytes = strokeBytes();
    for (auto _ : state) {
        resetCounts();
        for (QTcpSocket *s : std::as_const(hostSide))
            s->write(bytes);
        waitAll(bytes.size());
    }
}

size_t heapInUse()
{
    return mallinfo2().uordblks;
}

double residentMiB()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * 4096 / 1048576.0 : 0;
}

// Sends lines from one member as a peer on the network would: the next once the socket took
// the last, while the host works; reports what the host kept and its longest stall.
void hostileLines(const char *what, const std::function<QByteArray(int)> &line, int count)
{
    QTcpSocket *s = clients[0].socket.get();
    QCoreApplication::processEvents();
    const size_t heapBefore = heapInUse();
    const double rssBefore = residentMiB();
    QElapsedTimer sinceTick, took;
    qint64 longest = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longest = qMax(longest, sinceTick.elapsed());
        sinceTick.restart();
    });
    tick.start(5);
    sinceTick.start();
    took.start();
    for (int i = 0; i < count; ++i) {
        s->write(line(i));
        while (s->bytesToWrite() > 0)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    // The host has read everything once a marker line is in its transcript.
    static int markers = 0;
    const QString marker = QStringLiteral("marker %1").arg(++markers);
    s->write("[Message]" + marker.toLatin1() + "\r\n");
    const auto last = [] {
        const int n = room->txtdialog->lineCount();
        return n > 0 ? room->txtdialog->line(n - 1) : QString();
    };
    while (s->state() == QAbstractSocket::ConnectedState && last() != marker)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (s->state() != QAbstractSocket::ConnectedState)
        std::printf("(the host closed the member's connection)\n");
    const qint64 ms = took.elapsed();
    tick.stop();
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::printf("%s: %.1f s; heap kept %+.1f MiB, resident %+.1f MiB; trace panes hold %.1f + "
                "%.1f MiB; longest without answering %lld ms\n",
                what, ms / 1e3, (double(heapInUse()) - double(heapBefore)) / 1048576.0,
                residentMiB() - rssBefore, room->receivedTrace->heldBytes() / 1048576.0,
                room->sentTrace->heldBytes() / 1048576.0, longest);
}

void reportHostileMember()
{
    std::printf("\nA hostile member among %d:\n", Members);
    const QByteArray unknown = "[Unknown]" + QByteArray(1000000 - 9, 'u') + "\r\n";
    hostileLines(
        "1,600 lines of an unknown tag, 1 MB each", [&](int) { return unknown; }, 1600);
    hostileLines(
        "ten renames of 1,000,000 characters",
        [](int i) { return "[Change Name]" + QByteArray(1000000, char('A' + i)) + "\r\n"; }, 10);
    hostileLines(
        "ten joins under names of 1,000,000 characters",
        [](int i) { return "[Joined]" + QByteArray(1000000, char('a' + i)) + "\r\n"; }, 10);
    const QByteArray message = "[Message]x: " + QByteArray(1000000, 'm') + "\r\n";
    hostileLines(
        "sixty messages of 1 MB", [&](int) { return message; }, 60);
}

// The heap 100,000 lines hold in the transcript, and in a plain text box of the same size
// filled the cheapest way it offers (one edit block).
void reportTranscriptMemory()
{
    const auto text = [](int i) {
        return QStringLiteral("Member %1: a line of the consultation").arg(i);
    };
    room->txtdialog->clear();
    QCoreApplication::processEvents();
    size_t before = heapInUse();
    for (int i = 0; i < 100000; ++i)
        room->UpdateDialog(text(i));
    QCoreApplication::processEvents();
    const size_t transcript = heapInUse() - before;
    room->txtdialog->clear();
    QCoreApplication::processEvents();

    before = heapInUse();
    auto *box = new QPlainTextEdit(room);
    box->setGeometry(room->txtdialog->geometry());
    box->setReadOnly(true);
    box->setUndoRedoEnabled(false);
    box->show();
    QTextCursor end(box->document());
    end.beginEditBlock();
    for (int i = 0; i < 100000; ++i) {
        if (i > 0)
            end.insertBlock();
        end.insertText(text(i));
    }
    end.endEditBlock();
    box->moveCursor(QTextCursor::End);
    QCoreApplication::processEvents();
    const size_t plain = heapInUse() - before;
    delete box;
    std::printf("heap held by 100,000 lines: transcript %.1f MiB, plain text box %.1f MiB\n",
                transcript / 1048576.0, plain / 1048576.0);
}

void BM_Transcript(benchmark::State &state)
{
    for (auto _ : state) {
        for (int run = 0; run < TranscriptRuns; ++run) {
            room->txtdialog->clear();
            QCoreApplication::processEvents();
            QElapsedTimer t;
            for (int chunk = 0; chunk < 10; ++chunk) {
                t.start();
                const double cpu = threadCpuSeconds();
                for (int i = 0; i < 10000; ++i)
                    room->UpdateDialog(
                        QStringLiteral("Member %1: a line of the consultation").arg(i));
                // The window catches up inside the measured time.
                QCoreApplication::processEvents();
                const double s = t.nsecsElapsed() / 1e9;
                const double c = threadCpuSeconds() - cpu;
                if (chunk == 0) {
                    firstChunks.push_back(s);
                    firstCpu.push_back(c);
                }
                if (chunk == 9) {
                    lastChunks.push_back(s);
                    lastCpu.push_back(c);
                }
            }
        }
    }
}
} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir dir;
    platform::setProgramFolder(dir.path());
    auto *main = new mdifrmzevra();
    main->resize(1400, 900);
    main->show();
    // The idle lock and the backup reminder would stop a long run with a dialog.
    main->tmrtimeout.stop();
    main->tmrbckup.stop();
    room = platform::Forms::show<frmteleconmain>();
    Telecommodule::lngPort = 0;
    room->txtName->setText(QStringLiteral("Host"));
    room->cmdHost_Click();
    const quint16 port = room->room->listeningPort();

    clients.resize(Members);
    for (int i = 0; i < Members; ++i) {
        Client &c = clients[size_t(i)];
        c.socket = std::make_unique<QTcpSocket>();
        QTcpSocket *s = c.socket.get();
        QObject::connect(s, &QTcpSocket::readyRead, [s, &c] { c.received += s->readAll().size(); });
        s->connectToHost(QHostAddress::LocalHost, port);
        while (s->state() != QAbstractSocket::ConnectedState)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        s->write(
            QStringLiteral("[Joined]Member %1\r\n").arg(i, 3, 10, QLatin1Char('0')).toLatin1());
    }
    while (room->lstConnections->count() < Members + 1 || !room->room->queued().isEmpty()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    for (int i = 0; i < 50; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    for (QTcpSocket *s : room->room->findChildren<QTcpSocket *>())
        if (s->state() == QAbstractSocket::ConnectedState)
            hostSide.append(s);

    benchmark::RegisterBenchmark("RoomFanOut/100", BM_RoomFanOut)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("RawFanOut/100", BM_RawFanOut)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("RoomStroke/1000x100", BM_RoomStroke)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("RawStroke/1000x100", BM_RawStroke)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Transcript/100000", BM_Transcript)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);

    benchmark::Initialize(&argc, argv);
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const double roomFan = reporter.of("RoomFanOut/100"), rawFan = reporter.of("RawFanOut/100");
    const double roomStroke = reporter.of("RoomStroke/1000x100"),
                 rawStroke = reporter.of("RawStroke/1000x100");
    std::printf("\nmembers connected: %d\n", int(hostSide.size()));
    if (rawFan > 0)
        std::printf("one public message to 100 members: %.0f us against raw %.0f us: ratio "
                    "%.2fx (goal <= 2x)\n",
                    roomFan * 1e6, rawFan * 1e6, roomFan / rawFan);
    if (rawStroke > 0)
        std::printf("a 1,000-line stroke relayed to 100 members: %.1f ms against raw %.1f ms: "
                    "ratio %.2fx (goal <= 2x)\n",
                    roomStroke * 1e3, rawStroke * 1e3, roomStroke / rawStroke);
    if (!firstChunks.empty()) {
        std::printf("transcript, %d runs of 100,000 appends, ratio last/first 10,000 each run:",
                    int(firstChunks.size()));
        for (size_t i = 0; i < firstChunks.size(); ++i)
            std::printf(" %.2f", lastChunks[i] / firstChunks[i]);
        const double first = median(firstChunks), last = median(lastChunks);
        std::printf("\ntranscript medians: first 10,000 appends %.1f ms, last 10,000 %.1f ms: "
                    "ratio %.2f (goal <= 1)\n",
                    first * 1e3, last * 1e3, last / first);
        std::printf("transcript medians of thread CPU time: first %.1f ms, last %.1f ms: ratio "
                    "%.2f\n",
                    median(firstCpu) * 1e3, median(lastCpu) * 1e3,
                    median(lastCpu) / median(firstCpu));
    }
    if (!firstChunks.empty())
        reportTranscriptMemory();
    reportHostileMember();
    benchmark::Shutdown();
    room->room->unload();
    clients.clear();
    platform::Forms::unloadAll();
    delete main;
    db::close();
    return 0;
}
