// Consultation room speed and memory.
//   FanOut: the room window hosting (offscreen) with 100 members: 20 public messages, each until
//   every member has read it. Goal: at most 2x the baseline.
//   Stroke: a member's 1,000-line stroke relayed by the host until every member has read it.
//   Goal: at most 2.5x the baseline. The room does all the baseline does (the same batch sent to
//   100 members, their copies read) and also the inbound half, which the baseline has not: the
//   stroke read from the member who drew it, its 1,000 lines parsed, drawn on the board and
//   queued. Profiled (samples of the room against the baseline's 208): sends 131 (109), the
//   members' reads 119 (93), the inbound half 129, the board's paint and the timers 58; the
//   inbound half and the paint alone come to 0.9x of the baseline.
//   Baseline of both: plain C, the engine's limit: the same bytes send()-ed on 100 loopback TCP
//   connections of its own and recv()-ed at their other ends, no Qt type involved. The members of
//   the room are read by the same recv() loop. Each figure is the ratio of interleaved pairs
//   (room, baseline), fastest / median / slowest.
//   Transcript: 100,000 appends to the transcript; its baseline is its own first 10,000: the last
//   10,000 no slower (goal ratio at most 1.0).
//   Hostile phases (printed once, after the timings), one per fault a foreign peer could cause:
//   resident memory before, at its peak (sampled every 2 ms on a thread of its own) and after;
//   the system's TCP memory (all sockets of the machine, /proc/net/sockstat) likewise; and the
//   longest the window's event loop went without a pass (how long the window would not
//   answer).
#include "benchsupport.h"
#include "pairs.h"

#include "platform/filedialogs.h"
#include "platform/forms.h"
#include "platform/program.h"
#include "services/database.h"
#include "shell/mdifrmzevra.h"
#include "telecon/board.h"
#include "telecon/frmteleconmain.h"
#include "telecon/protocol.h"
#include "telecon/room.h"
#include "telecon/telecommodule.h"
#include "telecon/tracemodel.h"
#include "telecon/transcript.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTimer>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <deque>
#include <fcntl.h>
#include <functional>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
constexpr int Members = 100;
constexpr int StrokeLines = 1000;
constexpr int FanOutMessages = 20;
constexpr int PairCount = 15;
constexpr int TranscriptRuns = 7;

// ---- plain sockets ----

int plainListen(quint16 *port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    ::listen(fd, 512);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
    *port = ntohs(a.sin_port);
    return fd;
}

int plainConnect(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        std::perror("connect");
        std::abort();
    }
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    ::fcntl(fd, F_SETFL, O_NONBLOCK);
    return fd;
}

// The room's members, and the baseline's own 100 connections (server end, client end).
struct Peer
{
    int fd = -1;
    qint64 received = 0;
    bool open = true;
};
std::vector<Peer> members;
std::vector<int> rawServer;
std::vector<Peer> rawClient;
char sink[1 << 16];

// Reads what has come to each peer; true when each open one has at least `bytes`.
bool drain(std::vector<Peer> &peers, qint64 bytes, size_t from = 0, size_t to = SIZE_MAX)
{
    bool all = true;
    for (size_t i = from; i < qMin(to, peers.size()); ++i) {
        Peer &p = peers[i];
        if (!p.open)
            continue;
        for (;;) {
            const ssize_t n = ::recv(p.fd, sink, sizeof sink, MSG_DONTWAIT);
            if (n > 0) {
                p.received += n;
                if (size_t(n) < sizeof sink)
                    break; // all there was
                continue;
            }
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK))
                p.open = false;
            break;
        }
        all = all && (!p.open || p.received >= bytes);
    }
    return all;
}

void resetCounts(std::vector<Peer> &peers)
{
    for (Peer &p : peers)
        p.received = 0;
}

// Sends all of it on a non-blocking socket, running `meanwhile` while the socket is full.
void sendAll(int fd, const QByteArray &bytes, const std::function<void()> &meanwhile)
{
    qsizetype at = 0;
    while (at < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.constData() + at, size_t(bytes.size() - at), 0);
        if (n > 0)
            at += n;
        else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return;
        else
            meanwhile();
    }
}

// ---- the room ----

frmteleconmain *room = nullptr;

