#include "platform/printserver.h"

#include "platform/forms.h"
#include "platform/printers.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <QUrl>
#include <QtDebug>

#include <atomic>
#include <chrono>
#include <cstring>
#include <system_error>
#include <thread>

#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>

namespace platform::printserver {
namespace {

std::atomic<int> g_answerWait{DefaultAnswerWait};
std::atomic<qint64> g_clockMoved{0};

// Past a request's time the window shuts its connection; this much later again it stops waiting
// for a worker that does not come back (a name lookup, a connect that hangs).
constexpr int Slack = 1000;

// The document goes in pieces, each with its own check of the time.
constexpr qsizetype Piece = 64 * 1024;

// Deeper collections than any printer describes its paper with: refused unread.
constexpr int DeepestCollection = 8;

std::mutex g_appMutex;
bool g_appGone = false;

void onProgramEnd()
{
    std::lock_guard<std::mutex> lock(g_appMutex);
    g_appGone = true;
}

// libcups asks for a password on the terminal by default: a desktop program asks nobody.
const char *noPassword(const char *, http_t *, const char *, const char *, void *)
{
    return nullptr;
}

enum class Form { Whole, CutOff, Malformed };

// Whether the bytes are one IPP message, end to end: its groups, attributes and collections
// well formed and not nested too deep.
Form ippForm(const QByteArray &bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype size = bytes.size();
    qsizetype at = 8; // version, status, request id
    if (size < at)
        return Form::CutOff;
    if (p[0] < 1 || p[0] > 2)
        return Form::Malformed;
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
            return Form::CutOff;
        const unsigned tag = p[at++];
        if (tag == IPP_TAG_END)
            return depth == 0 && at == size ? Form::Whole : Form::Malformed;
        if (tag < IPP_TAG_UNSUPPORTED_VALUE) {
            if (tag == IPP_TAG_ZERO || depth != 0)
                return Form::Malformed;
            continue;
        }
        if (tag == IPP_TAG_EXTENSION)
            return Form::Malformed;
        qsizetype name = 0, value = 0;
        if (!length(&name))
            return Form::CutOff;
        at += name;
        if (!length(&value))
            return Form::CutOff;
        at += value;
        if (tag == IPP_TAG_BEGIN_COLLECTION && ++depth > DeepestCollection)
            return Form::Malformed;
        if (tag == IPP_TAG_END_COLLECTION && --depth < 0)
            return Form::Malformed;
    }
}

// An answer's bytes in pages of their own, given back to the system whole once it is read (a
// buffer of the allocator's would stay with the thread's arena).
struct Pages
{
    Q_DISABLE_COPY(Pages)
    Pages()
    {
        void *p = ::mmap(nullptr, AnswerBudget, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        data = p == MAP_FAILED ? nullptr : static_cast<char *>(p);
    }
    ~Pages()
    {
        if (data)
            ::munmap(data, AnswerBudget);
    }
    char *data = nullptr;
};

struct Memory
{
    const QByteArray &bytes;
    qsizetype at = 0;
};

ssize_t readMemory(void *src, ipp_uchar_t *buffer, size_t wanted)
{
    auto &m = *static_cast<Memory *>(src);
    const size_t n = std::min(wanted, size_t(m.bytes.size() - m.at));
    std::memcpy(buffer, m.bytes.constData() + m.at, n);
    m.at += qsizetype(n);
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

void setAnswerWait(int ms)
{
    g_answerWait = ms;
}

void moveClock(qint64 ms)
{
    g_clockMoved += ms;
}

Errand::Errand() : m_progressAt(clockMs()) {}

void Errand::progress()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_progressAt = clockMs();
}

namespace {
quint64 socketId(int fd)
{
    struct stat st
    {
    };
    return fd >= 0 && ::fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode) ? quint64(st.st_ino) : 0;
}
} // namespace

void Errand::setSocket(int fd)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_socket = fd;
    m_socketId = socketId(fd);
    m_shut = false;
}

void Errand::followSocket(int fd)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (fd != m_socket) {
        m_socket = fd;
        m_socketId = socketId(fd);
    }
}

bool Errand::socketShut() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_shut;
}

bool Errand::documentWhole()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_abandoned)
        return false;
    m_whole = true;
    return true;
}

