/*
 * Lays a composed report out for the default printer's paper, paints it to PDF, sends it to the
 * print server, and words each outcome for the user. fitLinesKeptWhole runs both on the preview
 * box (through SetRTFPrinterTarget) and on the printed copy (through layoutOnPrinter), so rules
 * and whole lines break the same way on screen and on paper. PrintRTFDocument checks the printer's
 * state and paperHolds first. It then writes and paints the report on a worker with paintPdf,
 * submits the PDF, and maps the server's answer to an Outcome. messageFor words that outcome, and
 * laterMessage words answers that arrive afterwards through the later callback. Margins everywhere
 * are in twips: twentieths of a point, 1440 to the inch.
 */
#include "reports/printingmodule.h"

#include "platform/program.h"
#include "platform/worker.h"
#include "reports/reportwriter.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QImage>
#include <QLocale>
#include <QPainter>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>

namespace Printingmodule {
namespace {

// What a fitted line was composed as: a rule's length, and whether a line let wrap was kept whole.
constexpr int ComposedRule = QTextFormat::UserProperty + 1;
// Marks a block already judged, so it is judged again on the next fit even after its
// nonBreakableLines was turned off. A line too wide for one paper can then be kept whole again on
// a wider one.
constexpr int ComposedWhole = QTextFormat::UserProperty + 2;

// The least gap, in points, between a kept-whole line and the paper's right edge, used when the
// printer reaches closer to the edge than this.
constexpr qreal QuarterInch = 18;
// Used both for the PDF writer and for the measuring image in pointsWide, so widths measured match
// widths painted.
constexpr int PdfResolution = 1200;

// The width of a paragraph's text in points, at the fonts' design widths (as the preview and the
// printed page lay it out).
qreal pointsWide(const QTextBlock &block)
{
    // A 1x1 image set to 1200 dpi (about 47244 dots per metre) serves only as a paint device for
    // measuring. It is built once and shared by every call.
    static const QImage device = [] {
        QImage image(1, 1, QImage::Format_Mono);
        image.setDotsPerMeterX(qRound(PdfResolution / 0.0254));
        image.setDotsPerMeterY(qRound(PdfResolution / 0.0254));
        return image;
    }();
    qreal width = 0;
    // Each fragment is laid out alone in its own font on one unwrapped line, and the natural
    // widths are summed in 1200-dpi pixels.
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        QTextLayout layout(fragment.text(), fragment.charFormat().font(),
                           const_cast<QImage *>(&device));
        QTextOption option;
        option.setUseDesignMetrics(true);
        option.setWrapMode(QTextOption::NoWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        const QTextLine line = layout.createLine();
        layout.endLayout();
        width += line.naturalTextWidth();
    }
    // 1200 pixels make 72 points, so a fragment 6000 pixels wide counts as 360 points.
    return width * 72.0 / PdfResolution;
}

// True only for non-empty text made wholly of underscores: "___" is a rule, "" and "_a" are not.
bool isRule(const QString &text)
{
    return !text.isEmpty() && text.count(QLatin1Char('_')) == text.size();
}

// Falls back to the locale's paper when the printer reports no valid paper.
QPageSize paperOf(const platform::Printer &printer)
{
    return printer.paper.isValid() ? printer.paper : platform::localePaper();
}

} // namespace

// room is the paper width less the left margin and the larger of the printer's right reach and a
// quarter inch; the report's right margin is not subtracted. For example, Letter is 612 pt; a left
// margin of 1440 twips is 72 pt; a right reach of 12 pt gives way to 18. room is then 612 - 72 -
// 18 = 522 pt.
void fitLinesKeptWhole(QTextDocument &doc, const platform::Printer &printer, int leftMargin)
{
    const qreal room = paperOf(printer).size(QPageSize::Point).width() - leftMargin / 20.0 -
                       qMax(printer.unprintable.right(), QuarterInch);
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat format = block.blockFormat();
        // Only blocks composed as kept whole, or already judged as rule or whole line, are
        // touched.
        if (!format.nonBreakableLines() && !format.hasProperty(ComposedWhole) &&
            !format.hasProperty(ComposedRule))
            continue;
        QTextCursor cursor(block);
        const QString text = block.text();
        // The first fit records the rule's original length, so a rule cut for narrow paper can
        // grow back to that length on wider paper but never past it.
        if (format.hasProperty(ComposedRule) || isRule(text)) {
            const int composed = format.hasProperty(ComposedRule) ? format.intProperty(ComposedRule)
                                                                  : int(text.size());
            // Width of one underscore, since the text is all underscores. fits is bounded to at
            // least 1, so the text never becomes empty and this never divides by zero.
            const qreal each = pointsWide(block) / text.size();
            // With room 522 and 6 pt per underscore, fits is 87; a rule composed at 100 becomes 87
            // and one composed at 60 stays 60. The 0.01 keeps a rule that fits exactly from losing
            // an underscore to rounding.
            const int fits = qBound(1, int((room + 0.01) / each), composed);
            if (fits != text.size()) {
                // The new underscores take the first fragment's character format, replacing the
                // whole block's text.
                const QTextCharFormat chars = block.begin().fragment().charFormat();
                cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
                cursor.insertText(QString(fits, QLatin1Char('_')), chars);
            }
            format.setProperty(ComposedRule, composed);
        } else {
            // Any other line is kept whole only while its whole text fits the room; otherwise it
            // may wrap.
            const bool whole = pointsWide(block) <= room;
            format.setNonBreakableLines(whole);
            format.setProperty(ComposedWhole, true);
        }
        // A document the box shows lays itself out again at each change: change only what
        // fits otherwise now.
        if (format != block.blockFormat())
            cursor.setBlockFormat(format);
    }
}

