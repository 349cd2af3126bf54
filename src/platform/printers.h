#pragma once

#include <QByteArray>
#include <QList>
#include <QMarginsF>
#include <QPageSize>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>

// The printing system as a program sees it: which printer a report goes to, on what paper, and
// handing it a job. Printing is three files, one purpose each:
// - printers.h/.cpp (this one): what is asked of the printing system and what the answers mean:
//   the printer, its paper, the user's options; a job handed over, then followed a short while
//   so that a job held, stopped or aborted is told with the server's own reason.
// - printserver.h/.cpp: asking within bounds: a connection whose every request has its time (5 s,
//   and 5 s for each MB of document), an answer read whole within 4 MB and checked as one IPP
//   message, each attribute read and checked by one reader, and the window's wait for the thread
//   that asks.
// - reports/printingmodule.h/.cpp: a report laid out on the printer's paper as a PDF, and each
//   outcome put in words for the user.
// The print server is never asked on the window's thread: a thread of its own asks while the
// window goes on painting (its keys and clicks wait).
namespace platform {

struct Printer
{
    enum class State {
        Ready,       // the default printer, or the only one installed
        None,        // the print server has no printer
        NoDefault,   // several installed, none of them the default
        NoAnswer,    // the print server did not answer a request in time
        Unreachable, // no print server could be reached
        Unreadable,  // its answer could not be read: reason says how
        NotOnServer, // the default printer named is not on the print server
        Refused,     // the print server refused to say: reason
    };
    State state = State::None;
    // Ready, NotOnServer: the printer as the user knows it, "queue" or "queue/instance".
    QString name;
    // Ready: the print server's own name for the queue (sent as it is), the instance the user's
    // lpoptions name, the options they give it, and the name of the job's paper.
    QString queue;
    QString instance;
    QList<QPair<QByteArray, QByteArray>> options;
    QString media;
    // NoDefault: the first queues installed, and how many there are in all.
    QStringList installed;
    int installedCount = 0;
    // Unreadable, Refused: in words, fit for a message.
    QString reason;
    // Ready: the queue's paper; otherwise the locale's.
    QPageSize paper;
    // Points: the strips along the sheet's edges the printer cannot print on (zero when unknown).
    QMarginsF unprintable;
};

// The printer reports go to: the user's default (LPDEST, PRINTER, lpoptions), else the print
// server's, else the only one installed.
Printer defaultPrinter();

// The paper without a printer: Letter under a US locale, else A4.
QPageSize localePaper();

struct JobResult
{
    enum class Outcome {
        Sent,        // the print server took the job
        Refused,     // it said no: reason
        NoAnswer,    // no answer before the report had gone whole: not printed
        Unreachable, // no print server could be reached: not printed
        Unreadable,  // an answer that could not be read before the report had gone whole
        Unknown,     // the report went whole and no answer came: it may still print
        Printed,     // later only: the print server printed it
        NotPrinted,  // later only: the job was canceled before it printed
        Held,        // the print server holds the job until it is released: reason
        Stopped,     // the job waits on a stopped printer: reason
        Aborted,     // the print server stopped the job, which will not print: reason
    };
    Outcome outcome = Outcome::Refused;
    // Refused, Unreadable, Unknown, NotPrinted, Held, Stopped, Aborted: in words, fit for a
    // message.
    QString reason;
};

// Hands a PDF to the printer as one job on its paper, with the user's own options for the queue
// (lpoptions), as lp sends them. Then, when later is given, the job is followed a short while:
// later is called on the window's thread when the print server tells what became of a job whose
// outcome was Unknown (Sent, Printed, NotPrinted), and when a job it took is held, waits on a
// stopped printer or is aborted.
JobResult submitPdf(const Printer &printer, const QByteArray &pdf, const QString &title,
                    std::function<void(const JobResult &)> later = {});

// Tests: the print server is theirs (CUPS_SERVER); these set how long it may take.
namespace printerscript {
// The longest a request waits for its answer, in milliseconds.
void setAnswerWait(int ms);
// Moves the printing clock on, as a server that takes its time to answer moves it.
void advanceClock(int ms);
// The bound back to its own, and every job still followed left alone.
void reset();
} // namespace printerscript

} // namespace platform
