#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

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
// The time a request carrying `bytes` of document may take: its own, and as much again for each
// MB of document, counted to the byte.
qint64 allowanceFor(qint64 bytes);
// Tests: the bound, and the clock moved on as a server that takes its time moves it.
void setAnswerWait(int ms);
void moveClock(qint64 ms);
// Tests: every job still followed stops following, telling nothing more.
void stopFollowing();
// Whether the job following that began in generation `since` should stop.
bool followingStopped(int since);
int followingGeneration();

// The window's wait for one worker that asks the print server: what the worker tells of its
// progress and outcome, and what the window tells it back when it stops waiting.
class WorkerWait
{
    Q_DISABLE_COPY(WorkerWait)
public:
    WorkerWait();

    // The worker's side.
    // A request began that may take `allowance` ms: the window's patience starts again and
    // lasts that long.
    void requestBegun(qint64 allowance);
    // The request goes on (a piece went, an answer came): the window's patience starts again.
    void progress();
    // The window has stopped waiting: the worker ends its request.
    bool stopAsked() const;
    // Records that the last piece of a document goes now, from when on it may print. False, and
    // nothing recorded, when the window has stopped waiting: the last piece must not go then.
    bool beginLastPiece();
    // Hands the first outcome to the window. False when the window had stopped waiting by then.
    bool reportToWindow();

    // The window's side: waits with the window's events going on (its input held back) until
    // the worker reports, or until it gives no sign of life for longer than its request may
    // take. False then: the worker is left to itself; lastPieceBegun() tells whether the
    // document may print.
    bool wait();
    bool lastPieceBegun() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_reported;
    QEventLoop *m_loop = nullptr;
    qint64 m_progressAt = 0;
    qint64 m_allowance = 0;
    bool m_stopAsked = false;
    bool m_lastPiece = false;
    bool m_reportedDone = false;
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
constexpr qsizetype AnswerBudget = 4 << 20;

// One connection to the print server on the worker's thread, kept while the server keeps it
// open; every request on it within its time.
class Connection
{
    Q_DISABLE_COPY(Connection)
public:
    explicit Connection(WorkerWait &wait);
    ~Connection();

    // Sends the request, and the document after it when there is one, and reads the answer.
    Reply ask(Ipp request, const QByteArray &document = QByteArray());

private:
    bool connect(Reply &reply);
    void drop();
    bool late() const;
    static int onTimeout(http_t *, void *self);

    WorkerWait &m_wait;
    http_t *m_http = nullptr;
    qint64 m_deadline = 0;
};

// A request to the print server for the printer named (the server's own name, sent exactly).
Ipp request(ipp_op_t operation, const QString &printer = QString());

// An answer's attributes, each read and checked here and nowhere else: there once, in the group
// given (IPP_TAG_ZERO in a collection), with the kind of value asked for. Nothing when it is
// absent or not so.
// A text or name: valid UTF-8 without control characters (a name also within 255 bytes).
std::optional<QString> name(ipp_t *ipp, const char *attribute, ipp_tag_t group);
// The same of one attribute, where an answer holds many of the same name (a list of printers).
std::optional<QString> nameOf(ipp_attribute_t *attribute);
// A keyword (or a name, as servers give some): printable ASCII within 255 bytes.
std::optional<QByteArray> keyword(ipp_t *ipp, const char *attribute, ipp_tag_t group);
// Every keyword of a keyword attribute with one or more values.
std::optional<QList<QByteArray>> keywords(ipp_t *ipp, const char *attribute, ipp_tag_t group);
// An integer or enum with one value.
std::optional<int> integer(ipp_t *ipp, const char *attribute, ipp_tag_t group,
                           ipp_tag_t kind = IPP_TAG_INTEGER);
// A collection's values, one or more.
std::optional<QList<ipp_t *>> collections(ipp_t *ipp, const char *attribute, ipp_tag_t group);
// A server's text for a person (a status or state message): whatever its bytes, made fit for a
// message and cut at `most` characters; empty when there is none.
QString serverWords(ipp_t *ipp, const char *attribute, ipp_tag_t group, int most = 300);

// Runs work on a thread of its own and waits for its first outcome as WorkerWait::wait does.
// False when the thread could not start or the window stopped waiting.
bool runOffThread(const std::shared_ptr<WorkerWait> &wait, std::function<void()> work);

// Runs fn on the window's thread, when its events come round; nothing once the program ends.
void onWindowThread(std::function<void()> fn);
bool programEnding();

} // namespace platform::printserver