// The text width is the paper's width in inches less both margins. For example, 8.5 in with
// margins of 1440 twips each leaves 6.5 in. At 96 dpi that is 624 px, plus the document margin on
// each side.
void SetRTFPrinterTarget(QTextEdit *box, const platform::Printer &printer, int leftMargin,
                         int rightMargin, int, int)
{
    fitLinesKeptWhole(*box->document(), printer, leftMargin);
    const qreal inches =
        paperOf(printer).size(QPageSize::Inch).width() - (leftMargin + rightMargin) / 1440.0;
    // Design metrics: the screen then breaks lines where the printer does.
    box->document()->setUseDesignMetrics(true);
    // The box's wrap width includes the document margin on both sides, so it is added twice to
    // leave the text itself its full width.
    const qreal margin = box->document()->documentMargin();
    box->setLineWrapMode(QTextEdit::FixedPixelWidth);
    box->setLineWrapColumnOrWidth(qRound(inches * box->logicalDpiX() + 2 * margin));
}

void layoutOnPrinter(QPagedPaintDevice &device, QTextDocument &doc,
                     const platform::Printer &printer, int leftMargin, int topMargin,
                     int rightMargin, int bottomMargin, platform::Progress *progress)
{
    // The page layout takes the margins converted from twips to points.
    device.setPageLayout(QPageLayout(
        paperOf(printer), QPageLayout::Portrait,
        QMarginsF(leftMargin, topMargin, rightMargin, bottomMargin) / 20.0, QPageLayout::Point));
    // The fit uses the same printer and left margin as the preview, so the printed copy's rules
    // and whole lines match what was shown.
    fitLinesKeptWhole(doc, printer, leftMargin);
    // Laid out on the device itself: its fonts and sizes, no page margins or numbers of its own.
    doc.documentLayout()->setPaintDevice(&device);
    doc.setDocumentMargin(0);
    // The page size is the device's paint rectangle in its own pixels, so the document's page
    // count and page height match the device's pages.
    doc.setPageSize(device.pageLayout().paintRectPixels(device.logicalDpiX()).size());
    // Without progress, the layout is left to happen when the pages are painted.
    if (!progress)
        return;
    // A block's place lays the document out up to it: a piece at a time, told as it goes.
    const int all = doc.characterCount();
    progress->setTotal(all);
    progress->setDone(0, QStringLiteral("Laying out the report for the printer..."));
    constexpr int Piece = 50000;
    for (int at = Piece; at < all && !progress->stopRequested(); at += Piece) {
        doc.documentLayout()->blockBoundingRect(doc.findBlock(at));
        progress->setDone(at);
    }
}

