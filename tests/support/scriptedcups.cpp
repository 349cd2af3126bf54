/*
 * Serves as a fake print server on a local socket and answers IPP requests from a scripted System.
 * The constructor points CUPS_SERVER and CUPS_SERVERROOT at the socket and a temporary folder, and
 * the destructor restores the earlier values. onReadable splits each connection's stream into HTTP
 * requests and queues them in m_waiting. answerNext hands them to respond in arrival order, except
 * while hold is on, when release lets a counted number through. respond picks a Way per operation,
 * which decides whether answerTo's well-formed answer is sent, mangled, replaced or withheld.
 * answerTo keeps a small job table and writes documents into the spool folder.
 */
#include "support/scriptedcups.h"

#include "platform/printers.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QSaveFile>
#include <QSizeF>
#include <QUrl>

#include <cstring>

#include <cups/cups.h>
#include <cups/pwg.h>

namespace {

// 200 MiB: the length a Huge answer announces, and the limit on what a Streamed answer sends.
constexpr qint64 HugeAnswer = qint64(200) << 20;

// A read cursor over a byte array for ippReadIO. Afterwards, at holds the count of bytes consumed.
struct Reading
{
    const QByteArray &bytes;
    qsizetype at = 0;
};

ssize_t readBytes(void *src, ipp_uchar_t *buffer, size_t wanted)
{
    auto &r = *static_cast<Reading *>(src);
    // Hands out at most what remains, and returns 0 once the bytes run out, which ends the read.
    const size_t n = std::min(wanted, size_t(r.bytes.size() - r.at));
    std::memcpy(buffer, r.bytes.constData() + r.at, n);
    r.at += qsizetype(n);
    return ssize_t(n);
}

ssize_t writeBytes(void *dst, ipp_uchar_t *buffer, size_t n)
{
    static_cast<QByteArray *>(dst)->append(reinterpret_cast<const char *>(buffer), qsizetype(n));
    return ssize_t(n);
}

QByteArray bytesOf(ipp_t *ipp)
{
    QByteArray out;
    // Resetting the state to idle makes ippWriteIO write the message from its start.
    ippSetState(ipp, IPP_STATE_IDLE);
    ippWriteIO(&out, &writeBytes, 1, nullptr, ipp);
    return out;
}

// When announced is given, the header claims that many bytes although only body follows; the Huge
// case relies on this.
QByteArray httpAnswer(const QByteArray &body, qint64 announced = -1)
{
    return QByteArrayLiteral("HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\n"
                             "Content-Length: ") +
           QByteArray::number(announced < 0 ? body.size() : announced) + "\r\n\r\n" + body;
}

// Converts points to hundredths of a millimetre: 18 pt gives qRound(18 * 2540 / 72) = 635.
int hundredths(qreal points)
{
    return qRound(points * 2540.0 / 72.0);
}

// A paper as a printer describes it: size and margins, in hundredths of a millimetre.
ipp_t *mediaCol(int width, int length, const QMarginsF &unprintable)
{
    ipp_t *col = ippNew();
    ipp_t *size = ippNew();
    ippAddInteger(size, IPP_TAG_ZERO, IPP_TAG_INTEGER, "x-dimension", width);
    ippAddInteger(size, IPP_TAG_ZERO, IPP_TAG_INTEGER, "y-dimension", length);
    ippAddCollection(col, IPP_TAG_ZERO, "media-size", size);
    ippDelete(size);
    ippAddInteger(col, IPP_TAG_ZERO, IPP_TAG_INTEGER, "media-bottom-margin",
                  hundredths(unprintable.bottom()));
    ippAddInteger(col, IPP_TAG_ZERO, IPP_TAG_INTEGER, "media-left-margin",
                  hundredths(unprintable.left()));
    ippAddInteger(col, IPP_TAG_ZERO, IPP_TAG_INTEGER, "media-right-margin",
                  hundredths(unprintable.right()));
    ippAddInteger(col, IPP_TAG_ZERO, IPP_TAG_INTEGER, "media-top-margin",
                  hundredths(unprintable.top()));
    return col;
}

// Sets the status code and puts the message in the operation group.
void say(ipp_t *answer, ipp_status_t status, const QString &message)
{
    ippSetStatusCode(answer, status);
    ippAddString(answer, IPP_TAG_OPERATION, IPP_TAG_TEXT, "status-message", nullptr,
                 message.toUtf8().constData());
}

} // namespace

