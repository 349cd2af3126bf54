#pragma once

#include <QPageSize>
#include <QtGlobal>
#include <functional>
#include <memory>

class QPrinter;

// The printer a program prints on: the system's default printer, or none when none is installed.
// Tests install a factory of PDF printers instead.
namespace platform {

// One job for the default printer: the pages are painted on printer(), then submit() hands them
// to the printing system.
class PrintJob
{
    Q_DISABLE_COPY(PrintJob)
public:
    virtual ~PrintJob();
    QPrinter &printer() { return *m_printer; }
    // True when the printing system took the job; false when it refused it (the queue stopped
    // accepting jobs, the server gone, ...).
    virtual bool submit() = 0;

protected:
    explicit PrintJob(std::unique_ptr<QPrinter> printer);
    std::unique_ptr<QPrinter> m_printer;
};

// A fresh job for the default printer, on its default paper; nullptr when there is no printer.
std::unique_ptr<PrintJob> defaultPrintJob();

// The default printer's own default paper; with no printer (or one that names none), Letter under
// a US locale, else A4.
QPageSize defaultPaper();

namespace printerscript {
// Each job then paints on a printer from the factory (nullptr: no printer) and is taken as
// printed unless refuseJobs(true) was called; a refused job leaves no output file.
void install(std::function<std::unique_ptr<QPrinter>()> factory);
void refuseJobs(bool refuse);
void reset();
} // namespace printerscript

} // namespace platform