// The PDF is written to an in-memory buffer. A stop, a painter that will not begin or end, or a
// page that cannot be added each yield an empty array.
QByteArray paintPdf(QTextDocument &doc, const platform::Printer &printer, int leftMargin,
                    int topMargin, int rightMargin, int bottomMargin, platform::Progress *progress)
{
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    QPdfWriter pdf(&out);
    pdf.setResolution(PdfResolution);
    pdf.setCreator(QCoreApplication::applicationName());
    layoutOnPrinter(pdf, doc, printer, leftMargin, topMargin, rightMargin, bottomMargin, progress);
    if (progress && progress->stopRequested())
        return QByteArray();
    QPainter painter;
    if (!painter.begin(&pdf))
        return QByteArray();
    // The page height here is in PDF pixels, as set by layoutOnPrinter from the paint rectangle.
    const QSizeF page = doc.pageSize();
    // Lines kept whole may run on into the right margin (fitLinesKeptWhole keeps them on the
    // paper): only the page's height is cut.
    const QPageLayout layout = pdf.pageLayout();
    const QRectF paint = layout.paintRectPixels(PdfResolution);
    const QRectF sheet = layout.fullRectPixels(PdfResolution);
    // The sheet's left edge in the painter's coordinates, which start at the paint rectangle; it
    // is zero or negative. The clip thus runs across the whole sheet.
    const qreal left = sheet.left() - paint.left();
    // From here progress counts pages, not characters.
    const int pages = doc.pageCount();
    for (int i = 0; i < pages; ++i) {
        if (progress) {
            if (progress->stopRequested())
                return QByteArray();
            progress->setTotal(pages);
            progress->setDone(i, QStringLiteral("Preparing page %1 of %2 for the printer...")
                                     .arg(QLocale().toString(i + 1), QLocale().toString(pages)));
        }
        if (i > 0 && !pdf.newPage())
            return QByteArray();
        painter.save();
        // Shifts page i's slice of the document to the top of this PDF page. With a page 10000 px
        // high, page 2 draws document rows 20000 to 29999.
        painter.translate(0, -i * page.height());
        // The first line of the next page starts on this page's lower edge: leave it out, or
        // its clipped text would be on two pages.
        doc.drawContents(&painter,
                         QRectF(left, i * page.height(), sheet.width(), page.height() - 1));
        painter.restore();
    }
    if (!painter.end())
        return QByteArray();
    return out.data();
}

QByteArray pagesAsPdf(const QTextDocument &doc, const platform::Printer &printer, int leftMargin,
                      int topMargin, int rightMargin, int bottomMargin)
{
    // A clone is laid out and fitted, so the caller's document, such as the one shown in the
    // preview, keeps its own paint device, margins and rules. There is no progress and no way to
    // stop.
    const std::unique_ptr<QTextDocument> copy(doc.clone());
    return paintPdf(*copy, printer, leftMargin, topMargin, rightMargin, bottomMargin);
}

