#include "reports/printingmodule.h"

#include "platform/printers.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QPrinter>
#include <QTextDocument>
#include <QTextEdit>

namespace Printingmodule {

void SetRTFPrinterTarget(QTextEdit *box, int leftMargin, int rightMargin, int, int)
{
    const QSizeF paper = platform::defaultPaper().size(QPageSize::Inch);
    const qreal inches = paper.width() - (leftMargin + rightMargin) / 1440.0;
    // Design metrics: the screen then breaks lines where the printer does.
    box->document()->setUseDesignMetrics(true);
    const qreal margin = box->document()->documentMargin();
    box->setLineWrapMode(QTextEdit::FixedPixelWidth);
    box->setLineWrapColumnOrWidth(qRound(inches * box->logicalDpiX() + 2 * margin));
}

std::unique_ptr<QTextDocument> layoutOnPrinter(QPrinter &printer, const QTextDocument &doc,
                                               int leftMargin, int topMargin, int rightMargin,
                                               int bottomMargin)
{
    printer.setFullPage(false);
    printer.setPageMargins(QMarginsF(leftMargin, topMargin, rightMargin, bottomMargin) / 20.0,
                           QPageLayout::Point);
    std::unique_ptr<QTextDocument> copy(doc.clone());
    // Laid out on the printer itself: its fonts and sizes, no page margins or numbers of its own.
    copy->documentLayout()->setPaintDevice(&printer);
    copy->setDocumentMargin(0);
    copy->setPageSize(printer.pageLayout().paintRectPixels(printer.resolution()).size());
    return copy;
}

Outcome printOn(QPrinter &printer, const QTextDocument &doc, int leftMargin, int topMargin,
                int rightMargin, int bottomMargin)
{
    const auto copy =
        layoutOnPrinter(printer, doc, leftMargin, topMargin, rightMargin, bottomMargin);
    QPainter painter;
    if (!painter.begin(&printer)) {
        printer.abort();
        return Outcome::Failed;
    }
    const QSizeF page = copy->pageSize();
    // Lines kept on one line (the date line, the rules) may be wider than the text: they run on
    // into the right margin, as the preview shows them. Only the page's height is cut.
    const QRectF paint = printer.pageLayout().paintRectPixels(printer.resolution());
    const QRectF sheet = printer.pageLayout().fullRectPixels(printer.resolution());
    const qreal left = sheet.left() - paint.left();
    const int pages = copy->pageCount();
    for (int i = 0; i < pages; ++i) {
        if (i > 0 && !printer.newPage()) {
            printer.abort();
            painter.end();
            return Outcome::Failed;
        }
        painter.save();
        painter.translate(0, -i * page.height());
        // The first line of the next page starts on this page's lower edge: leave it out, or
        // its clipped text would be on two pages.
        copy->drawContents(&painter,
                           QRectF(left, i * page.height(), sheet.width(), page.height() - 1));
        painter.restore();
    }
    if (!painter.end())
        return Outcome::Failed;
    return printer.printerState() == QPrinter::Error ? Outcome::Failed : Outcome::Printed;
}

Outcome PrintRTFDocument(const QTextDocument &doc, int leftMargin, int topMargin, int rightMargin,
                         int bottomMargin)
{
    const auto job = platform::defaultPrintJob();
    if (!job)
        return Outcome::NoPrinter;
    const Outcome painted =
        printOn(job->printer(), doc, leftMargin, topMargin, rightMargin, bottomMargin);
    if (painted != Outcome::Printed)
        return painted;
    return job->submit() ? Outcome::Printed : Outcome::Failed;
}

} // namespace Printingmodule
