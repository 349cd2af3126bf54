#include "platform/filedialogs.h"
#include "platform/flexgrid.h"
#include "platform/forms.h"
#include "platform/msgbox.h"
#include "platform/printers.h"
#include "platform/program.h"
#include "reports/frmprintpreview.h"
#include "services/session.h"
#include "support/reportdump.h"
#include "support/rtfreader.h"
#include "support/testenv.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

using platform::Forms;
namespace msgs = platform::msgboxscript;

namespace {

void seedProfiles()
{
    db::exec("INSERT INTO clinical_profile (clinicname, address, phone1, phone2, email, fax)"
             " VALUES ('Harbor Clinic', '12 Quay Road', '555-0101', '555-0102',"
             " 'desk@harbor.example', '555-0109')");
    db::exec("INSERT INTO physician_profile (physicianname, address, phoneoffice, mob, email,"
             " fax, qualification, specialization) VALUES ('Dr. Mira Patel', '1 Elm St',"
             " '555-0201', '555-0202', 'mira@harbor.example', '555-0209', 'MD', 'Cardiology')");
}

// A patient window in miniature, its controls named as the real ones.
class StandIn : public QWidget
{
public:
    explicit StandIn(const QString &complaint = QStringLiteral("Cough"))
    {
        setObjectName("frmpatientinfo");
        const auto box = [this](const char *name, const QString &text) {
            auto *e = new QLineEdit(text, this);
            e->setObjectName(name);
        };
        box("txtpatientid", "42");
        box("txtfirstname", "Ann");
        box("txtlastname", "Lee");
        box("txtcity", "Boston");
        auto *label = new QLabel("42", this);
        label->setObjectName("lblchartid");
        auto *title = new QLabel("Chief Complaint*", this);
        title->setObjectName("lblcc");
        auto *cc = new QTextEdit(this);
        cc->setObjectName("txtcc");
        cc->setPlainText(complaint);
    }
};

QString run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(20000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

struct Word
{
    double xMin, yMin, xMax, yMax;
    QString text;
};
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
    const QString base = pdf + QStringLiteral(".page");
    run("pdftoppm", {"-gray", "-r", QString::number(dpi), "-f", QString::number(page), "-l",
                     QString::number(page), "-singlefile", pdf, base});
    return QImage(base + QStringLiteral(".pgm"));
}

// Whether anything is drawn in the rectangle (points).
bool inked(const QImage &image, int dpi, const QRectF &points)
{
    const QRect r = QRectF(points.topLeft() * dpi / 72.0, points.bottomRight() * dpi / 72.0)
                        .toAlignedRect()
                        .intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (qGray(image.pixel(x, y)) < 128)
                return true;
    return false;
}

} // namespace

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
    void noPrinterOrAFailedJob();
    void exportWritesRtf();
    void exportAsksAndReports();

private:
    frmprintpreview *request(const QString &from, const QString &what, QWidget *source);
    std::unique_ptr<TestEnv> env;
    std::unique_ptr<QTemporaryDir> out;
    int jobs = 0;
    QPageSize::PageSizeId paper = QPageSize::A4;
};

void tst_printpreview::init()
{
    env = std::make_unique<TestEnv>();
    env->login();
    seedProfiles();
    out = std::make_unique<QTemporaryDir>();
    jobs = 0;
    paper = QPageSize::A4;
    platform::printerscript::install([this] {
        auto p = std::make_unique<QPrinter>(QPrinter::HighResolution);
        p->setOutputFormat(QPrinter::PdfFormat);
        p->setPageSize(QPageSize(paper));
        p->setOutputFileName(out->filePath(QStringLiteral("job%1.pdf").arg(++jobs)));
        return p;
    });
    msgs::clear();
}

void tst_printpreview::cleanup()
{
    platform::printerscript::reset();
    env.reset();
}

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
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!first);
    QCOMPARE(Forms::loaded<frmprintpreview>(), second.data());
    QVERIFY(second->rtb->toPlainText().contains("Chief Complaint* : Cough"));
    QCOMPARE(session().strPrintWhat, QString("clinicalcc"));

    second->Command4->click();
    QVERIFY(!Forms::loaded<frmprintpreview>());
    QVERIFY(msgs::shown().isEmpty());
}

