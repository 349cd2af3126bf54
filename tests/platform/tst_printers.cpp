/*
 * Tests how the platform layer finds the default printer and sends PDF jobs to it. The print
 * server is the test's own PrivateCups; one test swaps in a local socket that never answers, and
 * another a scripted server. The one PrivateCups is made in initTestCase and shared by every slot,
 * and QTest runs the slots in the order they are declared. whichPrinter adds the "letter" and "a4"
 * queues that aRefusedJobIsKnown and aServerThatNeverAnswers then use. A job is a one-page PDF
 * from onePage, on the printer's paper. Whether it arrived is judged by counting the server's
 * spooled files.
 */
#include "platform/printers.h"
#include "support/privatecups.h"
#include "support/scriptedcups.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using platform::Printer;

// The printing system as the program asks it: a print server of the test's own, and one that
// takes connections and never answers.
class tst_printers : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void whichPrinter();
    void jobsUseTheQueuesPaper_data();
    void jobsUseTheQueuesPaper();
    void aRefusedJobIsKnown();
    void aServerThatNeverAnswers();
    void aLargeDocumentsWait_data();
    void aLargeDocumentsWait();

private:
    // Lives for the whole test case and is destroyed in cleanupTestCase, before the application
    // ends.
    std::unique_ptr<PrivateCups> cups;
};

namespace {
// One page with a word on it, on the printer's paper.
QByteArray onePage(const Printer &printer)
{
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    {
        // The writer and painter live in this inner block because ending the painter, at its
        // destruction, finishes the PDF; out.data() is read only after that.
        QPdfWriter pdf(&out);
        // The page takes the printer's paper, so pdfinfo can later find that size in the spooled
        // file.
        pdf.setPageSize(printer.paper);
        QPainter painter(&pdf);
        painter.drawText(QPointF(100, 100), QStringLiteral("zevra"));
    }
    return out.data();
}
} // namespace

void tst_printers::initTestCase()
{
    cups = std::make_unique<PrivateCups>();
    // A failure here ends initTestCase, and QTest then runs none of the tests.
    QVERIFY2(cups->error().isEmpty(), qPrintable(cups->error()));
}

void tst_printers::cleanupTestCase()
{
    cups.reset();
}

void tst_printers::whichPrinter()
{
    // None installed.
    Printer p = platform::defaultPrinter();
    // With no queue there is no printer, but the paper still has a value: the locale's.
    QCOMPARE(p.state, Printer::State::None);
    QCOMPARE(p.paper, platform::localePaper());

    // One, not set as the default: it is the printer.
    QVERIFY2(cups->addQueue("letter", {"Letter", "A4"}, "Letter"), qPrintable(cups->error()));
    p = platform::defaultPrinter();
    QCOMPARE(p.state, Printer::State::Ready);
    QCOMPARE(p.name, QString("letter"));

    // Several, none the default: said so, with their names.
    QVERIFY2(cups->addQueue("a4", {"Letter", "A4"}, "A4"), qPrintable(cups->error()));
    p = platform::defaultPrinter();
    QCOMPARE(p.state, Printer::State::NoDefault);
    // The names come back sorted: "a4" is listed before "letter" although it was added after it.
    QCOMPARE(p.installed, QStringList({"a4", "letter"}));
    QCOMPARE(p.paper, platform::localePaper());

    // The user's own default (lpoptions -d), then the server's.
    QTemporaryDir home;
    // HOME points at an empty temporary folder, so the only lpoptions read is the one written
    // below.
    const QByteArray realHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    QVERIFY(QDir(home.path()).mkpath(".cups"));
    {
        // The file is closed at the end of the block, so its line is on disk before defaultPrinter
        // reads it.
        QFile options(home.filePath(".cups/lpoptions"));
        QVERIFY(options.open(QIODevice::WriteOnly));
        options.write("Default a4\n");
    }
    p = platform::defaultPrinter();
    QCOMPARE(p.state, Printer::State::Ready);
    QCOMPARE(p.name, QString("a4"));
    // An instance of the user's own is its queue with the instance's options ("#" starts a
    // comment).
    {
        // Opened write-only again, the file now holds these lines in place of the single Default
        // line.
        QFile options(home.filePath(".cups/lpoptions"));
        QVERIFY(options.open(QIODevice::WriteOnly));
        options.write("# mine\nDest a4/draft media=Letter # for drafts\nDefault a4/draft\n");
    }
    p = platform::defaultPrinter();
    // HOME goes back right after the lookup, before the checks on what it found.
    qputenv("HOME", realHome);
    QCOMPARE(p.state, Printer::State::Ready);
    // The name keeps the instance after the slash, while queue is the printer's own.
    QCOMPARE(p.name, QString("a4/draft"));
    QCOMPARE(p.queue, QString("a4"));
    // The instance's media=Letter wins over the A4 that the queue "a4" has as its default.
    QCOMPARE(p.paper.id(), QPageSize::Letter);
    QCOMPARE(p.media, QString("Letter"));
    QVERIFY2(cups->setDefault("letter"), qPrintable(cups->error()));
    QCOMPARE(platform::defaultPrinter().name, QString("letter"));
}

