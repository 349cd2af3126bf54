#include "platform/printers.h"

#include <QCoreApplication>
#include <QFile>
#include <QLocale>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTemporaryDir>
#include <QtDebug>

#include <cups/cups.h>

namespace platform {
namespace {
struct Script
{
    std::function<std::unique_ptr<QPrinter>()> factory;
    bool refuse = false;
};
Script &script()
{
    static Script s;
    return s;
}

QPageSize localePaper()
{
    return QPageSize(QLocale().territory() == QLocale::UnitedStates ? QPageSize::Letter
                                                                    : QPageSize::A4);
}

QPageSize paperOf(const QPrinterInfo &info)
{
    const QPageSize paper = info.defaultPageSize();
    return paper.isValid() ? paper : localePaper();
}

// A job on a scripted printer: its output is the printer's own file.
class ScriptedJob final : public PrintJob
{
public:
    explicit ScriptedJob(std::unique_ptr<QPrinter> printer) : PrintJob(std::move(printer)) {}
    bool submit() override
    {
        if (!script().refuse)
            return true;
        QFile::remove(m_printer->outputFileName());
        return false;
    }
};

// A job on a system queue. Qt's own print engine hands its output to CUPS and drops the answer,
// so the pages go to a PDF file of our own, which is submitted here and the answer read.
class SystemJob final : public PrintJob
{
public:
    SystemJob(const QPrinterInfo &info, const QPageSize &paper)
        : PrintJob(std::make_unique<QPrinter>(QPrinter::HighResolution)),
          m_queue(info.printerName())
    {
        m_printer->setOutputFormat(QPrinter::PdfFormat);
        // Qt's printer starts on A4 whatever the queue holds: the queue's own paper is set here.
        m_printer->setPageSize(paper);
        m_printer->setDocName(QCoreApplication::applicationName());
        m_printer->setOutputFileName(m_dir.isValid() ? m_dir.filePath(QStringLiteral("job.pdf"))
                                                     : QString());
    }

    bool submit() override
    {
        if (!m_dir.isValid())
            return false;
        // Queues are named "queue" or "queue/instance".
        const QByteArray name = m_queue.section(QLatin1Char('/'), 0, 0).toLocal8Bit();
        const QByteArray instance = m_queue.section(QLatin1Char('/'), 1).toLocal8Bit();
        const QByteArray file = QFile::encodeName(m_printer->outputFileName());
        const QByteArray title = m_printer->docName().toLocal8Bit();
        const QByteArray media = m_printer->pageLayout().pageSize().key().toLocal8Bit();

        // The user's own choices for the queue (lpoptions) go with the job, as lp sends them;
        // the paper is the one the pages were laid out on.
        int count = 0;
        cups_option_t *options = nullptr;
        if (cups_dest_t *dest =
                cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.constData(),
                                 instance.isEmpty() ? nullptr : instance.constData())) {
            for (int i = 0; i < dest->num_options; ++i)
                count =
                    cupsAddOption(dest->options[i].name, dest->options[i].value, count, &options);
            cupsFreeDests(1, dest);
        }
        count = cupsAddOption("media", media.constData(), count, &options);
        const int id =
            cupsPrintFile(name.constData(), file.constData(), title.constData(), count, options);
        cupsFreeOptions(count, options);
        if (id <= 0)
            qWarning("print job refused by %s: %s", name.constData(), cupsLastErrorString());
        return id > 0;
    }

private:
    QTemporaryDir m_dir;
    QString m_queue;
};
} // namespace

PrintJob::PrintJob(std::unique_ptr<QPrinter> printer) : m_printer(std::move(printer)) {}

PrintJob::~PrintJob() = default;

std::unique_ptr<PrintJob> defaultPrintJob()
{
    if (script().factory) {
        auto printer = script().factory();
        if (!printer)
            return nullptr;
        return std::make_unique<ScriptedJob>(std::move(printer));
    }
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull())
        return nullptr;
    return std::make_unique<SystemJob>(info, paperOf(info));
}

QPageSize defaultPaper()
{
    if (script().factory) {
        if (const auto printer = script().factory())
            return printer->pageLayout().pageSize();
        return localePaper();
    }
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    return info.isNull() ? localePaper() : paperOf(info);
}

namespace printerscript {
void install(std::function<std::unique_ptr<QPrinter>()> f)
{
    script().factory = std::move(f);
}
void refuseJobs(bool refuse)
{
    script().refuse = refuse;
}
void reset()
{
    script() = Script();
}
} // namespace printerscript

} // namespace platform
