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
// handing it a job. The print server is never asked on the window's thread: each errand runs on
// a thread of its own while the window goes on painting (its keys and clicks wait). Each request
// has a few seconds to be answered, so a slow server that answers is waited for and a silent one
// is not; its answers are read strictly and within a budget, and told as they were.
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
        NotPrinted,  // later only: the job was canceled or stopped before it printed
    };
    Outcome outcome = Outcome::Refused;
    // Refused, Unreadable, Unknown, NotPrinted: in words, fit for a message.
    QString reason;
};

// Hands a PDF to the printer as one job on its paper, with the user's own options for the queue
// (lpoptions), as lp sends them. When the outcome is Unknown and the print server tells later
// what became of the job (Sent, Printed or NotPrinted), later is called with it on the window's
// thread.
JobResult submitPdf(const Printer &printer, const QByteArray &pdf, const QString &title,
                    std::function<void(const JobResult &)> later = {});

// Text from the printing system made fit for a message: no control or direction characters, and
// cut with "..." past `most` characters.
QString fitForMessage(const QString &text, int most);

// Tests: the print server is theirs (CUPS_SERVER); these set how long it may take.
namespace printerscript {
// The longest a request waits for its answer, in milliseconds.
void setAnswerWait(int ms);
// Moves the printing clock on, as a server that takes its time to answer moves it.
void advanceClock(int ms);
void reset();
} // namespace printerscript

} // namespace platform
