#pragma once
// The printers the program may print to. Preview never needs one; printing
// does. Tests replace the service (an empty list is a machine without printers).

#include <QString>
#include <QStringList>

namespace report {

class PrinterService {
public:
    virtual ~PrinterService() = default;
    virtual QStringList printers() const;  // installed printers
    virtual QString default_printer() const;  // "" when none
};

// The built-in printer that writes a PDF file, offered when no printer is installed.
QString builtin_pdf_printer();

PrinterService& printer_service();
// Whether the service lists any printer (printing is offered only then).
bool printer_installed();
// Replaces the service (null restores the system's); the caller keeps ownership.
void set_printer_service(PrinterService* service);

}  // namespace report
