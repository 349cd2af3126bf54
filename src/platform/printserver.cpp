#include "platform/printserver.h"

#include "platform/msgbox.h"
#include "platform/worker.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QUrl>
#include <QtDebug>

#include <atomic>
#include <chrono>
#include <cstring>
#include <system_error>
#include <thread>

namespace platform::printserver {
namespace {

std::atomic<int> g_answerWait{DefaultAnswerWait};
std::atomic<qint64> g_clockMoved{0};
std::atomic<int> g_following{0};

// Past a request's time the window asks its worker to stop; this much later again it stops
// waiting for a worker that does not come back (a name lookup, a connect that hangs).
constexpr int Slack = 1000;

// The document goes in pieces, each with its own check of the time.
constexpr qsizetype Piece = 64 * 1024;

// Deeper collections than any printer describes its paper with: refused unread (libcups reads
// them by recursion, and 160,000 levels end it).
constexpr int DeepestCollection = 8;

// Longer texts than any status message: cut before libcups reads them, which refuses a value
// past 32 KB and with it the whole answer.
constexpr int LongestText = 1023;

std::mutex g_appMutex;
std::condition_variable g_workersDone;
bool g_appGone = false;
int g_workers = 0;

void onProgramEnd()
{
    std::unique_lock<std::mutex> lock(g_appMutex);
    g_appGone = true;
    // Workers end their requests at their next look at the time (a tenth of a second): the
    // program ends after them, within a bound, rather than under them.
    g_workersDone.wait_for(lock, std::chrono::seconds(1), [] { return g_workers == 0; });
}

// libcups asks for a password on the terminal by default: a desktop program asks nobody.
const char *noPassword(const char *, http_t *, const char *, const char *, void *)
{
    return nullptr;
}

enum class Shape { Whole, CutOff, Malformed };

// Whether the bytes are one IPP message, end to end: its groups, attributes and collections
// well formed and not nested too deep. Texts too long for libcups are cut in place.
Shape checkShape(QByteArray &bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    qsizetype size = bytes.size();
    qsizetype at = 8; // version, status, request id
    if (size < at)
        return Shape::CutOff;
    if (p[0] < 1 || p[0] > 2)
        return Shape::Malformed;
    int depth = 0;
    const auto length = [&](qsizetype *n) {
        if (size - at < 2)
            return false;
        *n = (qsizetype(p[at]) << 8) | p[at + 1];
        at += 2;
        return size - at >= *n;
    };
    for (;;) {
        if (at >= size)
            return Shape::CutOff;
        const unsigned tag = p[at++];
        if (tag == IPP_TAG_END)
            return depth == 0 && at == size ? Shape::Whole : Shape::Malformed;
        if (tag < IPP_TAG_UNSUPPORTED_VALUE) {
            if (tag == IPP_TAG_ZERO || depth != 0)
                return Shape::Malformed;
            continue;
        }
        if (tag == IPP_TAG_EXTENSION)
            return Shape::Malformed;
        qsizetype name = 0, value = 0;
        if (!length(&name))
            return Shape::CutOff;
        at += name;
        if (!length(&value))
            return Shape::CutOff;
        if (tag == IPP_TAG_TEXT && value > LongestText) {
            qsizetype kept = LongestText;
            while (kept > 0 && (p[at + kept] & 0xc0) == 0x80) // never half a character
                --kept;
            bytes.remove(at + kept, value - kept);
            bytes[at - 2] = char(kept >> 8);
            bytes[at - 1] = char(kept & 0xff);
            p = reinterpret_cast<const unsigned char *>(bytes.constData());
            size = bytes.size();
            value = kept;
        }
        at += value;
        if (tag == IPP_TAG_BEGIN_COLLECTION && ++depth > DeepestCollection)
            return Shape::Malformed;
        if (tag == IPP_TAG_END_COLLECTION && --depth < 0)
            return Shape::Malformed;
    }
}

// Where libcups' reader is in an answer already read.
struct ByteSource
{
    const QByteArray &bytes;
    qsizetype at = 0;
};

ssize_t readBytes(void *source, ipp_uchar_t *buffer, size_t wanted)
{
    auto &s = *static_cast<ByteSource *>(source);
    const size_t n = std::min(wanted, size_t(s.bytes.size() - s.at));
    std::memcpy(buffer, s.bytes.constData() + s.at, n);
    s.at += qsizetype(n);
    return ssize_t(n);
}

// The status in words where the server gave none of its own.
QString statusInWords(ipp_status_t status)
{
    switch (status) {
    case IPP_STATUS_ERROR_NOT_FOUND:
        return QStringLiteral("The printer is not on the print server.");
    case IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS:
        return QStringLiteral("The printer is not accepting jobs.");
    case IPP_STATUS_ERROR_FORBIDDEN:
    case IPP_STATUS_ERROR_NOT_AUTHENTICATED:
    case IPP_STATUS_ERROR_NOT_AUTHORIZED:
        return QStringLiteral("The print server does not let this user print.");
    case IPP_STATUS_ERROR_DOCUMENT_FORMAT_NOT_SUPPORTED:
        return QStringLiteral("The printer does not take PDF documents.");
    case IPP_STATUS_ERROR_REQUEST_ENTITY:
        return QStringLiteral("The report is too large for the print server.");
    case IPP_STATUS_ERROR_BUSY:
        return QStringLiteral("The print server is busy.");
    default:
        break;
    }
    return QStringLiteral("The print server answered \"%1\".")
        .arg(QString::fromLatin1(ippErrorString(status)));
}

QString httpInWords(http_status_t status)
{
    if (status == HTTP_STATUS_UNAUTHORIZED || status == HTTP_STATUS_CUPS_AUTHORIZATION_CANCELED)
        return QStringLiteral("The print server asks for a user name and password.");
    return QStringLiteral("The print server refused the request (HTTP %1 %2).")
        .arg(int(status))
        .arg(QString::fromLatin1(httpStatus(status)));
}

// The attribute named, there once, in the group given.
ipp_attribute_t *once(ipp_t *ipp, const char *attribute, ipp_tag_t group)
{
    ipp_attribute_t *a = ippFindAttribute(ipp, attribute, IPP_TAG_ZERO);
    if (!a || (group != IPP_TAG_ZERO && ippGetGroupTag(a) != group) || ippGetCount(a) < 1 ||
        ippFindNextAttribute(ipp, attribute, IPP_TAG_ZERO))
        return nullptr;
    return a;
}

bool isText(ipp_attribute_t *a)
{
    switch (ippGetValueTag(a)) {
    case IPP_TAG_TEXT:
    case IPP_TAG_NAME:
    case IPP_TAG_TEXTLANG:
    case IPP_TAG_NAMELANG:
        return true;
    default:
        return false;
    }
}

} // namespace

qint64 clockMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count() +
           g_clockMoved.load();
}