ScriptedCups::ScriptedCups()
{
    // The earlier values are kept so that the destructor can put them back.
    m_previousServer = qgetenv("CUPS_SERVER");
    m_previousRoot = qgetenv("CUPS_SERVERROOT");
    const QString socket = QDir(m_dir.path()).filePath(QStringLiteral("cups.sock"));
    m_server.listen(socket);
    connect(&m_server, &QLocalServer::newConnection, this, &ScriptedCups::onConnection);
    // Only this server, and no default from the environment or the machine's client files.
    qunsetenv("LPDEST");
    qunsetenv("PRINTER");
    // fullServerName is the socket path, so the client code under test reaches this server.
    qputenv("CUPS_SERVER", QFile::encodeName(m_server.fullServerName()));
    qputenv("CUPS_SERVERROOT", QFile::encodeName(m_dir.path()));
}

ScriptedCups::~ScriptedCups()
{
    qputenv("CUPS_SERVER", m_previousServer);
    qputenv("CUPS_SERVERROOT", m_previousRoot);
    // The connections go before what their handlers use.
    for (QLocalSocket *s : m_server.findChildren<QLocalSocket *>()) {
        s->disconnect(this);
        delete s;
    }
}

void ScriptedCups::install(const System &system)
{
    m_system = system;
}

void ScriptedCups::answer(int operation, Way way)
{
    m_ways[operation] = way;
}

void ScriptedCups::takeTime(int operation, int ms)
{
    m_times[operation] = ms;
}

void ScriptedCups::hold(bool on)
{
    // Switching hold either way drops any release count left over. Turning it off lets every
    // waiting request through at once.
    m_holding = on;
    m_leave = 0;
    answerNext();
}

void ScriptedCups::release(int answers)
{
    // Counts add up: calling release(1) twice lets two held requests through, whether they are
    // waiting now or arrive later.
    m_leave += answers;
    answerNext();
}

void ScriptedCups::onConnection()
{
    while (QLocalSocket *s = m_server.nextPendingConnection()) {
        // Each socket gets its own buffer in m_clients on its first read, and the entry is removed
        // when the peer disconnects.
        connect(s, &QLocalSocket::readyRead, this, [this, s] { onReadable(s); });
        connect(s, &QLocalSocket::disconnected, this, [this, s] {
            m_clients.remove(s);
            s->deleteLater();
        });
    }
}

void ScriptedCups::onReadable(QLocalSocket *socket)
{
    Client &c = m_clients[socket];
    c.buffer += socket->readAll();
    for (;;) {
        // The loop takes as many whole requests as the buffer holds, since one read may bring
        // several requests or only part of one.
        const qsizetype end = c.buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        qsizetype length = 0;
        bool expects = false;
        for (const QByteArray &line : c.buffer.left(end).split('\n')) {
            const QByteArray l = line.trimmed().toLower();
            if (l.startsWith("content-length:"))
                length = l.mid(15).trimmed().toLongLong();
            if (l.startsWith("expect:") && l.contains("100-continue"))
                expects = true;
        }
        // "100 Continue" the moment a request's head is in.
        if (expects && !c.continued) {
            socket->write("HTTP/1.1 100 Continue\r\n\r\n");
            // continued limits the 100 Continue reply to once per request while its body is still
            // arriving.
            c.continued = true;
        }
        if (c.buffer.size() < end + 4 + length)
            return;
        const QByteArray body = c.buffer.mid(end + 4, length);
        c.buffer.remove(0, end + 4 + length);
        c.continued = false;
        Reading reading{body};
        ipp_t *request = ippNew();
        // This parse only finds where the IPP message ends. What follows it in the body is the
        // document, such as the file sent with a Send-Document.
        ippReadIO(&reading, &readBytes, 1, nullptr, request);
        ippDelete(request);
        // The request is queued as bytes and parsed again by respond, so answers keep arrival
        // order even when held.
        m_waiting.append({socket, body.left(reading.at), body.mid(reading.at)});
        answerNext();
    }
}