bool Errand::wasWhole() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_whole;
}

bool Errand::finish()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_done) {
        m_done = true;
        m_finished.notify_all();
        if (m_loop)
            QMetaObject::invokeMethod(m_loop, &QEventLoop::quit, Qt::QueuedConnection);
    }
    return !m_abandoned;
}

bool Errand::wait()
{
    QEventLoop loop;
    {
        // A server at hand answers within a few milliseconds, waited for without an event loop.
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_finished.wait_for(lock, std::chrono::milliseconds(20), [this] { return m_done; }))
            return true;
        m_loop = &loop;
    }
    // A window closed meanwhile is kept until the waiting handler is done with it.
    const ModalWait held;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &loop, [this, &loop] {
        std::lock_guard<std::mutex> lock(m_mutex);
        const qint64 quiet = clockMs() - m_progressAt;
        if (quiet > answerWait() + Slack && !m_shut) {
            // The worker's own bound did not end its request: end it from here (libcups may
            // have connected afresh meanwhile: only the socket it was given is shut).
            if (m_socketId != 0 && socketId(m_socket) == m_socketId)
                ::shutdown(m_socket, SHUT_RDWR);
            m_shut = true;
        }
        if (m_done || quiet > answerWait() + 2 * Slack)
            loop.quit();
    });
    watch.start(50);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_loop = nullptr;
    m_abandoned = !m_done;
    return m_done;
}

Asker::Asker(Errand &errand) : m_errand(errand)
{
    cupsSetPasswordCB2(&noPassword, nullptr);
}

Asker::~Asker()
{
    drop();
}

void Asker::drop()
{
    if (!m_http)
        return;
    // Taken from the window before it is closed: the window never shuts a number reused since.
    m_errand.setSocket(-1);
    httpClose(m_http);
    m_http = nullptr;
}

bool Asker::late() const
{
    return clockMs() >= m_deadline || m_errand.socketShut();
}

int Asker::onTimeout(http_t *, void *self)
{
    return static_cast<Asker *>(self)->late() ? 0 : 1;
}

bool Asker::valid(ipp_t *ipp) const
{
    // Checked one attribute at a time on the request's time: libcups checks some values with a
    // pattern it compiles for each attribute, so an answer of many such attributes would take
    // its time past any bound. Collections are walked here member by member for the same reason,
    // their names held to libcups' rule.
    const auto plainName = [](const char *name) {
        if (!name || !*name)
            return false;
        for (; *name; ++name)
            if (!((*name >= 'a' && *name <= 'z') || (*name >= 'A' && *name <= 'Z') ||
                  (*name >= '0' && *name <= '9') || *name == '-' || *name == '.' || *name == '_'))
                return false;
        return true;
    };
    for (ipp_attribute_t *a = ippFirstAttribute(ipp); a; a = ippNextAttribute(ipp)) {
        if (late())
            return false;
        if (ippGetValueTag(a) != IPP_TAG_BEGIN_COLLECTION) {
            if (!ippValidateAttribute(a))
                return false;
            continue;
        }
        if (!plainName(ippGetName(a)))
            return false;
        for (int i = 0; i < ippGetCount(a); ++i)
            if (!valid(ippGetCollection(a, i)))
                return false;
    }
    return true;
}

void Asker::startRequest(qint64 bytes)
{
    // A request has its own time, and a document as much again for each MB it carries.
    m_deadline = clockMs() + answerWait() * (1 + bytes / (1 << 20));
    m_errand.progress();
}

bool Asker::connect(Reply &reply)
{
    m_http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                          answerWait(), nullptr);
    if (!m_http) {
        reply.kind = late() ? Reply::Kind::NoAnswer : Reply::Kind::Unreachable;
        qWarning("cannot reach the print server %s: %s", cupsServer(), cupsLastErrorString());
        return false;
    }
    m_errand.setSocket(httpGetFd(m_http));
    httpSetTimeout(m_http, 0.1, &Asker::onTimeout, this);
    return true;
}