int answerWait()
{
    return g_answerWait.load();
}

qint64 allowanceFor(qint64 bytes)
{
    return answerWait() + qint64(answerWait()) * bytes / (1 << 20);
}

void setAnswerWait(int ms)
{
    g_answerWait = ms;
}

void moveClock(qint64 ms)
{
    g_clockMoved += ms;
}

void stopFollowing()
{
    ++g_following;
}

int followingGeneration()
{
    return g_following.load();
}

bool followingStopped(int since)
{
    return since != g_following.load() || programEnding();
}

WorkerWait::WorkerWait() : m_progressAt(clockMs()), m_allowance(answerWait()) {}

void WorkerWait::requestBegun(qint64 allowance)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_progressAt = clockMs();
    m_allowance = allowance;
}

void WorkerWait::progress()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_progressAt = clockMs();
}

bool WorkerWait::stopAsked() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_stopAsked;
}

bool WorkerWait::beginLastPiece()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_abandoned)
        return false;
    m_lastPiece = true;
    return true;
}

bool WorkerWait::lastPieceBegun() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lastPiece;
}

bool WorkerWait::reportToWindow()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_reportedDone) {
        m_reportedDone = true;
        m_reported.notify_all();
        if (m_loop)
            QMetaObject::invokeMethod(m_loop, &QEventLoop::quit, Qt::QueuedConnection);
    }
    return !m_abandoned;
}

