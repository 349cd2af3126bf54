/*
 * Runs a CUPS scheduler of the test's own, in a folder it owns, listening on a local socket, and
 * points the CUPS library and tools at it through the environment. The constructor writes two
 * configuration files, starts cupsd and polls lpstat until the scheduler answers, leaving an error
 * text when it fails. admin runs a command-line tool and keeps its output as the error on failure.
 * Queues get a printer description built here and are left disabled, so jobs stay in the spool as
 * files that spooled lists. The destructor stops the scheduler.
 */
#include "support/privatecups.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#include <cups/cups.h>

namespace {
QString tool(const QString &name)
{
    // Looks in the system folders first, so tools in sbin are found even when they are not on
    // PATH, and falls back to PATH.
    const QString found = QStandardPaths::findExecutable(name, {"/usr/sbin", "/usr/bin", "/sbin"});
    return found.isEmpty() ? QStandardPaths::findExecutable(name) : found;
}

bool write(const QString &path, const QString &text)
{
    QFile f(path);
    // True when the file opened and the write did not fail; an empty text still counts as written.
    return f.open(QIODevice::WriteOnly) && f.write(text.toUtf8()) >= 0;
}

// A printer description offering the papers named, in points. The printer takes PDF as it
// comes, so no filter of cups-filters is needed to accept a job.
QString ppd(const QStringList &papers, const QString &paper)
{
    struct Sheet
    {
        const char *name;
        int width, height;
    };
    // Sizes are in points at 72 per inch, so Letter's 612 x 792 is 8.5 x 11 inches.
    static const Sheet sheets[] = {{"Letter", 612, 792},
                                   {"A4", 595, 842},
                                   {"A5", 420, 595},
                                   {"Executive", 522, 756},
                                   {"w288h432", 288, 432}}; // a 4 x 6 in label
    QString sizes, regions, areas, dimensions;
    for (const Sheet &s : sheets) {
        const QString name = QString::fromLatin1(s.name);
        // Only sheets from this table can be offered; a name in papers that the table lacks
        // produces no entry.
        if (!papers.contains(name))
            continue;
        const QString device =
            QStringLiteral("\"<</PageSize[%1 %2]>>setpagedevice\"\n").arg(s.width).arg(s.height);
        sizes += QStringLiteral("*PageSize %1/%1: ").arg(name) + device;
        regions += QStringLiteral("*PageRegion %1/%1: ").arg(name) + device;
        // Leaves margins of 18 points left and right and 36 points top and bottom; A4 at 595 x 842
        // gives "18 36 577 806".
        areas += QStringLiteral("*ImageableArea %1/%1: \"18 36 %2 %3\"\n")
                     .arg(name)
                     .arg(s.width - 18)
                     .arg(s.height - 36);
        dimensions += QStringLiteral("*PaperDimension %1/%1: \"%2 %3\"\n")
                          .arg(name)
                          .arg(s.width)
                          .arg(s.height);
    }
    // The default paper's name goes into every Default line as given; nothing checks that it is
    // among the papers offered.
    return QStringLiteral("*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n"
                          "*LanguageVersion: English\n*LanguageEncoding: ISOLatin1\n"
                          "*PCFileName: \"TEST.PPD\"\n*Manufacturer: \"Test\"\n"
                          "*Product: \"(Test)\"\n*ModelName: \"Test Printer\"\n"
                          "*ShortNickName: \"Test Printer\"\n*NickName: \"Test Printer\"\n"
                          "*PSVersion: \"(3010.000) 0\"\n*LanguageLevel: \"3\"\n"
                          "*ColorDevice: False\n*DefaultColorSpace: Gray\n*FileSystem: False\n"
                          "*Throughput: \"1\"\n*LandscapeOrientation: Plus90\n"
                          "*TTRasterizer: Type42\n*cupsFilter: \"application/pdf 0 -\"\n"
                          "*OpenUI *PageSize/Media Size: PickOne\n"
                          "*OrderDependency: 10 AnySetup *PageSize\n*DefaultPageSize: %1\n")
               .arg(paper) +
           sizes +
           QStringLiteral("*CloseUI: *PageSize\n*OpenUI *PageRegion/Media Size: PickOne\n"
                          "*OrderDependency: 10 AnySetup *PageRegion\n"
                          "*DefaultPageRegion: %1\n")
               .arg(paper) +
           regions +
           QStringLiteral("*CloseUI: *PageRegion\n*DefaultImageableArea: %1\n").arg(paper) + areas +
           QStringLiteral("*DefaultPaperDimension: %1\n").arg(paper) + dimensions +
           QStringLiteral("*DefaultFont: Courier\n"
                          "*Font Courier: Standard \"(002.004)\" Standard ROM\n");
}
} // namespace