void spin()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Stroke lines as a member's mouse sends them, along a row of the board.
QByteArray strokeLines(int count)
{
    QByteArray out;
    for (int i = 0; i < count; ++i)
        out += "[Line]" + telecon::sFormatSend(i % 500 * 15).toLatin1() + "0000000150" +
               telecon::sFormatSend(i % 500 * 15 + 15).toLatin1() + "00000003000000000255\r\n";
    return out;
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

// This thread's processor time: the room and the baseline run on this thread alone (loopback
// delivery included), so on a busy machine it counts their work without the waits for a core.
double cpuNow()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double wallNow()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double (*now)() = wallNow;

double roomFanOut()
{
    const qint64 line = QByteArray("[Message]Host: bench\r\n").size();
    const double t = now();
    for (int k = 0; k < FanOutMessages; ++k) {
        resetCounts(members);
        room->txtMessage->setText(QStringLiteral("bench"));
        room->cmdSend_Click();
        do
            spin();
        while (!drain(members, line));
    }
    return now() - t;
}

double rawFanOut()
{
    const QByteArray bytes("[Message]Host: bench\r\n");
    const double t = now();
    for (int k = 0; k < FanOutMessages; ++k) {
        resetCounts(rawClient);
        for (int fd : rawServer)
            sendAll(fd, bytes, [] {});
        while (!drain(rawClient, bytes.size())) {
        }
    }
    return now() - t;
}

double roomStroke()
{
    static const QByteArray bytes = strokeBytes();
    const double t = now();
    resetCounts(members);
    sendAll(members[0].fd, bytes, [] {
        spin();
        drain(members, 0);
    });
    do
        spin();
    while (!drain(members, bytes.size()));
    return now() - t;
}

double rawStroke()
{
    static const QByteArray bytes = strokeBytes();
    const double t = now();
    resetCounts(rawClient);
    for (int fd : rawServer)
        sendAll(fd, bytes, [] { drain(rawClient, 0); });
    while (!drain(rawClient, bytes.size())) {
    }
    return now() - t;
}

Pairs fanOutPairs, strokePairs, fanOutCpu, strokeCpu;

// Pairs taken in turn, the order within a pair alternating, so that a while of other work on
// the machine weighs on both sides alike.
void takePairs(Pairs &into, double (*ours)(), double (*raw)())
{
    for (int i = 0; i < PairCount; ++i) {
        double a, b;
        if (i % 2 == 0) {
            a = ours();
            b = raw();
        } else {
            b = raw();
            a = ours();
        }
        into.add(a, b);
    }
}

// Both clocks, the pairs of each taken in turn.
void bothClocks(Pairs &wall, Pairs &cpu, double (*ours)(), double (*raw)())
{
    now = wallNow;
    takePairs(wall, ours, raw);
    now = cpuNow;
    takePairs(cpu, ours, raw);
}

void BM_FanOut(benchmark::State &state)
{
    for (auto _ : state)
        bothClocks(fanOutPairs, fanOutCpu, roomFanOut, rawFanOut);
}

void BM_Stroke(benchmark::State &state)
{
    for (auto _ : state)
        bothClocks(strokePairs, strokeCpu, roomStroke, rawStroke);
}

// ---- the transcript ----

std::vector<double> firstChunks, lastChunks, firstCpu, lastCpu;

void BM_Transcript(benchmark::State &state)
{
    for (auto _ : state) {
        for (int run = 0; run < TranscriptRuns; ++run) {
            room->txtdialog->clear();
            spin();
            QElapsedTimer t;
            for (int chunk = 0; chunk < 10; ++chunk) {
                t.start();
                const double cpu = cpuNow();
                for (int i = 0; i < 10000; ++i)
                    room->UpdateDialog(
                        QStringLiteral("Member %1: a line of the consultation").arg(i));
                // The window catches up inside the measured time.
                spin();
                const double s = t.nsecsElapsed() / 1e9, c = cpuNow() - cpu;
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

// ---- hostile phases ----

// The system's memory for TCP sockets, in MiB: what it holds for every connection, the room's
// members that read nothing included.
double tcpMiB()
{
    long pages = 0;
    if (FILE *f = std::fopen("/proc/net/sockstat", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f))
            if (std::strncmp(line, "TCP:", 4) == 0)
                if (const char *mem = std::strstr(line, " mem "))
                    pages = std::atol(mem + 5);
        std::fclose(f);
    }
    return double(pages) * double(sysconf(_SC_PAGESIZE)) / 1048576.0;
}

double residentMiB()
{
    long pages = 0, resident = 0;
    if (FILE *f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / 1048576.0;
}

// Resident memory sampled on a thread of its own, so a stalled window does not hide a peak.
class PeakWatch
{
public:
    PeakWatch()
        : m_thread([this] {
              while (m_run) {
                  const auto raise = [](std::atomic<double> &peak, double value) {
                      double p = peak.load();
                      while (value > p && !peak.compare_exchange_weak(p, value)) {
                      }
                  };
                  raise(m_peak, residentMiB());
                  raise(m_tcpPeak, tcpMiB());
                  std::this_thread::sleep_for(std::chrono::milliseconds(2));
              }
          })
    {
    }
    ~PeakWatch()
    {
        m_run = false;
        m_thread.join();
    }
    double peak() const { return m_peak; }
    double tcpPeak() const { return m_tcpPeak; }

private:
    std::atomic<bool> m_run{true};
    std::atomic<double> m_peak{0}, m_tcpPeak{0};
    std::thread m_thread;
};

void spinFor(int ms, const std::function<void()> &meanwhile = {})
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (meanwhile)
            meanwhile();
    }
}

int openMembers()
{
    int n = 0;
    for (const Peer &p : members)
        n += p.open ? 1 : 0;
    return n;
}

// One phase: what drives it, then a second and a half for the room to settle.
void phase(const char *item, const std::function<QString()> &drive)
{
    spinFor(200, [] { drain(members, 0); });
    const double before = residentMiB(), tcpBefore = tcpMiB();
    double peak, tcpPeak;
    qint64 stall;
    QString note;
    {
        PeakWatch watch;
        StallWatch stalls;
        note = drive();
        spinFor(1500, [] { drain(members, 0); });
        peak = watch.peak();
        tcpPeak = watch.tcpPeak();
        stall = stalls.longest();
    }
    std::printf("%s: resident %.0f MiB before, %.0f MiB at peak, %.0f MiB after; the system's TCP "
                "memory %.1f MiB before, %.1f MiB at peak, %.1f MiB after; longest without "
                "answering %lld ms; %s\n",
                item, before, peak, residentMiB(), tcpBefore, tcpPeak, tcpMiB(), stall,
                qPrintable(note));
    std::fflush(stdout);
}

// Sends lines from one member, the other members reading all the while.
void sendFrom(int fd, const QByteArray &bytes)
{
    sendAll(fd, bytes, [] {
        spin();
        drain(members, 0);
    });
}

QByteArray privateLine(int count, qint16 target, int textLength)
{
    QByteArray line = "[Private Message]" + telecon::sFormatSend(count).toLatin1();
    for (int i = 0; i < count; ++i)
        line += telecon::sFormatSend(target).toLatin1();
    return line + "*Member 000*: " + QByteArray(textLength, 'p') + "\r\n";
}

// A blocking connection to the host whose receive buffer is `bytes`: what it does not read
// stays with the host.
int smallBufferPeer(quint16 port, int bytes)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    return fd;
}

// A connection of its own to the host, joined under a name.
int joinedPeer(const QByteArray &name)
{
    const int fd = plainConnect(room->room->listeningPort());
    spin(); // the host takes the connection
    if (!name.isEmpty())
        sendFrom(fd, "[Joined]" + name + "\r\n");
    return fd;
}

void hostilePhases()
{
    std::printf("\nHostile peers, the room hosting %d members (each read as it comes) unless "
                "said otherwise:\n",
                Members);
    auto *r = room->room;
    const qint16 second = r->members().size() > 1 ? r->members()[1].index : 1;

    phase("1. private messages: 100 naming one member 257 times with 65,538 characters, 100 "
          "naming 8,000 targets",
          [&] {
              for (int i = 0; i < 100; ++i)
                  sendFrom(members[0].fd, privateLine(telecon::MaxListEntries, second, 65533));
              const QByteArray tooMany = privateLine(8000, second, 65533);
              for (int i = 0; i < 100; ++i)
                  sendFrom(members[0].fd, tooMany);
              return QStringLiteral("members still connected: %1 of %2")
                  .arg(openMembers())
                  .arg(Members);
          });

    phase("2. transcript: 3,000 messages of 65,600 characters", [&] {
        const QByteArray message = "[Message]Member 000: " + QByteArray(65600, 'm') + "\r\n";
        for (int i = 0; i < 3000; ++i)
            sendFrom(members[0].fd, message);
        return QStringLiteral("transcript holds %1 MiB in %2 lines")
            .arg(room->txtdialog->heldBytes() / 1048576.0, 0, 'f', 1)
            .arg(room->txtdialog->lineCount());
    });

    // Save Chat History with the transcript full: the window's part is a copy of the text.
    const auto saveHistory = [&] {
        const QString file = QDir(platform::programFolder()).filePath(QStringLiteral("chat.rtf"));
        QFile::remove(file);
        platform::filedialogscript::answer(file);
        QElapsedTimer clock;
        clock.start();
        room->Command5_Click();
        const qint64 window = clock.elapsed();
        while (!QFile::exists(file))
            spinFor(5, [] { drain(members, 0); });
        const qint64 whole = clock.elapsed();
        const qint64 bytes = QFileInfo(file).size();
        QFile::remove(file);
        return QStringLiteral("the window's part %1 ms, the file written in %2 ms (%3 MB)")
            .arg(window)
            .arg(whole)
            .arg(bytes / 1e6, 0, 'f', 1);
    };
    phase("8. Save Chat History, the transcript full of those messages", saveHistory);
    room->txtdialog->clear();
    for (int i = 0; room->txtdialog->heldBytes() < room->txtdialog->DefaultByteBudget - 65536; ++i)
        room->UpdateDialog(QStringLiteral("Member %1: a line of the consultation").arg(i));
    spin();
    phase("8. Save Chat History, the transcript full of short lines", [&] {
        return QStringLiteral("%1 lines; ").arg(room->txtdialog->lineCount()) + saveHistory();
    });

    phase("4. strokes to a minimized room (host): 200,000 segments from one member", [&] {
        room->frame()->showMinimized();
        sendFrom(members[0].fd, strokeLines(200000));
        spinFor(300, [] { drain(members, 0); });
        const int pending = room->picDraw->pendingSegments();
        room->frame()->showNormal();
        return QStringLiteral("segments waiting for a paint: %1").arg(pending);
    });

    phase("5. a flooder among the members: 32 MB of strokes as fast as the host takes them, a "
          "member of its own reading 4 MB/s",
          [&] {
              // The slow member takes what it reads and no more: a small receive buffer.
              const int slowFd = smallBufferPeer(r->listeningPort(), 64 * 1024);
              ::fcntl(slowFd, F_SETFL, O_NONBLOCK);
              spin();
              sendFrom(slowFd, "[Joined]Slow\r\n");
              const QByteArray stroke = strokeLines(18000); // about a megabyte
              QElapsedTimer clock;
              clock.start();
              qint64 slow = 0;
              bool paused = false, slowClosed = false;
              const auto slowRead = [&](qint64 limit) {
                  const ssize_t n =
                      ::recv(slowFd, sink, size_t(qMin<qint64>(limit, sizeof sink)), MSG_DONTWAIT);
                  if (n > 0)
                      slow += n;
                  if (n == 0)
                      slowClosed = true;
              };
              for (int k = 0; k < 32; ++k)
                  sendAll(members[0].fd, stroke, [&] {
                      spin();
                      paused = paused || !r->heldBack().isEmpty();
                      drain(members, 0); // the flooder reads its echoes, the others theirs
                      const qint64 allowed = clock.elapsed() * 4000 - slow;
                      if (allowed > 0)
                          slowRead(allowed);
                  });
              // It reads the rest of its share.
              spinFor(2000, [&] {
                  drain(members, 0);
                  slowRead(sizeof sink);
              });
              ::close(slowFd);
              return QStringLiteral("host held the senders back: %1; the slow member %2 (read "
                                    "%3 MB); members still connected: %4 of %5")
                  .arg(paused ? QStringLiteral("yes") : QStringLiteral("no"))
                  .arg(slowClosed ? QStringLiteral("was closed") : QStringLiteral("stayed"))
                  .arg(slow / 1e6, 0, 'f', 1)
                  .arg(openMembers())
                  .arg(Members);
          });
    // The slow reader catches up before the next phase.
    spinFor(3000, [] { drain(members, 0); });

    phase("6. 100 connections joining under 32,767-character names", [&] {
        const qint64 before = members[2].received;
        std::vector<int> crowd;
        for (int i = 0; i < 100 && r->intConnections() < telecon::MaxMembers; ++i)
            crowd.push_back(joinedPeer(QByteArray::number(i) +
                                       QByteArray(telecon::MaxNameLength, char('a' + i % 26))));
        spinFor(1000, [&] {
            drain(members, 0);
            for (int fd : crowd)
                while (::recv(fd, sink, sizeof sink, MSG_DONTWAIT) > 0) {
                }
        });
        const qint64 got = members[2].received - before;
        int listed = room->lstConnections->count();
        for (int fd : crowd)
            ::close(fd);
        return QStringLiteral("%1 listed; one member received %2 MB for all the joins")
            .arg(listed)
            .arg(got / 1e6, 0, 'f', 1);
    });

    phase("7. 150 members each holding a 1,044,480-byte unfinished line (closed after 2 s here, "
          "10 s in the program)",
          [&] {
              r->limits.lineMs = 2000;
              std::vector<int> crowd;
              const QByteArray half = "\r\n[Message]" + QByteArray(1044480 - 9, 'h');
              for (int i = 0; i < 150 && r->intConnections() < telecon::MaxMembers; ++i) {
                  crowd.push_back(joinedPeer(QByteArray()));
                  sendFrom(crowd.back(), "[Joined]half " + QByteArray::number(i) + half);
              }
              const double held = residentMiB();
              int closed = 0;
              // The host's 2 s, and the moment it gives each to take what it was told.
              spinFor(2000 + r->limits.farewellMs + 1500, [&] { drain(members, 0); });
              for (int fd : crowd) {
                  pollfd p{fd, POLLIN, 0};
                  ::poll(&p, 1, 0);
                  while (::recv(fd, sink, sizeof sink, MSG_DONTWAIT) > 0) {
                  }
                  if (::recv(fd, sink, 1, MSG_DONTWAIT) == 0)
                      ++closed;
                  ::close(fd);
              }
              r->limits.lineMs = telecon::Room::Limits().lineMs;
              return QStringLiteral("%1 MiB resident while held; %2 of %3 closed by the host")
                  .arg(held, 0, 'f', 0)
                  .arg(closed)
                  .arg(crowd.size());
          });

    // Kept open past the phase: the system's memory after is measured while they hold on.
    std::vector<int> deaf;
    phase("9. 255 members that never read, one member drawing 64 MB as fast as the host takes it "
          "(they keep their connections open until after)",
          [&] {
              // The other members leave; the first stays and draws.
              for (size_t i = 1; i < members.size(); ++i)
                  ::close(members[i].fd);
              members.resize(1);
              while (r->members().size() > 2)
                  spinFor(10, [] { drain(members, 0); });
              // Members that take nothing: a small receive buffer, never read.
              for (int i = 0; i < telecon::MaxMembers - 1; ++i) {
                  const int fd = smallBufferPeer(r->listeningPort(), 4096);
                  spin();
                  sendAll(fd, QStringLiteral("[Joined]Deaf %1\r\n").arg(i).toLatin1(), spin);
                  deaf.push_back(fd);
              }
              spinFor(500, [] { drain(members, 0); });
              const int joined = int(r->members().size()) - 2;
              qint64 most = 0;
              const QByteArray stroke = strokeLines(18000); // about a megabyte
              for (int k = 0; k < 64; ++k)
                  sendAll(members[0].fd, stroke, [&] {
                      spin();
                      drain(members, 0);
                      most = qMax(most, r->heldBytes());
                  });
              spinFor(1000, [&] {
                  drain(members, 0);
                  most = qMax(most, r->heldBytes());
              });
              const int left = int(r->members().size()) - 2;
              return QStringLiteral("%1 joined and never read; unsent bytes the room held at most "
                                    "%2 MiB (budget %3 MiB); %4 of them still connected after; the "
                                    "drawer %5")
                  .arg(joined)
                  .arg(most / 1048576.0, 0, 'f', 1)
                  .arg(telecon::RoomUnsentBudget / 1048576)
                  .arg(left)
                  .arg(members[0].open && r->members().size() >= 2 ? QStringLiteral("stayed")
                                                                   : QStringLiteral("was closed"));
          });
    for (int fd : deaf)
        ::close(fd);

    phase("10. Qt's own QPlainTextEdit in the transcript's place, kept to the same 32 MiB: the "
          "3,000 messages of 65,600 characters, for at most 20 s",
          [&] {
              auto *box = new QPlainTextEdit(room);
              box->setGeometry(room->txtdialog->geometry());
              box->setReadOnly(true);
              box->setUndoRedoEnabled(false);
              box->show();
              room->txtdialog->hide();
              // The oldest lines go past the budget, a quarter of it at a time, as the status
              // box keeps its own.
              std::deque<qint64> lengths;
              qint64 chars = 0;
              const qint64 budget = telecon::Transcript::DefaultByteBudget / 2;
              const auto append = [&](const QString &line) {
                  box->appendPlainText(line);
                  lengths.push_back(line.size() + 1);
                  chars += line.size() + 1;
                  if (chars <= budget)
                      return;
                  int gone = 0;
                  while (chars > budget * 3 / 4 && lengths.size() > 1) {
                      chars -= lengths.front();
                      lengths.pop_front();
                      ++gone;
                  }
                  QTextCursor oldest(box->document());
                  oldest.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, gone);
                  oldest.removeSelectedText();
              };
              const QString message = QStringLiteral("x: ") + QString(65600, QLatin1Char('m'));
              QElapsedTimer clock;
              clock.start();
              int added = 0;
              while (added < 3000 && clock.elapsed() < 20000) {
                  append(message);
                  spin();
                  ++added;
              }
              const qint64 longMs = clock.elapsed();
              box->clear();
              lengths.clear();
              chars = 0;
              spin();
              clock.start();
              for (int i = 0; i < 10000; ++i)
                  append(QStringLiteral("Member %1: a line of the consultation").arg(i));
              spin();
              const qint64 shortMs = clock.elapsed();
              // Its own bound instead: as many blocks as 32 MiB holds of those messages.
              box->clear();
              const int blocks = int(budget / (message.size() + 1));
              box->setMaximumBlockCount(blocks);
              spin();
              clock.start();
              int counted = 0;
              while (counted < 3000 && clock.elapsed() < 20000) {
                  box->appendPlainText(message);
                  spin();
                  ++counted;
              }
              const qint64 countedMs = clock.elapsed();
              // Save Chat History from it: the window's part is the text taken from the box.
              clock.start();
              const qsizetype saved = box->toPlainText().size();
              const qint64 saveMs = clock.elapsed();
              delete box;
              room->txtdialog->show();
              return QStringLiteral("%1 of the 3,000 messages in %2 ms; 10,000 short lines in %3 "
                                    "ms (the transcript: the first 10,000 of the appends above); "
                                    "with a maximum block count of %4 instead, %5 of the messages "
                                    "in %6 ms, and its text for Save Chat History (%7 characters) "
                                    "taken in %8 ms")
                  .arg(added)
                  .arg(longMs)
                  .arg(shortMs)
                  .arg(blocks)
                  .arg(counted)
                  .arg(countedMs)
                  .arg(saved)
                  .arg(saveMs);
          });

    // The room as a member of a foreign host.
    room->cmdDisconnect_Click();
    for (Peer &p : members)
        ::close(p.fd);
    members.clear();
    quint16 port = 0;
    const int listener = plainListen(&port);
    Telecommodule::lngPort = port;
    room->txtIP->setText(QStringLiteral("127.0.0.1"));
    room->cmdConnect_Click();
    int host = -1;
    while (host < 0) {
        spin();
        host = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK);
    }
    spinFor(200);
    while (::recv(host, sink, sizeof sink, MSG_DONTWAIT) > 0) {
    }

    phase("3. a host listing 6,000 members under 32,767-character names, to the room as a member",
          [&] {
              QByteArray list = "[NEW NAME LIST]\r\n";
              for (int i = 1; i <= 6000; ++i) {
                  list += "[People]" + telecon::sFormatSend(i).toLatin1() +
                          QByteArray(telecon::MaxNameLength, char('a' + i % 26)) + "\r\n";
                  if (list.size() > 8 * 1024 * 1024) {
                      sendAll(host, list, spin);
                      list.clear();
                  }
              }
              sendAll(host, list + "[Message]Host: listed\r\n", spin);
              while (room->txtdialog->lineCount() == 0 &&
                     room->room->state() != telecon::Room::State::Idle)
                  spin();
              return QStringLiteral("entries listed: %1").arg(room->lstConnections->count());
          });

    phase("4. strokes to a minimized room (member): 2,000,000 segments from the host", [&] {
        room->frame()->showMinimized();
        const QByteArray stroke = strokeLines(100000);
        for (int k = 0; k < 20; ++k)
            sendAll(host, stroke, spin);
        spinFor(300);
        const int pending = room->picDraw->pendingSegments();
        room->frame()->showNormal();
        return QStringLiteral("segments waiting for a paint: %1").arg(pending);
    });
    ::close(host);
    ::close(listener);
    spinFor(200);
}
} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir dir;
    platform::setProgramFolder(dir.path());
    platform::filedialogscript::start();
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
    // Every peer here comes from this computer's one address.
    room->room->limits.perAddress = 4 * telecon::MaxMembers;
    const quint16 port = room->room->listeningPort();

    for (int i = 0; i < Members; ++i) {
        members.push_back({plainConnect(port)});
        sendAll(members.back().fd,
                QStringLiteral("[Joined]Member %1\r\n").arg(i, 3, 10, QLatin1Char('0')).toLatin1(),
                spin);
        spin();
    }
    while (room->lstConnections->count() < Members + 1 || !room->room->queued().isEmpty()) {
        spin();
        drain(members, 0);
    }
    spinFor(300, [] { drain(members, 0); });

    quint16 rawPort = 0;
    const int rawListener = plainListen(&rawPort);
    for (int i = 0; i < Members; ++i) {
        rawClient.push_back({plainConnect(rawPort)});
        const int fd = ::accept(rawListener, nullptr, nullptr);
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        ::fcntl(fd, F_SETFL, O_NONBLOCK);
        rawServer.push_back(fd);
    }

    benchmark::RegisterBenchmark("FanOut/100 (pairs)", BM_FanOut)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    benchmark::RegisterBenchmark("Stroke/1000x100 (pairs)", BM_Stroke)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    benchmark::RegisterBenchmark("Transcript/100000", BM_Transcript)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    std::printf("\nmembers connected: %d\n", openMembers());
    if (!fanOutPairs.ratio.empty()) {
        fanOutPairs.print("20 public messages to 100 members, wall time", "<= 2.0x");
        fanOutCpu.print("20 public messages to 100 members, thread time", "<= 2.0x");
    }
    if (!strokePairs.ratio.empty()) {
        strokePairs.print("a 1,000-line stroke relayed to 100 members, wall time", "<= 2.5x");
        strokeCpu.print("a 1,000-line stroke relayed to 100 members, thread time", "<= 2.5x");
    }
    if (!firstChunks.empty()) {
        const auto printTranscript = [](const char *clock, const std::vector<double> &first,
                                        const std::vector<double> &last) {
            std::vector<double> ratios;
            for (size_t i = 0; i < first.size(); ++i)
                ratios.push_back(last[i] / first[i]);
            const auto r = RecordingReporter::spreadOf(ratios);
            std::printf("transcript, %zu runs of 100,000 appends, %s: first 10,000 %.1f ms, last "
                        "10,000 %.1f ms (medians); ratio last/first %.2f / %.2f / %.2f (fastest / "
                        "median / slowest; goal <= 1.0)\n",
                        ratios.size(), clock, RecordingReporter::spreadOf(first).median * 1e3,
                        RecordingReporter::spreadOf(last).median * 1e3, r.min, r.median, r.max);
        };
        printTranscript("wall time", firstChunks, lastChunks);
        printTranscript("thread time", firstCpu, lastCpu);
    }
    if (!std::getenv("BENCH_ROOM_NO_HOSTILE"))
        hostilePhases();
    benchmark::Shutdown();
    room->room->unload();
    for (int fd : rawServer)
        ::close(fd);
    for (const Peer &p : rawClient)
        ::close(p.fd);
    ::close(rawListener);
    platform::Forms::unloadAll();
    delete main;
    db::close();
    return 0;
}