namespace {

// Names in a message: a printer's as the server gave it, made fit and cut.
QString named(const QString &name)
{
    return QLatin1Char('"') + platform::fitForMessage(name, 60) + QLatin1Char('"');
}

// Names are listed as installed. When the count exceeds the names held, the rest are counted, e.g.
// three named of five gives "A, B, C and 2 more".
QString listed(const platform::Printer &p)
{
    QStringList names;
    for (const QString &name : p.installed)
        names.append(platform::fitForMessage(name, 60));
    QString list = names.join(QStringLiteral(", "));
    if (p.installedCount > names.size())
        list +=
            QStringLiteral(" and %1 more").arg(QLocale().toString(p.installedCount - names.size()));
    return list;
}

// A length in millimetres to a tenth, as a person writes it: "1", "215.9", "297".
QString millimetres(qreal mm)
{
    // Rounds to a tenth; 'g' with six significant digits drops trailing zeros, so 297.0 prints as
    // "297".
    return QLocale().toString(qRound(mm * 10) / 10.0, 'g', 6);
}

// The least text area a page must leave: 1.5 in across and 1 in down.
constexpr qreal SmallestText = 108; // points across
constexpr qreal ShortestText = 72;  // points down

// A report the print server took and then holds, keeps for a stopped printer, or stopped: said
// with the server's own reason, at Print (no time) or later.
Message trouble(platform::JobResult::Outcome outcome, const QString &reason, const QString &printer,
                const QString &sentAt)
{
    // At Print no time is known, so the report is named plainly; later answers name it by the time
    // it was sent.
    const QString report = sentAt.isEmpty() ? QStringLiteral("the report")
                                            : QStringLiteral("the report sent at %1").arg(sentAt);
    const QString because = reason.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(reason);
    using O = platform::JobResult::Outcome;
    switch (outcome) {
    case O::Held:
        return {QStringLiteral("The print server holds %1%2, so it does not print until it is "
                               "released. Release it in the system's printer settings, or ask "
                               "whoever looks after the printers; do not print it again.")
                    .arg(report, because),
                platform::Icon::Warning};
    case O::Stopped:
        return {QStringLiteral("The printer %1 is stopped%2, so %3 waits at the print server and "
                               "prints once the printer is started again. Do not print it "
                               "again; ask whoever looks after the printers to start it.")
                    .arg(named(printer), because, report),
                platform::Icon::Warning};
    case O::Aborted: {
        QString text = QStringLiteral("%1 was not printed: the print server stopped its job%2. "
                                      "Print it again once the printer %3 works.")
                           .arg(report, because, named(printer));
        // The sentence may begin with "the report", so its first letter is raised.
        text[0] = text[0].toUpper();
        return {text, platform::Icon::Warning};
    }
    default:
        break;
    }
    // Other outcomes give an empty message.
    return {};
}

// What the print server said of a report that may still print, once it said it, or of a report
// it took that will not print as it is.
Message laterMessage(const platform::JobResult &job, const QString &printer,
                     const QDateTime &sentAt)
{
    // The send time in the locale's short format also goes to trouble, so held, stopped and
    // aborted jobs are named by it.
    const QString time = QLocale().toString(sentAt.time(), QLocale::ShortFormat);
    const QString answered =
        QStringLiteral("The print server has now answered about the report sent at %1: ").arg(time);
    using O = platform::JobResult::Outcome;
    switch (job.outcome) {
    case O::Sent:
        return {answered + QStringLiteral("it took the report, which will print on %1. "
                                          "Do not print it again.")
                               .arg(named(printer)),
                platform::Icon::Information};
    case O::Printed:
        return {answered + QStringLiteral("the report was printed on %1.").arg(named(printer)),
                platform::Icon::Information};
    case O::NotPrinted:
        return {answered + QStringLiteral("the report was not printed (%1). Print it again if it "
                                          "is still needed.")
                               .arg(job.reason),
                platform::Icon::Warning};
    case O::Refused:
        return {answered + QStringLiteral("the report could not be printed.\n") + job.reason,
                platform::Icon::Warning};
    case O::Held:
    case O::Stopped:
    case O::Aborted:
        return trouble(job.outcome, job.reason, printer, time);
    default:
        break;
    }
    // An empty message here is dropped by the callback in PrintRTFDocument.
    return {};
}

// What a printer that is not ready means for the report.
Outcome notReady(platform::Printer::State state)
{
    using State = platform::Printer::State;
    // Ready and Refused both end as Refused; PrintRTFDocument calls this only for a printer that
    // is not Ready.
    switch (state) {
    case State::None:
        return Outcome::NoPrinter;
    case State::NoDefault:
        return Outcome::NoDefault;
    case State::NoAnswer:
        return Outcome::NoAnswer;
    case State::Unreachable:
        return Outcome::Unreachable;
    case State::Unreadable:
        return Outcome::Unreadable;
    case State::NotOnServer:
        return Outcome::NotOnServer;
    case State::Ready:
    case State::Refused:
        break;
    }
    return Outcome::Refused;
}

} // namespace