// The columns are the papers the queue offers, its default, the QPageSize id expected, and the
// page size pdfinfo should print, as "width x height" in points.
void tst_printers::jobsUseTheQueuesPaper_data()
{
    // The rows make queues with their own paper; the "w288h432" row gives its size in points with
    // no named size, so its id is Custom.
    QTest::addColumn<QStringList>("papers");
    QTest::addColumn<QString>("paper");
    QTest::addColumn<int>("paperId");
    QTest::addColumn<QString>("pageSize");
    QTest::newRow("Letter by default")
        << QStringList{"Letter", "A4"} << "Letter" << int(QPageSize::Letter) << "612 x 792";
    QTest::newRow("A4 by default")
        << QStringList{"Letter", "A4"} << "A4" << int(QPageSize::A4) << "595 x 842";
    QTest::newRow("Letter only") << QStringList{"Letter"} << "Letter" << int(QPageSize::Letter)
                                 << "612 x 792";
    QTest::newRow("A5") << QStringList{"A4", "A5"} << "A5" << int(QPageSize::A5) << "420 x 595";
    QTest::newRow("Executive") << QStringList{"Letter", "Executive"} << "Executive"
                               << int(QPageSize::ExecutiveStandard) << "522 x 756";
    QTest::newRow("4 x 6 label") << QStringList{"w288h432"} << "w288h432" << int(QPageSize::Custom)
                                 << "288 x 432";
}

void tst_printers::jobsUseTheQueuesPaper()
{
    QFETCH(QStringList, papers);
    QFETCH(QString, paper);
    QFETCH(int, paperId);
    QFETCH(QString, pageSize);
    // The queue is named after the row with every non-word character removed: "4 x 6 label" gives
    // "4x6label", and "Letter by default" gives "Letterbydefault".
    const QString queue = QString(QTest::currentDataTag()).remove(QRegularExpression("\\W"));
    QVERIFY2(cups->addQueue(queue, papers, paper), qPrintable(cups->error()));
    QVERIFY2(cups->setDefault(queue), qPrintable(cups->error()));
    const Printer p = platform::defaultPrinter();
    QCOMPARE(p.state, Printer::State::Ready);
    QCOMPARE(p.name, queue);
    QCOMPARE(p.paper.id(), QPageSize::PageSizeId(paperId));
    // The expected size is taken from the pageSize column: section 0 of "612 x 792" is 612 and
    // section 2 is 792. Each margin must then be within half a point of its value.
    QCOMPARE(p.paper.size(QPageSize::Point).toSize(),
             QSize(pageSize.section(' ', 0, 0).toInt(), pageSize.section(' ', 2, 2).toInt()));
    // What the printer cannot reach (the queue's imageable area), in points.
    QVERIFY2(qAbs(p.unprintable.left() - 18) < 0.5 && qAbs(p.unprintable.right() - 18) < 0.5 &&
                 qAbs(p.unprintable.top() - 36) < 0.5 && qAbs(p.unprintable.bottom() - 36) < 0.5,
             qPrintable(QString("%1 %2 %3 %4")
                            .arg(p.unprintable.left())
                            .arg(p.unprintable.top())
                            .arg(p.unprintable.right())
                            .arg(p.unprintable.bottom())));

    // The job reaches the queue on that paper.
    const QStringList before = cups->spooled();
    // The job is a real one-page PDF on p.paper, so the page size the queue receives can be read
    // back.
    const platform::JobResult job = platform::submitPdf(p, onePage(p), "zevra");
    QCOMPARE(job.outcome, platform::JobResult::Outcome::Sent);
    // Exactly one new spooled file is expected, and it is read as the last entry of spooled().
    const QStringList after = cups->spooled();
    QCOMPARE(after.size(), before.size() + 1);
    QProcess info;
    info.start("pdfinfo", {after.last()});
    // pdfinfo has 20 seconds to finish; any number of spaces may follow "Page size:".
    QVERIFY(info.waitForFinished(20000));
    const QString text = QString::fromUtf8(info.readAllStandardOutput());
    // The spooled PDF must carry the same point size that the row names for the queue's paper.
    QVERIFY2(text.contains(QRegularExpression("Page size: +" + pageSize + " pts")),
             qPrintable(text));
}

void tst_printers::aRefusedJobIsKnown()
{
    // "a4" was made in whichPrinter; it is set as the default so that defaultPrinter finds it.
    QVERIFY2(cups->setDefault("a4"), qPrintable(cups->error()));
    QVERIFY2(cups->reject("a4"), qPrintable(cups->error()));
    const Printer p = platform::defaultPrinter();
    QCOMPARE(p.name, QString("a4"));
    const int before = cups->spooled().size();
    // The warning is expected as well as kept out of the log: QTest fails the test if it never
    // comes.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("print job refused by a4"));
    const platform::JobResult job = platform::submitPdf(p, onePage(p), "zevra");
    QCOMPARE(job.outcome, platform::JobResult::Outcome::Refused);
    // The printing system's own reason.
    QVERIFY2(job.reason.contains("not accepting jobs"), qPrintable(job.reason));
    // A refused job leaves nothing in the spool.
    QCOMPARE(cups->spooled().size(), before);
}

