#pragma once

#include "platform/printers.h"

#include <QByteArray>
#include <QString>
#include <memory>

class QPagedPaintDevice;
class QTextDocument;
class QTextEdit;

// Printing a report box on the default printer, and making the box wrap like the printed page.
namespace Printingmodule {

// Makes the box break its lines at the width of the printer's paper less the two margins
// (twips), and fits the lines kept whole to that paper (fitLinesKeptWhole). Starts no job.
void SetRTFPrinterTarget(QTextEdit *box, const platform::Printer &printer, int leftMargin,
                         int rightMargin, int topMargin, int bottomMargin);

// Lines kept on one line (the date line, the rules) may run on into the right margin, never past
// the printer's reach nor nearer the sheet's edge than a quarter inch: past that a rule is
// shortened and any other such line wraps like the text. A document fitted before is fitted
// afresh from what was composed.
void fitLinesKeptWhole(QTextDocument &doc, const platform::Printer &printer, int leftMargin);

enum class Outcome { Printed, NoPrinter, NoDefault, NoAnswer, Refused };
struct Printed
{
    Outcome outcome = Outcome::Refused;
    QString reason;            // Refused: the printing system's
    platform::Printer printer; // the printer asked
};

// Prints the whole box as one job on the default printer, page by page within the margins
// (twips), on the printer's paper.
Printed PrintRTFDocument(QTextEdit *box, int leftMargin, int topMargin, int rightMargin,
                         int bottomMargin);

// The pages as printed, a PDF on the printer's paper; empty when painting failed.
QByteArray pagesAsPdf(const QTextDocument &doc, const platform::Printer &printer, int leftMargin,
                      int topMargin, int rightMargin, int bottomMargin);

// A copy of the document laid out on the device (its page layout set to the printer's paper and
// the margins, twips), one page per paint rectangle: what printing draws.
std::unique_ptr<QTextDocument> layoutOnPrinter(QPagedPaintDevice &device, const QTextDocument &doc,
                                               const platform::Printer &printer, int leftMargin,
                                               int topMargin, int rightMargin, int bottomMargin);

} // namespace Printingmodule
