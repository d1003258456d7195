#pragma once
// The printers the program may print to. Preview never needs one; printing
// does. Tests replace the service (an empty list is a machine without printers).

#include <QList>
#include <QPageLayout>
#include <QPageSize>
#include <QString>
#include <QStringList>
#include <functional>

class QPrinter;
class QWidget;

namespace report {

class PrinterService {
public:
    virtual ~PrinterService() = default;
    virtual QStringList printers() const;  // installed printers
    virtual QString default_printer() const;  // "" when none
    // The paper sizes the printer takes; empty when its driver does not tell.
    virtual QList<QPageSize> page_sizes(const QString& printer) const;
    // The printer's paper bins as the system numbers them (8 is tractor feed);
    // empty when the platform does not tell.
    virtual QList<int> paper_bins(const QString& printer) const;
    // Whether a printer of that name (any letter case) is installed or is the built-in PDF one.
    bool knows(const QString& printer) const;
};

// The built-in printer that writes a PDF file, offered when no printer is installed.
QString builtin_pdf_printer();
// The paper bin number of tractor-fed paper.
constexpr int tractor_feed_bin = 8;

PrinterService& printer_service();
// Whether the service lists any printer (printing is offered only then).
bool printer_installed();
// Replaces the service (null restores the system's); the caller keeps ownership.
void set_printer_service(PrinterService* service);

// The engine's default printer settings: what printing from the preview puts
// on the printer before it prints (unset: the printer's own defaults).
struct PrinterSettings {
    bool set = false;
    QString printer;  // the printer they were chosen for
    QPageSize page_size;
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    int duplex = 0;  // QPrinter::DuplexMode
    int color = 1;  // QPrinter::ColorMode
    int copies = 1;
};
PrinterSettings& default_printer_settings();
// Puts the default settings on printer (set up for the printer of that name)
// when they were chosen for it.
void apply_default_printer_settings(QPrinter& printer, const QString& name);
// Takes the printer's present settings as the default ones of the named printer.
void take_printer_settings(const QPrinter& printer, const QString& name);

// The printer's own settings dialog over printer; true when the user
// accepted. Tests replace it so that nothing blocks (empty: the system's).
using PrinterDialog = std::function<bool(QPrinter& printer, QWidget* parent)>;
void set_printer_properties_dialog(PrinterDialog dialog);
bool run_printer_properties_dialog(QPrinter& printer, QWidget* parent);
// The system's printer choice: the printer chosen, "" when cancelled. Tests
// replace it (empty: the system's).
using PrinterChoice = std::function<QString(QWidget* parent)>;
void set_printer_choice_dialog(PrinterChoice dialog);
QString run_printer_choice_dialog(QWidget* parent);

}  // namespace report
