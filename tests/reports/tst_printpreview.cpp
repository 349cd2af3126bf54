/*
 * Tests the print preview window from end to end. A small patient window supplies the controls the
 * report reads. A request through the session opens frmprintpreview, and the test then drives its
 * Print, Export and Close buttons. ScriptedCups plays the printing system, and scripted message
 * boxes and file dialogs record what the user would have been told or asked. Before each test,
 * init logs in to a fresh environment, seeds one clinic and one physician profile, makes a
 * temporary folder and installs one A4 printer whose jobs are written there as PDFs. The printed
 * PDFs are then measured with external command-line tools run as processes, so margins, ink, page
 * counts and fonts are checked on the paper itself.
 */
#include "platform/filedialogs.h"
#include "platform/flexgrid.h"
#include "platform/forms.h"
#include "platform/msgbox.h"
#include "platform/printers.h"
#include "platform/program.h"
#include "platform/worker.h"
#include "reports/frmprintpreview.h"
#include "services/session.h"
#include "support/reportdump.h"
#include "support/rtfreader.h"
#include "support/scriptedcups.h"
#include "support/testenv.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
#include <QTimer>

using platform::Forms;
namespace msgs = platform::msgboxscript;
namespace printers = platform::printerscript;

namespace {

// Adds one clinic row and one physician row. The general report needs the physician row:
// failedCompositionShowsNothing deletes it, and the request then ends in "No data available".
void seedProfiles()
{
    db::live().exec("INSERT INTO clinical_profile (clinicname, address, phone1, phone2, email, fax)"
                    " VALUES ('Harbor Clinic', '12 Quay Road', '555-0101', '555-0102',"
                    " 'desk@harbor.example', '555-0109')");
    db::live().exec(
        "INSERT INTO physician_profile (physicianname, address, phoneoffice, mob, email,"
        " fax, qualification, specialization) VALUES ('Dr. Mira Patel', '1 Elm St',"
        " '555-0201', '555-0202', 'mira@harbor.example', '555-0209', 'MD', 'Cardiology')");
}

// The controls of a patient window in miniature, named as the real ones.
void addPatientControls(QWidget *window, const QString &complaint)
{
    // The tests look for these values in the report text, for example "Patient Name: Ann  Lee" and
    // "City : Boston", so the names and texts here must stay as they are.
    window->setObjectName("frmpatientinfo");
    // Each box is a child of the window, so Qt deletes it with the window; nothing else keeps a
    // pointer to it.
    const auto box = [window](const char *name, const QString &text) {
        auto *e = new QLineEdit(text, window);
        e->setObjectName(name);
    };
    box("txtpatientid", "42");
    box("txtfirstname", "Ann");
    box("txtlastname", "Lee");
    box("txtcity", "Boston");
    // The chart number "42" is what printsOnThePage looks for after "Chart ID :" at the right
    // margin.
    auto *label = new QLabel("42", window);
    label->setObjectName("lblchartid");
    // The title and the complaint together give the line "Chief Complaint* : Cough" in the
    // clinicalcc report. The complaint box is also where tests put long multi-line text to make
    // reports of several pages.
    auto *title = new QLabel("Chief Complaint*", window);
    title->setObjectName("lblcc");
    auto *cc = new QTextEdit(window);
    cc->setObjectName("txtcc");
    cc->setPlainText(complaint);
}

// A patient window in miniature.
class StandIn : public QWidget
{
public:
    // The default complaint matches the clinicalcc check in windowShowsTheReport. Other tests pass
    // hundreds or thousands of lines to lengthen the clinicalall report.
    explicit StandIn(const QString &complaint = QStringLiteral("Cough"))
    {
        addPatientControls(this, complaint);
    }
};

// The same as a window of the program, which may be closed while it waits.
class FormStandIn : public platform::Form
{
public:
    // This is a child-kind platform::Form, so Forms::show can load it and unloadForm can close it.
    // closedDuringItsPrintWait needs both, which the plain QWidget of StandIn does not have.
    FormStandIn()
    {
        setKind(Kind::Child);
        setWindowTitle(QStringLiteral("Patient Information Book"));
        addPatientControls(this, QStringLiteral("Cough"));
    }
};

// Waits up to 20 seconds and returns standard output as UTF-8. If the tool cannot start or does
// not finish in time, the result is empty or partial, and the checks that read it fail instead of
// hanging.
QString run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(20000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// A word's box as pdftotext -bbox gives it, in PDF points, with y measured from the top of the
// page. That is why a larger yMin means lower on the page, as narrowPaperKeepsTheLetterheadWhole
// uses.
struct Word
{
    double xMin, yMin, xMax, yMax;
    QString text;
};
// Runs pdftotext -bbox on one page and picks every <word> element out of its XHTML with a regular
// expression. Words come back in the order the tool writes them, which lets tests match runs such
// as "Chart" "ID" ":" "42" by consecutive indexes. The text is taken as written in the markup,
// with entities left undecoded.
QList<Word> words(const QString &pdf, int page)
{
    const QString html = run(
        "pdftotext", {"-bbox", "-f", QString::number(page), "-l", QString::number(page), pdf, "-"});
    QList<Word> out;
    const QRegularExpression re("<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\""
                                " yMax=\"([\\d.]+)\">([^<]*)</word>");
    for (auto it = re.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        out.append({m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(),
                    m.captured(4).toDouble(), m.captured(5)});
    }
    return out;
}

// Page `page` of the PDF as a grey picture, `dpi` pixels to the inch.
QImage rendered(const QString &pdf, int page, int dpi)
{
    // With -gray and -singlefile the tool writes base plus ".pgm" without a page suffix, for
    // example job1.pdf.page.pgm. A later call on the same PDF overwrites that file.
    const QString base = pdf + QStringLiteral(".page");
    run("pdftoppm", {"-gray", "-r", QString::number(dpi), "-f", QString::number(page), "-l",
                     QString::number(page), "-singlefile", pdf, base});
    // If the tool failed, no file exists and the QImage is null, which callers check before
    // reading pixels.
    return QImage(base + QStringLiteral(".pgm"));
}

// Whether anything is drawn in the rectangle (points).
bool inked(const QImage &image, int dpi, const QRectF &points)
{
    // Points become pixels at dpi/72. At 144 dpi a point is two pixels, so the box from (500, 100)
    // to (503, 110) points reads pixels (1000, 200) to (1006, 220). toAlignedRect rounds outward,
    // and the intersection keeps the scan inside the image.
    const QRect r = QRectF(points.topLeft() * dpi / 72.0, points.bottomRight() * dpi / 72.0)
                        .toAlignedRect()
                        .intersected(image.rect());
    // A pixel darker than middle grey (qGray below 128) counts as ink. A rectangle wholly off the
    // image scans nothing and gives false.
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (qGray(image.pixel(x, y)) < 128)
                return true;
    return false;
}

} // namespace

// Each private slot is a QtTest test function, and each _data slot feeds rows to the test of the
// same name. QtTest calls init before every test function and cleanup after it, so no state
// carries over between tests.
class tst_printpreview : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void windowShowsTheReport();
    void failedCompositionShowsNothing();
    void followsThePrintersPaper_data();
    void followsThePrintersPaper();
    void printsOnThePage_data();
    void printsOnThePage();
    void wideLinesArePrintedWhole();
    void narrowPaperKeepsTheLetterheadWhole_data();
    void narrowPaperKeepsTheLetterheadWhole();
    void noPrinterOrAFailedJob();
    void noDefaultAmongSeveral();
    void aPrinterThatAnswersLate();
    void theOutcomeIsThePrintServers_data();
    void theOutcomeIsThePrintServers();
    void aJobTheServerKeepsIsTold_data();
    void aJobTheServerKeepsIsTold();
    void oddAnswersAreToldAsTheyCame_data();
    void oddAnswersAreToldAsTheyCame();
    void closedDuringItsPrintWait_data();
    void closedDuringItsPrintWait();
    void exportWritesRtf();
    void exportAsksAndReports();
    void answersWhileALongReportIsMade_data();
    void answersWhileALongReportIsMade();

private:
    // Sets the session's print source and kind, then asks frmprintpreview to show itself. The
    // result is null when no preview is shown, as failedCompositionShowsNothing and
    // closedDuringItsPrintWait expect.
    frmprintpreview *request(const QString &from, const QString &what, QWidget *source);
    // The general report at 1:15:47 AM on 12/15/2026, US style: a date line of 96 characters.
    frmprintpreview *requestAtUsTime(QWidget *source);
    // One printer, the default, on the paper given; its jobs are written into out.
    ScriptedCups::System office(const QPageSize &paper = QPageSize(QPageSize::A4)) const;
    // Full paths of the job PDFs in the spool folder.
    QStringList printed() const;
    // The database and login, made again for every test in init; seedProfiles writes through it.
    std::unique_ptr<TestEnv> env;
    // Holds both the printer's spool and the export targets; init replaces it for each test.
    std::unique_ptr<QTemporaryDir> out;
    // The scripted print server; install replaces the printers it offers, and cleanup removes it
    // before the environment.
    std::unique_ptr<ScriptedCups> cups;
};

