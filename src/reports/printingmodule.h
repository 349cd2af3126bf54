#pragma once

#include "platform/msgbox.h"
#include "platform/printers.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

class QPagedPaintDevice;
class QTextDocument;
class QTextEdit;
class ReportScript;
namespace platform {
class Progress;
}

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

enum class Outcome {
    Printed,       // the print server took the job
    NoPrinter,     // the print server has no printer
    NoDefault,     // several printers, none the default
    NoAnswer,      // a request went unanswered before the report had gone whole: not printed
    Unreachable,   // no print server could be reached
    Unreadable,    // the print server's answer could not be read: not printed
    NotOnServer,   // the default printer named is not on the print server
    Refused,       // the printing system said no
    PaperTooSmall, // the printer's paper cannot hold the report within its margins
    MayStillPrint, // the report went whole to the print server, whose answer did not come
    Held,          // the print server took the report and holds it: reason
    Stopped,       // the print server took the report for a printer that is stopped: reason
    Aborted,       // the print server took the report and stopped its job: reason
};
struct Printed
{
    Outcome outcome = Outcome::Refused;
    QString reason;            // Unreadable, Refused, MayStillPrint, Held, Stopped, Aborted
    platform::Printer printer; // the printer asked
};

// A message for the user: empty when there is nothing to tell.
struct Message
{
    QString text;
    platform::Icon icon = platform::Icon::None;
};
Message messageFor(const Printed &printed);

// Whether the paper holds a report within the margins (twips) and the printer's reach: at least
// an inch and a half of text across and an inch down.
bool paperHolds(const platform::Printer &printer, int leftMargin, int topMargin, int rightMargin,
                int bottomMargin);

// Prints the report a preview box shows, as it was composed, as one job on the default printer,
// page by page within the margins (twips), on the printer's paper. The pages are made on a thread
// of their own while the window answers, with their progress shown when they take a while. When
// the print server tells later what became of a report that may still print, or that a report it
// took is held, waits on a stopped printer or was stopped, later is given the message that says
// so.
Printed PrintRTFDocument(const ReportScript &report, int leftMargin, int topMargin, int rightMargin,
                         int bottomMargin, std::function<void(const Message &)> later = {});

// The pages as printed, a PDF on the printer's paper; empty when painting failed.
QByteArray pagesAsPdf(const QTextDocument &doc, const platform::Printer &printer, int leftMargin,
                      int topMargin, int rightMargin, int bottomMargin);
// The same from a document of the calling thread's own, which is fitted and laid out on the
// printer's pages in place. With progress, each step is told, and a stop asked ends it empty.
QByteArray paintPdf(QTextDocument &doc, const platform::Printer &printer, int leftMargin,
                    int topMargin, int rightMargin, int bottomMargin,
                    platform::Progress *progress = nullptr);

// Lays the document out on the device (its page layout set to the printer's paper and the
// margins, twips), one page per paint rectangle: what printing draws.
void layoutOnPrinter(QPagedPaintDevice &device, QTextDocument &doc,
                     const platform::Printer &printer, int leftMargin, int topMargin,
                     int rightMargin, int bottomMargin, platform::Progress *progress = nullptr);

} // namespace Printingmodule