void ScriptedCups::answerNext()
{
    // With hold off, every waiting request is answered. With it on, only as many are answered as
    // m_leave allows.
    while (!m_waiting.isEmpty() && (!m_holding || m_leave > 0)) {
        if (m_holding)
            --m_leave;
        const Waiting w = m_waiting.takeFirst();
        if (w.socket)
            respond(w.socket, w.request, w.document);
    }
}

void ScriptedCups::respond(QLocalSocket *socket, const QByteArray &request,
                           const QByteArray &document)
{
    Reading reading{request};
    ipp_t *ipp = ippNew();
    ippReadIO(&reading, &readBytes, 1, nullptr, ipp);
    const int operation = ippGetOperation(ipp);
    m_operations.append(operation);
    // Uses the Way set for this operation, else the one set for operation 0, else Normal. The time
    // taken uses the same fallback.
    const Way way = m_ways.value(operation, m_ways.value(0, Way::Normal));
    const int time = m_times.value(operation, m_times.value(0, 0));
    if (time > 0)
        platform::printerscript::advanceClock(time);
    if (way == Way::Lost || way == Way::Silent) {
        // Nothing comes, and the clock runs out.
        if (way == Way::Silent)
            answerTo(operation, ipp, document, way);
        platform::printerscript::advanceClock(60 * 60 * 1000);
        ippDelete(ipp);
        return;
    }
    const QByteArray body = answerTo(operation, ipp, document, way);
    switch (way) {
    case Way::Normal:
    case Way::Canceled:
        socket->write(httpAnswer(body));
        break;
    case Way::CutOff:
        // Half the body is cut from the end, so a 100-byte body loses its last 50 bytes. Then the
        // connection is closed.
        socket->write(httpAnswer(body).left(httpAnswer(body).size() - body.size() / 2));
        socket->flush();
        socket->disconnectFromServer();
        break;
    case Way::Garbage:
        // A proper HTTP answer whose body is not IPP.
        socket->write(httpAnswer("This is not what a print server says.\n"));
        break;
    case Way::NotHttp:
        // Not HTTP at all: a greeting line from another protocol.
        socket->write("SSH-2.0-OpenSSH_9.2p1\r\n");
        break;
    case Way::Huge:
        // Eight real bytes sent under a header that promises 200 MiB.
        socket->write(httpAnswer(body.left(8), HugeAnswer));
        break;
    case Way::Nested: {
        // media-col-default holding a collection holding a collection..., 160,000 deep.
        ipp_t *bare = ippNewResponse(ipp);
        QByteArray nested = bytesOf(bare).chopped(1); // all but its end
        ippDelete(bare);
        constexpr int Levels = 160000;
        const QByteArray named = QByteArrayLiteral("\x34\x00\x11media-col-default\x00\x00");
        const QByteArray member = QByteArrayLiteral("\x4a\x00\x00\x00\x0amedia-size"
                                                    "\x34\x00\x00\x00\x00");
        const QByteArray close = QByteArrayLiteral("\x37\x00\x00\x00\x00");
        nested += char(IPP_TAG_PRINTER);
        nested += named;
        // Reserving first keeps the roughly 320,000 appends that follow from growing the array
        // step by step.
        nested.reserve(nested.size() + Levels * (member.size() + close.size()) + 1);
        for (int i = 1; i < Levels; ++i)
            nested += member;
        for (int i = 0; i < Levels; ++i)
            nested += close;
        nested += char(IPP_TAG_END);
        socket->write(httpAnswer(nested));
        break;
    }
    case Way::Streamed: {
        // A well-formed start, and then printers without end, sent as fast as they are read.
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\n"
                      "Transfer-Encoding: chunked\r\n\r\n");
        ipp_t *bare = ippNewResponse(ipp);
        const QByteArray start = bytesOf(bare).chopped(1); // all but its end
        ippDelete(bare);
        const auto field = [](QByteArray *to, const QByteArray &bytes) {
            to->append(char(bytes.size() >> 8)).append(char(bytes.size() & 0xff)).append(bytes);
        };
        QByteArray printers;
        for (int i = 0; i < 1000; ++i) {
            printers += char(IPP_TAG_PRINTER);
            printers += char(IPP_TAG_NAME);
            field(&printers, "printer-name");
            // Names are padded to seven digits, from ward-0000000 to ward-0000999, and the same
            // block of 1000 printers is sent again each time.
            field(&printers, "ward-" + QByteArray::number(i).rightJustified(7, '0'));
        }
        const auto chunk = [](const QByteArray &data) {
            return QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n";
        };
        socket->write(chunk(start));
        // The count lives in a shared_ptr, so the copy of the lambda held by the connection and
        // the direct call both update one counter.
        auto sent = std::make_shared<qint64>(start.size());
        const auto more = [socket, printers, chunk, sent] {
            // At most 1 MiB waits in the socket's buffer. Writing resumes on each bytesWritten
            // until 200 MiB have been sent.
            while (socket->bytesToWrite() < (1 << 20) && *sent < HugeAnswer) {
                socket->write(chunk(printers));
                *sent += printers.size();
            }
        };
        // The socket is the context object, so the connection ends when the socket is deleted.
        connect(socket, &QLocalSocket::bytesWritten, socket, more);
        more();
        break;
    }
    case Way::Silent:
    case Way::Lost:
        break;
    }
    ippDelete(ipp);
}

