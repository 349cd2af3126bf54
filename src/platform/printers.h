#pragma once

#include <QPageSize>
#include <functional>
#include <memory>

class QPrinter;

// The printer a program prints on: the system's default printer, or none when none is installed.
// Tests install a factory of PDF printers instead.
namespace platform {

// A fresh printer object for one job on the default printer; nullptr when there is none.
std::unique_ptr<QPrinter> defaultPrinter();
bool hasPrinter();

// The default printer's paper; with no printer, Letter under a US locale, else A4.
QPageSize defaultPaper();

namespace printerscript {
// Each call of defaultPrinter() then takes its printer from the factory (nullptr: no printer).
void install(std::function<std::unique_ptr<QPrinter>()> factory);
void reset();
} // namespace printerscript

} // namespace platform