bool WorkerWait::wait()
{
    QEventLoop loop;
    {
        // A server at hand answers within a few milliseconds, waited for without an event loop.
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_reported.wait_for(lock, std::chrono::milliseconds(20),
                                [this] { return m_reportedDone; }))
            return true;
        m_loop = &loop;
    }
    waitAnswering(loop, [this, &loop] {
        std::lock_guard<std::mutex> lock(m_mutex);
        const qint64 quiet = clockMs() - m_progressAt;
        // The worker's own bound did not end its request: it is asked to, and ends it at its
        // next look at the time. Its connection is its own: only it closes it.
        if (quiet > m_allowance + Slack)
            m_stopAsked = true;
        if (m_reportedDone || quiet > m_allowance + 2 * Slack)
            loop.quit();
    });
    std::lock_guard<std::mutex> lock(m_mutex);
    m_loop = nullptr;
    m_abandoned = !m_reportedDone;
    m_stopAsked = m_stopAsked || m_abandoned;
    return m_reportedDone;
}

Connection::Connection(WorkerWait &wait) : m_wait(wait)
{
    cupsSetPasswordCB2(&noPassword, nullptr);
}

Connection::~Connection()
{
    drop();
}

void Connection::drop()
{
    if (!m_http)
        return;
    httpClose(m_http);
    m_http = nullptr;
}

bool Connection::late() const
{
    return clockMs() >= m_deadline || m_wait.stopAsked() || programEnding();
}

int Connection::onTimeout(http_t *, void *self)
{
    return static_cast<Connection *>(self)->late() ? 0 : 1;
}

bool Connection::connect(Reply &reply)
{
    m_http =
        httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                     int(qBound(qint64(1), m_deadline - clockMs(), qint64(answerWait()))), nullptr);
    if (!m_http) {
        reply.kind = late() ? Reply::Kind::NoAnswer : Reply::Kind::Unreachable;
        qWarning("cannot reach the print server %s: %s", cupsServer(), cupsLastErrorString());
        return false;
    }
    httpSetTimeout(m_http, 0.1, &Connection::onTimeout, this);
    return true;
}