void tst_printpreview::failedCompositionShowsNothing()
{
    StandIn source;
    QVERIFY(request("patientinfo", "general", &source));
    db::exec("DELETE FROM physician_profile");
    // The profile row went away after the request's check: reported, and no half report.
    QVERIFY(!request("patientinfo", "general", &source));
    QVERIFY(!Forms::loaded<frmprintpreview>());
    QCOMPARE(msgs::shown().size(), 1);
    QCOMPARE(msgs::shown().first().text, QString("No data available"));
    QVERIFY(!platform::programEnded());
}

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
    paper = QPageSize::PageSizeId(paperId);
    StandIn source;
    frmprintpreview *preview = request("patientinfo", "general", &source);
    QVERIFY(preview);
    // The preview wraps where the printed page does: the printer's paper less two inches.
    const QSizeF sheet = QPageSize(paper).size(QPageSize::Inch);
    QCOMPARE(preview->rtb->lineWrapMode(), QTextEdit::FixedPixelWidth);
    QCOMPARE(preview->rtb->lineWrapColumnOrWidth(),
             qRound((sheet.width() - 2) * preview->rtb->logicalDpiX() +
                    2 * preview->rtb->document()->documentMargin()));
    // The export states the same paper.
    platform::filedialogscript::answer(out->filePath("paper.rtf"));
    preview->cmdpexport->click();
    QFile f(out->filePath("paper.rtf"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray rtf = f.readAll();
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
    paper = QPageSize::PageSizeId(paperId);
    QStringList lines;
    for (int i = 1; i <= 120; ++i)
        lines.append(QStringLiteral("Visit %1: stable, no new complaints").arg(i));
    StandIn source(lines.join('\n'));
    frmprintpreview *preview = request("patientinfo", "clinicalall", &source);
    QVERIFY(preview);
    preview->Command1->click();
    preview->Command1->click();
    QVERIFY(msgs::shown().isEmpty());
    // Each Print is a job of its own.
    const QStringList pdfs = QDir(out->path()).entryList({"*.pdf"}, QDir::Files, QDir::Name);
    QCOMPARE(pdfs.size(), 2);
    const QString pdf = out->filePath(pdfs.first());

    const QString info = run("pdfinfo", {pdf});
    QVERIFY2(info.contains(QRegularExpression("Pages:\\s+3\\n")), qPrintable(info));
    QVERIFY2(
        info.contains(QRegularExpression("Page size: +" + QRegularExpression::escape(pageSize))),
        qPrintable(info));
    const double width = QPageSize(paper).size(QPageSize::Point).width();

    const QList<Word> page1 = words(pdf, 1);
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
    for (const Word &w : page1)
        rules += w.text == QString(96, '_');
    QCOMPARE(rules, 3);

    // The paper holds the document's text and nothing else: no page numbers, no headers.
    const QStringList printed =
        run("pdftotext", {"-raw", pdf, "-"}).split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
    QCOMPARE(printed,
             preview->rtb->toPlainText().split(QRegularExpression("\\s+"), Qt::SkipEmptyParts));
    const QStringList fonts = run("pdffonts", {pdf}).split('\n', Qt::SkipEmptyParts).mid(2);
    QVERIFY(!fonts.isEmpty());
    for (const QString &f : fonts)
        QVERIFY2(f.contains("LiberationMono"), qPrintable(f));
}

void tst_printpreview::wideLinesArePrintedWhole()
{
    // A US date and time make the date line 96 characters; the rules are 96 too. On A4 both are
    // wider than the text and run on into the right margin, as the preview shows them.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    platform::pinNow(QDateTime(QDate(2026, 12, 15), QTime(1, 15, 47)));
    StandIn source;
    frmprintpreview *preview = request("patientinfo", "general", &source);
    QLocale::setDefault(before);
    QVERIFY(preview);
    QVERIFY(preview->rtb->toPlainText().contains("Time: 1:15:47 AM"));
    preview->Command1->click();
    QVERIFY(msgs::shown().isEmpty());
    const QStringList pdfs = QDir(out->path()).entryList({"*.pdf"}, QDir::Files);
    QCOMPARE(pdfs.size(), 1);
    const QString pdf = out->filePath(pdfs.first());

    const double textRight = QPageSize(QPageSize::A4).size(QPageSize::Point).width() - 72;
    const QList<Word> page1 = words(pdf, 1);
    QList<Word> wide;
    for (int i = 3; i < page1.size(); ++i)
        if (page1[i - 3].text == "Time:" && page1[i - 2].text == "1:15:47" &&
            page1[i - 1].text == "AM")
            wide.append(page1[i - 1]);
    QCOMPARE(wide.size(), 1);
    for (const Word &w : page1)
        if (w.text == QString(96, '_'))
            wide.append(w);
    QCOMPARE(wide.size(), 4);
    const int dpi = 144;
    const QImage image = rendered(pdf, 1, dpi);
    QVERIFY(!image.isNull());
    for (const Word &w : wide) {
        QVERIFY2(w.xMax > textRight + 4, qPrintable(w.text + " " + QString::number(w.xMax)));
        // Drawn to its end: ink in its last points, past the text's right edge.
        QVERIFY2(inked(image, dpi, QRectF(QPointF(w.xMax - 3, w.yMin), QPointF(w.xMax, w.yMax))),
                 qPrintable(w.text + " is cut at the text's right edge"));
    }
}

void tst_printpreview::noPrinterOrAFailedJob()
{
    StandIn source;
    frmprintpreview *preview = request("patientinfo", "general", &source);
    QVERIFY(preview);
    platform::printerscript::install([] { return std::unique_ptr<QPrinter>(); });
    preview->Command1->click();
    QCOMPARE(msgs::shown().size(), 1);
    QCOMPARE(msgs::shown().last().text,
             QString("No printer is installed. Install a printer, or use Export to save the "
                     "report."));
    QCOMPARE(msgs::shown().last().icon, platform::Icon::Information);
    QCOMPARE(Forms::loaded<frmprintpreview>(), preview);

    // The preview still opens without a printer (Letter or A4 by locale), and Export works.
    preview->Command4->click();
    preview = request("patientinfo", "general", &source);
    QVERIFY(preview);
    platform::filedialogscript::answer(out->filePath("noprinter.rtf"));
    preview->cmdpexport->click();
    QVERIFY(QFile::exists(out->filePath("noprinter.rtf")));

    // A job the printing system refuses is said so, not taken as printed.
    platform::printerscript::install([this] {
        auto p = std::make_unique<QPrinter>(QPrinter::HighResolution);
        p->setOutputFormat(QPrinter::PdfFormat);
        p->setOutputFileName(out->filePath("refused.pdf"));
        return p;
    });
    platform::printerscript::refuseJobs(true);
    msgs::clear();
    preview->Command1->click();
    QCOMPARE(msgs::shown().size(), 1);
    QCOMPARE(msgs::shown().last().text, QString("The report could not be printed."));
    QVERIFY(!QFile::exists(out->filePath("refused.pdf")));
    platform::printerscript::refuseJobs(false);

    // A job that fails on the printer is aborted and said so; it never reaches the catch-all.
    platform::printerscript::install([this] {
        auto p = std::make_unique<QPrinter>(QPrinter::HighResolution);
        p->setOutputFormat(QPrinter::PdfFormat);
        p->setOutputFileName(out->filePath("missing/folder/job.pdf"));
        return p;
    });
    msgs::clear();
    preview->Command1->click();
    QCOMPARE(msgs::shown().size(), 1);
    QCOMPARE(msgs::shown().last().text, QString("The report could not be printed."));
    QVERIFY(!platform::programEnded());
    QCOMPARE(Forms::loaded<frmprintpreview>(), preview);
}

void tst_printpreview::exportWritesRtf()
{
    // Patient text goes out as text, whatever it holds.
    StandIn source(QStringLiteral("}{\\rtf1\\par <b>x</b> \u20AC \u00DF \u03A9 \u4E2D ") +
                   QString::fromUtf8("\xF0\x9F\x98\x80") + QStringLiteral("\tend\nline two"));
    frmprintpreview *preview = request("patientinfo", "clinicalall", &source);
    QVERIFY(preview);
    platform::filedialogscript::answer(out->filePath("report"));
    preview->cmdpexport->click();
    QCOMPARE(platform::filedialogscript::asked(), QStringList{"Save Print Report"});
    QFile f(out->filePath("report.rtf")); // the suffix is added
    QVERIFY(f.open(QIODevice::ReadOnly));
    const RtfDocument back = readRtf(f.readAll());
    QVERIFY2(back.error.isEmpty(), qPrintable(back.error));
    QCOMPARE(dumpRtf(back), dumpDocument(*preview->rtb->document()));
    QVERIFY(msgs::shown().isEmpty());
}

void tst_printpreview::exportAsksAndReports()
{
    StandIn source;
    frmprintpreview *preview = request("patientinfo", "general", &source);
    QVERIFY(preview);
    const QString file = out->filePath("old.rtf");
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
    QCOMPARE(platform::filedialogscript::asked().size(), 2);
    QCOMPARE(msgs::shown().size(), 1);
    QCOMPARE(msgs::shown().last().text,
             QString("old.rtf already exists. Do you want to replace it?"));
    QCOMPARE(content(), QByteArray("old"));
    platform::filedialogscript::answer(file);
    msgs::answer(QMessageBox::Yes);
    preview->cmdpexport->click();
    QVERIFY(content().startsWith("{\\rtf1"));

    // A folder that cannot be written: the reason is given.
    QFile blocker(out->filePath("notafolder"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    msgs::clear();
    platform::filedialogscript::answer(out->filePath("notafolder/report.rtf"));
    preview->cmdpexport->click();
    QCOMPARE(msgs::shown().size(), 1);
    QVERIFY2(msgs::shown().last().text.startsWith(
                 "The report could not be saved to " +
                 QDir::toNativeSeparators(out->filePath("notafolder/report.rtf")) + ": "),
             qPrintable(msgs::shown().last().text));
    QVERIFY(!platform::programEnded());
}

QTEST_MAIN(tst_printpreview)
#include "tst_printpreview.moc"
