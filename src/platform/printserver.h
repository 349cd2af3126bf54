#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include <cups/cups.h>

class QEventLoop;

// Asking the print server within bounds. Each request has its own time to be answered (a slow
// server that answers is waited for, one that goes silent is not), each answer a byte budget, and
// the whole answer is read strictly or not at all. The window's thread never asks: a thread of
// its own does, while the window goes on painting.
namespace platform::printserver {

// The printing clock, in milliseconds: steady time plus what tests moved it on.
qint64 clockMs();
// The longest a request may wait for its answer, in milliseconds, and that bound unless a test
// set another.
int answerWait();
constexpr int DefaultAnswerWait = 5000;
// Tests: the bound, and the clock moved on as a server that takes its time moves it.
void setAnswerWait(int ms);
void moveClock(qint64 ms);

// One errand to the print server, shared by the thread that runs it and the window's thread that
// waits for it.
class Errand
{
    Q_DISABLE_COPY(Errand)
public:
    Errand();

    // The worker's side.
    // A request began or was answered: the window's patience starts again.
    void progress();
    // The connection in use (-1: none), for the window to shut when the worker stops answering.
    void setSocket(int fd);
    // The connection libcups uses now (it may connect afresh within a request).
    void followSocket(int fd);
    bool socketShut() const;
    // The last piece of a document is about to go: from here on it may print. False when the
    // window has stopped waiting, and then the last piece must not go.
    bool documentWhole();
    // The first outcome is known. False when the window had stopped waiting by then.
    bool finish();

    // The window's side: waits with the window's events going on (its input held back) until
    // the worker finishes, or until it gives no sign of life for longer than a request may take.
    // False then: the errand is abandoned; wasWhole() tells whether the document was whole.
    bool wait();
    bool wasWhole() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_finished;
    QEventLoop *m_loop = nullptr;
    qint64 m_progressAt = 0;
    int m_socket = -1;
    quint64 m_socketId = 0; // the socket's inode: the number may be another's once it is closed
    bool m_shut = false;
    bool m_whole = false;
    bool m_done = false;
    bool m_abandoned = false;
};

struct IppFree
{
    void operator()(ipp_t *ipp) const { ippDelete(ipp); }
};
using Ipp = std::unique_ptr<ipp_t, IppFree>;

// What became of one request.
struct Reply
{
    enum class Kind {
        Answered,    // a readable answer with a successful status: ipp holds it
        Refused,     // a readable answer that says no: status and reason
        NoAnswer,    // no answer within the request's time
        Unreachable, // the print server could not be reached
        Unreadable,  // the answer could not be read: reason says how
    };
    Kind kind = Kind::NoAnswer;
    ipp_status_t status = IPP_STATUS_OK;
    // Refused: the server's reason in words; Unreadable: what was wrong with the answer.
    QString reason;
    Ipp ipp;
};

// The largest answer read, in bytes: ample for thousands of printers or papers.
constexpr size_t AnswerBudget = 4 << 20;

// Asks on the worker's thread, over one connection while the server keeps it open.
class Asker
{
    Q_DISABLE_COPY(Asker)
public:
    explicit Asker(Errand &errand);
    ~Asker();

    // Sends the request, and the document after it when there is one, and reads the answer.
    Reply ask(Ipp request, const QByteArray &document = QByteArray());

private:
    bool connect(Reply &reply);
    void drop();
    bool late() const;
    bool valid(ipp_t *ipp) const;
    void startRequest(qint64 bytes);
    static int onTimeout(http_t *, void *self);

    Errand &m_errand;
    http_t *m_http = nullptr;
    qint64 m_deadline = 0;
};

// A request to the print server for the printer named (the server's own name, sent exactly).
Ipp request(ipp_op_t operation, const QString &printer = QString());

// The text of an answer's attribute, when it is there once with one value.
QString text(ipp_t *ipp, const char *name, ipp_tag_t group);

// Runs work on a thread of its own and waits for its first outcome as Errand::wait does. False
// when the thread could not start or the window stopped waiting.
bool runOffThread(const std::shared_ptr<Errand> &errand, std::function<void()> work);

// Runs fn on the window's thread, when its events come round; nothing once the program ends.
void onWindowThread(std::function<void()> fn);
bool programEnding();

} // namespace platform::printserver