Reply Connection::ask(Ipp request, const QByteArray &document)
{
    Reply r;
    const qint64 allowance = allowanceFor(document.size());
    m_deadline = clockMs() + allowance;
    m_wait.requestBegun(allowance);
    if (!m_http && !connect(r))
        return r;
    const auto fail = [&](Reply::Kind kind, const QString &reason = QString()) {
        r.kind = late() ? Reply::Kind::NoAnswer : kind;
        r.reason = r.kind == Reply::Kind::NoAnswer ? QString() : reason;
        drop();
        return std::move(r);
    };
    const QString cutOff = QStringLiteral("it was cut off");
    const QString malformed = QStringLiteral("it was not in the form a print server answers in");

    // The length is the whole body's, the request's and the document's.
    http_status_t status = cupsSendRequest(m_http, request.get(), "/",
                                           ippLength(request.get()) + size_t(document.size()));
    bool sentWhole = document.isEmpty();
    if (status == HTTP_STATUS_CONTINUE) {
        for (qsizetype at = 0; at < document.size() && status == HTTP_STATUS_CONTINUE;) {
            const qsizetype n = std::min(Piece, document.size() - at);
            if (late())
                return fail(Reply::Kind::NoAnswer);
            // The last piece goes only while the window still waits: past it the job may print.
            if (at + n == document.size() && !m_wait.beginLastPiece())
                return fail(Reply::Kind::NoAnswer);
            status = cupsWriteRequestData(m_http, document.constData() + at, size_t(n));
            // A server that reads on is at work: the window waits for it while the time lasts.
            m_wait.progress();
            at += n;
            sentWhole = at == document.size() && status == HTTP_STATUS_CONTINUE;
        }
    }
    while (status == HTTP_STATUS_CONTINUE && !late())
        status = httpUpdate(m_http);
    if (status == HTTP_STATUS_CONTINUE || status == HTTP_STATUS_ERROR)
        return fail(Reply::Kind::Unreadable, httpError(m_http) == EINVAL ? malformed : cutOff);
    // libcups connects afresh when the server closed a kept connection; when that fails the
    // server is gone.
    if (status == HTTP_STATUS_SERVICE_UNAVAILABLE && httpGetFd(m_http) < 0)
        return fail(Reply::Kind::Unreachable);
    if (status >= HTTP_STATUS_BAD_REQUEST)
        return fail(Reply::Kind::Refused, httpInWords(status));
    if (status != HTTP_STATUS_OK ||
        qstrnicmp(httpGetField(m_http, HTTP_FIELD_CONTENT_TYPE), "application/ipp", 15) != 0)
        return fail(Reply::Kind::Unreadable, malformed);

    // The whole answer within the budget, then read as IPP.
    const QString tooLarge = QStringLiteral("it was larger than %1 MB").arg(AnswerBudget >> 20);
    const char *length = httpGetField(m_http, HTTP_FIELD_CONTENT_LENGTH);
    const bool measured = length && *length;
    QByteArray bytes;
    if (measured) {
        const off_t announced = httpGetLength2(m_http);
        if (announced < 0)
            return fail(Reply::Kind::Unreadable, malformed);
        if (announced > off_t(AnswerBudget))
            return fail(Reply::Kind::Unreadable, tooLarge);
        bytes.reserve(qsizetype(announced));
    }
    char piece[Piece];
    for (;;) {
        if (late())
            return fail(Reply::Kind::NoAnswer);
        // One byte past the budget says the answer goes on past it.
        const qsizetype room = std::min<qsizetype>(Piece, AnswerBudget + 1 - bytes.size());
        const ssize_t n = httpRead2(m_http, piece, size_t(room));
        if (n < 0)
            return fail(Reply::Kind::Unreadable, cutOff);
        if (n == 0)
            break;
        if (bytes.size() + n > AnswerBudget)
            return fail(Reply::Kind::Unreadable, tooLarge);
        bytes.append(piece, qsizetype(n));
    }
    if (late())
        return fail(Reply::Kind::NoAnswer);
    if (measured && httpGetRemaining(m_http) > 0)
        return fail(Reply::Kind::Unreadable, cutOff);
    switch (checkShape(bytes)) {
    case Shape::CutOff:
        return fail(Reply::Kind::Unreadable, cutOff);
    case Shape::Malformed:
        return fail(Reply::Kind::Unreadable, malformed);
    case Shape::Whole:
        break;
    }
    Ipp answer(ippNew());
    ByteSource source{bytes};
    if (ippReadIO(&source, &readBytes, 1, nullptr, answer.get()) != IPP_STATE_DATA ||
        ippGetRequestId(answer.get()) != ippGetRequestId(request.get()))
        return fail(Reply::Kind::Unreadable, malformed);
    ipp_attribute_t *charset = once(answer.get(), "attributes-charset", IPP_TAG_OPERATION);
    if (!charset || ippGetValueTag(charset) != IPP_TAG_CHARSET || ippGetCount(charset) != 1 ||
        qstricmp(ippGetString(charset, 0, nullptr), "utf-8") != 0)
        return fail(Reply::Kind::Unreadable, malformed);
    if (httpGetState(m_http) != HTTP_STATE_WAITING)
        drop();
    m_wait.progress();

    r.status = ippGetStatusCode(answer.get());
    if (r.status > IPP_STATUS_OK_EVENTS_COMPLETE) {
        r.kind = Reply::Kind::Refused;
        const QString said = serverWords(answer.get(), "status-message", IPP_TAG_OPERATION);
        r.reason = said.isEmpty() ? statusInWords(r.status) : said;
        return r;
    }
    // A yes to a document that did not go whole is no answer to it.
    if (!sentWhole)
        return fail(Reply::Kind::Unreadable, malformed);
    r.kind = Reply::Kind::Answered;
    r.ipp = std::move(answer);
    return r;
}

Ipp request(ipp_op_t operation, const QString &printer)
{
    Ipp ipp(ippNewRequest(operation));
    if (!printer.isNull()) {
        // The server's own name, every byte but the unreserved ones escaped: "a/b" is the
        // printer "a/b", never "a".
        const QByteArray uri =
            QByteArrayLiteral("ipp://localhost/printers/") + QUrl::toPercentEncoding(printer);
        ippAddString(ipp.get(), IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                     uri.constData());
    }
    ippAddString(ipp.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    return ipp;
}

std::optional<QString> nameOf(ipp_attribute_t *a)
{
    if (!a || !isText(a) || ippGetCount(a) != 1)
        return std::nullopt;
    const char *value = ippGetString(a, 0, nullptr);
    if (!value)
        return std::nullopt;
    const QByteArray bytes(value);
    const QString text = QString::fromUtf8(bytes);
    if (text.toUtf8() != bytes || bytes.size() > IPP_MAX_NAME - 1)
        return std::nullopt;
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control)
            return std::nullopt;
    return text;
}