// Order matters here. The environment must exist and be logged in before seedProfiles uses the
// database, and out must exist before office() reads its path. Clearing the scripted messages
// keeps one test's messages out of the next test's counts.
void tst_printpreview::init()
{
    env = std::make_unique<TestEnv>();
    env->login();
    seedProfiles();
    out = std::make_unique<QTemporaryDir>();
    cups = std::make_unique<ScriptedCups>();
    cups->install(office());
    msgs::clear();
}

// Keeps the current default locale, switches to US English only while the report is composed, then
// puts the locale back. The pinned clock is left pinned, so later date lines in the same test see
// the same time.
frmprintpreview *tst_printpreview::requestAtUsTime(QWidget *source)
{
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    platform::pinNow(QDateTime(QDate(2026, 12, 15), QTime(1, 15, 47)));
    frmprintpreview *preview = request("patientinfo", "general", source);
    QLocale::setDefault(before);
    return preview;
}

// The single queue "office" has the given paper and no unprintable margins. Tests change queues,
// refusals or spool on the returned copy and install it again.
ScriptedCups::System tst_printpreview::office(const QPageSize &paper) const
{
    ScriptedCups::System system;
    system.queues = {{"office", paper, QMarginsF()}};
    system.spool = out->path();
    return system;
}

// The jobs the printer took, oldest first.
QStringList tst_printpreview::printed() const
{
    // Only job*.pdf files count, so exported .rtf files and rendered .pgm pictures in the same
    // folder are ignored.
    QStringList jobs = QDir(out->path()).entryList({"job*.pdf"}, QDir::Files);
    std::sort(jobs.begin(), jobs.end(), [](const QString &a, const QString &b) {
        return a.mid(3).toInt() < b.mid(3).toInt();
    });
    // Callers pass these straight to external tools, so names become absolute paths.
    for (QString &job : jobs)
        job = out->filePath(job);
    return jobs;
}

// Undoes what single tests change: answersWhileALongReportIsMade holds the worker and shows
// progress at once, and aPrinterThatAnswersLate shortens the answer wait. The print server goes
// before the environment it was installed beside.
void tst_printpreview::cleanup()
{
    platform::worker::testing::hold(false);
    platform::worker::testing::setProgressAfter(500);
    printers::reset();
    cups.reset();
    env.reset();
}

// Both session fields are set before showFor, since the preview reads the request from the session
// rather than from its arguments.
frmprintpreview *tst_printpreview::request(const QString &from, const QString &what,
                                           QWidget *source)
{
    session().strPrintFrom = from;
    session().strPrintWhat = what;
    return frmprintpreview::showFor(source);
}

void tst_printpreview::windowShowsTheReport()
{
    StandIn source;
    QPointer<frmprintpreview> first = request("patientinfo", "general", &source);
    QVERIFY(first);
    QCOMPARE(first->windowTitle(), QString("Print Preview"));
    QVERIFY(first->isVisible());
    // The preview opens 3060 twips to the right of the main window's left edge and level with its
    // top.
    QCOMPARE(first->geometryTwips().topLeft(),
             QPoint(platform::Form::mainTwips().left() + 3060, platform::Form::mainTwips().top()));
    QCOMPARE(first->size(), QSize(818, 643)); // 12270 x 9645 twips
    QCOMPARE(first->Command1->text(), QString("&Print"));
    QCOMPARE(first->Command1->toolTip(), QString("Print report"));
    QCOMPARE(first->cmdpexport->text(), QString("&Export"));
    QCOMPARE(first->cmdpexport->toolTip(), QString("Save report on disk"));
    QCOMPARE(first->Command4->text(), QString("&Close"));
    QVERIFY(first->rtb->isReadOnly());
    QVERIFY(first->objRTFTable);
    const QString text = first->rtb->toPlainText();
    QVERIFY(text.contains("Patient General Information"));
    QVERIFY(text.contains("Patient Name: Ann  Lee"));
    QVERIFY(text.contains("City : Boston"));

    // A second request replaces the preview with a fresh report.
    QPointer<frmprintpreview> second = request("patientinfo", "clinicalcc", &source);
    QVERIFY(second);
    // The old window goes by deleteLater. Delivering deferred deletes here lets the QPointer
    // clear, so `!first` proves it was destroyed rather than merely hidden.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!first);
    // Only the new window is loaded, so there is at most one preview.
    QCOMPARE(Forms::loaded<frmprintpreview>(), second.data());
    QVERIFY(second->rtb->toPlainText().contains("Chief Complaint* : Cough"));
    QCOMPARE(session().strPrintWhat, QString("clinicalcc"));

    // Close must unload the preview without showing any message.
    second->Command4->click();
    QVERIFY(!Forms::loaded<frmprintpreview>());
    QVERIFY(msgs::shown().isEmpty());
}

void tst_printpreview::failedCompositionShowsNothing()
{
    StandIn source;
    // The first request passes, which shows the profiles are there before the row is deleted.
    QVERIFY(request("patientinfo", "general", &source));
    db::live().exec("DELETE FROM physician_profile");
    // The profile row went away after the request's check: reported, and no half report.
    QVERIFY(!request("patientinfo", "general", &source));
    QVERIFY(!Forms::loaded<frmprintpreview>());
    // Exactly one message, and the program keeps running: a failed composition is reported, not
    // fatal.
    QCOMPARE(msgs::shown().size(), 1);
    QCOMPARE(msgs::shown().first().text, QString("No data available"));
    QVERIFY(!platform::programEnded());
}

// RTF sizes are in twips, 20 to the point, taken from whole points. A4 is 595 x 842 pt, which
// gives 11900 x 16840; Letter is 612 x 792 pt, which gives 12240 x 15840.
void tst_printpreview::followsThePrintersPaper_data()
{
    QTest::addColumn<int>("paperId");
    QTest::addColumn<QString>("rtfPaper");
    QTest::newRow("A4") << int(QPageSize::A4) << "\\paperw11900\\paperh16840";
    QTest::newRow("Letter") << int(QPageSize::Letter) << "\\paperw12240\\paperh15840";
}