// Each side uses the larger of the report's margin and the printer's reach. Letter, 612 by 792 pt,
// with margins of 72 pt leaves 468 by 648 and holds. A sheet 200 pt wide with the same margins
// leaves 56 across, less than 108, and does not.
bool paperHolds(const platform::Printer &printer, int leftMargin, int topMargin, int rightMargin,
                int bottomMargin)
{
    const QSizeF sheet = paperOf(printer).size(QPageSize::Point);
    const QMarginsF &reach = printer.unprintable;
    const qreal across = sheet.width() - qMax(leftMargin / 20.0, reach.left()) -
                         qMax(rightMargin / 20.0, reach.right());
    const qreal down = sheet.height() - qMax(topMargin / 20.0, reach.top()) -
                       qMax(bottomMargin / 20.0, reach.bottom());
    return across >= SmallestText && down >= ShortestText;
}

Message messageFor(const Printed &printed)
{
    const platform::Printer &p = printed.printer;
    // Printed breaks out of the switch and gets the empty message at the end.
    switch (printed.outcome) {
    case Outcome::Printed:
        break;
    case Outcome::NoPrinter:
        return {QStringLiteral("No printer is installed. Install a printer, or use Export to save "
                               "the report."),
                platform::Icon::Information};
    case Outcome::NoDefault:
        return {QStringLiteral("Several printers are installed, but none of them is set as the "
                               "default printer. Set one as the default in the system's printer "
                               "settings (or with the command lpoptions -d and the printer's "
                               "name), then print again. The printers installed: ") +
                    listed(p) + QLatin1Char('.'),
                platform::Icon::Information};
    case Outcome::NoAnswer:
        return {QStringLiteral("The printer does not answer, so the report was not printed. Check "
                               "that the printer and its print server are switched on and "
                               "connected, then print again, or use Export to save the report."),
                platform::Icon::Warning};
    case Outcome::Unreachable:
        return {QStringLiteral("The print server could not be reached, so the report was not "
                               "printed. Check that the printing system is running and that the "
                               "print server is switched on and connected, then print again, or "
                               "use Export to save the report."),
                platform::Icon::Warning};
    case Outcome::Unreadable:
        return {QStringLiteral("The print server's answer could not be read (%1), so the report "
                               "was not printed. Ask whoever looks after the printers to check "
                               "the print server, or use Export to save the report.")
                    .arg(printed.reason),
                platform::Icon::Warning};
    case Outcome::NotOnServer:
        return {QStringLiteral("The default printer %1 is not on the print server, so the report "
                               "was not printed. Set a printer that is installed as the default "
                               "in the system's printer settings (or with the command lpoptions "
                               "-d and the printer's name), then print again.")
                    .arg(named(p.name)),
                platform::Icon::Information};
    case Outcome::Refused:
        return {printed.reason.isEmpty()
                    ? QStringLiteral("The report could not be printed.")
                    : QStringLiteral("The report could not be printed.\n") + printed.reason,
                platform::Icon::Warning};
    case Outcome::PaperTooSmall: {
        const QSizeF sheet = paperOf(p).size(QPageSize::Millimeter);
        // The least paper to a tenth of a millimetre as it is, never rounded up past a paper
        // that holds the report.
        const qreal inches = 2;
        // Two one-inch margins added to the least text area: 108/72 + 2 = 3.5 in (88.9 mm) across,
        // and 72/72 + 2 = 3 in (76.2 mm) down.
        const qreal across = SmallestText / 72 + inches, down = ShortestText / 72 + inches;
        return {QStringLiteral("The report was not printed: the paper of the printer %1 is %2 x "
                               "%3 mm, too small for a report with its one-inch margins, which "
                               "needs paper at least %4 mm (%5 in) wide and %6 mm (%7 in) long. "
                               "Choose a larger paper for the printer in the system's printer "
                               "settings, then print again, or use Export to save the report.")
                    .arg(named(p.name), millimetres(sheet.width()), millimetres(sheet.height()),
                         millimetres(across * 25.4), QLocale().toString(across),
                         millimetres(down * 25.4), QLocale().toString(down)),
                platform::Icon::Information};
    }
    case Outcome::Held:
        return trouble(platform::JobResult::Outcome::Held, printed.reason, p.name, QString());
    case Outcome::Stopped:
        return trouble(platform::JobResult::Outcome::Stopped, printed.reason, p.name, QString());
    case Outcome::Aborted:
        return trouble(platform::JobResult::Outcome::Aborted, printed.reason, p.name, QString());
    case Outcome::MayStillPrint:
        return {
            QStringLiteral("The whole report was sent to the print server, but %1, so the "
                           "report may still print. Look at the printer before printing it "
                           "again.")
                .arg(printed.reason.isEmpty()
                         ? QStringLiteral("no answer came in time")
                         : QStringLiteral("its answer could not be read (%1)").arg(printed.reason)),
            platform::Icon::Warning};
    }
    return {};
}

