#include "platform/printers.h"

#include <QDir>
#include <QEventLoop>
#include <QLocale>
#include <QSaveFile>
#include <QSizeF>
#include <QTimer>
#include <QtDebug>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include <cups/cups.h>

namespace platform {
namespace {

std::atomic<int> g_waitMs{5000};

struct ScriptState
{
    printerscript::System system;
    std::atomic<int> jobs{0};
};
std::shared_ptr<ScriptState> &script()
{
    static std::shared_ptr<ScriptState> s;
    return s;
}

// One question to the printing system, shared by the window's thread that waits for it and the
// thread that asks it.
class Answer
{
public:
    // The asking thread is done. False when the window had stopped waiting by then.
    bool finish()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_done = true;
        m_finished.notify_all();
        if (m_loop)
            QMetaObject::invokeMethod(m_loop, &QEventLoop::quit, Qt::QueuedConnection);
        return !m_abandoned;
    }

    // Waits with the window's events going on (its input held back until the answer), up to
    // the bound. False past it: the question is abandoned. A server at hand answers within a
    // few milliseconds, which are waited for without an event loop of their own.
    bool wait()
    {
        QEventLoop loop;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (m_finished.wait_for(lock, std::chrono::milliseconds(20), [this] { return m_done; }))
                return true;
            m_loop = &loop;
        }
        QTimer::singleShot(g_waitMs.load(), &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_loop = nullptr;
        m_abandoned = !m_done;
        return m_done;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_finished;
    QEventLoop *m_loop = nullptr;
    bool m_done = false;
    bool m_abandoned = false;
};

// Runs work on a thread of its own and waits for it as Answer::wait does. When the window has
// stopped waiting, late runs on that thread after work.
bool askOffThread(std::function<void()> work, std::function<void()> late = {})
{
    auto answer = std::make_shared<Answer>();
    try {
        std::thread([answer, work = std::move(work), late = std::move(late)] {
            work();
            if (!answer->finish() && late)
                late();
        }).detach();
    } catch (const std::system_error &e) {
        qWarning("cannot start a thread to ask the printing system: %s", e.what());
        return false;
    }
    return answer->wait();
}

// A connection of its own to the print server, every wait on it bounded.
class Connection
{
    Q_DISABLE_COPY(Connection)
public:
    explicit Connection(int ms)
    {
        const auto start = std::chrono::steady_clock::now();
        m_http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, ms,
                              nullptr);
        if (m_http)
            httpSetTimeout(m_http, ms / 1000.0, &Connection::onTimeout, this);
        else
            m_timedOut = std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(ms);
    }
    ~Connection() { httpClose(m_http); }
    http_t *http() const { return m_http; }
    // The server stopped answering: nothing it said after this counts.
    bool timedOut() const { return m_timedOut; }

private:
    static int onTimeout(http_t *, void *self)
    {
        static_cast<Connection *>(self)->m_timedOut = true;
        return 0;
    }
    http_t *m_http = nullptr;
    bool m_timedOut = false;
};

struct Dests
{
    Q_DISABLE_COPY(Dests)
    Dests() = default;
    ~Dests()
    {
        cupsFreeDests(count, all);
        if (named)
            cupsFreeDests(1, named);
    }
    cups_dest_t *all = nullptr;
    int count = 0;
    cups_dest_t *named = nullptr;
};

QString queueName(const cups_dest_t &dest)
{
    const QString name = QString::fromLocal8Bit(dest.name);
    return dest.instance ? name + QLatin1Char('/') + QString::fromLocal8Bit(dest.instance) : name;
}

Printer askCups(int ms)
{
    Printer p;
    Connection c(ms);
    if (!c.http()) {
        p.state = c.timedOut() ? Printer::State::NoAnswer : Printer::State::None;
        return p;
    }
    Dests d;
    // The user's default (lpoptions) first, then the server's.
    cups_dest_t *dest = d.named = cupsGetNamedDest(c.http(), nullptr, nullptr);
    if (!dest && !c.timedOut()) {
        d.count = cupsGetDests2(c.http(), &d.all);
        for (int i = 0; i < d.count; ++i) {
            if (d.all[i].instance)
                continue;
            p.installed.append(queueName(d.all[i]));
            dest = &d.all[i];
        }
        if (p.installed.size() != 1)
            dest = nullptr;
    }
    if (c.timedOut()) {
        p.state = Printer::State::NoAnswer;
        return p;
    }
    if (!dest) {
        p.state = p.installed.isEmpty() ? Printer::State::None : Printer::State::NoDefault;
        return p;
    }

    // The paper the user chose for the queue, else the queue's own default.
    cups_dinfo_t *info = cupsCopyDestInfo(c.http(), dest);
    const char *media = cupsGetOption("media", dest->num_options, dest->options);
    if (!media && info)
        if (ipp_attribute_t *a = cupsFindDestDefault(c.http(), dest, info, "media"))
            media = ippGetString(a, 0, nullptr);
    cups_size_t size{};
    bool sized =
        info && media &&
        cupsGetDestMediaByName(c.http(), dest, info, media, CUPS_MEDIA_FLAGS_DEFAULT, &size);
    if (!sized && info)
        sized = cupsGetDestMediaDefault(c.http(), dest, info, CUPS_MEDIA_FLAGS_DEFAULT, &size);
    cupsFreeDestInfo(info);
    if (c.timedOut()) {
        p.state = Printer::State::NoAnswer;
        return p;
    }
    p.state = Printer::State::Ready;
    p.name = queueName(*dest);
    p.installed.clear();
    if (sized && size.width > 0 && size.length > 0) {
        // CUPS measures in hundredths of a millimetre.
        p.media = QString::fromLatin1(size.media);
        p.paper = QPageSize(QSizeF(size.width, size.length) / 100.0, QPageSize::Millimeter,
                            QString(), QPageSize::FuzzyMatch);
        p.unprintable = QMarginsF(size.left, size.top, size.right, size.bottom) * 72.0 / 2540.0;
    }
    return p;
}

Printer askScript(const ScriptState &s)
{
    if (s.system.beforeAnswer)
        s.system.beforeAnswer();
    Printer p;
    const auto &queues = s.system.queues;
    int chosen = s.system.defaultQueue;
    if (chosen < 0 && queues.size() == 1)
        chosen = 0;
    if (chosen < 0 || chosen >= queues.size()) {
        for (const auto &q : queues)
            p.installed.append(q.name);
        p.state = queues.isEmpty() ? Printer::State::None : Printer::State::NoDefault;
        return p;
    }
    p.state = Printer::State::Ready;
    p.name = queues[chosen].name;
    p.paper = queues[chosen].paper;
    p.media = p.paper.key();
    p.unprintable = queues[chosen].unprintable;
    return p;
}

struct Sent
{
    JobResult result;
    QByteArray queue;
    int id = 0;
};

void sendCups(const Printer &printer, const QByteArray &pdf, const QString &title, int ms,
              Sent *sent)
{
    JobResult &r = sent->result;
    Connection c(ms);
    if (!c.http()) {
        r.outcome = c.timedOut() ? JobResult::Outcome::NoAnswer : JobResult::Outcome::Refused;
        r.reason = QString::fromUtf8(cupsLastErrorString());
        return;
    }
    // Queues are named "queue" or "queue/instance".
    sent->queue = printer.name.section(QLatin1Char('/'), 0, 0).toLocal8Bit();
    const QByteArray instance = printer.name.section(QLatin1Char('/'), 1).toLocal8Bit();
    const QByteArray media = printer.media.toLatin1();
    const QByteArray name = title.toUtf8();
    const char *queue = sent->queue.constData();

    int count = 0;
    cups_option_t *options = nullptr;
    if (cups_dest_t *dest = cupsGetNamedDest(c.http(), queue,
                                             instance.isEmpty() ? nullptr : instance.constData())) {
        for (int i = 0; i < dest->num_options; ++i)
            count = cupsAddOption(dest->options[i].name, dest->options[i].value, count, &options);
        cupsFreeDests(1, dest);
    }
    if (!media.isEmpty())
        count = cupsAddOption("media", media.constData(), count, &options);
    sent->id = c.timedOut() ? 0 : cupsCreateJob(c.http(), queue, name.constData(), count, options);
    cupsFreeOptions(count, options);
    const bool sentWhole = sent->id > 0 &&
                           cupsStartDocument(c.http(), queue, sent->id, name.constData(),
                                             CUPS_FORMAT_PDF, 1) == HTTP_STATUS_CONTINUE &&
                           cupsWriteRequestData(c.http(), pdf.constData(), size_t(pdf.size())) ==
                               HTTP_STATUS_CONTINUE &&
                           cupsFinishDocument(c.http(), queue) == IPP_STATUS_OK;
    if (sentWhole) {
        r.outcome = JobResult::Outcome::Printed;
        return;
    }
    r.outcome = c.timedOut() ? JobResult::Outcome::NoAnswer : JobResult::Outcome::Refused;
    r.reason = QString::fromUtf8(cupsLastErrorString());
    // Half a job is no job.
    if (sent->id > 0) {
        Connection again(ms);
        if (again.http())
            cupsCancelJob2(again.http(), queue, sent->id, 0);
        sent->id = 0;
    }
}

void sendScript(ScriptState &s, const QByteArray &pdf, JobResult *r)
{
    if (s.system.beforeAnswer)
        s.system.beforeAnswer();
    if (!s.system.refusal.isEmpty()) {
        r->outcome = JobResult::Outcome::Refused;
        r->reason = s.system.refusal;
        return;
    }
    const int n = s.jobs.fetch_add(1) + 1;
    QSaveFile out(QDir(s.system.spool).filePath(QStringLiteral("job%1.pdf").arg(n)));
    if (!out.open(QIODevice::WriteOnly) || out.write(pdf) != pdf.size() || !out.commit()) {
        r->outcome = JobResult::Outcome::Refused;
        r->reason = out.errorString();
        return;
    }
    r->outcome = JobResult::Outcome::Printed;
}

} // namespace

