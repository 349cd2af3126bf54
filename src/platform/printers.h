#pragma once

#include <QByteArray>
#include <QList>
#include <QMarginsF>
#include <QPageSize>
#include <QString>
#include <QStringList>
#include <functional>

// The printing system as a program sees it: which printer a report goes to, on what paper, and
// handing it a job. The print server is never asked on the window's thread: each question runs on
// a thread of its own while the window goes on painting (its keys and clicks wait), and an answer
// that takes longer than a few seconds counts as none.
namespace platform {

struct Printer
{
    enum class State {
        Ready,     // the default printer, or the only one installed
        None,      // no printer installed (or no print server running)
        NoDefault, // several installed, none of them the default
        NoAnswer,  // the print server did not answer in time
    };
    State state = State::None;
    // Ready: the queue, "queue" or "queue/instance", and the name of its paper for the job.
    QString name;
    QString media;
    // NoDefault: the queues installed.
    QStringList installed;
    // Ready: the queue's default paper; otherwise the locale's.
    QPageSize paper;
    // Points: the strips along the sheet's edges the printer cannot print on (zero when unknown).
    QMarginsF unprintable;
};

// The printer reports go to: the default printer, or the only one installed.
Printer defaultPrinter();

// The paper without a printer: Letter under a US locale, else A4.
QPageSize localePaper();

struct JobResult
{
    enum class Outcome { Printed, Refused, NoAnswer };
    Outcome outcome = Outcome::Refused;
    // Refused: the printing system's reason.
    QString reason;
};

// Hands a PDF to the printer as one job on its paper, with the user's own options for the queue
// (lpoptions), as lp sends them. A job the server takes only after the wait has ended is
// cancelled: a report said not printed never prints later.
JobResult submitPdf(const Printer &printer, const QByteArray &pdf, const QString &title);

// Tests: a printing system of their own in place of the real one.
namespace printerscript {
struct Queue
{
    QString name;
    QPageSize paper;
    QMarginsF unprintable;
};
struct System
{
    QList<Queue> queues;
    int defaultQueue = 0; // an index in queues; -1: none is the default
    // Accepted jobs are written here as job1.pdf, job2.pdf, ... A folder that cannot be written
    // refuses the job with the file's error.
    QString spool;
    // Not empty: every job is refused with this reason.
    QString refusal;
    // Runs off the window's thread before every answer: a print server that is slow, or never
    // answers while it blocks.
    std::function<void()> beforeAnswer;
};
void install(const System &system);
// The longest wait for an answer, in milliseconds.
void setAnswerWait(int ms);
void reset();
} // namespace printerscript

} // namespace platform
