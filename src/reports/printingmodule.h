#pragma once

#include <QPageSize>
#include <memory>

class QPrinter;
class QTextDocument;
class QTextEdit;

// Printing a report box on the default printer, and making the box wrap like the printed page.
namespace Printingmodule {

// Makes the box break its lines at the width of the default printer's own paper less the two
// margins (twips); with no printer the paper is Letter under a US locale, else A4. Starts no job.
void SetRTFPrinterTarget(QTextEdit *box, int leftMargin, int rightMargin, int topMargin,
                         int bottomMargin);

enum class Outcome { Printed, NoPrinter, Failed };

// Prints the whole document as one job on the default printer, page by page within the margins
// (twips). A job that fails at its start, a new page or its end is aborted; one the printing
// system refuses is Failed.
Outcome PrintRTFDocument(const QTextDocument &doc, int leftMargin, int topMargin, int rightMargin,
                         int bottomMargin);
// The pages painted on a given printer (a job's, or a PDF printer of its own).
Outcome printOn(QPrinter &printer, const QTextDocument &doc, int leftMargin, int topMargin,
                int rightMargin, int bottomMargin);

// A copy of the document laid out on the printer itself, one page per paint rectangle (what
// printing draws); the printer's margins are set from the twips given.
std::unique_ptr<QTextDocument> layoutOnPrinter(QPrinter &printer, const QTextDocument &doc,
                                               int leftMargin, int topMargin, int rightMargin,
                                               int bottomMargin);

} // namespace Printingmodule
