/*
 * Finds the user's printer and its paper by asking the print server over IPP, and sends PDF jobs
 * to it, in both cases off the window thread. defaultPrinter runs askServer, which settles the
 * queue from the environment and lpoptions files, then the server's default, then the only printer
 * installed, and reads the paper from the printer's attributes. submitPdf runs sendJob, which
 * creates a job, sends the document and turns the reply into a JobResult. followJob then polls the
 * job on a fixed schedule and hands later results to the window thread. A following generation,
 * taken when sending begins, lets stopFollowing end every follower.
 */
#include "platform/printers.h"

#include "platform/msgbox.h"
#include "platform/printserver.h"

#include <QFile>
#include <QLocale>
#include <QSizeF>
#include <QtDebug>

#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include <cups/pwg.h>

namespace platform {
namespace {

using printserver::Connection;
using printserver::Ipp;
using printserver::Reply;
using printserver::WorkerWait;

// Queues named in a message when none is the default.
constexpr int ListedPrinters = 10;
// lpoptions files larger than this are no one's settings.
constexpr qint64 LargestOptionsFile = 1 << 20;
// Papers wider or longer than 10 m (in hundredths of a millimetre) are no printer's.
constexpr int LargestPaper = 1000000;
// A paper offered in the printer's list stands for the one asked for within a millimetre.
constexpr int SamePaper = 100;

using Options = QList<QPair<QByteArray, QByteArray>>;

// The user's choice of printer, as lp makes it: LPDEST, PRINTER, then the first Default line of
// the user's lpoptions, then of the system's. Read here rather than by cupsGetNamedDest or
// cupsGetDests: those ask the print server on their own, with no bound on the time they wait or
// the size of the answer they read, and these few files are all the choice is made of.
struct Choice
{
    QString queue;
    QString instance;
};

// The system file comes first and the user's second; usersChoice reads them in reverse, and
// optionsFor in this order so the user's lines override the system's.
QList<QByteArray> optionFiles()
{
    const QByteArray root = qEnvironmentVariableIsEmpty("CUPS_SERVERROOT")
                                ? QByteArrayLiteral("/etc/cups")
                                : qgetenv("CUPS_SERVERROOT");
    QList<QByteArray> files{root + "/lpoptions"};
    if (!qEnvironmentVariableIsEmpty("HOME"))
        files.append(qgetenv("HOME") + "/.cups/lpoptions");
    return files;
}

// The lines of an lpoptions file as keyword and value, comments gone.
QList<QPair<QByteArray, QByteArray>> optionLines(const QByteArray &path)
{
    QList<QPair<QByteArray, QByteArray>> out;
    QFile f(QFile::decodeName(path));
    if (!f.open(QIODevice::ReadOnly))
        return out;
    if (f.size() > LargestOptionsFile) {
        qWarning("%s is larger than %lld bytes: not read", path.constData(), LargestOptionsFile);
        return out;
    }
    // A '#' ends the line unless a backslash comes right before it. After trimming, tabs become
    // blanks so "Default\tlaser" still splits; a line with no blank (a keyword alone) is dropped.
    for (QByteArray line : f.read(LargestOptionsFile).split('\n')) {
        const int hash = line.indexOf('#');
        if (hash >= 0 && (hash == 0 || line[hash - 1] != '\\'))
            line.truncate(hash);
        line = line.trimmed().replace('\t', ' ');
        const int blank = line.indexOf(' ');
        if (blank < 0)
            continue;
        out.append({line.left(blank), line.mid(blank + 1).trimmed()});
    }
    return out;
}

// Only the first word counts, split at its first slash. Example: "laser/duplex
// sides=two-sided-long-edge" gives queue "laser" and instance "duplex"; "laser" alone gives an
// empty instance.
Choice choiceOf(const QByteArray &value)
{
    const int blank = value.indexOf(' ');
    const QByteArray name = blank < 0 ? value : value.left(blank);
    const int slash = name.indexOf('/');
    return slash < 0 ? Choice{QString::fromUtf8(name), QString()}
                     : Choice{QString::fromUtf8(name.left(slash)),
                              QString::fromUtf8(name.mid(slash + 1))};
}

Choice usersChoice()
{
    QByteArray env = qgetenv("LPDEST");
    // LPDEST wins when both are set; a PRINTER of exactly "lp" is ignored.
    if (env.isEmpty() && qgetenv("PRINTER") != "lp")
        env = qgetenv("PRINTER");
    if (!env.isEmpty())
        return choiceOf(env);
    const QList<QByteArray> files = optionFiles();
    // The user's file is read before the system's, and within a file the first Default line wins.
    for (auto file = files.crbegin(); file != files.crend(); ++file)
        for (const auto &line : optionLines(*file))
            if (qstricmp(line.first.constData(), "Default") == 0)
                return choiceOf(line.second);
    return {};
}

// The options the user's lpoptions give the queue, the queue's own lines before its instance's.
Options optionsFor(const QString &queue, const QString &instance)
{
    Options out;
    // Each parsed option first removes any earlier entry of the same name, so later lines override
    // while each name stays once. Example: system "Dest laser media=A4" and user "Dest
    // laser/duplex media=Letter" with instance duplex leave media=Letter.
    const auto add = [&](const QByteArray &text) {
        cups_option_t *parsed = nullptr;
        const int n = cupsParseOptions(text.constData(), 0, &parsed);
        for (int i = 0; i < n; ++i) {
            const QByteArray name(parsed[i].name);
            out.erase(std::remove_if(out.begin(), out.end(),
                                     [&](const auto &o) { return o.first == name; }),
                      out.end());
            out.append({name, QByteArray(parsed[i].value)});
        }
        cupsFreeOptions(n, parsed);
    };
    const QList<QByteArray> files = optionFiles();
    // The queue's own lines across both files, then, only when an instance is set, the instance's
    // lines, so the instance's options win.
    for (const bool ofInstance : {false, true}) {
        if (ofInstance && instance.isEmpty())
            break;
        for (const QByteArray &file : files) {
            for (const auto &line : optionLines(file)) {
                if (qstricmp(line.first.constData(), "Dest") != 0 &&
                    qstricmp(line.first.constData(), "Default") != 0)
                    continue;
                const Choice c = choiceOf(line.second);
                if (c.queue.compare(queue, Qt::CaseInsensitive) != 0 ||
                    c.instance.compare(ofInstance ? instance : QString(), Qt::CaseInsensitive) != 0)
                    continue;
                const int blank = line.second.indexOf(' ');
                // Options are what follows the first blank; a line naming only the destination
                // adds nothing.
                if (blank > 0)
                    add(line.second.mid(blank + 1));
            }
        }
    }
    return out;
}

QByteArray option(const Options &options, const char *name)
{
    for (const auto &o : options)
        if (o.first == name)
            return o.second;
    return QByteArray();
}

void askFor(ipp_t *request, std::initializer_list<const char *> attributes)
{
    const std::vector<const char *> names(attributes);
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  int(names.size()), nullptr, names.data());
}

// A paper as the printer describes it, in hundredths of a millimetre.
struct Sheet
{
    int width = 0;
    int length = 0;
    int left = 0, top = 0, right = 0, bottom = 0;
};

enum class Read { Fine, Skipped, Wrong };

// A member of a paper's description: absent (when it may be), or one integer.
bool member(ipp_t *col, const char *name, int *value, bool required)
{
    if (!ippFindAttribute(col, name, IPP_TAG_ZERO))
        return !required;
    const std::optional<int> v = printserver::integer(col, name, IPP_TAG_ZERO);
    if (v)
        *value = *v;
    return v.has_value();
}

// One media-col: its size and margins. A size given as a range (custom paper) is skipped; a
// size or margins no paper has make the whole answer wrong.
Read readSheet(ipp_t *col, Sheet *sheet)
{
    const std::optional<QList<ipp_t *>> size =
        printserver::collections(col, "media-size", IPP_TAG_ZERO);
    // Exactly one media-size collection is required; none or several make the answer Wrong.
    if (!size || size->size() != 1)
        return Read::Wrong;
    ipp_t *dims = size->first();
    for (const char *d : {"x-dimension", "y-dimension"})
        if (ipp_attribute_t *a = ippFindAttribute(dims, d, IPP_TAG_ZERO);
            a && ippGetValueTag(a) == IPP_TAG_RANGE)
            return Read::Skipped;
    Sheet s;
    if (!member(dims, "x-dimension", &s.width, true) ||
        !member(dims, "y-dimension", &s.length, true) ||
        !member(col, "media-left-margin", &s.left, false) ||
        !member(col, "media-top-margin", &s.top, false) ||
        !member(col, "media-right-margin", &s.right, false) ||
        !member(col, "media-bottom-margin", &s.bottom, false))
        return Read::Wrong;
    // qint64 keeps the margin sums from overflowing. Example: width 21000 with left 10000 and
    // right 11000 sums to 21000, which is not less than the width, so Wrong.
    if (s.width <= 0 || s.length <= 0 || s.width > LargestPaper || s.length > LargestPaper ||
        s.left < 0 || s.top < 0 || s.right < 0 || s.bottom < 0 ||
        qint64(s.left) + s.right >= s.width || qint64(s.top) + s.bottom >= s.length)
        return Read::Wrong;
    *sheet = s;
    return Read::Fine;
}

// Only the first comma-separated name is looked up, as a PWG name, then a legacy name, then a PPD
// name; null when none matches.
const pwg_media_t *mediaNamed(const QByteArray &name)
{
    if (name.isEmpty())
        return nullptr;
    const QByteArray first = name.split(',').first();
    if (const pwg_media_t *m = pwgMediaForPWG(first.constData()))
        return m;
    if (const pwg_media_t *m = pwgMediaForLegacy(first.constData()))
        return m;
    return pwgMediaForPPD(first.constData());
}

// An Answered reply leaves the state as it was; the reason is copied in every case.
void failed(Printer &p, const Reply &r)
{
    switch (r.kind) {
    case Reply::Kind::Answered:
        break;
    case Reply::Kind::Refused:
        p.state = Printer::State::Refused;
        break;
    case Reply::Kind::NoAnswer:
        p.state = Printer::State::NoAnswer;
        break;
    case Reply::Kind::Unreachable:
        p.state = Printer::State::Unreachable;
        break;
    case Reply::Kind::Unreadable:
        p.state = Printer::State::Unreadable;
        break;
    }
    p.reason = r.reason;
}

Printer unreadable(const QString &why)
{
    Printer p;
    p.state = Printer::State::Unreadable;
    p.reason = why;
    return p;
}

// The paper the job goes on: the user's (when the printer offers it), else the printer's default.
bool choosePaper(ipp_t *attrs, const QByteArray &usersMedia, Printer &p)
{
    std::vector<Sheet> offered;
    // Without a database the offered list stays empty, so the user's paper can never be matched
    // and the printer's defaults decide.
    if (ippFindAttribute(attrs, "media-col-database", IPP_TAG_ZERO)) {
        const std::optional<QList<ipp_t *>> db =
            printserver::collections(attrs, "media-col-database", IPP_TAG_PRINTER);
        if (!db)
            return false;
        for (ipp_t *col : *db) {
            Sheet s;
            const Read read = readSheet(col, &s);
            if (read == Read::Wrong)
                return false;
            if (read == Read::Fine)
                offered.push_back(s);
        }
    }
    // The first offered sheet within SamePaper of both dimensions, with its margins. Example: A4
    // at 21000 x 29700 matches an offered 21000 x 29690, since 10 is at most 100.
    const auto offering = [&](const pwg_media_t *m, Sheet *out) {
        for (const Sheet &s : offered)
            if (qAbs(s.width - m->width) <= SamePaper && qAbs(s.length - m->length) <= SamePaper) {
                *out = s;
                return true;
            }
        return false;
    };

    Sheet sheet;
    bool known = false;
    if (const pwg_media_t *m = mediaNamed(usersMedia))
        known = offering(m, &sheet);
    if (known) {
        p.media = QString::fromUtf8(usersMedia);
    } else if (ippFindAttribute(attrs, "media-col-default", IPP_TAG_ZERO)) {
        const std::optional<QList<ipp_t *>> def =
            printserver::collections(attrs, "media-col-default", IPP_TAG_PRINTER);
        if (!def || def->size() != 1)
            return false;
        const Read read = readSheet(def->first(), &sheet);
        if (read == Read::Wrong)
            return false;
        known = read == Read::Fine;
    }
    const QByteArray media =
        printserver::keyword(attrs, "media-default", IPP_TAG_PRINTER).value_or(QByteArray());
    // A media-default name not in the offered list still gives a size, with no margins.
    if (!known) {
        if (const pwg_media_t *m = mediaNamed(media)) {
            if (!offering(m, &sheet)) {
                sheet = Sheet();
                sheet.width = m->width;
                sheet.length = m->length;
            }
            known = true;
        }
    }
    // When the user's paper was not matched, the media name is the printer's media-default
    // keyword, which may be empty.
    if (p.media.isEmpty())
        p.media = QString::fromLatin1(media);
    if (known) {
        // Hundredths of a millimetre to millimetres for the size, and to points for the margins
        // (72 per 2540). Example: a 500 margin (5 mm) becomes about 14.17 pt. Unknown paper leaves
        // p.paper as it was; defaultPrinter replaces an invalid one.
        p.paper = QPageSize(QSizeF(sheet.width, sheet.length) / 100.0, QPageSize::Millimeter,
                            QString(), QPageSize::FuzzyMatch);
        p.unprintable = QMarginsF(sheet.left, sheet.top, sheet.right, sheet.bottom) * 72.0 / 2540.0;
    }
    return true;
}

Printer askServer(WorkerWait &wait)
{
    Printer p;
    Connection server(wait);
    Choice choice = usersChoice();
    // Nothing chosen in the environment or files: the server's default. A not-found refusal means
    // it has none and falls through to the listing; any other failure ends here.
    if (choice.queue.isEmpty()) {
        Ipp ask = printserver::request(IPP_OP_CUPS_GET_DEFAULT);
        askFor(ask.get(), {"printer-name"});
        const Reply r = server.ask(std::move(ask));
        if (r.kind == Reply::Kind::Answered) {
            choice.queue =
                printserver::name(r.ipp.get(), "printer-name", IPP_TAG_PRINTER).value_or(QString());
            if (choice.queue.isEmpty())
                return unreadable(QStringLiteral("it named no default printer"));
        } else if (r.kind != Reply::Kind::Refused || r.status != IPP_STATUS_ERROR_NOT_FOUND) {
            failed(p, r);
            return p;
        }
    }
    // installed keeps the first ListedPrinters names while installedCount counts them all. With
    // exactly one the list is cleared and that printer is taken; with none the state is None, with
    // several NoDefault.
    if (choice.queue.isEmpty()) {
        // No default anywhere: with one printer, it is the printer.
        Ipp ask = printserver::request(IPP_OP_CUPS_GET_PRINTERS);
        askFor(ask.get(), {"printer-name"});
        const Reply r = server.ask(std::move(ask));
        if (r.kind == Reply::Kind::Refused && r.status == IPP_STATUS_ERROR_NOT_FOUND)
            return p; // none
        if (r.kind != Reply::Kind::Answered) {
            failed(p, r);
            return p;
        }
        QString only;
        for (ipp_attribute_t *a = ippFirstAttribute(r.ipp.get()); a;
             a = ippNextAttribute(r.ipp.get())) {
            if (ippGetGroupTag(a) != IPP_TAG_PRINTER || qstrcmp(ippGetName(a), "printer-name"))
                continue;
            const std::optional<QString> name = printserver::nameOf(a);
            if (!name || name->isEmpty())
                return unreadable(QStringLiteral("it named a printer without a name"));
            if (++p.installedCount <= ListedPrinters)
                p.installed.append(*name);
            only = *name;
        }
        if (p.installedCount != 1) {
            p.state = p.installedCount == 0 ? Printer::State::None : Printer::State::NoDefault;
            return p;
        }
        choice.queue = only;
        p.installed.clear();
        p.installedCount = 0;
    }

    p.name = choice.instance.isEmpty() ? choice.queue
                                       : choice.queue + QLatin1Char('/') + choice.instance;
    // Only the queue goes to the server; the instance exists only in lpoptions.
    Ipp ask = printserver::request(IPP_OP_GET_PRINTER_ATTRIBUTES, choice.queue);
    askFor(ask.get(), {"printer-name", "media-default", "media-col-default", "media-col-database"});
    const Reply r = server.ask(std::move(ask));
    // p.name is already set here, but queue and instance stay empty.
    if (r.kind == Reply::Kind::Refused && r.status == IPP_STATUS_ERROR_NOT_FOUND) {
        p.state = Printer::State::NotOnServer;
        return p;
    }
    if (r.kind != Reply::Kind::Answered) {
        failed(p, r);
        return p;
    }
    p.queue = choice.queue;
    p.instance = choice.instance;
    p.options = optionsFor(choice.queue, choice.instance);
    // The media option comes from the user's lpoptions for this queue and instance.
    if (!choosePaper(r.ipp.get(), option(p.options, "media"), p))
        return unreadable(QStringLiteral("it described a paper no printer has"));
    p.state = Printer::State::Ready;
    return p;
}

// Answered and NoAnswer both end as NoAnswer; an Unreachable reply's reason is dropped.
JobResult notPrinted(const Reply &r)
{
    switch (r.kind) {
    case Reply::Kind::Refused:
        return {JobResult::Outcome::Refused, r.reason};
    case Reply::Kind::Unreachable:
        return {JobResult::Outcome::Unreachable, QString()};
    case Reply::Kind::Unreadable:
        return {JobResult::Outcome::Unreadable, r.reason};
    case Reply::Kind::Answered:
    case Reply::Kind::NoAnswer:
        break;
    }
    return {JobResult::Outcome::NoAnswer, QString()};
}

Ipp jobRequest(ipp_op_t operation, const Printer &printer, int job)
{
    Ipp ask = printserver::request(operation, printer.queue);
    ippAddInteger(ask.get(), IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", job);
    return ask;
}

bool cancelJob(Connection &server, const Printer &printer, int job)
{
    // True only when the server answered.
    return server.ask(jobRequest(IPP_OP_CANCEL_JOB, printer, job)).kind == Reply::Kind::Answered;
}

// The server's own reason for a job's state: its words for the printer or for the job, else the
// keywords it gave.
QString reasonOf(ipp_t *answer, const QList<QByteArray> &keywords)
{
    // The server's own words come first; only when both are empty are the keywords turned into
    // text. Example: {"none", "job-hold-until-specified"} gives "it is held until someone releases
    // it". The result is cut at 300 characters.
    for (const char *words : {"job-printer-state-message", "job-state-message"})
        if (const QString said = printserver::serverWords(answer, words, IPP_TAG_JOB);
            !said.isEmpty())
            return said;
    QStringList said;
    for (const QByteArray &k : keywords) {
        if (k == "none" || k == "job-incoming" || k == "processing-to-stop-point")
            continue;
        if (k == "job-hold-until-specified")
            said.append(QStringLiteral("it is held until someone releases it"));
        else
            said.append(QString::fromLatin1(k));
    }
    return platform::fitForMessage(said.join(QStringLiteral(", ")), 300);
}

// What the print server says of a job: what became of it, or nothing yet while the report is
// still coming to it (a job made, its document not whole there).
std::optional<JobResult> jobState(ipp_t *answer)
{
    const std::optional<int> state =
        printserver::integer(answer, "job-state", IPP_TAG_JOB, IPP_TAG_ENUM);
    // No job-state gives no result, just as a report still coming does.
    if (!state)
        return std::nullopt;
    const QList<QByteArray> reasons =
        printserver::keywords(answer, "job-state-reasons", IPP_TAG_JOB)
            .value_or(QList<QByteArray>());
    switch (*state) {
    case IPP_JSTATE_COMPLETED:
        return JobResult{JobResult::Outcome::Printed, QString()};
    case IPP_JSTATE_CANCELED:
        return JobResult{JobResult::Outcome::NotPrinted, QStringLiteral("the job was canceled")};
    case IPP_JSTATE_ABORTED:
        return JobResult{JobResult::Outcome::Aborted, reasonOf(answer, reasons)};
    case IPP_JSTATE_STOPPED:
        return JobResult{JobResult::Outcome::Stopped, reasonOf(answer, reasons)};
    case IPP_JSTATE_PENDING:
    case IPP_JSTATE_PROCESSING:
        return JobResult{JobResult::Outcome::Sent, QString()};
    // Held and any other state value go on to the checks below.
    default:
        break;
    }
    // Held: while its document comes, and then only when someone or something holds it.
    if (reasons.contains("job-incoming"))
        return std::nullopt;
    // number-of-documents is checked only when present; a present value that is not read as an
    // integer counts as 0, so the report is still coming.
    if (ippFindAttribute(answer, "number-of-documents", IPP_TAG_ZERO) &&
        printserver::integer(answer, "number-of-documents", IPP_TAG_JOB).value_or(0) < 1)
        return std::nullopt;
    return JobResult{JobResult::Outcome::Held, reasonOf(answer, reasons)};
}

// A job waiting on a printer that is stopped: the printer's own reason.
std::optional<JobResult> printerStopped(Connection &server, const Printer &printer)
{
    Ipp ask = printserver::request(IPP_OP_GET_PRINTER_ATTRIBUTES, printer.queue);
    askFor(ask.get(), {"printer-state", "printer-state-message", "printer-state-reasons"});
    const Reply r = server.ask(std::move(ask));
    // No result unless the server answered and the printer is stopped; the job is then taken as
    // waiting normally.
    if (r.kind != Reply::Kind::Answered ||
        printserver::integer(r.ipp.get(), "printer-state", IPP_TAG_PRINTER, IPP_TAG_ENUM) !=
            IPP_PSTATE_STOPPED)
        return std::nullopt;
    QString why = printserver::serverWords(r.ipp.get(), "printer-state-message", IPP_TAG_PRINTER);
    if (why.isEmpty()) {
        QStringList said;
        for (const QByteArray &k :
             printserver::keywords(r.ipp.get(), "printer-state-reasons", IPP_TAG_PRINTER)
                 .value_or(QList<QByteArray>()))
            if (k != "none")
                said.append(k == "paused" ? QStringLiteral("it was paused")
                                          : QString::fromLatin1(k));
        why = platform::fitForMessage(said.join(QStringLiteral(", ")), 300);
    }
    return JobResult{JobResult::Outcome::Stopped, why};
}

// Waits on the printing clock.
void pause(int seconds, int generation)
{
    // Polls every 50 ms on the printserver clock, so advancing the clock in tests ends the wait;
    // zero seconds returns at once.
    const qint64 until = printserver::clockMs() + seconds * 1000;
    while (printserver::clockMs() < until && !printserver::followingStopped(generation))
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

// Follows a job a few times over two minutes. A job the window was told may still print is told
// what became of it as soon as that is known; a job the print server took is told only when it
// is held, waits on a stopped printer, or ends without printing. A report that has not come
// whole to the print server by then never will (the connection that carried it is long closed):
// its job is canceled, so that "not printed" is so.
void followJob(const Printer &printer, int job, bool taken,
               const std::function<void(const JobResult &)> &later, int generation)
{
    // A wait of its own: the window's is over, however it ended.
    WorkerWait own;
    // Posts nothing after following stopped. Outcomes other than Sent and Printed are also logged.
    // later and the result are captured by value for the window thread.
    const auto tell = [&](const JobResult &known) {
        if (printserver::followingStopped(generation))
            return;
        if (known.outcome != JobResult::Outcome::Sent &&
            known.outcome != JobResult::Outcome::Printed)
            qWarning("print job %d on %s: %s", job, qPrintable(printer.name),
                     qPrintable(known.reason));
        printserver::onWindowThread([later, known] { later(known); });
    };
    bool coming = false;
    // Waits between polls add up to 137 seconds.
    for (const int seconds : {0, 2, 5, 10, 20, 40, 60}) {
        pause(seconds, generation);
        if (printserver::followingStopped(generation))
            return;
        Connection server(own);
        Ipp ask = jobRequest(IPP_OP_GET_JOB_ATTRIBUTES, printer, job);
        askFor(ask.get(), {"job-state", "job-state-reasons", "job-state-message",
                           "job-printer-state-message", "number-of-documents"});
        const Reply r = server.ask(std::move(ask));
        // A refusal ends the polling; any other failure tries again at the next step.
        if (r.kind == Reply::Kind::Refused)
            break;
        if (r.kind != Reply::Kind::Answered)
            continue;
        const std::optional<JobResult> known = jobState(r.ipp.get());
        // Only the last answered poll decides whether the report was still coming when the
        // schedule ended.
        coming = !known;
        if (!known)
            continue;
        if (known->outcome == JobResult::Outcome::Sent) {
            // A printer that is stopped makes the job Stopped, told at once, ending the following.
            if (const std::optional<JobResult> stopped = printerStopped(server, printer)) {
                tell(*stopped);
                return;
            }
            // Taken, printing or waiting its turn: said once, and followed on.
            if (!taken)
                tell(*known);
            taken = true;
            continue;
        }
        // Any other outcome ends the following; Printed is told only when the window was not told
        // the job was taken.
        if (!taken || known->outcome != JobResult::Outcome::Printed)
            tell(*known);
        return;
    }
    // The cancel must be answered before "not printed" is told; otherwise only the warning below
    // is left.
    if (coming && !taken) {
        Connection server(own);
        if (cancelJob(server, printer, job)) {
            tell({JobResult::Outcome::NotPrinted,
                  QStringLiteral("it never reached the print server whole, and its job was "
                                 "canceled")});
            return;
        }
    }
    if (!taken)
        qWarning("print job %d on %s: what became of it is not known", job,
                 qPrintable(printer.name));
}

void sendJob(WorkerWait &wait, const Printer &printer, const QByteArray &pdf, const QString &title,
             JobResult *first, const std::function<void(const JobResult &)> &later)
{
    // Taken before anything is sent, so stopFollowing during the send also ends the follow that
    // comes after.
    const int generation = printserver::followingGeneration();
    // Closed before the job is followed: the window's wait is over by then.
    std::optional<Connection> server(std::in_place, wait);
    Ipp create = printserver::request(IPP_OP_CREATE_JOB, printer.queue);
    // At most 100 characters of the title, cut before UTF-8 encoding.
    ippAddString(create.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr,
                 title.left(100).toUtf8().constData());
    int count = 0;
    cups_option_t *options = nullptr;
    for (const auto &o : printer.options)
        count = cupsAddOption(o.first.constData(), o.second.constData(), count, &options);
    // printer.media goes in only when lpoptions gave no media of their own.
    if (!printer.media.isEmpty() && !cupsGetOption("media", count, options))
        count = cupsAddOption("media", printer.media.toUtf8().constData(), count, &options);
    // Each call encodes only the options belonging to that group, so the two together cover both
    // groups.
    cupsEncodeOptions2(create.get(), count, options, IPP_TAG_OPERATION);
    cupsEncodeOptions2(create.get(), count, options, IPP_TAG_JOB);
    cupsFreeOptions(count, options);

    const Reply created = server->ask(std::move(create));
    if (created.kind != Reply::Kind::Answered) {
        *first = notPrinted(created);
        return;
    }
    const std::optional<int> id = printserver::integer(created.ipp.get(), "job-id", IPP_TAG_JOB);
    // Job ids must be positive; zero or a missing id stops before any document is sent.
    if (!id || *id <= 0) {
        *first = {JobResult::Outcome::Unreadable, QStringLiteral("it gave the job no number")};
        return;
    }
    const int job = *id;

    Ipp send = jobRequest(IPP_OP_SEND_DOCUMENT, printer, job);
    ippAddString(send.get(), IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr,
                 CUPS_FORMAT_PDF);
    ippAddBoolean(send.get(), IPP_TAG_OPERATION, "last-document", 1);
    const Reply sent = server->ask(std::move(send), pdf);
    server.reset();
    // Read after the connection is closed. An answer gives the job's state, or Sent while the
    // report is still coming. A failure before the last piece began, a refusal or an unreachable
    // server is not printed; anything else is Unknown.
    const bool whole = wait.lastPieceBegun();
    if (sent.kind == Reply::Kind::Answered)
        *first = jobState(sent.ipp.get()).value_or(JobResult{JobResult::Outcome::Sent, QString()});
    else if (!whole || sent.kind == Reply::Kind::Refused || sent.kind == Reply::Kind::Unreachable)
        *first = notPrinted(sent);
    else
        *first = {JobResult::Outcome::Unknown, sent.reason};
    const JobResult known = *first;
    // The window hears this unless it stopped waiting first: then it said the report may still
    // print if it had gone whole, or that it was not printed, and then its last piece never went.
    const bool told = wait.reportToWindow();
    const auto tellLater = [&] {
        if (!told && later)
            printserver::onWindowThread([later, known] { later(known); });
    };
    switch (known.outcome) {
    case JobResult::Outcome::Sent:
        // The window is told Sent at most once, so the follow starts as taken.
        tellLater();
        if (later)
            followJob(printer, job, true, later, generation);
        return;
    case JobResult::Outcome::Printed:
    case JobResult::Outcome::NotPrinted:
    case JobResult::Outcome::Held:
    case JobResult::Outcome::Stopped:
    case JobResult::Outcome::Aborted:
        tellLater();
        return;
    case JobResult::Outcome::Unknown:
        // Followed as not taken, so the first definite outcome is told, Printed included.
        if (later)
            followJob(printer, job, false, later, generation);
        return;
    case JobResult::Outcome::Refused:
    case JobResult::Outcome::NoAnswer:
    case JobResult::Outcome::Unreachable:
    case JobResult::Outcome::Unreadable: {
        // A job without its whole document never prints; taken away all the same, on a
        // connection of its own (the window may have asked the first to stop).
        WorkerWait own;
        Connection again(own);
        cancelJob(again, printer, job);
        // When the last piece never began, nothing goes to the window later.
        if (whole)
            tellLater();
        return;
    }
    }
}

} // namespace

QPageSize localePaper()
{
    // Letter where the locale's territory is the United States, A4 everywhere else.
    return QPageSize(QLocale().territory() == QLocale::UnitedStates ? QPageSize::Letter
                                                                    : QPageSize::A4);
}

Printer defaultPrinter()
{
    // Shared so the worker can still write its answer if the call stops waiting first.
    auto wait = std::make_shared<WorkerWait>();
    auto answer = std::make_shared<Printer>();
    const bool answered =
        printserver::runOffThread(wait, [wait, answer] { *answer = askServer(*wait); });
    Printer p;
    if (answered)
        p = *answer;
    else
        p.state = Printer::State::NoAnswer;
    // Any state but Ready, or an invalid paper, falls back to the locale's paper; margins stay
    // only when Ready.
    if (p.state != Printer::State::Ready || !p.paper.isValid())
        p.paper = localePaper();
    if (p.state != Printer::State::Ready)
        p.unprintable = QMarginsF();
    if (p.state == Printer::State::NoAnswer)
        qWarning("the print server did not answer within %d ms", printserver::answerWait());
    else if (p.state == Printer::State::Unreadable || p.state == Printer::State::Refused)
        qWarning("the print server's answer about printers: %s", qPrintable(p.reason));
    return p;
}

JobResult submitPdf(const Printer &printer, const QByteArray &pdf, const QString &title,
                    std::function<void(const JobResult &)> later)
{
    // The printer, document, title and later are captured by value for the worker thread.
    auto wait = std::make_shared<WorkerWait>();
    auto first = std::make_shared<JobResult>();
    const bool answered = printserver::runOffThread(
        wait, [wait, first, printer, pdf, title, later = std::move(later)] {
            sendJob(*wait, printer, pdf, title, first.get(), later);
        });
    JobResult r;
    if (answered)
        r = *first;
    else
        r.outcome =
            wait->lastPieceBegun() ? JobResult::Outcome::Unknown : JobResult::Outcome::NoAnswer;
    switch (r.outcome) {
    case JobResult::Outcome::Refused:
        qWarning("print job refused by %s: %s", qPrintable(printer.name), qPrintable(r.reason));
        break;
    case JobResult::Outcome::Held:
    case JobResult::Outcome::Stopped:
    case JobResult::Outcome::Aborted:
        qWarning("print job taken by %s, which will not print it as it is: %s",
                 qPrintable(printer.name), qPrintable(r.reason));
        break;
    case JobResult::Outcome::NoAnswer:
    case JobResult::Outcome::Unknown:
        qWarning("print job for %s: the print server did not answer within %d ms%s",
                 qPrintable(printer.name), printserver::answerWait(),
                 r.outcome == JobResult::Outcome::Unknown ? " after the document went whole" : "");
        break;
    default:
        break;
    }
    return r;
}

namespace printerscript {
void setAnswerWait(int ms)
{
    printserver::setAnswerWait(ms);
}
void advanceClock(int ms)
{
    printserver::moveClock(ms);
}
// Restores the default answer wait and ends every job still being followed.
void reset()
{
    printserver::setAnswerWait(printserver::DefaultAnswerWait);
    printserver::stopFollowing();
}
} // namespace printerscript

} // namespace platform
