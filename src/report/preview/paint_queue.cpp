/*
 * Prints a page source as one job by painting its pages, numbered from 1, in order through a
 * single QPainter.
 */
#include "report/preview/paint_queue.h"

#include "report/rendered_page.h"
#include "report/report_run.h"

#include <QPainter>
#include <QPrinter>

namespace reports {

bool print_pages(report::PageSource& pages, const QString& printer_name, const QString& job_name) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setPrinterName(printer_name);
    if (!printer.isValid()) return false;
    printer.setDocName(job_name);
    QPainter painter;
    if (!painter.begin(&printer)) return false;
    const report::OutputLayout printing;
    const int n = pages.page_count();
    for (int p = 1; p <= n; ++p) {
        // begin has already opened the first sheet, so a run of three pages calls newPage twice.
        if (p > 1 && !printer.newPage()) return false;
        report::paint_page(pages.page(p), painter, QRectF(printer.pageRect(QPrinter::DevicePixel)));
    }
    return painter.end();
}

}  // namespace reports
