#include "reports/frmprintpreview.h"

#include "platform/controls.h"
#include "platform/filedialogs.h"
#include "platform/forms.h"
#include "platform/msgbox.h"
#include "platform/printers.h"
#include "platform/program.h"
#include "platform/rtfwriter.h"
#include "platform/worker.h"
#include "reports/printingmodule.h"
#include "reports/reportcomposer.h"
#include "reports/reportsource.h"
#include "reports/reportstables.h"
#include "services/mainmodule.h"
#include "services/runtimeerror.h"
#include "services/session.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTextDocument>
#include <QTextEdit>
#include <QThread>

using platform::control;

namespace {
// A wait cursor for as long as a step runs.
struct WaitCursor
{
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

constexpr int InchMargin = 1440;
} // namespace

QPointer<QWidget> frmprintpreview::s_source;
platform::Printer frmprintpreview::s_printer;

frmprintpreview::frmprintpreview(QWidget *parent) : Form(parent)
{
    setObjectName(QStringLiteral("frmprintpreview"));
    setWindowTitle(QStringLiteral("Print Preview"));
    setKind(Kind::Child);
    setFamilies(ShowActiveWindow | ResetIdleTimer);
    setClientSizeTwips(12270, 9645);

    Command1 = control<QPushButton>(this, "Command1", QStringLiteral("&Print"), 0, 120, 1095, 375);
    Command1->setToolTip(QStringLiteral("Print report"));
    cmdpexport =
        control<QPushButton>(this, "cmdpexport", QStringLiteral("&Export"), 1200, 120, 1095, 375);
    cmdpexport->setToolTip(QStringLiteral("Save report on disk"));
    Command4 =
        control<QPushButton>(this, "Command4", QStringLiteral("&Close"), 11160, 120, 1095, 375);

    rtb = control<QTextEdit>(this, "rtb", 0, 600, 12255, 9015);
    rtb->setAccessibleName(QStringLiteral("Report"));
    // Corrections belong in the requesting window; the report can be read, selected and copied.
    rtb->setReadOnly(true);
    rtb->setAcceptRichText(false);
    rtb->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    rtb->setFont(QFont(QStringLiteral("Courier New"), 9));

    connect(Command1, &QPushButton::clicked, this, &frmprintpreview::Command1_Click);
    connect(cmdpexport, &QPushButton::clicked, this, &frmprintpreview::cmdpexport_Click);
    connect(Command4, &QPushButton::clicked, this, &frmprintpreview::Command4_Click);
}

frmprintpreview::~frmprintpreview() = default;

frmprintpreview *frmprintpreview::showFor(QWidget *source)
{
    platform::Forms::unload<frmprintpreview>();
    // Asked before the window loads, so that no half-made window waits for the print server.
    {
        WaitCursor wait;
        s_printer = platform::defaultPrinter();
    }
    // No report of a window closed meanwhile: it would show none of its content.
    if (platform::Form::wasClosed(source))
        return nullptr;
    s_source = source;
    auto *preview = platform::Forms::load<frmprintpreview>();
    s_source = nullptr;
    // Never half a report: a load that failed is gone before anything is shown.
    if (!preview->m_composed) {
        preview->unloadForm();
        return nullptr;
    }
    preview->showForm();
    return preview;
}

void frmprintpreview::Form_Load()
{
    setFixedFrame();
    placeFromMain(3060, 0);
    objRTFTable = std::make_unique<clsRTFtable>();
    m_printer = s_printer;
    // A paper that cannot hold a report (Print says so) is not shown either.
    if (!m_printer.paper.isValid() ||
        !Printingmodule::paperHolds(m_printer, InchMargin, InchMargin, InchMargin, InchMargin)) {
        m_printer.paper = platform::localePaper();
        m_printer.unprintable = QMarginsF();
    }

    WaitCursor wait;
    // The wait below holds a window closed meanwhile, so asking it is enough.
    const QPointer<QWidget> source = s_source;
    const auto sourceGone = [source, asked = !source.isNull()] {
        return asked && platform::Form::wasClosed(source.data());
    };
    try {
        const auto clinic = reportstables::readClinicProfile();
        const auto physician = reportstables::readPhysicianProfile();
        if (!clinic || !physician)
            throw RuntimeError(err::NoCurrentRecord, QStringLiteral("profile row missing"));
        const Session &s = session();
        // The window is read here; the document is written on a thread of its own (a long report
        // takes seconds) and handed to the box whole: a document the box shows lays itself out
        // again at every insertion.
        m_report = reportcomposer::compose({*clinic, *physician, platform::now()}, s.strPrintFrom,
                                           s.strPrintWhat, WindowSource(s_source), rtb->font());
        std::unique_ptr<QTextDocument> doc;
        QThread *const windowThread = thread();
        const platform::Printer paper = m_printer;
        const ReportScript report = m_report;
        const QPointer<frmprintpreview> self(this);
        const QString preparing = QStringLiteral("Preparing the report...");
        platform::runAndWait(
            preparing,
            [&doc, report, paper, windowThread](platform::Progress &progress) {
                progress.setTotal(report.characters());
                auto written =
                    report.document([&progress] { return progress.stopRequested(); },
                                    [&progress](qsizetype done) { progress.setDone(done); });
                if (!written)
                    return;
                // Fitted here, so that the box has little left to do with it.
                written->setUseDesignMetrics(true);
                Printingmodule::fitLinesKeptWhole(*written, paper, InchMargin);
                written->moveToThread(windowThread);
                doc = std::move(written);
            },
            [self, sourceGone] {
                return platform::Forms::loaded<frmprintpreview>() != self || sourceGone();
            });
        // Closed meanwhile, or its window is gone: nothing to show.
        if (!doc || platform::Forms::loaded<frmprintpreview>() != this || sourceGone())
            return;
        doc->setParent(rtb);
        rtb->setDocument(doc.release());
        Printingmodule::SetRTFPrinterTarget(rtb, m_printer, InchMargin, InchMargin, InchMargin,
                                            InchMargin);
        rtb->moveCursor(QTextCursor::Start);
        m_composed = true;
    } catch (const RuntimeError &e) {
        mainmodule::ReportError(e);
    }
}

void frmprintpreview::Command1_Click()
{
    // Two waits follow (the pages, then the print server): the preview closed in the first is
    // still here after the second.
    const platform::ModalWait held;
    Printingmodule::Printed printed;
    {
        WaitCursor wait;
        // What the print server says later of a report that may still print is told whether
        // or not the preview is still open.
        printed = Printingmodule::PrintRTFDocument(
            m_report, InchMargin, InchMargin, InchMargin, InchMargin,
            [](const Printingmodule::Message &said) {
                platform::msgBox(said.text, QMessageBox::Ok, said.icon);
            });
    }
    // The preview follows the paper the printer now has: it shows what was printed. Closed
    // meanwhile, it is only told what became of the report.
    const platform::Printer &p = printed.printer;
    if (!wasClosed() && p.state == platform::Printer::State::Ready &&
        Printingmodule::paperHolds(p, InchMargin, InchMargin, InchMargin, InchMargin) &&
        (!p.paper.isEquivalentTo(m_printer.paper) || p.unprintable != m_printer.unprintable)) {
        m_printer = p;
        Printingmodule::SetRTFPrinterTarget(rtb, m_printer, InchMargin, InchMargin, InchMargin,
                                            InchMargin);
    }
    const Printingmodule::Message said = Printingmodule::messageFor(printed);
    if (!said.text.isEmpty())
        platform::msgBox(said.text, QMessageBox::Ok, said.icon);
}

void frmprintpreview::cmdpexport_Click()
{
    QString file =
        platform::saveFileName(QStringLiteral("Save Print Report"),
                               QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
                               QStringLiteral("(*.rtf,) (*.rtf)"), false);
    if (file.isEmpty())
        return;
    if (QFileInfo(file).suffix().isEmpty())
        file += QStringLiteral(".rtf");
    if (QFileInfo::exists(file) &&
        platform::msgBox(QFileInfo(file).fileName() +
                             QStringLiteral(" already exists. Do you want to replace it?"),
                         QMessageBox::Yes | QMessageBox::No,
                         platform::Icon::Warning) != QMessageBox::Yes)
        return;

    QString failure;
    {
        WaitCursor wait;
        const QSizeF paper = m_printer.paper.size(QPageSize::Point);
        const platform::RtfPage page{qRound(paper.width() * 20), qRound(paper.height() * 20),
                                     InchMargin};
        const QByteArray rtf = platform::toRtf(*rtb->document(), page);
        // Written beside and renamed: an old file is replaced whole or not at all.
        QSaveFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(rtf) != rtf.size() || !out.commit())
            failure = out.errorString();
    }
    if (!failure.isNull())
        platform::msgBox(QStringLiteral("The report could not be saved to ") +
                             QDir::toNativeSeparators(file) + QStringLiteral(": ") + failure,
                         QMessageBox::Ok, platform::Icon::Warning);
}

void frmprintpreview::Command4_Click()
{
    unloadForm();
}