void tst_printers::aServerThatNeverAnswers()
{
    // Found while CUPS_SERVER still names the working server; this printer is used again below for
    // the job.
    const Printer ready = platform::defaultPrinter();
    QCOMPARE(ready.state, Printer::State::Ready);

    // Takes every connection and says nothing.
    QTemporaryDir dir;
    // Sockets taken from the server have it as their parent, so they stay open in held until
    // silent is destroyed at the end of the test.
    QLocalServer silent;
    QList<QLocalSocket *> held;
    connect(&silent, &QLocalServer::newConnection, this, [&] {
        while (QLocalSocket *s = silent.nextPendingConnection())
            held.append(s);
    });
    // The socket lives in the temporary folder, so its path is new on each run.
    QVERIFY(silent.listen(dir.filePath("silent.sock")));
    const QByteArray server = qgetenv("CUPS_SERVER");
    // The old value is kept in server and put back at the end.
    qputenv("CUPS_SERVER", QFile::encodeName(silent.fullServerName()));
    // The wait for an answer is shortened before the lookups below; reset() puts it back.
    platform::printerscript::setAnswerWait(1000);

    // The window's thread goes on with its events while it waits.
    int ticks = 0;
    QTimer clock;
    // Only a running event loop fires this 10 ms timer, so ticks stays 0 if a wait blocks the
    // thread.
    connect(&clock, &QTimer::timeout, this, [&] { ++ticks; });
    clock.start(10);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("did not answer"));
    const Printer p = platform::defaultPrinter();
    QCOMPARE(p.state, Printer::State::NoAnswer);
    QCOMPARE(p.paper, platform::localePaper());
    QVERIFY(ticks > 0);
    // At least one connection reached the silent server, so NoAnswer came from its silence and not
    // from a failure to connect.
    QVERIFY(!held.isEmpty());

    // A job for a printer whose server stopped answering.
    ticks = 0;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("did not answer"));
    // ready was found against the working server; the job now goes to the silent one named in
    // CUPS_SERVER.
    const platform::JobResult job = platform::submitPdf(ready, onePage(ready), "zevra");
    QCOMPARE(job.outcome, platform::JobResult::Outcome::NoAnswer);
    QVERIFY(ticks > 0);

    // CUPS_SERVER and the answer wait go back for the tests that follow; both lines run only if
    // every check above passed.
    qputenv("CUPS_SERVER", server);
    platform::printerscript::reset();
}

void tst_printers::aLargeDocumentsWait_data()
{
    QTest::addColumn<int>("bytes");
    QTest::addColumn<int>("answeredAt"); // ms on the printing clock after the document went
    // The outcome is kept as an int, so the enum needs no registered metatype to be a column.
    QTest::addColumn<int>("outcome");
    // 5 s, and 5 s for each MB counted to the byte: 14.54 s for 2,000,000 bytes.
    QTest::newRow("2,000,000 bytes, answered at 14 s")
        << 2000000 << 14000 << int(platform::JobResult::Outcome::Sent);
    // The arithmetic behind the limit is 2,000,000 / 1,048,576 ≈ 1.907 MB, times 5 s ≈ 9.54 s,
    // plus 5 s gives 14.54 s. An answer at 14 s falls inside it and the job is Sent; an answer at
    // 15 s falls outside and the job is Unknown.
    QTest::newRow("2,000,000 bytes, answered at 15 s")
        << 2000000 << 15000 << int(platform::JobResult::Outcome::Unknown);
}

// Runs against a ScriptedCups server with one A4 queue, "office", with no margins, spooling into a
// temporary folder.
void tst_printers::aLargeDocumentsWait()
{
    QFETCH(int, bytes);
    QFETCH(int, answeredAt);
    QFETCH(int, outcome);
    QTemporaryDir spool;
    ScriptedCups server;
    ScriptedCups::System system;
    system.queues = {{"office", QPageSize(QPageSize::A4), QMarginsF()}};
    system.spool = spool.path();
    server.install(system);
    const Printer p = platform::defaultPrinter();
    QCOMPARE(p.state, Printer::State::Ready);
    // The server reads the whole document, then takes its time to answer; the window, waiting
    // with its events going on, gives up no sooner than the request may take.
    server.takeTime(IPP_OP_SEND_DOCUMENT, answeredAt);
    // The warning is expected only when the answer comes too late.
    if (outcome == int(platform::JobResult::Outcome::Unknown))
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("after the document went whole"));
    // The document is bytes of '%', not a PDF: only its size matters to the wait.
    const platform::JobResult job = platform::submitPdf(p, QByteArray(bytes, '%'), "zevra");
    QCOMPARE(int(job.outcome), outcome);
    // In both rows the server kept the whole document, even when its answer came after the window
    // had stopped waiting.
    QCOMPARE(QDir(spool.path()).entryList({"job*.pdf"}).size(), 1);
}

QTEST_MAIN(tst_printers)
#include "tst_printers.moc"