QPageSize localePaper()
{
    return QPageSize(QLocale().territory() == QLocale::UnitedStates ? QPageSize::Letter
                                                                    : QPageSize::A4);
}

Printer defaultPrinter()
{
    auto answer = std::make_shared<Printer>();
    const auto s = script();
    const int ms = g_waitMs.load();
    const bool answered =
        askOffThread([answer, s, ms] { *answer = s ? askScript(*s) : askCups(ms); });
    Printer p;
    if (answered)
        p = *answer;
    else
        p.state = Printer::State::NoAnswer;
    if (p.state != Printer::State::Ready || !p.paper.isValid())
        p.paper = localePaper();
    if (p.state != Printer::State::Ready)
        p.unprintable = QMarginsF();
    if (p.state == Printer::State::NoAnswer)
        qWarning("the print server did not answer within %d ms", ms);
    return p;
}

JobResult submitPdf(const Printer &printer, const QByteArray &pdf, const QString &title)
{
    auto sent = std::make_shared<Sent>();
    const auto s = script();
    const int ms = g_waitMs.load();
    const bool answered = askOffThread(
        [sent, s, printer, pdf, title, ms] {
            if (s)
                sendScript(*s, pdf, &sent->result);
            else
                sendCups(printer, pdf, title, ms, sent.get());
        },
        [sent, ms] {
            // Taken after the window said the printer does not answer: not to be printed.
            if (sent->id <= 0)
                return;
            Connection c(ms);
            if (c.http())
                cupsCancelJob2(c.http(), sent->queue.constData(), sent->id, 0);
        });
    JobResult r = answered ? sent->result : JobResult{JobResult::Outcome::NoAnswer, QString()};
    if (r.outcome == JobResult::Outcome::Refused)
        qWarning("print job refused by %s: %s", qPrintable(printer.name), qPrintable(r.reason));
    else if (r.outcome == JobResult::Outcome::NoAnswer)
        qWarning("print job for %s: the print server did not answer within %d ms",
                 qPrintable(printer.name), ms);
    return r;
}

namespace printerscript {
void install(const System &system)
{
    auto s = std::make_shared<ScriptState>();
    s->system = system;
    script() = std::move(s);
}
void setAnswerWait(int ms)
{
    g_waitMs = ms;
}
void reset()
{
    script().reset();
    g_waitMs = 5000;
}
} // namespace printerscript

} // namespace platform
