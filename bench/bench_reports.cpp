// Reports on a 500-page whole-chart report (six sections of about 240 KB, one word in ten with an
// accent, a few percent in Greek, Cyrillic and CJK).
//   Export: the preview's Export (the program's RTF writer, saved beside and renamed), against
//   SyncedWrite: the same bytes written by plain C (open, write, fsync, rename): the disk's limit.
//   Request: a report request until the preview shows the report (the profiles read, the report
//   composed, the preview laid out), against Gather: plain C reading the two profile rows through
//   the sqlite3 C API and copying the report's UTF-8 text and attributes into one run list.
// Neither plain side does the program's main work (writing RTF from the document's paragraphs,
// laying 500 pages of text out), so the goals are times a person waits, the ratios shown beside
// them: Export under 250 ms, the request under 1 s. Export's own share, the RTF written in memory
// (ToRtf), and the pages painted as printed (PrintToPdf) are figures only. Peak resident memory:
// under 256 MB.
//   Last, a report of about 1,500 pages is requested, shown and printed on a print server of the
// bench's own: the longest the window's event loop went without a pass through each, under 250 ms.
#include "benchsupport.h"

#include "platform/filedialogs.h"
#include "platform/forms.h"
#include "platform/msgbox.h"
#include "platform/printers.h"
#include "platform/program.h"
#include "platform/rtfwriter.h"
#include "reports/frmprintpreview.h"
#include "reports/printingmodule.h"
#include "services/database.h"
#include "services/session.h"
#include "shell/mdifrmzevra.h"
#ifdef ZEVRA_BENCH_PRINT_SERVER
#include "support/privatecups.h"
#endif

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextEdit>

#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <tuple>
#include <unistd.h>

