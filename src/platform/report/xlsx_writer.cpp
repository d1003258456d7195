// Workbook content for "xls" destinations through libxlsxwriter: the rows of
// write_spreadsheet_xml in worksheet "Sheet", written row by row (constant
// memory mode, the rows go to a scratch file in the private temporary folder).
#include "report/output_support.h"

#include "core/paths.h"

#include <QFile>
#include <cerrno>
#include <xlsxwriter.h>

namespace report {

// Once the book exists, errors are collected in failure instead of returned, because
// workbook_close must run on every path to release the book. Only after that is the outcome
// decided, and the file is placed when neither the rows nor the closing failed.
bool write_xlsx(PageSource& pages, const QString& path, const OutputProgress& progress, QString* error) {
    if (!output::can_create(path, error)) return false;
    output::Unfinished unfinished(path);
    // options.tmpdir is a bare pointer into this array, so the array has to outlive its use.
    QByteArray tmpdir = QFile::encodeName(core::temp_folder());
    lxw_workbook_options options{};
    // In this mode a row is flushed once a later one is begun, so cells must be written in rising
    // row order, as the loops below do.
    options.constant_memory = LXW_TRUE;
    options.tmpdir = tmpdir.data();
    lxw_workbook* book = workbook_new_opt(QFile::encodeName(unfinished.path()).constData(), &options);
    if (!book) return output::fail(error, output::cannot_write(path, QStringLiteral("нет памяти")));
    lxw_worksheet* sheet = workbook_add_worksheet(book, "Sheet");
    lxw_format* bold = workbook_add_format(book);
    format_set_bold(bold);

    QString failure;
    lxw_row_t row = 0;
    const int total = pages.page_count();
    for (int n = 1; failure.isEmpty() && n <= total; ++n) {
        const RenderedPage page = pages.page(n);
        for (const output::TextLine& line : output::text_lines(page)) {
            // Rows count from 0, so LXW_ROW_MAX itself is the first row that does not fit. Too
            // many rows fail the whole export, whereas cells past the last column are just left
            // out.
            if (row >= LXW_ROW_MAX) {
                failure = output::cannot_write(path, QStringLiteral("строк больше, чем вмещает лист"));
                break;
            }
            lxw_col_t col = 0;
            for (const RenderedObject* o : line.cells) {
                if (col >= LXW_COL_MAX) break;
                lxw_format* format = (o->font_style & font_bold) ? bold : nullptr;
                double v = 0;
                lxw_error e =
                    output::number_text(o->contents, &v)
                        ? worksheet_write_number(sheet, row, col, v, format)
                        : worksheet_write_string(sheet, row, col, o->contents.trimmed().toUtf8().constData(), format);
                // The rest of the page is still walked after an error; the outer loop then stops
                // on the non-empty failure.
                if (e != LXW_NO_ERROR) failure = output::cannot_write(path, QString::fromUtf8(lxw_strerror(e)));
                ++col;
            }
            ++row;
        }
        if (failure.isEmpty() && !output::go_on(progress, n, total)) failure = output::stopped_text();
    }
    // Cleared so that a value read after the close does not stem from an earlier call.
    errno = 0;
    const lxw_error closed = workbook_close(book);
    const int system_error = errno;  // the zip writer's failing write, when it was one
    // An error met while writing rows is the cause, so it is reported ahead of whatever the close
    // returned.
    if (!failure.isEmpty()) return output::fail(error, failure);
    if (closed != LXW_NO_ERROR)
        return output::fail(
            error, output::cannot_write(
                       path, output::write_failure(path, QString::fromUtf8(lxw_strerror(closed)), system_error)));
    return unfinished.place({}, error);
}

}  // namespace report