Printed PrintRTFDocument(const ReportScript &report, int leftMargin, int topMargin, int rightMargin,
                         int bottomMargin, std::function<void(const Message &)> later)
{
    Printed result;
    // The printer's own reason is carried from the start, so outcomes returned before printing
    // keep it.
    result.printer = platform::defaultPrinter();
    using State = platform::Printer::State;
    result.reason = result.printer.reason;
    if (result.printer.state != State::Ready) {
        result.outcome = notReady(result.printer.state);
        return result;
    }
    // Slivers of a report are no report.
    if (!paperHolds(result.printer, leftMargin, topMargin, rightMargin, bottomMargin)) {
        result.outcome = Outcome::PaperTooSmall;
        return result;
    }
    // The report is written afresh, laid out and painted on a thread of its own: a long one
    // takes seconds, and the window answers meanwhile.
    QByteArray pdf;
    // The printer and report are copied into the worker. pdf is taken by reference and read only
    // after runAndWait returns.
    const platform::Printer on = result.printer;
    const QString preparing = QStringLiteral("Preparing the report for the printer...");
    platform::runAndWait(preparing, [&pdf, report, on, leftMargin, topMargin, rightMargin,
                                     bottomMargin](platform::Progress &progress) {
        const auto written = [&progress](qsizetype done) { progress.setDone(done); };
        // Progress first counts characters written. The stop callback lets the writing end early,
        // and with no document pdf stays empty.
        progress.setTotal(report.characters());
        const auto doc = report.document([&progress] { return progress.stopRequested(); }, written);
        if (doc)
            pdf = paintPdf(*doc, on, leftMargin, topMargin, rightMargin, bottomMargin, &progress);
    });
    // A stopped or failed preparation returns without an outcome set here and sends nothing.
    if (pdf.isEmpty())
        return result;
    const QString printer = result.printer.name;
    const QDateTime sentAt = platform::now();
    const platform::JobResult job = platform::submitPdf(
        result.printer, pdf, QCoreApplication::applicationName(),
        [later = std::move(later), printer, sentAt](const platform::JobResult &known) {
            const Message said = laterMessage(known, printer, sentAt);
            if (later && !said.text.isEmpty())
                later(said);
        });
    using O = platform::JobResult::Outcome;
    // The server's immediate answer maps onto the report's outcomes. Unknown means the whole
    // report was sent but its fate is not known yet.
    switch (job.outcome) {
    case O::Sent:
    case O::Printed:
        result.outcome = Outcome::Printed;
        break;
    case O::NoAnswer:
        result.outcome = Outcome::NoAnswer;
        break;
    case O::Unreachable:
        result.outcome = Outcome::Unreachable;
        break;
    case O::Unreadable:
        result.outcome = Outcome::Unreadable;
        break;
    case O::Unknown:
        result.outcome = Outcome::MayStillPrint;
        break;
    case O::Refused:
        result.outcome = Outcome::Refused;
        break;
    case O::Held:
        result.outcome = Outcome::Held;
        break;
    case O::Stopped:
        result.outcome = Outcome::Stopped;
        break;
    case O::Aborted:
        result.outcome = Outcome::Aborted;
        break;
    case O::NotPrinted:
        result.outcome = Outcome::Refused;
        // "the job was canceled" as a sentence of its own.
        result.reason = job.reason.left(1).toUpper() + job.reason.mid(1) + QLatin1Char('.');
        return result;
    }
    // Every other outcome carries the server's reason as it was given.
    result.reason = job.reason;
    return result;
}

} // namespace Printingmodule