namespace {
QTemporaryDir *g_dir = nullptr;
QWidget *g_source = nullptr;

const char *const Titles[] = {"lblcc", "lblpmh", "lblfh", "lblpe", "lblmap", "lblpnafv"};
const char *const Boxes[] = {"txtcc", "txtpmh", "txtfh", "txtpe", "txtmap", "txtpnafv"};

// A word as a clinic writes them: one in ten with an accent, a few in other scripts.
QString clinicWord(QRandomGenerator &rng)
{
    static const QString accented[] = {QStringLiteral("é"), QStringLiteral("ñ"),
                                       QStringLiteral("ü"), QStringLiteral("ç")};
    static const QString other[] = {QStringLiteral("αίμα"), QStringLiteral("давление"),
                                    QStringLiteral("血压"), QStringLiteral("κεφαλή")};
    const int kind = int(rng.bounded(100));
    if (kind < 3)
        return other[rng.bounded(4)];
    QString w = randomWord(rng, 3, QString());
    if (kind < 13)
        w.insert(int(rng.bounded(w.size())), accented[rng.bounded(4)]);
    return w;
}

// A patient window's chart tab in miniature: six section boxes of about `chars` characters each.
QWidget *makeSource(int chars = 240000)
{
    auto *w = new QWidget;
    QRandomGenerator rng(17);
    for (int s = 0; s < 6; ++s) {
        auto *l = new QLabel(QStringLiteral("Section %1").arg(s + 1), w);
        l->setObjectName(Titles[s]);
        QString text;
        while (text.size() < chars) {
            QString line;
            while (line.size() < 70)
                line += clinicWord(rng) + QLatin1Char(' ');
            text += line + QLatin1Char('\n');
        }
        auto *box = new QTextEdit(w);
        box->setObjectName(Boxes[s]);
        box->setPlainText(text);
    }
    return w;
}

frmprintpreview *request()
{
    frmprintpreview *f = frmprintpreview::showFor(g_source);
    // Shown: laid out to its end (the scroll bar's range) and painted.
    f->rtb->document()->documentLayout()->documentSize();
    QCoreApplication::processEvents();
    return f;
}

void unloadPreview()
{
    platform::Forms::unload<frmprintpreview>();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void BM_Request(benchmark::State &state)
{
    for (auto _ : state)
        request();
    unloadPreview();
}

// The report's runs as plain C keeps them: attributes and UTF-8 bytes in one buffer.
struct Run
{
    int size;
    bool bold;
    size_t at, length;
};
struct Runs
{
    std::vector<Run> runs;
    std::vector<char> text;
    void add(int size, bool bold, const char *bytes, size_t length)
    {
        runs.push_back({size, bold, text.size(), length});
        text.insert(text.end(), bytes, bytes + length);
    }
};
std::vector<std::string> g_sectionTitles, g_sectionTexts;

void BM_Gather(benchmark::State &state)
{
    for (auto _ : state) {
        Runs r;
        r.text.reserve(2 * 1024 * 1024);
        for (const char *table : {"SELECT * FROM clinical_profile LIMIT 1",
                                  "SELECT * FROM physician_profile LIMIT 1"}) {
            Raw q(QString::fromLatin1(table));
            if (q.step()) {
                for (int c = 0; c < sqlite3_column_count(q.get()); ++c) {
                    const QByteArrayView v = q.utf8(c);
                    r.add(10, c == 0, v.data(), size_t(v.size()));
                }
                q.reset();
            }
        }
        for (size_t s = 0; s < g_sectionTexts.size(); ++s) {
            r.add(9, true, g_sectionTitles[s].data(), g_sectionTitles[s].size());
            r.add(9, false, g_sectionTexts[s].data(), g_sectionTexts[s].size());
        }
        benchmark::DoNotOptimize(r.text.data());
    }
}

QString exportPath()
{
    return g_dir->filePath(QStringLiteral("report.rtf"));
}

void BM_Export(benchmark::State &state)
{
    frmprintpreview *f = request();
    for (auto _ : state) {
        platform::filedialogscript::answer(exportPath());
        f->cmdpexport->click(); // the question to replace the file is answered Yes
        platform::msgboxscript::clear();
    }
    unloadPreview();
}

std::string g_exported;

void BM_SyncedWrite(benchmark::State &state)
{
    const std::string path = g_dir->filePath(QStringLiteral("plain.rtf")).toStdString();
    const std::string part = path + ".part";
    for (auto _ : state) {
        const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 ||
            ::write(fd, g_exported.data(), g_exported.size()) != ssize_t(g_exported.size()) ||
            ::fsync(fd) != 0 || ::close(fd) != 0 || ::rename(part.c_str(), path.c_str()) != 0) {
            std::perror("plain write");
            std::abort();
        }
    }
}

platform::Printer a4()
{
    platform::Printer p;
    p.state = platform::Printer::State::Ready;
    p.paper = QPageSize(QPageSize::A4);
    return p;
}

void BM_ToRtf(benchmark::State &state)
{
    frmprintpreview *f = request();
    for (auto _ : state)
        benchmark::DoNotOptimize(platform::toRtf(*f->rtb->document()).constData());
    unloadPreview();
}

void BM_PrintToPdf(benchmark::State &state)
{
    frmprintpreview *f = request();
    for (auto _ : state) {
        const QByteArray pdf =
            Printingmodule::pagesAsPdf(*f->rtb->document(), a4(), 1440, 1440, 1440, 1440);
        benchmark::DoNotOptimize(pdf.constData());
    }
    unloadPreview();
}

#ifdef ZEVRA_BENCH_PRINT_SERVER
// Shown: the box has laid the whole report out (its scroll range no longer grows) and painted.
void settle(frmprintpreview *f)
{
    QElapsedTimer since, all;
    since.start();
    all.start();
    int range = -1;
    while (since.elapsed() < 300 && all.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (f && f->rtb->verticalScrollBar()->maximum() != range) {
            range = f->rtb->verticalScrollBar()->maximum();
            since.restart();
        }
    }
}

struct LongReport
{
    qint64 preview = -1, print = -1;
    int pages = 0;
    QString failed;
};

// A report of about 1,500 pages requested, shown, and printed on a print server of our own, the
// longest the window's event loop went without a pass measured through each.
LongReport longReport()
{
    LongReport r;
    PrivateCups cups;
    if (!cups.error().isEmpty() || !cups.addQueue(QStringLiteral("office"), {"A4"}, "A4") ||
        !cups.setDefault(QStringLiteral("office"))) {
        r.failed = QStringLiteral("no print server: ") + cups.error();
        return r;
    }
    std::unique_ptr<QWidget> source(makeSource(1270000));
    frmprintpreview *f = nullptr;
    {
        StallWatch watch;
        f = frmprintpreview::showFor(source.get());
        settle(f);
        r.preview = watch.longest();
    }
    if (!f) {
        r.failed = QStringLiteral("the preview did not open");
        return r;
    }
    {
        StallWatch watch;
        f->Command1->click();
        QCoreApplication::processEvents();
        r.print = watch.longest();
    }
    if (!platform::msgboxscript::shown().isEmpty())
        r.failed = platform::msgboxscript::shown().constLast().text;
    const QStringList jobs = cups.spooled();
    if (!jobs.isEmpty()) {
        QProcess info;
        info.start(QStringLiteral("pdfinfo"), {jobs.constLast()});
        info.waitForFinished(60000);
        const auto m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)"))
                           .match(QString::fromUtf8(info.readAllStandardOutput()));
        r.pages = m.captured(1).toInt();
    }
    if (r.pages == 0 && r.failed.isEmpty())
        r.failed = QStringLiteral("nothing was printed");
    platform::msgboxscript::clear();
    unloadPreview();
    return r;
}
#endif