std::optional<QString> name(ipp_t *ipp, const char *attribute, ipp_tag_t group)
{
    return nameOf(once(ipp, attribute, group));
}

std::optional<QList<QByteArray>> keywords(ipp_t *ipp, const char *attribute, ipp_tag_t group)
{
    ipp_attribute_t *a = once(ipp, attribute, group);
    if (!a || (ippGetValueTag(a) != IPP_TAG_KEYWORD && ippGetValueTag(a) != IPP_TAG_NAME))
        return std::nullopt;
    QList<QByteArray> out;
    for (int i = 0; i < ippGetCount(a); ++i) {
        const char *value = ippGetString(a, i, nullptr);
        if (!value || !*value || std::strlen(value) > IPP_MAX_NAME - 1)
            return std::nullopt;
        for (const char *c = value; *c; ++c)
            if (*c < 0x21 || *c > 0x7e)
                return std::nullopt;
        out.append(QByteArray(value));
    }
    return out;
}

std::optional<QByteArray> keyword(ipp_t *ipp, const char *attribute, ipp_tag_t group)
{
    const std::optional<QList<QByteArray>> all = keywords(ipp, attribute, group);
    if (!all || all->size() != 1)
        return std::nullopt;
    return all->first();
}

std::optional<int> integer(ipp_t *ipp, const char *attribute, ipp_tag_t group, ipp_tag_t kind)
{
    ipp_attribute_t *a = once(ipp, attribute, group);
    if (!a || ippGetValueTag(a) != kind || ippGetCount(a) != 1)
        return std::nullopt;
    return ippGetInteger(a, 0);
}

std::optional<QList<ipp_t *>> collections(ipp_t *ipp, const char *attribute, ipp_tag_t group)
{
    ipp_attribute_t *a = once(ipp, attribute, group);
    if (!a || ippGetValueTag(a) != IPP_TAG_BEGIN_COLLECTION)
        return std::nullopt;
    QList<ipp_t *> out;
    for (int i = 0; i < ippGetCount(a); ++i)
        out.append(ippGetCollection(a, i));
    return out;
}

QString serverWords(ipp_t *ipp, const char *attribute, ipp_tag_t group, int most)
{
    ipp_attribute_t *a = once(ipp, attribute, group);
    if (!a || !isText(a))
        return QString();
    QStringList said;
    for (int i = 0; i < ippGetCount(a); ++i)
        if (const char *value = ippGetString(a, i, nullptr); value && *value)
            said.append(QString::fromUtf8(value));
    return fitForMessage(said.join(QLatin1Char(' ')).simplified(), most);
}

// Not a WorkerJob: a request can hang inside the printing library or the network, where there is
// no safe point, and neither the window nor the program's end may hang with it. So this work
// alone is left to itself past its patience: it holds nothing of the window's, and
// lastPieceBegun() tells whether what it sent may still print.
bool runOffThread(const std::shared_ptr<WorkerWait> &wait, std::function<void()> work)
{
    // A worker that outlives the program's end (a job followed) posts nothing to it then, and
    // the program's end waits for it a moment.
    static const bool watched = (qAddPostRoutine(&onProgramEnd), true);
    Q_UNUSED(watched);
    {
        std::lock_guard<std::mutex> lock(g_appMutex);
        ++g_workers;
    }
    try {
        std::thread([worker = wait, work = std::move(work)]() mutable {
            work();
            // What the work held goes before the program may end.
            work = nullptr;
            worker->reportToWindow();
            worker.reset();
            std::lock_guard<std::mutex> lock(g_appMutex);
            if (--g_workers == 0)
                g_workersDone.notify_all();
        }).detach();
    } catch (const std::system_error &e) {
        qWarning("cannot start a thread to ask the printing system: %s", e.what());
        std::lock_guard<std::mutex> lock(g_appMutex);
        --g_workers;
        return false;
    }
    return wait->wait();
}

void onWindowThread(std::function<void()> fn)
{
    std::lock_guard<std::mutex> lock(g_appMutex);
    if (!g_appGone)
        if (QCoreApplication *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

bool programEnding()
{
    std::lock_guard<std::mutex> lock(g_appMutex);
    return g_appGone;
}

} // namespace platform::printserver
