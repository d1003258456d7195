#include "report/printer_service.h"

#include <QPrinterInfo>

namespace report {

QStringList PrinterService::printers() const { return QPrinterInfo::availablePrinterNames(); }

QString PrinterService::default_printer() const { return QPrinterInfo::defaultPrinterName(); }

QString builtin_pdf_printer() { return QStringLiteral("PDF"); }

namespace {
PrinterService* replaced = nullptr;
}

PrinterService& printer_service() {
    static PrinterService system;
    return replaced ? *replaced : system;
}

void set_printer_service(PrinterService* service) { replaced = service; }

bool printer_installed() { return !printer_service().printers().isEmpty(); }

}  // namespace report