std::string readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::string();
    const QByteArray bytes = f.readAll();
    return std::string(bytes.constData(), size_t(bytes.size()));
}
} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    g_dir = &dir;
    platform::setProgramFolder(dir.path());
    platform::msgboxscript::start();
    platform::filedialogscript::start();
    platform::pinNow(QDateTime(QDate(2026, 12, 15), QTime(9, 30)));
    db::live().exec(QStringLiteral(
        "INSERT INTO clinical_profile (clinicname, address, phone1, phone2, email, fax) VALUES "
        "('Clínica Harbor', '12 Quay Road', '555-0101', '555-0102', 'desk@harbor.example', "
        "'555-0109')"));
    db::live().exec(QStringLiteral(
        "INSERT INTO physician_profile (physicianname, address, phoneoffice, mob, email, fax, "
        "qualification, specialization) VALUES ('Dr. Zoë Patel', '1 Elm St', '555-0201', "
        "'555-0202', 'zoe@harbor.example', '555-0209', 'MD', 'Cardiology')"));
    // No print server: the preview lays the report out on the locale's paper.
    qputenv("CUPS_SERVER", QFile::encodeName(dir.filePath(QStringLiteral("no-server.sock"))));
    auto *main = new mdifrmzevra();
    main->resize(1280, 900);
    main->show();
    QCoreApplication::processEvents();
    g_source = makeSource();
    for (int s = 0; s < 6; ++s) {
        g_sectionTitles.push_back(
            g_source->findChild<QLabel *>(QLatin1String(Titles[s]))->text().toStdString());
        g_sectionTexts.push_back(
            g_source->findChild<QTextEdit *>(QLatin1String(Boxes[s]))->toPlainText().toStdString());
    }
    session().strPrintFrom = QStringLiteral("patientinfo");
    session().strPrintWhat = QStringLiteral("clinicalall");

    // The bytes the plain side writes are the program's own export; both files must match.
    {
        frmprintpreview *f = request();
        platform::filedialogscript::answer(exportPath());
        f->cmdpexport->click();
        unloadPreview();
        g_exported = readFile(exportPath());
        if (g_exported.size() < 1000000) {
            std::fprintf(stderr, "the export wrote %zu bytes\n", g_exported.size());
            return 1;
        }
    }

    for (const char *name : {"Request", "Gather", "Export", "SyncedWrite"}) {
        auto *b =
            benchmark::RegisterBenchmark(name, std::string(name) == "Request"  ? BM_Request
                                               : std::string(name) == "Gather" ? BM_Gather
                                               : std::string(name) == "Export" ? BM_Export
                                                                               : BM_SyncedWrite);
        b->Unit(benchmark::kMillisecond)->Repetitions(7)->Iterations(1);
    }
    benchmark::RegisterBenchmark("ToRtf", BM_ToRtf)->Unit(benchmark::kMillisecond)->Iterations(3);
    benchmark::RegisterBenchmark("PrintToPdf", BM_PrintToPdf)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    initializeInterleaved(&argc, argv);
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const bool same = readFile(exportPath()) == g_exported &&
                      readFile(dir.filePath(QStringLiteral("plain.rtf"))) == g_exported;
    std::printf("\n%s\n", same ? "every export equals the plain write"
                               : "THE EXPORT DIFFERS FROM THE PLAIN WRITE");
    for (const auto &[what, program, plain, goal] :
         {std::tuple{"Export, 500 pages", "Export", "SyncedWrite", 250.0},
          std::tuple{"request to preview shown, 500 pages", "Request", "Gather", 1000.0}}) {
        const auto t = reporter.spread(program);
        std::printf("%s: fastest %.0f ms / median %.0f ms / slowest %.0f ms (goal < %.0f ms)\n",
                    what, t.min * 1e3, t.median * 1e3, t.max * 1e3, goal);
        reporter.printRatio(what, program, plain, "none: the plain side is the floor");
    }
    std::printf("of Export, the RTF written in memory: %.0f ms; print to PDF, 500 pages: %.0f ms\n",
                reporter.of("ToRtf") * 1e3, reporter.of("PrintToPdf") * 1e3);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak resident memory: %.0f MB (goal < 256 MB)\n", usage.ru_maxrss / 1024.0);
#ifdef ZEVRA_BENCH_PRINT_SERVER
    const LongReport longest = longReport();
    if (longest.failed.isEmpty())
        std::printf("a report of %d pages: the window went at most %lld ms without answering "
                    "while it was requested and shown, %lld ms while it was printed (goal: "
                    "under 250 ms each)\n",
                    longest.pages, longest.preview, longest.print);
    else
        std::printf("the long report: %s\n", qPrintable(longest.failed));
#endif
    benchmark::Shutdown();
    delete g_source;
    platform::Forms::unloadAll();
    delete main;
    db::close();
    return same ? 0 : 1;
}
