/*
 * Answers which printers there are and what they take from the toolkit's printer information,
 * keeps one shared set of print settings, and runs the printer dialogs. The service and both
 * dialogs can be swapped at run time: a call looks for a replacement first and otherwise uses the
 * system's. Settings read off one QPrinter are put on another later, provided both calls name the
 * same printer.
 */
#include "report/printer_service.h"

#include "ui/prompts.h"

#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

namespace report {

QStringList PrinterService::printers() const { return QPrinterInfo::availablePrinterNames(); }

QString PrinterService::default_printer() const { return QPrinterInfo::defaultPrinterName(); }

QList<QPageSize> PrinterService::page_sizes(const QString& printer) const {
    if (printer.compare(builtin_pdf_printer(), Qt::CaseInsensitive) == 0) {
        // A PDF page may have any standard size.
        QList<QPageSize> all;
        for (int id = 0; id < QPageSize::LastPageSize; ++id) {
            const QPageSize s{QPageSize::PageSizeId(id)};
            // Sizes without a positive Windows paper number are left out, so a caller can refer to
            // each listed size by that number.
            if (s.isValid() && s.windowsId() > 0) all.push_back(s);
        }
        return all;
    }
    const QPrinterInfo info = QPrinterInfo::printerInfo(printer);
    return info.isNull() ? QList<QPageSize>() : info.supportedPageSizes();
}

QList<int> PrinterService::paper_bins(const QString& printer) const {
    QList<int> bins;
#if defined(Q_OS_WIN)
    // A throwaway QPrinter is pointed at the named printer to ask for its sources. A source valued
    // 7 becomes bin 8, the tractor feed.
    QPrinter p;
    p.setPrinterName(printer);
    // The toolkit's paper sources are the system's bin numbers less one.
    for (QPrinter::PaperSource s : p.supportedPaperSources()) bins.push_back(int(s) + 1);
#else
    Q_UNUSED(printer);
#endif
    return bins;
}

// The built-in PDF name is tested before the list, so it is known even with no printer installed.
// Going through the virtual printers() makes a replaced service's list count here too.
bool PrinterService::knows(const QString& printer) const {
    const QString name = printer.trimmed();
    if (name.compare(builtin_pdf_printer(), Qt::CaseInsensitive) == 0) return true;
    for (const QString& p : printers())
        if (p.compare(name, Qt::CaseInsensitive) == 0) return true;
    return false;
}

QString builtin_pdf_printer() { return QStringLiteral("PDF"); }

namespace {
// Not owned: null must be set before the service is destroyed, or printer_service() would return a
// dangling reference.
PrinterService* replaced = nullptr;
PrinterDialog& properties_seam() {
    static PrinterDialog d;
    return d;
}
PrinterChoice& choice_seam() {
    static PrinterChoice d;
    return d;
}
}  // namespace

PrinterService& printer_service() {
    static PrinterService system;
    return replaced ? *replaced : system;
}

void set_printer_service(PrinterService* service) { replaced = service; }

bool printer_installed() { return !printer_service().printers().isEmpty(); }

PrinterSettings& default_printer_settings() {
    static PrinterSettings s;
    return s;
}

void apply_default_printer_settings(QPrinter& printer, const QString& name) {
    const PrinterSettings& s = default_printer_settings();
    // Only the argument is trimmed here, because take_printer_settings() already trims the name it
    // stores.
    if (!s.set || s.printer.compare(name.trimmed(), Qt::CaseInsensitive) != 0) return;
    // A page size never chosen is invalid, and the printer then keeps its own.
    if (s.page_size.isValid()) printer.setPageSize(s.page_size);
    printer.setDuplex(QPrinter::DuplexMode(s.duplex));
    printer.setColorMode(QPrinter::ColorMode(s.color));
    printer.setCopyCount(qMax(1, s.copies));
}

// There is one record, so this overwrites settings taken earlier for another printer.
void take_printer_settings(const QPrinter& printer, const QString& name) {
    PrinterSettings& s = default_printer_settings();
    s.set = true;
    s.printer = name.trimmed();
    s.page_size = printer.pageLayout().pageSize();
    s.orientation = printer.pageLayout().orientation();
    s.duplex = int(printer.duplex());
    s.color = int(printer.colorMode());
    s.copies = printer.copyCount();
}

void set_printer_properties_dialog(PrinterDialog dialog) { properties_seam() = std::move(dialog); }

bool run_printer_properties_dialog(QPrinter& printer, QWidget* parent) {
    if (properties_seam()) return properties_seam()(printer, parent);
    QPageSetupDialog dialog(&printer, parent);
    dialog.setObjectName(QStringLiteral("dlgPrinterProperties"));
    dialog.setAccessibleDescription(dialog.objectName());
    ui::prompts().run_modal(&dialog);
    return dialog.result() == QDialog::Accepted;
}

void set_printer_choice_dialog(PrinterChoice dialog) { choice_seam() = std::move(dialog); }

QString run_printer_choice_dialog(QWidget* parent) {
    if (choice_seam()) return choice_seam()(parent);
    QPrinter printer;
    QPrintDialog dialog(&printer, parent);
    dialog.setObjectName(QStringLiteral("dlgPrinterChoice"));
    dialog.setAccessibleDescription(dialog.objectName());
    ui::prompts().run_modal(&dialog);
    if (dialog.result() != QDialog::Accepted) return {};
    // A choice that ends in PDF output is answered with the built-in printer's name, which knows()
    // and page_sizes() recognise.
    return printer.outputFormat() == QPrinter::PdfFormat ? builtin_pdf_printer() : printer.printerName();
}

}  // namespace report