void tst_printpreview::followsThePrintersPaper()
{
    QFETCH(int, paperId);
    QFETCH(QString, rtfPaper);
    // The queue is installed with this paper before the request, since the preview reads the
    // printer's paper when it opens.
    const QPageSize paper{QPageSize::PageSizeId(paperId)};
    cups->install(office(paper));
    StandIn source;
    frmprintpreview *preview = request("patientinfo", "general", &source);
    QVERIFY(preview);
    // The preview wraps where the printed page does: the printer's paper less two inches.
    const QSizeF sheet = paper.size(QPageSize::Inch);
    QCOMPARE(preview->rtb->lineWrapMode(), QTextEdit::FixedPixelWidth);
    // Worked example: A4 is 8.27 in wide, so 6.27 in of text at 96 dpi is about 601.9 pixels.
    // Adding twice a document margin of 4 gives about 609.9, which rounds to 610.
    QCOMPARE(preview->rtb->lineWrapColumnOrWidth(),
             qRound((sheet.width() - 2) * preview->rtb->logicalDpiX() +
                    2 * preview->rtb->document()->documentMargin()));
    // The export states the same paper.
    platform::filedialogscript::answer(out->filePath("paper.rtf"));
    preview->cmdpexport->click();
    QFile f(out->filePath("paper.rtf"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray rtf = f.readAll();
    // On failure the test prints the start of the RTF, where the paper size is written.
    QVERIFY2(rtf.contains(rtfPaper.toLatin1()), rtf.left(300).constData());
}

void tst_printpreview::printsOnThePage_data()
{
    QTest::addColumn<int>("paperId");
    QTest::addColumn<QString>("pageSize");
    QTest::newRow("A4") << int(QPageSize::A4) << "595 x 842 pts (A4)";
    QTest::newRow("Letter") << int(QPageSize::Letter) << "612 x 792 pts (letter)";
}

void tst_printpreview::printsOnThePage()
{
    QFETCH(int, paperId);
    QFETCH(QString, pageSize);
    const QPageSize paper{QPageSize::PageSizeId(paperId)};
    cups->install(office(paper));
    QStringList lines;
    // 120 complaint lines make the clinicalall report run to three pages, which the pdfinfo check
    // below expects.
    for (int i = 1; i <= 120; ++i)
        lines.append(QStringLiteral("Visit %1: stable, no new complaints").arg(i));
    StandIn source(lines.join('\n'));
    frmprintpreview *preview = request("patientinfo", "clinicalall", &source);
    QVERIFY(preview);
    // Two clicks must give two separate job files, not one job sent twice or a second click
    // ignored.
    preview->Command1->click();
    preview->Command1->click();
    QVERIFY(msgs::shown().isEmpty());
    // Each Print is a job of its own.
    const QStringList pdfs = printed();
    QCOMPARE(pdfs.size(), 2);
    const QString pdf = pdfs.first();

    const QString info = run("pdfinfo", {pdf});
    // The page count is matched with its newline so that 3 cannot also match 30.
    QVERIFY2(info.contains(QRegularExpression("Pages:\\s+3\\n")), qPrintable(info));
    QVERIFY2(
        info.contains(QRegularExpression("Page size: +" + QRegularExpression::escape(pageSize))),
        qPrintable(info));
    const double width = paper.size(QPageSize::Point).width();

    const QList<Word> page1 = words(pdf, 1);
    // Starts far to the right so that any word's xMin replaces it. The leftmost word must then
    // stand at 72 pt, a one-inch margin.
    double left = 1e9;
    for (const Word &w : page1)
        left = qMin(left, w.xMin);
    QVERIFY2(qAbs(left - 72) < 1, qPrintable(QString::number(left)));
    // The chart number stands at the right margin.
    for (int i = 3; i < page1.size(); ++i) {
        if (page1[i - 3].text == "Chart" && page1[i - 2].text == "ID" && page1[i - 1].text == ":" &&
            page1[i].text == "42") {
            QVERIFY2(qAbs(page1[i].xMax - (width - 72)) < 1,
                     qPrintable(QString::number(page1[i].xMax)));
            left = -1;
        }
    }
    QCOMPARE(left, -1.0);
    // The rule never breaks, not even on A4 where it is wider than the line.
    int rules = 0;
    // Each rule is one word of 96 underscores; a rule broken over two lines would show up as
    // shorter words and lower the count.
    for (const Word &w : page1)
        rules += w.text == QString(96, '_');
    QCOMPARE(rules, 3);

    // The paper holds the document's text and nothing else: no page numbers, no headers.
    const QStringList printed =
        run("pdftotext", {"-raw", pdf, "-"}).split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
    QCOMPARE(printed,
             preview->rtb->toPlainText().split(QRegularExpression("\\s+"), Qt::SkipEmptyParts));
    // The first two lines of pdffonts output are the column heading and its underline, so mid(2)
    // leaves one line per font.
    const QStringList fonts = run("pdffonts", {pdf}).split('\n', Qt::SkipEmptyParts).mid(2);
    QVERIFY(!fonts.isEmpty());
    for (const QString &f : fonts)
        QVERIFY2(f.contains("LiberationMono"), qPrintable(f));
}

void tst_printpreview::wideLinesArePrintedWhole()
{
    // A US date and time make the date line 96 characters; the rules are 96 too. On A4 both are
    // wider than the text and run on into the right margin, as the preview shows them.
    StandIn source;
    frmprintpreview *preview = requestAtUsTime(&source);
    QVERIFY(preview);
    QVERIFY(preview->rtb->toPlainText().contains("Time: 1:15:47 AM"));
    preview->Command1->click();
    QVERIFY(msgs::shown().isEmpty());
    const QStringList pdfs = printed();
    QCOMPARE(pdfs.size(), 1);
    const QString pdf = pdfs.first();

    // On A4 the text area ends one inch from the right edge: 595.28 - 72 = 523.28 pt.
    const double textRight = QPageSize(QPageSize::A4).size(QPageSize::Point).width() - 72;
    const QList<Word> page1 = words(pdf, 1);
    QList<Word> wide;
    // The loop adds the word just before index i, "AM", when the three words before i are "Time:"
    // "1:15:47" "AM". That takes the end of the date line, which is its widest word.
    for (int i = 3; i < page1.size(); ++i)
        if (page1[i - 3].text == "Time:" && page1[i - 2].text == "1:15:47" &&
            page1[i - 1].text == "AM")
            wide.append(page1[i - 1]);
    QCOMPARE(wide.size(), 1);
    for (const Word &w : page1)
        if (w.text == QString(96, '_'))
            wide.append(w);
    // One end of the date line plus three rules.
    QCOMPARE(wide.size(), 4);
    const int dpi = 144;
    const QImage image = rendered(pdf, 1, dpi);
    QVERIFY(!image.isNull());
    for (const Word &w : wide) {
        // Each wide word must end more than 4 pt past the text edge, so it really runs into the
        // margin. Its last 3 pt, 6 pixels at 144 dpi, must hold ink, so it was not clipped at the
        // text edge.
        QVERIFY2(w.xMax > textRight + 4, qPrintable(w.text + " " + QString::number(w.xMax)));
        // Drawn to its end: ink in its last points, past the text's right edge.
        QVERIFY2(inked(image, dpi, QRectF(QPointF(w.xMax - 3, w.yMin), QPointF(w.xMax, w.yMax))),
                 qPrintable(w.text + " is cut at the text's right edge"));
    }
}

void tst_printpreview::narrowPaperKeepsTheLetterheadWhole_data()
{
    QTest::addColumn<QSizeF>("sheet"); // points
    QTest::addColumn<qreal>("reach");  // points unprinted at the right edge
    // The rule count is the room from the left margin (72 pt) to the stop, divided by 4.8 pt per
    // underscore. Executive: (522 - 18 - 72) / 4.8 = 90. A5 with a 36 pt reach: (420 - 36 - 72) /
    // 4.8 = 65. The 4 x 6 label: (288 - 18 - 72) / 4.8 = 41.25, which gives 41.
    QTest::addColumn<int>("rule");     // underscores of 8 pt, 4.8 pt each
    // From the left margin to a quarter inch from the edge, or to the printer's reach.
    QTest::newRow("Executive") << QSizeF(522, 756) << 0.0 << 90;
    QTest::newRow("A5, half an inch out of reach") << QSizeF(420, 595) << 36.0 << 65;
    QTest::newRow("4 x 6 label") << QSizeF(288, 432) << 0.0 << 41;
}

void tst_printpreview::narrowPaperKeepsTheLetterheadWhole()
{
    QFETCH(QSizeF, sheet);
    QFETCH(qreal, reach);
    QFETCH(int, rule);
    ScriptedCups::System system =
        office(QPageSize(sheet, QPageSize::Point, QString(), QPageSize::FuzzyMatch));
    // Only the left and right edges are out of reach, which is the direction the rules and the
    // date line must fit.
    system.queues[0].unprintable = QMarginsF(reach, 0, reach, 0);
    cups->install(system);
    StandIn source;
    frmprintpreview *preview = requestAtUsTime(&source);
    QVERIFY(preview);

    // The preview: rules as long as the paper allows, the date line in two lines.
    const QTextDocument *doc = preview->rtb->document();
    QStringList rules;
    for (const QString &line : doc->toPlainText().split('\n'))
        if (line.startsWith('_'))
            rules.append(line);
    QCOMPARE(rules, QStringList(3, QString(rule, '_')));
    // The first block is the letterhead's first line, so the date line is block 1. At these widths
    // it must wrap to exactly two lines.
    const QTextBlock dateLine = doc->findBlockByNumber(1);
    QVERIFY(dateLine.text().startsWith("Date: 12/15/2026"));
    QCOMPARE(dateLine.layout()->lineCount(), 2);

    // The paper: the same, nothing past the printer's reach, every rule drawn to its end.
    preview->Command1->click();
    QVERIFY(msgs::shown().isEmpty());
    QCOMPARE(printed().size(), 1);
    const QString pdf = printed().first();
    // Nothing may pass the printer's reach, or a quarter inch (18 pt) when the printer reaches the
    // edge. For A5 the bound is 420 - 36 = 384 pt, and for Executive it is 522 - 18 = 504 pt; half
    // a point is allowed for rounding.
    const qreal edge = sheet.width() - qMax(reach, 18.0);
    const QList<Word> page1 = words(pdf, 1);
    const int dpi = 144;
    const QImage image = rendered(pdf, 1, dpi);
    int drawnRules = 0;
    Word date{}, time{};
    for (const Word &w : page1) {
        QVERIFY2(w.xMax <= edge + 0.5, qPrintable(w.text + " " + QString::number(w.xMax)));
        if (w.text == "Date:")
            date = w;
        if (w.text == "Time:")
            time = w;
        // Any word that starts with an underscore must be a whole rule of the expected length, and
        // its end must be inked.
        if (w.text.startsWith('_')) {
            QCOMPARE(w.text, QString(rule, '_'));
            QVERIFY2(
                inked(image, dpi, QRectF(QPointF(w.xMax - 3, w.yMin), QPointF(w.xMax, w.yMax))),
                "a rule is cut");
            ++drawnRules;
        }
    }
    QCOMPARE(drawnRules, 3);
    // The time's top lies below the date's bottom, so the time went to the second line instead of
    // being squeezed or cut.
    QVERIFY2(time.yMin > date.yMax, "the time is on the date's line");
    // Every character the preview shows is on the paper (a word longer than a label's line
    // breaks on both). Read within the margins: a paragraph across a page break is drawn on both
    // pages, clipped.
    const QRegularExpression blanks("\\s+");
    QString onPaper;
    // Reads the number after "Pages:" in pdfinfo's output, up to the end of that line.
    const int pages = run("pdfinfo", {pdf}).section("Pages:", 1).section('\n', 0, 0).toInt();
    const auto points = [](qreal v) { return QString::number(qRound(v)); };
    // Each page is cropped from 71 pt below the top to 71 pt above the bottom, just inside the
    // one-inch margins. On the 432 pt label that leaves a height of 290. Text drawn into a margin
    // across a page break is then not read twice.
    for (int page = 1; page <= pages; ++page)
        onPaper +=
            run("pdftotext",
                {"-raw", "-f", QString::number(page), "-l", QString::number(page), "-x", "0", "-y",
                 "71", "-W", points(sheet.width()), "-H", points(sheet.height() - 142), pdf, "-"});
    // The time must be on the paper even where its line wraps.
    QVERIFY(onPaper.contains("1:15:47"));
    QCOMPARE(onPaper.remove(blanks), preview->rtb->toPlainText().remove(blanks));
}

void tst_printpreview::noPrinterOrAFailedJob()
{
    StandIn source;
    frmprintpreview *preview = request("patientinfo", "general", &source);
    QVERIFY(preview);
    // An empty system has no queues at all, so Print finds no printer.
    cups->install(ScriptedCups::System());
    preview->Command1->click();
    QCOMPARE(msgs::shown().size(), 1);
    QCOMPARE(msgs::shown().last().text,
             QString("No printer is installed. Install a printer, or use Export to save the "
                     "report."));
    QCOMPARE(msgs::shown().last().icon, platform::Icon::Information);
    // The message is only information; the preview stays open so the user can still export.
    QCOMPARE(Forms::loaded<frmprintpreview>(), preview);

    // The preview still opens without a printer (Letter or A4 by locale), and Export works.
    preview->Command4->click();
    preview = request("patientinfo", "general", &source);
    QVERIFY(preview);
    platform::filedialogscript::answer(out->filePath("noprinter.rtf"));
    preview->cmdpexport->click();
    QVERIFY(QFile::exists(out->filePath("noprinter.rtf")));

    // A job the printing system refuses is said so with its reason, not taken as printed.
    ScriptedCups::System refusing = office();
    // The refusal is the print server's reason, and it must reach the user word for word under the
    // fixed first line.
    refusing.refusal = QStringLiteral("Destination \"office\" is not accepting jobs.");
    cups->install(refusing);
    msgs::clear();
    preview->Command1->click();
    QCOMPARE(msgs::shown().size(), 1);
    QCOMPARE(msgs::shown().last().text, QString("The report could not be printed.\n"
                                                "Destination \"office\" is not accepting jobs."));
    QCOMPARE(msgs::shown().last().icon, platform::Icon::Warning);
    QVERIFY(printed().isEmpty());

    // A job that fails on its way is said so; it never reaches the catch-all.
    ScriptedCups::System failing = office();
    // The spool folder does not exist, so the job fails after it was accepted. The message still
    // has exactly two lines, the fixed one and a reason, and the program goes on.
    failing.spool = out->filePath("missing/folder");
    cups->install(failing);
    msgs::clear();
    preview->Command1->click();
    QCOMPARE(msgs::shown().size(), 1);
    const QStringList said = msgs::shown().last().text.split('\n');
    QCOMPARE(said.size(), 2);
    QCOMPARE(said.first(), QString("The report could not be printed."));
    QVERIFY(!said.last().isEmpty());
    QVERIFY(!platform::programEnded());
    QCOMPARE(Forms::loaded<frmprintpreview>(), preview);
}

void tst_printpreview::noDefaultAmongSeveral()
{
    ScriptedCups::System several = office(QPageSize(QPageSize::Letter));
    several.queues.append({"front desk", QPageSize(QPageSize::Letter), QMarginsF()});
    // -1 marks no queue as the default; defaultName is left unset.
    several.defaultQueue = -1;
    cups->install(several);
    StandIn source;
    frmprintpreview *preview = request("patientinfo", "general", &source);
    QVERIFY(preview);
    preview->Command1->click();
    QCOMPARE(msgs::shown().size(), 1);
    // The printers are named in the order they were installed.
    QCOMPARE(msgs::shown().last().text,
             QString("Several printers are installed, but none of them is set as the default "
                     "printer. Set one as the default in the system's printer settings (or with "
                     "the command lpoptions -d and the printer's name), then print again. The "
                     "printers installed: office, front desk."));
    QVERIFY(printed().isEmpty());

    // One printer, not the default: it is the printer.
    several.queues.removeLast();
    cups->install(several);
    msgs::clear();
    preview->Command1->click();
    QVERIFY(msgs::shown().isEmpty());
    QCOMPARE(printed().size(), 1);
}

void tst_printpreview::aPrinterThatAnswersLate()
{
    // The print server answers only when the test lets it.
    cups->install(office(QPageSize(QPageSize::Letter)));
    // From here on the server answers only as many requests as release lets through.
    cups->hold();
    // Checks that the preview wraps for the given paper, by the same formula as
    // followsThePrintersPaper.
    const auto wrapOn = [](frmprintpreview *preview, QPageSize::PageSizeId paper) {
        return preview->rtb->lineWrapColumnOrWidth() ==
               qRound((QPageSize(paper).size(QPageSize::Inch).width() - 2) *
                          preview->rtb->logicalDpiX() +
                      2 * preview->rtb->document()->documentMargin());
    };

    // While the window waits, its events go on; the answers, when they come, are used: which
    // printer is the default, and its paper.
    StandIn source;
    bool waiting = false;
    // A zero-time single shot runs only when the event loop turns. It running before the request
    // returns proves the request's wait keeps events going, and the preview is not loaded yet at
    // that point.
    QTimer::singleShot(0, this, [&] {
        waiting = !Forms::loaded<frmprintpreview>();
        cups->release(2);
    });
    frmprintpreview *preview = request("patientinfo", "general", &source);
    QVERIFY(waiting);
    QVERIFY(preview);
    QVERIFY(wrapOn(preview, QPageSize::Letter));
    // Print asks for the printer again, then hands it the job in two requests.
    QTimer::singleShot(0, this, [&] { cups->release(4); });
    preview->Command1->click();
    QCOMPARE(printed().size(), 1);
    QVERIFY(msgs::shown().isEmpty());

    // A server that never answers: past the wait the preview opens on the locale's paper, and
    // Print says the printer does not answer. The clock went on meanwhile.
    printers::setAnswerWait(200);
    int ticks = 0;
    QTimer clock;
    // Ticks every 10 ms; a count above zero after each wait shows timers kept running during it.
    connect(&clock, &QTimer::timeout, this, [&] { ++ticks; });
    clock.start(10);
    preview->Command4->click();
    preview = request("patientinfo", "general", &source);
    QVERIFY(preview);
    QVERIFY(ticks > 0);
    // With no answer, the preview falls back to the paper of the current locale.
    QVERIFY(wrapOn(preview, platform::localePaper().id()));
    ticks = 0;
    preview->Command1->click();
    QVERIFY(ticks > 0);
    QCOMPARE(msgs::shown().size(), 1);
    QCOMPARE(msgs::shown().last().text,
             QString("The printer does not answer, so the report was not printed. Check that the "
                     "printer and its print server are switched on and connected, then print "
                     "again, or use Export to save the report."));
    QCOMPARE(msgs::shown().last().icon, platform::Icon::Warning);
    // Export asks nothing of the printer.
    platform::filedialogscript::answer(out->filePath("late.rtf"));
    preview->cmdpexport->click();
    QVERIFY(QFile::exists(out->filePath("late.rtf")));
    // The server answers again (the questions still held end, unused): Print prints on the
    // printer's paper, and the preview follows it.
    printers::setAnswerWait(5000);
    cups->hold(false);
    msgs::clear();
    preview->Command1->click();
    QVERIFY(msgs::shown().isEmpty());
    QCOMPARE(printed().size(), 2);
    // A successful Print also brings the preview back to the printer's paper.
    QVERIFY(wrapOn(preview, QPageSize::Letter));
}

void tst_printpreview::theOutcomeIsThePrintServers_data()
{
    QTest::addColumn<int>("operation"); // the request the server is slow or silent to
    QTest::addColumn<int>("way");
    // The first row makes every request slow but under the 5,000 ms bound, so printing succeeds.
    // Rows of 5500 go past the bound; rows of 0 take no time but shape the answer through their
    // way.
    QTest::addColumn<int>("takes"); // ms on the printing clock, the bound being 5,000
    QTest::addColumn<QString>("said");
    QTest::addColumn<QString>("saidLater"); // what follows "... the report sent at <time>: "
    QTest::addColumn<int>("jobs");
    // Shown when the document went out but the wait gave up, so whether it prints is unknown at
    // that moment.
    const QString mayStillPrint("The whole report was sent to the print server, but no answer "
                                "came in time, so the report may still print. Look at the "
                                "printer before printing it again.");
    const int normal = int(ScriptedCups::Way::Normal);
    QTest::newRow("every request answered late, each within its time")
        << 0 << normal << 4000 << QString() << QString() << 1;
    QTest::newRow("no answer before the report went")
        << int(IPP_OP_CREATE_JOB) << normal << 5500
        << QString("The printer does not answer, so the report was not printed. Check that the "
                   "printer and its print server are switched on and connected, then print "
                   "again, or use Export to save the report.")
        << QString() << 0;
    QTest::newRow("the report taken after the wait had given up")
        << int(IPP_OP_SEND_DOCUMENT) << normal << 5500 << mayStillPrint
        << QString("it took the report, which will print on \"office\". Do not print it again.")
        << 1;
    QTest::newRow("the report taken and then canceled")
        << int(IPP_OP_SEND_DOCUMENT) << int(ScriptedCups::Way::Canceled) << 5500 << mayStillPrint
        << QString("the report was not printed (the job was canceled). Print it again if it is "
                   "still needed.")
        << 0;
    QTest::newRow("the report lost on its way, and no answer ever")
        << int(IPP_OP_SEND_DOCUMENT) << int(ScriptedCups::Way::Lost) << 0 << mayStillPrint
        << QString("the report was not printed (it never reached the print server whole, and its "
                   "job was canceled). Print it again if it is still needed.")
        << 0;
    QTest::newRow("the report taken, and no answer ever")
        << int(IPP_OP_SEND_DOCUMENT) << int(ScriptedCups::Way::Silent) << 0 << mayStillPrint
        << QString("it took the report, which will print on \"office\". Do not print it again.")
        << 1;
}

// The row picks the request to slow down and how it is answered, and sets both before Print.
void tst_printpreview::theOutcomeIsThePrintServers()
{
    QFETCH(int, operation);
    QFETCH(int, way);
    QFETCH(int, takes);
    QFETCH(QString, said);
    QFETCH(QString, saidLater);
    QFETCH(int, jobs);
    StandIn source;
    frmprintpreview *preview = request("patientinfo", "general", &source);
    QVERIFY(preview);
    cups->answer(operation, ScriptedCups::Way(way));
    cups->takeTime(operation, takes);
    preview->Command1->click();
    // Rows with no immediate message must show none at all.
    QCOMPARE(msgs::shown().size(), said.isEmpty() ? 0 : 1);
    if (!said.isEmpty()) {
        QCOMPARE(msgs::shown().first().text, said);
        QCOMPARE(msgs::shown().first().icon, platform::Icon::Warning);
    }
    // What the print server tells later is told then, the preview open or not.
    if (!saidLater.isEmpty()) {
        // The preview is closed first, so that the later message is shown to be told without it.
        preview->Command4->click();
        // The printing clock runs on (never past a request's time at once) while it is asked
        // after.
        QTRY_VERIFY((printers::advanceClock(4000), msgs::shown().size() == 2));
        const QString later = msgs::shown().last().text;
        QVERIFY2(later.startsWith("The print server has now answered about the report sent at ") &&
                     later.endsWith(": " + saidLater),
                 qPrintable(later));
    }
    // A job file counts as printed only in the rows where the server keeps the document.
    QCOMPARE(printed().size(), jobs);
    // A report not printed never went whole: the server had no document to print.
    if (said.startsWith("The printer does not answer"))
        QVERIFY(!cups->operations().contains(IPP_OP_SEND_DOCUMENT));
}

void tst_printpreview::aJobTheServerKeepsIsTold_data()
{
    // The three rows hold the job, leave it pending behind a stopped printer, or abort it a second
    // after it was taken.
    QTest::addColumn<int>("state"); // the job's once its document is in
    QTest::addColumn<QByteArray>("reasons");
    QTest::addColumn<QString>("stoppedBecause"); // the printer's, when it is stopped
    QTest::addColumn<int>("then");               // the job's a second later (0: no change)
    QTest::addColumn<QString>("printerSaid");    // with it
    QTest::addColumn<QString>("said");           // at Print
    QTest::addColumn<QString>("saidLater");      // %1: the time the report was sent
    QTest::newRow("held until released")
        << int(IPP_JSTATE_HELD) << QByteArray("job-hold-until-specified") << QString() << 0
        << QString()
        << QString("The print server holds the report (it is held until someone releases it), so "
                   "it does not print until it is released. Release it in the system's printer "
                   "settings, or ask whoever looks after the printers; do not print it again.")
        << QString();
    QTest::newRow("a printer stopped, out of paper")
        << int(IPP_JSTATE_PENDING) << QByteArray("none") << "Out of paper" << 0 << QString()
        << QString()
        << QString("The printer \"office\" is stopped (Out of paper), so the report sent at %1 "
                   "waits at the print server and prints once the printer is started again. Do "
                   "not print it again; ask whoever looks after the printers to start it.");
    QTest::newRow("aborted a second after it was taken")
        << int(IPP_JSTATE_PROCESSING) << QByteArray("job-printing") << QString()
        << int(IPP_JSTATE_ABORTED) << "Paper jam\tin tray 2" << QString()
        << QString("The report sent at %1 was not printed: the print server stopped its job "
                   "(Paper jam in tray 2). Print it again once the printer \"office\" works.");
}

void tst_printpreview::aJobTheServerKeepsIsTold()
{
    QFETCH(int, state);
    QFETCH(QByteArray, reasons);
    QFETCH(QString, stoppedBecause);
    QFETCH(int, then);
    QFETCH(QString, printerSaid);
    QFETCH(QString, said);
    QFETCH(QString, saidLater);
    ScriptedCups::System system = office();
    system.jobState = state;
    system.jobReasons = reasons;
    system.stoppedBecause = stoppedBecause;
    cups->install(system);
    // The clock is pinned, so the send time in the later message is known and can be formatted the
    // same way.
    const QDateTime sentAt(QDate(2026, 12, 15), QTime(9, 41));
    platform::pinNow(sentAt);
    StandIn source;
    frmprintpreview *preview = request("patientinfo", "general", &source);
    QVERIFY(preview);
    preview->Command1->click();
    QCOMPARE(msgs::shownTexts(), said.isEmpty() ? QStringList() : QStringList{said});
    // Installing the changed system plays the job's state changing at the server after Print
    // returned.
    if (then != 0) {
        system.jobState = then;
        system.jobPrinterMessage = printerSaid;
        cups->install(system);
    }
    if (!saidLater.isEmpty()) {
        // Followed on the printing clock, told whether or not the preview is still open.
        preview->Command4->click();
        // Each try moves the printing clock by a second, until the follow-up message appears.
        QTRY_VERIFY((printers::advanceClock(1000), msgs::shown().size() == 1));
        QCOMPARE(msgs::shown().last().text,
                 saidLater.arg(QLocale().toString(sentAt.time(), QLocale::ShortFormat)));
        QCOMPARE(msgs::shown().last().icon, platform::Icon::Warning);
    }
    // The clock is let go before the last check, so a failing check does not leave it pinned.
    platform::unpinNow();
    // In every row the document reached the server, so a job file exists even when the job did not
    // print.
    QCOMPARE(printed().size(), 1);
}

void tst_printpreview::oddAnswersAreToldAsTheyCame_data()
{
    // 0 applies the odd answer to every request. -1 is the "no print server" row, where the server
    // address itself is moved.
    QTest::addColumn<int>("operation"); // the request answered oddly (0: every one)
    QTest::addColumn<int>("way");
    QTest::addColumn<QStringList>("queues"); // names; the first is the default unless named
    QTest::addColumn<QString>("defaultName");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<QSizeF>("paper"); // mm
    QTest::addColumn<int>("more");     // printers listed besides, or papers offered besides
    QTest::addColumn<QString>("said");
    QTest::addColumn<int>("jobs");
    const int normal = int(ScriptedCups::Way::Normal);
    const QStringList office{"office"};
    const QSizeF a4(210, 297);
    const QString unreadable("The print server's answer could not be read (%1), so the report was "
                             "not printed. Ask whoever looks after the printers to check the "
                             "print server, or use Export to save the report.");
    // A reply that ends early must be reported as cut off, not read as far as it goes.
    QTest::newRow("cut off") << int(IPP_OP_GET_PRINTER_ATTRIBUTES) << int(ScriptedCups::Way::CutOff)
                             << office << QString() << QString() << a4 << 0
                             << unreadable.arg("it was cut off") << 0;
    QTest::newRow("garbage") << int(IPP_OP_CUPS_GET_DEFAULT) << int(ScriptedCups::Way::Garbage)
                             << office << QString() << QString() << a4 << 0
                             << unreadable.arg("it was not in the form a print server answers in")
                             << 0;
    QTest::newRow("no HTTP") << 0 << int(ScriptedCups::Way::NotHttp) << office << QString()
                             << QString() << a4 << 0
                             << unreadable.arg("it was not in the form a print server answers in")
                             << 0;
    // Oversized replies, whether their size is announced or they just keep coming, are stopped at
    // 4 MB with the same reason.
    QTest::newRow("200 MB, announced")
        << int(IPP_OP_GET_PRINTER_ATTRIBUTES) << int(ScriptedCups::Way::Huge) << office << QString()
        << QString() << a4 << 0 << unreadable.arg("it was larger than 4 MB") << 0;
    QTest::newRow("160,000 nested collections")
        << int(IPP_OP_GET_PRINTER_ATTRIBUTES) << int(ScriptedCups::Way::Nested) << office
        << QString() << QString() << a4 << 0
        << unreadable.arg("it was not in the form a print server answers in") << 0;
    QTest::newRow("200 MB, streamed")
        << int(IPP_OP_GET_PRINTER_ATTRIBUTES) << int(ScriptedCups::Way::Streamed) << office
        << QString() << QString() << a4 << 0 << unreadable.arg("it was larger than 4 MB") << 0;
    const QString notOnServer("The default printer \"%1\" is not on the print server, so the "
                              "report was not printed. Set a printer that is installed as the "
                              "default in the system's printer settings (or with the command "
                              "lpoptions -d and the printer's name), then print again.");
    QTest::newRow("a default the server does not have")
        << 0 << normal << office << "front-desk" << QString() << a4 << 0
        << notOnServer.arg("front-desk") << 0;
    // Never the queue "nu": the printer named, or none.
    QTest::newRow("a default named nu/evil")
        << 0 << normal << QStringList{"nu"} << "nu/evil" << QString() << a4 << 0
        << notOnServer.arg("nu/evil") << 0;
    QTest::newRow("a job refused with its reason")
        << 0 << normal << office << QString() << "Tray 2 is out of paper." << a4 << 0
        << "The report could not be printed.\nTray 2 is out of paper." << 0;
    // The expected text shows how the reason is cleaned: the direction mark becomes U+FFFD and the
    // line break becomes a space.
    QTest::newRow("a reason with line breaks and direction marks")
        << 0 << normal << office << QString() << QString::fromUtf8("Tray\u202E 2\nempty") << a4 << 0
        << QString::fromUtf8("The report could not be printed.\nTray\uFFFD 2 empty") << 0;
    // The bell character becomes U+FFFD and the tab becomes a space.
    QTest::newRow("a reason with a control character and tabs")
        << 0 << normal << office << QString() << QString::fromUtf8("Tray 2\x07:\tempty") << a4 << 0
        << QString::fromUtf8("The report could not be printed.\nTray 2\uFFFD: empty") << 0;
    // A long reason is cut to its first 300 characters, followed by "...".
    QTest::newRow("a reason of 32,000 bytes")
        << 0 << normal << office << QString() << QString(32000, 'z') << a4 << 0
        << "The report could not be printed.\n" + QString(300, 'z') + "..." << 0;
    // 88.9 x 152.4 mm is 3.5 x 6 in. It meets the smallest size the 1 mm row names, 3.5 in wide
    // and 3 in long, so the job prints.
    QTest::newRow("a paper 3.5 in wide") << 0 << normal << office << QString() << QString()
                                         << QSizeF(88.9, 152.4) << 0 << QString() << 1;
    QTest::newRow("a paper 1 mm wide")
        << 0 << normal << office << QString() << QString() << QSizeF(1, 297) << 0
        << QString("The report was not printed: the paper of the printer \"office\" is 1 x 297 mm, "
                   "too small for a report with its one-inch margins, which needs paper at "
                   "least 88.9 mm (3.5 in) wide and 76.2 mm (3 in) long. Choose a larger paper for "
                   "the printer in the system's printer settings, then print again, or use Export "
                   "to save the report.")
        << 0;
    QTest::newRow("5,000 papers") << 0 << normal << office << QString() << QString() << a4 << 5000
                                  << QString() << 1;
    // The expected message goes on with eight of the generated queue names.
    QStringList names;
    for (int i = 1; i <= 9; ++i)
        names.append(QString("ward-%1").arg(i, 5, 10, QChar('0')));
    // Two named queues plus 9,998 more make 10,000. Ten names are shown: "office", the
    // 200-character name cut to 60 with "...", and the eight generated ones, followed by "and
    // 9,990 more" (10,000 - 10), in the locale's grouping.
    QTest::newRow("10,000 printers, none the default")
        << 0 << normal << QStringList{"office", QString(200, 'x')} << "-" << QString() << a4 << 9998
        << QString("Several printers are installed, but none of them is set as the default "
                   "printer. Set one as the default in the system's printer settings (or with "
                   "the command lpoptions -d and the printer's name), then print again. The "
                   "printers installed: office, %1..., %2 and %3 more.")
               .arg(QString(60, 'x'), names.mid(0, 8).join(", "), QLocale().toString(9990))
        << 0;
    // The -1 row points CUPS_SERVER at a socket path in the temporary folder where no server
    // listens.
    QTest::newRow("no print server")
        << -1 << normal << office << QString() << QString() << a4 << 0
        << QString("The print server could not be reached, so the report was not printed. Check "
                   "that the printing system is running and that the print server is switched on "
                   "and connected, then print again, or use Export to save the report.")
        << 0;
}

void tst_printpreview::oddAnswersAreToldAsTheyCame()
{
    QFETCH(int, operation);
    QFETCH(int, way);
    QFETCH(QStringList, queues);
    QFETCH(QString, defaultName);
    QFETCH(QString, refusal);
    QFETCH(QSizeF, paper);
    QFETCH(int, more);
    QFETCH(QString, said);
    QFETCH(int, jobs);
    ScriptedCups::System system =
        office(QPageSize(paper, QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch));
    system.queues[0].name = queues.first();
    for (const QString &name : queues.mid(1))
        system.queues.append({name, system.queues[0].paper, QMarginsF()});
    if (defaultName == "-")
        system.defaultQueue = -1;
    else
        system.defaultName = defaultName;
    system.refusal = refusal;
    (system.defaultQueue < 0 ? system.morePrinters : system.morePapers) = more;
    cups->install(system);
    // The -1 of the "no print server" row is not a request number, so it is turned into 0 before
    // answer is called.
    cups->answer(qMax(operation, 0), ScriptedCups::Way(way));
    // The address is saved before it is changed and restored right after Print, so later rows and
    // tests reach the scripted server.
    const QByteArray server = qgetenv("CUPS_SERVER");
    if (operation < 0)
        qputenv("CUPS_SERVER", QFile::encodeName(out->filePath("no-server.sock")));

    StandIn source;
    frmprintpreview *preview = request("patientinfo", "general", &source);
    QVERIFY(preview);
    // The preview opens whatever the answer, on a paper that holds the report.
    if (said.isEmpty() || jobs == 0)
        QVERIFY(preview->rtb->lineWrapColumnOrWidth() > 100);
    // Opening the preview tells the user nothing; the message comes at Print.
    QVERIFY(msgs::shown().isEmpty());
    preview->Command1->click();
    qputenv("CUPS_SERVER", server);
    QCOMPARE(msgs::shown().size(), said.isEmpty() ? 0 : 1);
    if (!said.isEmpty())
        QCOMPARE(msgs::shown().first().text, said);
    QCOMPARE(printed().size(), jobs);
    QVERIFY(!cups->printersNamed().contains("nu"));
}

void tst_printpreview::closedDuringItsPrintWait_data()
{
    QTest::addColumn<bool>("preview"); // else the window that asked for the report
    QTest::addColumn<QString>("refusal");
    QTest::newRow("the requesting window") << false << QString();
    QTest::newRow("the preview, the job taken") << true << QString();
    QTest::newRow("the preview, the job refused") << true << QStringLiteral("paper jam");
}

// A window closed while the print server is waited for: the window that asked for a report gets
// no preview (it would show none of its patient), and a preview closed during its Print is still
// told what became of the report.
void tst_printpreview::closedDuringItsPrintWait()
{
    QFETCH(bool, preview);
    QFETCH(QString, refusal);
    ScriptedCups::System system = office();
    system.refusal = refusal;
    cups->install(system);
    // The requesting window is a real program form, so it can be closed while the request waits.
    auto *source = Forms::show<FormStandIn>();
    QPointer<frmprintpreview> shown;
    if (preview) {
        // In the preview rows the preview is opened before the hold, so it opens normally.
        shown = request("patientinfo", "general", source);
        QVERIFY(shown);
    }
    cups->hold();
    bool closedWhileWaiting = false;
    // Runs inside the wait that the hold causes. It closes the chosen window, records whether it
    // really closed and hid, and only then releases the server.
    QTimer::singleShot(0, this, [&] {
        platform::Form *closing = preview ? static_cast<platform::Form *>(shown.data()) : source;
        closing->unloadForm();
        closedWhileWaiting = closing->wasClosed() && !closing->frame()->isVisible();
        cups->hold(false);
    });
    if (preview) {
        shown->Command1->click();
        // The close happened while Print was still waiting.
        QVERIFY(closedWhileWaiting);
        QCOMPARE(printed().size(), refusal.isEmpty() ? 1 : 0);
        QCOMPARE(msgs::shownTexts(),
                 refusal.isEmpty()
                     ? QStringList()
                     : QStringList{QStringLiteral("The report could not be printed.\n") + refusal});
        // The closed preview is deleted later, so the test waits until its QPointer clears.
        QTRY_VERIFY(!shown);
    } else {
        // The window that asked was closed during the wait, so the request returns null and shows
        // nothing, not even a message.
        QVERIFY(!request("patientinfo", "general", source));
        QVERIFY(closedWhileWaiting);
        QVERIFY(!Forms::loaded<frmprintpreview>());
        QVERIFY(msgs::shown().isEmpty());
    }
}

void tst_printpreview::exportWritesRtf()
{
    // Patient text goes out as text, whatever it holds.
    StandIn source(QStringLiteral("}{\\rtf1\\par <b>x</b> \u20AC \u00DF \u03A9 \u4E2D ") +
                   QString::fromUtf8("\xF0\x9F\x98\x80") + QStringLiteral("\tend\nline two"));
    frmprintpreview *preview = request("patientinfo", "clinicalall", &source);
    QVERIFY(preview);
    // The answer has no suffix, and Export adds ".rtf".
    platform::filedialogscript::answer(out->filePath("report"));
    preview->cmdpexport->click();
    // Exactly one dialog was asked, and its title is recorded.
    QCOMPARE(platform::filedialogscript::asked(), QStringList{"Save Print Report"});
    QFile f(out->filePath("report.rtf")); // the suffix is added
    QVERIFY(f.open(QIODevice::ReadOnly));
    const RtfDocument back = readRtf(f.readAll());
    QVERIFY2(back.error.isEmpty(), qPrintable(back.error));
    // Reads the exported RTF back with the support reader and compares its dump with a dump of the
    // preview's document, so text and structure must match.
    QCOMPARE(dumpRtf(back), dumpDocument(*preview->rtb->document()));
    QVERIFY(msgs::shown().isEmpty());
}

void tst_printpreview::exportAsksAndReports()
{
    StandIn source;
    frmprintpreview *preview = request("patientinfo", "general", &source);
    QVERIFY(preview);
    const QString file = out->filePath("old.rtf");
    // Reads the file anew on each call, giving an empty array if it cannot be opened.
    const auto content = [&] {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    // Cancel: silent, nothing written, and the next Export asks again.
    preview->cmdpexport->click();
    QVERIFY(msgs::shown().isEmpty());
    // Replacing asks first; No keeps the old file, Yes replaces it whole.
    platform::filedialogscript::answer(file);
    msgs::answer(QMessageBox::No);
    preview->cmdpexport->click();
    // Two dialogs so far, the cancelled one and this one, which shows that a cancel does not stop
    // the next Export from asking.
    QCOMPARE(platform::filedialogscript::asked().size(), 2);
    QCOMPARE(msgs::shown().size(), 1);
    QCOMPARE(msgs::shown().last().text,
             QString("old.rtf already exists. Do you want to replace it?"));
    // Answering No leaves the old bytes untouched.
    QCOMPARE(content(), QByteArray("old"));
    platform::filedialogscript::answer(file);
    msgs::answer(QMessageBox::Yes);
    preview->cmdpexport->click();
    // Answering Yes replaces the whole file, so it now starts with the RTF header instead of
    // "old".
    QVERIFY(content().startsWith("{\\rtf1"));

    // A folder that cannot be written: the reason is given.
    QFile blocker(out->filePath("notafolder"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    msgs::clear();
    platform::filedialogscript::answer(out->filePath("notafolder/report.rtf"));
    preview->cmdpexport->click();
    QCOMPARE(msgs::shown().size(), 1);
    // The message names the path with native separators, followed by ": " and a reason.
    QVERIFY2(msgs::shown().last().text.startsWith(
                 "The report could not be saved to " +
                 QDir::toNativeSeparators(out->filePath("notafolder/report.rtf")) + ": "),
             qPrintable(msgs::shown().last().text));
    QVERIFY(!platform::programEnded());
}

void tst_printpreview::answersWhileALongReportIsMade_data()
{
    QTest::addColumn<bool>("printing");
    QTest::addColumn<bool>("closed"); // the preview is closed while the report is made
    QTest::newRow("preview") << false << false;
    QTest::newRow("preview closed meanwhile") << false << true;
    QTest::newRow("print") << true << false;
    QTest::newRow("print, preview closed meanwhile") << true << true;
}

void tst_printpreview::answersWhileALongReportIsMade()
{
    QFETCH(bool, printing);
    QFETCH(bool, closed);
    QStringList lines;
    // 3000 lines make the report long enough that making it runs on the worker, with progress
    // shown.
    for (int i = 1; i <= 3000; ++i)
        lines.append(QStringLiteral("Visit %1: stable, blood pressure 120/80, no new complaints, "
                                    "review in six months")
                         .arg(i));
    StandIn source(lines.join('\n'));
    QPointer<frmprintpreview> preview;
    QString shown;
    // When printing, the preview is opened first, before the worker is held, and its text is kept
    // to compare with the paper.
    if (printing) {
        preview = request("patientinfo", "clinicalall", &source);
        QVERIFY(preview);
        shown = preview->rtb->toPlainText();
    }

    // The work waits on the hold until the window, its events going on, has shown its progress.
    platform::worker::testing::setProgressAfter(0);
    platform::worker::testing::hold(true);
    QPointer<frmprintpreview> during;
    bool previewLoaded = false;
    QString progress;
    QTimer turn;
    // Sixty seconds. If the hold or the dialog never comes, the timer still goes on and the checks
    // fail instead of the test hanging.
    QDeadlineTimer guard(60000); // a hang fails instead
    // The timer fires on every turn of the event loop. It acts only once the worker is held and a
    // progress dialog is visible, or once the guard has expired.
    connect(&turn, &QTimer::timeout, this, [&] {
        if (platform::worker::testing::held() == 0 && !guard.hasExpired())
            return;
        QProgressDialog *dialog = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<QProgressDialog *>(w); d && d->isVisible())
                dialog = d;
        if (!dialog && !guard.hasExpired())
            return;
        turn.stop();
        progress = dialog ? dialog->labelText() : QStringLiteral("no progress shown");
        // The preview must already be loaded while its report is being made.
        during = Forms::loaded<frmprintpreview>();
        previewLoaded = during;
        // Closing during the work plays the user closing the preview before the report is done.
        if (closed && during)
            during->Command4->click();
        // Released last, so the worker finishes only after the window's state has been recorded.
        platform::worker::testing::hold(false);
    });
    turn.start(0);
    if (printing)
        preview->Command1->click();
    else
        preview = request("patientinfo", "clinicalall", &source);
    turn.stop();
    // Printing and previewing use different progress texts.
    QCOMPARE(progress, printing ? QString("Preparing the report for the printer...")
                                : QString("Preparing the report..."));
    QVERIFY(previewLoaded);
    // No progress dialog may stay visible once the work is done.
    for (QWidget *w : QApplication::topLevelWidgets())
        QVERIFY(!qobject_cast<QProgressDialog *>(w) || !w->isVisible());
    QVERIFY(msgs::shown().isEmpty());

    if (!printing) {
        // Closed while it was made: no preview, and the window goes.
        QCOMPARE(!preview, closed);
        QCOMPARE(!Forms::loaded<frmprintpreview>(), closed);
        // Deferred deletes are delivered so that `during` clears if the closed window was deleted.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(!during, closed);
        if (!closed)
            QVERIFY(preview->rtb->toPlainText().contains("Visit 3000: stable"));
        return;
    }
    // Printed whole all the same, word for word as the preview showed it.
    QCOMPARE(printed().size(), 1);
    const QString pdf = printed().first();
    const QString info = run("pdfinfo", {pdf});
    // Two or more digits: the long report prints on at least ten pages.
    QVERIFY2(info.contains(QRegularExpression("Pages:\\s+\\d\\d+\\n")), qPrintable(info));
    const QRegularExpression blanks("\\s+");
    // The whole report is printed, word for word as the preview showed it, even when the preview
    // was closed during the work.
    QCOMPARE(run("pdftotext", {"-raw", pdf, "-"}).split(blanks, Qt::SkipEmptyParts),
             shown.split(blanks, Qt::SkipEmptyParts));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(!preview, closed);
}

// Builds the application and runs every test in the class; the tests need widgets, which
// QApplication provides.
QTEST_MAIN(tst_printpreview)
#include "tst_printpreview.moc"