PrivateCups::PrivateCups()
{
    const QString cupsd = tool(QStringLiteral("cupsd"));
    // Both tools are checked before anything is made. Returning here leaves no scheduler running
    // and m_socket empty.
    if (cupsd.isEmpty() || tool(QStringLiteral("lpadmin")).isEmpty()) {
        m_error = QStringLiteral("cupsd or lpadmin not found: install cups (./setup.sh does)");
        return;
    }
    const QDir dir(m_dir.path());
    // Makes the subfolders that the files configuration below refers to.
    for (const char *sub : {"spool", "cache", "state", "log", "tmp"})
        dir.mkpath(QString::fromLatin1(sub));
    const QString socket = dir.filePath(QStringLiteral("cups.sock"));
    const QString conf = dir.filePath(QStringLiteral("cupsd.conf"));
    const QString files = dir.filePath(QStringLiteral("cups-files.conf"));
    // The scheduler listens only on the socket path, with no authentication, and allows every
    // request.
    write(conf, QStringLiteral("Listen %1\nWebInterface No\nBrowsing No\nDefaultAuthType None\n"
                               "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                               "<Policy default>\n  <Limit All>\n    Order deny,allow\n"
                               "  </Limit>\n</Policy>\n")
                    .arg(socket));
    write(files, QStringLiteral("FileDevice Yes\nServerRoot %1\nRequestRoot %1/spool\n"
                                "CacheDir %1/cache\nStateDir %1/state\nTempDir %1/tmp\n"
                                "AccessLog %1/log/access_log\nErrorLog %1/log/error_log\n"
                                "PageLog %1/log/page_log\nPrintcap %1/printcap\n")
                     .arg(dir.path()));

    // Only this server: no default from the environment or the machine's client files.
    qunsetenv("LPDEST");
    qunsetenv("PRINTER");
    m_socket = socket;
    // cupsSetServer(nullptr) makes the library in this process drop any server it had and take it
    // again from the environment just set.
    qputenv("CUPS_SERVER", QFile::encodeName(socket));
    qputenv("CUPS_SERVERROOT", QFile::encodeName(dir.path()));
    cupsSetServer(nullptr);

    m_cupsd.setProcessChannelMode(QProcess::MergedChannels);
    // -f keeps cupsd in the foreground, so QProcess follows it and can stop it; -c and -s name the
    // two files written above.
    m_cupsd.start(cupsd, {"-f", "-c", conf, "-s", files});
    QElapsedTimer waited;
    waited.start();
    // Polls every 100 ms for up to 30 s. If cupsd ends early, its merged output becomes the error.
    while (waited.elapsed() < 30000) {
        if (m_cupsd.state() == QProcess::NotRunning) {
            m_error = QStringLiteral("cupsd ended: ") + QString::fromLocal8Bit(m_cupsd.readAll());
            return;
        }
        QString answer;
        // A successful lpstat clears m_error, so a scheduler that answers leaves no error behind
        // from the failed polls before it.
        if (QFileInfo::exists(socket) && admin(QStringLiteral("lpstat"), {"-r"}, &answer) &&
            answer.trimmed() == QLatin1String("scheduler is running"))
            return;
        QThread::msleep(100);
    }
    m_error = QStringLiteral("cupsd did not answer on ") + socket;
}

PrivateCups::~PrivateCups()
{
    // Asks cupsd to end, kills it after 10 s if it has not, then waits up to 5 s more.
    if (m_cupsd.state() != QProcess::NotRunning) {
        m_cupsd.terminate();
        if (!m_cupsd.waitForFinished(10000))
            m_cupsd.kill();
        m_cupsd.waitForFinished(5000);
    }
}

bool PrivateCups::admin(const QString &program, const QStringList &args, QString *output)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(tool(program), args);
    // A time-out, a crash and a nonzero exit code all count as failure; the error then holds the
    // command line and its output.
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        m_error = program + QLatin1Char(' ') + args.join(QLatin1Char(' ')) + QStringLiteral(": ") +
                  QString::fromLocal8Bit(p.readAll());
        return false;
    }
    if (output)
        *output = QString::fromLocal8Bit(p.readAll());
    // Cleared on success, so m_error always describes the latest call only.
    m_error.clear();
    return true;
}

bool PrivateCups::addQueue(const QString &name, const QStringList &papers, const QString &paper)
{
    // The description file is named after the queue and placed in the private folder. The three
    // steps below stop at the first one that fails.
    const QString file = QDir(m_dir.path()).filePath(name + QStringLiteral(".ppd"));
    // Stopped at once: jobs wait in the spool and no filter ever runs.
    return write(file, ppd(papers, paper)) &&
           admin(QStringLiteral("lpadmin"),
                 {"-p", name, "-v", "file:/dev/null", "-P", file, "-E"}) &&
           admin(QStringLiteral("cupsdisable"), {name});
}

bool PrivateCups::removeQueue(const QString &name)
{
    return admin(QStringLiteral("lpadmin"), {"-x", name});
}

bool PrivateCups::setDefault(const QString &name)
{
    return admin(QStringLiteral("lpadmin"), {"-d", name});
}

bool PrivateCups::reject(const QString &name)
{
    // cupsreject makes the queue refuse new jobs, unlike the disabled state, which still accepts
    // and holds them.
    return admin(QStringLiteral("cupsreject"), {name});
}

QStringList PrivateCups::spooled() const
{
    const QDir spool(QDir(m_dir.path()).filePath(QStringLiteral("spool")));
    QStringList out;
    // Lists the job data files, whose names start with "d", sorted by name and given as full
    // paths.
    for (const QString &f : spool.entryList({QStringLiteral("d*")}, QDir::Files, QDir::Name))
        out.append(spool.filePath(f));
    return out;
}
