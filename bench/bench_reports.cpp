// A 500-page whole-chart report: request to preview plus Export, against laying the finished
// document out on the printer page; also the peak memory and the time to print to PDF.
#include "benchsupport.h"

#include "platform/forms.h"
#include "platform/printers.h"
#include "platform/program.h"
#include "platform/rtfwriter.h"
#include "reports/frmprintpreview.h"
#include "reports/printingmodule.h"
#include "services/database.h"
#include "services/session.h"
#include "shell/mdifrmzevra.h"

#include <QApplication>
#include <QLabel>
#include <QPrinter>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTextEdit>

#include <sys/resource.h>

namespace {
QTemporaryDir *g_dir = nullptr;
QWidget *g_source = nullptr;

// A patient window's chart tab in miniature: six section boxes of about 240 KB each.
QWidget *makeSource()
{
    auto *w = new QWidget;
    QRandomGenerator rng(17);
    const char *const titles[] = {"lblcc", "lblpmh", "lblfh", "lblpe", "lblmap", "lblpnafv"};
    const char *const boxes[] = {"txtcc", "txtpmh", "txtfh", "txtpe", "txtmap", "txtpnafv"};
    for (int s = 0; s < 6; ++s) {
        auto *l = new QLabel(QStringLiteral("Section %1").arg(s + 1), w);
        l->setObjectName(titles[s]);
        QString text;
        while (text.size() < 240000) {
            QString line;
            while (line.size() < 70)
                line += randomWord(rng, 3, QString()) + QLatin1Char(' ');
            text += line + QLatin1Char('\n');
        }
        auto *box = new QTextEdit(w);
        box->setObjectName(boxes[s]);
        box->setPlainText(text);
    }
    return w;
}

std::unique_ptr<QPrinter> pdfPrinter(const QString &name)
{
    auto p = std::make_unique<QPrinter>(QPrinter::HighResolution);
    p->setOutputFormat(QPrinter::PdfFormat);
    p->setPageSize(QPageSize(QPageSize::A4));
    p->setOutputFileName(g_dir->filePath(name));
    return p;
}

void BM_PreviewAndExport(benchmark::State &state)
{
    for (auto _ : state) {
        frmprintpreview *f = frmprintpreview::showFor(g_source);
        QSaveFile out(g_dir->filePath(QStringLiteral("report.rtf")));
        out.open(QIODevice::WriteOnly);
        out.write(platform::toRtf(*f->rtb->document()));
        out.commit();
        state.counters["pages"] = 0;
    }
    platform::Forms::unload<frmprintpreview>();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void BM_LayoutOnPrinter(benchmark::State &state)
{
    frmprintpreview *f = frmprintpreview::showFor(g_source);
    for (auto _ : state) {
        auto printer = pdfPrinter(QStringLiteral("layout.pdf"));
        auto copy =
            Printingmodule::layoutOnPrinter(*printer, *f->rtb->document(), 1440, 1440, 1440, 1440);
        state.counters["pages"] = copy->pageCount();
    }
    platform::Forms::unload<frmprintpreview>();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void BM_PrintToPdf(benchmark::State &state)
{
    frmprintpreview *f = frmprintpreview::showFor(g_source);
    for (auto _ : state) {
        auto printer = pdfPrinter(QStringLiteral("print.pdf"));
        Printingmodule::printOn(*printer, *f->rtb->document(), 1440, 1440, 1440, 1440);
    }
    platform::Forms::unload<frmprintpreview>();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    g_dir = &dir;
    platform::setProgramFolder(dir.path());
    db::exec(QStringLiteral("INSERT INTO clinical_profile (clinicname) VALUES ('Harbor Clinic')"));
    db::exec(QStringLiteral("INSERT INTO physician_profile (physicianname) VALUES ('Dr. Patel')"));
    platform::printerscript::install([] { return pdfPrinter(QStringLiteral("default.pdf")); });
    auto *main = new mdifrmzevra();
    main->resize(1280, 900);
    main->show();
    QCoreApplication::processEvents();
    g_source = makeSource();
    session().strPrintFrom = QStringLiteral("patientinfo");
    session().strPrintWhat = QStringLiteral("clinicalall");

    benchmark::RegisterBenchmark("PreviewAndExport/clinicalall", BM_PreviewAndExport)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("LayoutOnPrinter/clinicalall", BM_LayoutOnPrinter)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("PrintToPdf/clinicalall", BM_PrintToPdf)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    benchmark::Initialize(&argc, argv);
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const double compose = reporter.of("PreviewAndExport/clinicalall");
    const double layout = reporter.of("LayoutOnPrinter/clinicalall");
    if (layout > 0)
        std::printf("\nrequest to preview plus Export: %.0f ms against printer layout %.0f ms: "
                    "ratio %.2fx (goal <= 1x)\n",
                    compose * 1e3, layout * 1e3, compose / layout);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak resident memory: %.0f MB (goal < 256 MB)\n", usage.ru_maxrss / 1024.0);
    benchmark::Shutdown();
    delete g_source;
    platform::Forms::unloadAll();
    delete main;
    db::close();
    return 0;
}
