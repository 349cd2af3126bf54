#include "platform/printers.h"

#include <QLocale>
#include <QPrinter>
#include <QPrinterInfo>

namespace platform {
namespace {
std::function<std::unique_ptr<QPrinter>()> &factory()
{
    static std::function<std::unique_ptr<QPrinter>()> f;
    return f;
}
} // namespace

std::unique_ptr<QPrinter> defaultPrinter()
{
    if (factory())
        return factory()();
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull())
        return nullptr;
    // The printer's own settings (paper, tray, quality) are left as the user set them.
    return std::make_unique<QPrinter>(info, QPrinter::HighResolution);
}

bool hasPrinter()
{
    return defaultPrinter() != nullptr;
}

QPageSize defaultPaper()
{
    if (const auto printer = defaultPrinter())
        return printer->pageLayout().pageSize();
    return QPageSize(QLocale().territory() == QLocale::UnitedStates ? QPageSize::Letter
                                                                    : QPageSize::A4);
}

namespace printerscript {
void install(std::function<std::unique_ptr<QPrinter>()> f)
{
    factory() = std::move(f);
}
void reset()
{
    factory() = nullptr;
}
} // namespace printerscript

} // namespace platform
