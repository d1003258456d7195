// SpreadsheetML 2003: one worksheet "Sheet", one row per text line of the
// pages, the line's texts in its cells from the left; numbers as numbers.
#include "report/output_support.h"

#include "core/codepage.h"

#include <QFile>

namespace report {

// Each page's rows are gathered in one string and written in a single call. A failed write clears
// ok, which ends the loop and is handed on to finish_file, while a stop asked for through progress
// returns at once, before the closing tags are written.
bool write_spreadsheet_xml(PageSource& pages, const QString& path, const OutputProgress& progress, QString* error) {
    if (!output::can_create(path, error)) return false;
    output::Unfinished unfinished(path);
    QFile f;
    if (!output::open_to_write(f, unfinished, error)) return false;
    // The prolog below declares windows-1251, so every text has to pass through this conversion to
    // match it. QFile::write gives -1 on failure; a page without lines writes 0 bytes and still
    // counts as success.
    auto put = [&](const QString& s) { return f.write(core::to_cp1251(s)) >= 0; };
    bool ok = put(QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n"
        "<?mso-application progid=\"Excel.Sheet\"?>\r\n"
        "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\"\r\n"
        " xmlns:o=\"urn:schemas-microsoft-com:office:office\"\r\n"
        " xmlns:x=\"urn:schemas-microsoft-com:office:excel\"\r\n"
        " xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\">\r\n"
        " <Styles>\r\n"
        "  <Style ss:ID=\"Default\" ss:Name=\"Normal\"><Font ss:FontName=\"Arial\" x:CharSet=\"204\"/></Style>\r\n"
        "  <Style ss:ID=\"b\"><Font ss:FontName=\"Arial\" x:CharSet=\"204\" ss:Bold=\"1\"/></Style>\r\n"
        " </Styles>\r\n"
        " <Worksheet ss:Name=\"Sheet\">\r\n"
        "  <Table>\r\n"));
    const int total = pages.page_count();
    for (int n = 1; ok && n <= total; ++n) {
        const RenderedPage page = pages.page(n);
        QString rows;
        for (const output::TextLine& line : output::text_lines(page)) {
            rows += QLatin1String("   <Row>");
            for (const RenderedObject* o : line.cells) {
                const QString style = (o->font_style & font_bold) ? QStringLiteral(" ss:StyleID=\"b\"") : QString();
                double v = 0;
                // Fifteen significant digits print 0.1 as "0.1", without the binary tail that more
                // digits would show. The two-argument arg() fills both places in one pass, so a
                // "%1" inside a cell's own text stays as it is.
                if (output::number_text(o->contents, &v))
                    rows += QStringLiteral("<Cell%1><Data ss:Type=\"Number\">%2</Data></Cell>")
                                .arg(style, QString::number(v, 'g', 15));
                else
                    rows += QStringLiteral("<Cell%1><Data ss:Type=\"String\">%2</Data></Cell>")
                                .arg(style, output::markup_escape(o->contents.trimmed()));
            }
            rows += QLatin1String("</Row>\r\n");
        }
        ok = put(rows);
        // Progress is asked only after a good write, so a failed one is reported by finish_file
        // and not as a stop.
        if (ok && !output::go_on(progress, n, total)) return output::fail(error, output::stopped_text());
    }
    return output::finish_file(f, ok, "  </Table>\r\n </Worksheet>\r\n</Workbook>\r\n", path, "</Workbook>", unfinished,
                               error);
}

}  // namespace report
