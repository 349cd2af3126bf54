#include "reports/printingmodule.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QPointer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>

namespace Printingmodule {
namespace {

// What a fitted line was composed as: a rule's length, and whether a line let wrap was kept whole.
constexpr int ComposedRule = QTextFormat::UserProperty + 1;
constexpr int ComposedWhole = QTextFormat::UserProperty + 2;

constexpr qreal QuarterInch = 18;
constexpr int PdfResolution = 1200;

// The width of a paragraph's text in points, at the fonts' design widths (as the preview and the
// printed page lay it out).
qreal pointsWide(const QTextBlock &block)
{
    static const QImage device = [] {
        QImage image(1, 1, QImage::Format_Mono);
        image.setDotsPerMeterX(qRound(PdfResolution / 0.0254));
        image.setDotsPerMeterY(qRound(PdfResolution / 0.0254));
        return image;
    }();
    qreal width = 0;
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
    return width * 72.0 / PdfResolution;
}

bool isRule(const QString &text)
{
    return !text.isEmpty() && text.count(QLatin1Char('_')) == text.size();
}

QPageSize paperOf(const platform::Printer &printer)
{
    return printer.paper.isValid() ? printer.paper : platform::localePaper();
}

} // namespace

void fitLinesKeptWhole(QTextDocument &doc, const platform::Printer &printer, int leftMargin)
{
    const qreal room = paperOf(printer).size(QPageSize::Point).width() - leftMargin / 20.0 -
                       qMax(printer.unprintable.right(), QuarterInch);
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat format = block.blockFormat();
        if (!format.nonBreakableLines() && !format.hasProperty(ComposedWhole) &&
            !format.hasProperty(ComposedRule))
            continue;
        QTextCursor cursor(block);
        const QString text = block.text();
        if (format.hasProperty(ComposedRule) || isRule(text)) {
            const int composed = format.hasProperty(ComposedRule) ? format.intProperty(ComposedRule)
                                                                  : int(text.size());
            const qreal each = pointsWide(block) / text.size();
            const int fits = qBound(1, int((room + 0.01) / each), composed);
            if (fits != text.size()) {
                const QTextCharFormat chars = block.begin().fragment().charFormat();
                cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
                cursor.insertText(QString(fits, QLatin1Char('_')), chars);
            }
            format.setProperty(ComposedRule, composed);
        } else {
            const bool whole = pointsWide(block) <= room;
            format.setNonBreakableLines(whole);
            format.setProperty(ComposedWhole, true);
        }
        cursor.setBlockFormat(format);
    }
}

void SetRTFPrinterTarget(QTextEdit *box, const platform::Printer &printer, int leftMargin,
                         int rightMargin, int, int)
{
    fitLinesKeptWhole(*box->document(), printer, leftMargin);
    const qreal inches =
        paperOf(printer).size(QPageSize::Inch).width() - (leftMargin + rightMargin) / 1440.0;
    // Design metrics: the screen then breaks lines where the printer does.
    box->document()->setUseDesignMetrics(true);
    const qreal margin = box->document()->documentMargin();
    box->setLineWrapMode(QTextEdit::FixedPixelWidth);
    box->setLineWrapColumnOrWidth(qRound(inches * box->logicalDpiX() + 2 * margin));
}

std::unique_ptr<QTextDocument> layoutOnPrinter(QPagedPaintDevice &device, const QTextDocument &doc,
                                               const platform::Printer &printer, int leftMargin,
                                               int topMargin, int rightMargin, int bottomMargin)
{
    device.setPageLayout(QPageLayout(
        paperOf(printer), QPageLayout::Portrait,
        QMarginsF(leftMargin, topMargin, rightMargin, bottomMargin) / 20.0, QPageLayout::Point));
    std::unique_ptr<QTextDocument> copy(doc.clone());
    fitLinesKeptWhole(*copy, printer, leftMargin);
    // Laid out on the device itself: its fonts and sizes, no page margins or numbers of its own.
    copy->documentLayout()->setPaintDevice(&device);
    copy->setDocumentMargin(0);
    copy->setPageSize(device.pageLayout().paintRectPixels(device.logicalDpiX()).size());
    return copy;
}

QByteArray pagesAsPdf(const QTextDocument &doc, const platform::Printer &printer, int leftMargin,
                      int topMargin, int rightMargin, int bottomMargin)
{
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    QPdfWriter pdf(&out);
    pdf.setResolution(PdfResolution);
    pdf.setCreator(QCoreApplication::applicationName());
    const auto copy =
        layoutOnPrinter(pdf, doc, printer, leftMargin, topMargin, rightMargin, bottomMargin);
    QPainter painter;
    if (!painter.begin(&pdf))
        return QByteArray();
    const QSizeF page = copy->pageSize();
    // Lines kept whole may run on into the right margin (fitLinesKeptWhole keeps them on the
    // paper): only the page's height is cut.
    const QPageLayout layout = pdf.pageLayout();
    const QRectF paint = layout.paintRectPixels(PdfResolution);
    const QRectF sheet = layout.fullRectPixels(PdfResolution);
    const qreal left = sheet.left() - paint.left();
    const int pages = copy->pageCount();
    for (int i = 0; i < pages; ++i) {
        if (i > 0 && !pdf.newPage())
            return QByteArray();
        painter.save();
        painter.translate(0, -i * page.height());
        // The first line of the next page starts on this page's lower edge: leave it out, or
        // its clipped text would be on two pages.
        copy->drawContents(&painter,
                           QRectF(left, i * page.height(), sheet.width(), page.height() - 1));
        painter.restore();
    }
    if (!painter.end())
        return QByteArray();
    return out.data();
}

Printed PrintRTFDocument(QTextEdit *box, int leftMargin, int topMargin, int rightMargin,
                         int bottomMargin)
{
    Printed result;
    const QPointer<QTextEdit> alive(box);
    result.printer = platform::defaultPrinter();
    using State = platform::Printer::State;
    switch (result.printer.state) {
    case State::None:
        result.outcome = Outcome::NoPrinter;
        return result;
    case State::NoDefault:
        result.outcome = Outcome::NoDefault;
        return result;
    case State::NoAnswer:
        result.outcome = Outcome::NoAnswer;
        return result;
    case State::Ready:
        break;
    }
    // The window may have gone while the printer was asked.
    if (!alive)
        return result;
    const QByteArray pdf = pagesAsPdf(*box->document(), result.printer, leftMargin, topMargin,
                                      rightMargin, bottomMargin);
    if (pdf.isEmpty())
        return result;
    const platform::JobResult job =
        platform::submitPdf(result.printer, pdf, QCoreApplication::applicationName());
    switch (job.outcome) {
    case platform::JobResult::Outcome::Printed:
        result.outcome = Outcome::Printed;
        break;
    case platform::JobResult::Outcome::NoAnswer:
        result.outcome = Outcome::NoAnswer;
        break;
    case platform::JobResult::Outcome::Refused:
        result.outcome = Outcome::Refused;
        result.reason = job.reason;
        break;
    }
    return result;
}

} // namespace Printingmodule