Reply Asker::ask(Ipp request, const QByteArray &document)
{
    Reply r;
    startRequest(document.size());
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
    // libcups connects afresh when the server closed a kept connection.
    m_errand.followSocket(httpGetFd(m_http));
    bool sentWhole = document.isEmpty();
    if (status == HTTP_STATUS_CONTINUE) {
        for (qsizetype at = 0; at < document.size() && status == HTTP_STATUS_CONTINUE;) {
            const qsizetype n = std::min(Piece, document.size() - at);
            if (late())
                return fail(Reply::Kind::NoAnswer);
            // The last piece goes only while the window still waits: past it the job may print.
            if (at + n == document.size() && !m_errand.documentWhole())
                return fail(Reply::Kind::NoAnswer);
            status = cupsWriteRequestData(m_http, document.constData() + at, size_t(n));
            // A server that reads on is at work: the window waits for it while the time lasts.
            m_errand.progress();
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
    if (measured) {
        const off_t announced = httpGetLength2(m_http);
        if (announced < 0)
            return fail(Reply::Kind::Unreadable, malformed);
        if (announced > off_t(AnswerBudget))
            return fail(Reply::Kind::Unreadable, tooLarge);
    }
    Pages pages;
    if (!pages.data)
        return fail(Reply::Kind::Unreadable, QStringLiteral("there was no memory to read it into"));
    size_t size = 0;
    for (;;) {
        if (late())
            return fail(Reply::Kind::NoAnswer);
        if (size == AnswerBudget) {
            // One byte more says whether the answer goes on past the budget.
            char more;
            if (httpRead2(m_http, &more, 1) > 0)
                return fail(Reply::Kind::Unreadable, tooLarge);
            break;
        }
        const ssize_t n = httpRead2(m_http, pages.data + size, AnswerBudget - size);
        if (n < 0)
            return fail(Reply::Kind::Unreadable, cutOff);
        if (n == 0)
            break;
        size += size_t(n);
    }
    const QByteArray bytes = QByteArray::fromRawData(pages.data, qsizetype(size));
    if (late())
        return fail(Reply::Kind::NoAnswer);
    if (measured && httpGetRemaining(m_http) > 0)
        return fail(Reply::Kind::Unreadable, cutOff);
    switch (ippForm(bytes)) {
    case Form::CutOff:
        return fail(Reply::Kind::Unreadable, cutOff);
    case Form::Malformed:
        return fail(Reply::Kind::Unreadable, malformed);
    case Form::Whole:
        break;
    }
    Ipp answer(ippNew());
    Memory memory{bytes};
    if (ippReadIO(&memory, &readMemory, 1, nullptr, answer.get()) != IPP_STATE_DATA ||
        !valid(answer.get()) || ippGetRequestId(answer.get()) != ippGetRequestId(request.get()) ||
        text(answer.get(), "attributes-charset", IPP_TAG_OPERATION)
                .compare(QLatin1String("utf-8"), Qt::CaseInsensitive) != 0)
        return fail(Reply::Kind::Unreadable, malformed);
    if (httpGetState(m_http) != HTTP_STATE_WAITING)
        drop();
    m_errand.progress();

    r.status = ippGetStatusCode(answer.get());
    if (r.status > IPP_STATUS_OK_EVENTS_COMPLETE) {
        r.kind = Reply::Kind::Refused;
        const QString said = text(answer.get(), "status-message", IPP_TAG_OPERATION);
        r.reason = said.isEmpty() ? statusInWords(r.status) : fitForMessage(said, 300);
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

QString text(ipp_t *ipp, const char *name, ipp_tag_t group)
{
    ipp_attribute_t *a = ippFindAttribute(ipp, name, IPP_TAG_ZERO);
    if (!a || ippGetGroupTag(a) != group || ippGetCount(a) != 1 ||
        ippFindNextAttribute(ipp, name, IPP_TAG_ZERO))
        return QString();
    const char *value = ippGetString(a, 0, nullptr);
    return value ? QString::fromUtf8(value) : QString();
}

bool runOffThread(const std::shared_ptr<Errand> &errand, std::function<void()> work)
{
    // A worker that outlives the program's end (a job asked after) posts nothing to it then.
    static const bool watched = (qAddPostRoutine(&onProgramEnd), true);
    Q_UNUSED(watched);
    try {
        std::thread([errand, work = std::move(work)] {
            work();
            errand->finish();
        }).detach();
    } catch (const std::system_error &e) {
        qWarning("cannot start a thread to ask the printing system: %s", e.what());
        return false;
    }
    return errand->wait();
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