QByteArray ScriptedCups::answerTo(int operation, ipp_t *request, const QByteArray &document,
                                  Way way)
{
    ipp_t *answer = ippNewResponse(request);
    // Looks a queue up by name. No match, including an empty name, gives null, and the operations
    // that need a queue then answer not-found.
    const auto queueNamed = [this](const QString &name) -> const Queue * {
        for (const Queue &q : m_system.queues)
            if (q.name == name)
                return &q;
        return nullptr;
    };
    QString printer;
    if (ipp_attribute_t *uri = ippFindAttribute(request, "printer-uri", IPP_TAG_URI)) {
        const QByteArray text = ippGetString(uri, 0, nullptr);
        const QByteArray prefix = "/printers/";
        // The printer is the percent-decoded part after /printers/, so .../printers/Front%20Desk
        // gives "Front Desk". Each printer-uri seen is logged in m_printersNamed.
        printer = QUrl::fromPercentEncoding(text.mid(text.indexOf(prefix) + prefix.size()));
        m_printersNamed.append(printer);
    }
    ipp_attribute_t *jobId = ippFindAttribute(request, "job-id", IPP_TAG_INTEGER);
    // A request without a job-id uses job 0.
    const int job = jobId ? ippGetInteger(jobId, 0) : 0;
    const Queue *queue = queueNamed(printer);
    const auto noPrinter = [&] {
        say(answer, IPP_STATUS_ERROR_NOT_FOUND,
            QStringLiteral("The printer or class does not exist."));
    };

    switch (operation) {
    case IPP_OP_CUPS_GET_DEFAULT: {
        const int d = m_system.defaultQueue;
        // An explicit defaultName wins. Next comes the queue at index defaultQueue, if that index
        // is in range. Otherwise no default is reported.
        const QString name = !m_system.defaultName.isEmpty()        ? m_system.defaultName
                             : d >= 0 && d < m_system.queues.size() ? m_system.queues[d].name
                                                                    : QString();
        if (name.isEmpty())
            say(answer, IPP_STATUS_ERROR_NOT_FOUND, QStringLiteral("No default printer."));
        else
            ippAddString(answer, IPP_TAG_PRINTER, IPP_TAG_NAME, "printer-name", nullptr,
                         name.toUtf8().constData());
        break;
    }
    case IPP_OP_CUPS_GET_PRINTERS: {
        QStringList names;
        for (const Queue &q : m_system.queues)
            names.append(q.name);
        // morePrinters adds generated names, so 3 adds ward-00001 to ward-00003.
        for (int i = 1; i <= m_system.morePrinters; ++i)
            names.append(QStringLiteral("ward-%1").arg(i, 5, 10, QLatin1Char('0')));
        if (names.isEmpty())
            say(answer, IPP_STATUS_ERROR_NOT_FOUND, QStringLiteral("No destinations added."));
        for (int i = 0; i < names.size(); ++i) {
            // A separator between names starts a new printer group, so each printer gets its own
            // group.
            if (i > 0)
                ippAddSeparator(answer);
            ippAddString(answer, IPP_TAG_PRINTER, IPP_TAG_NAME, "printer-name", nullptr,
                         names[i].toUtf8().constData());
        }
        break;
    }
    case IPP_OP_GET_PRINTER_ATTRIBUTES: {
        if (!queue) {
            noPrinter();
            break;
        }
        const QSizeF mm = queue->paper.size(QPageSize::Millimeter);
        // Sizes go out in hundredths of a millimetre, so A4's 210 x 297 mm gives 21000 x 29700.
        const int width = qRound(mm.width() * 100), length = qRound(mm.height() * 100);
        ippAddString(answer, IPP_TAG_PRINTER, IPP_TAG_NAME, "printer-name", nullptr,
                     queue->name.toUtf8().constData());
        // Any stoppedBecause text marks every queue as stopped and paused, and that text is also
        // the state message.
        const bool stopped = !m_system.stoppedBecause.isEmpty();
        ippAddInteger(answer, IPP_TAG_PRINTER, IPP_TAG_ENUM, "printer-state",
                      stopped ? IPP_PSTATE_STOPPED : IPP_PSTATE_IDLE);
        ippAddString(answer, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "printer-state-reasons", nullptr,
                     stopped ? "paused" : "none");
        ippAddString(answer, IPP_TAG_PRINTER, IPP_TAG_TEXT, "printer-state-message", nullptr,
                     m_system.stoppedBecause.toUtf8().constData());
        ippAddString(answer, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "media-default", nullptr,
                     pwgMediaForSize(width, length)->pwg);
        ipp_t *own = mediaCol(width, length, queue->unprintable);
        ippAddCollection(answer, IPP_TAG_PRINTER, "media-col-default", own);
        // The default paper comes first in the database, followed by morePapers made-up sizes with
        // no margins, such as 50.01 x 80.01 mm for i = 1.
        std::vector<ipp_t *> offered{own};
        for (int i = 1; i <= m_system.morePapers; ++i)
            offered.push_back(mediaCol(5000 + i, 8000 + i, QMarginsF()));
        ippAddCollections(answer, IPP_TAG_PRINTER, "media-col-database", int(offered.size()),
                          const_cast<const ipp_t **>(offered.data()));
        for (ipp_t *col : offered)
            ippDelete(col);
        break;
    }
    case IPP_OP_CREATE_JOB:
        if (!queue) {
            noPrinter();
        } else if (!m_system.refusal.isEmpty()) {
            say(answer, IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS, m_system.refusal);
        } else {
            // A new job starts held and without a document, numbered one past the last job number
            // given out.
            m_jobs.insert(++m_lastJob, {queue->name, IPP_JSTATE_HELD, false});
            ippAddInteger(answer, IPP_TAG_JOB, IPP_TAG_INTEGER, "job-id", m_lastJob);
            ippAddInteger(answer, IPP_TAG_JOB, IPP_TAG_ENUM, "job-state", IPP_JSTATE_HELD);
        }
        break;
    case IPP_OP_SEND_DOCUMENT: {
        if (!m_jobs.contains(job)) {
            say(answer, IPP_STATUS_ERROR_NOT_FOUND, QStringLiteral("Job does not exist."));
            break;
        }
        // The document goes to job<N>.pdf in the spool folder. QSaveFile commits only a complete
        // write, and a failed write is answered with an internal error.
        QSaveFile out(QDir(m_system.spool).filePath(QStringLiteral("job%1.pdf").arg(job)));
        if (!out.open(QIODevice::WriteOnly) || out.write(document) != document.size() ||
            !out.commit()) {
            say(answer, IPP_STATUS_ERROR_INTERNAL, out.errorString());
            break;
        }
        m_jobs[job].state = IPP_JSTATE_PENDING;
        m_jobs[job].documented = true;
        ippAddInteger(answer, IPP_TAG_JOB, IPP_TAG_INTEGER, "job-id", job);
        // The state and reasons reported are the ones the System sets, not the PENDING stored in
        // the job table.
        ippAddInteger(answer, IPP_TAG_JOB, IPP_TAG_ENUM, "job-state", m_system.jobState);
        ippAddString(answer, IPP_TAG_JOB, IPP_TAG_KEYWORD, "job-state-reasons", nullptr,
                     m_system.jobReasons.constData());
        // Canceled still sends a normal answer to the client, then marks the job canceled and
        // removes its file.
        if (way == Way::Canceled) {
            m_jobs[job].state = IPP_JSTATE_CANCELED;
            QFile::remove(out.fileName());
        }
        break;
    }
    case IPP_OP_GET_JOB_ATTRIBUTES:
        if (!m_jobs.contains(job))
            say(answer, IPP_STATUS_ERROR_NOT_FOUND, QStringLiteral("Job does not exist."));
        else {
            const Job &j = m_jobs[job];
            // A job whose document is in goes as the system now says, unless it was canceled.
            const bool asSaid = j.documented && j.state != IPP_JSTATE_CANCELED;
            ippAddInteger(answer, IPP_TAG_JOB, IPP_TAG_ENUM, "job-state",
                          asSaid ? m_system.jobState : j.state);
            ippAddString(answer, IPP_TAG_JOB, IPP_TAG_KEYWORD, "job-state-reasons", nullptr,
                         !j.documented ? QByteArray("job-incoming").constData()
                         : asSaid      ? m_system.jobReasons.constData()
                                       : "none");
            if (asSaid && !m_system.jobPrinterMessage.isEmpty())
                ippAddString(answer, IPP_TAG_JOB, IPP_TAG_TEXT, "job-printer-state-message",
                             nullptr, m_system.jobPrinterMessage.toUtf8().constData());
            ippAddInteger(answer, IPP_TAG_JOB, IPP_TAG_INTEGER, "number-of-documents",
                          j.documented ? 1 : 0);
        }
        break;
    case IPP_OP_CANCEL_JOB:
        // Cancelling an unknown job still answers with the response's default status and changes
        // nothing.
        if (m_jobs.contains(job)) {
            m_jobs[job].state = IPP_JSTATE_CANCELED;
            QFile::remove(QDir(m_system.spool).filePath(QStringLiteral("job%1.pdf").arg(job)));
        }
        break;
    default:
        say(answer, IPP_STATUS_ERROR_OPERATION_NOT_SUPPORTED, QStringLiteral("Not supported."));
        break;
    }
    // Every operation ends here, so answerTo always returns an encoded response that carries the
    // request's id.
    const QByteArray body = bytesOf(answer);
    ippDelete(answer);
    return body;
}
