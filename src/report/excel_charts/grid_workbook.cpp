/*
 * Turns rows of values into one xlsx sheet through libxlsxwriter, keeping at most the current row
 * in memory. The constructor opens the book, makes the formats and writes title and headers;
 * add_row maps the values with cell_content and sends them to write_cell one sheet row at a time.
 * Writes below the title also report their length to fit, which collects column widths until close
 * sets them and produces the file. Sheet rows must be written from top to bottom, because a row is
 * flushed when a later one begins; next_row_ carries that position from call to call.
 */
#include "report/excel_charts/grid_workbook.h"

#include "core/conv.h"
#include "core/error.h"

#include <QDir>
#include <QFile>
#include <charconv>
#include <cmath>
#include <dlfcn.h>
#include <xlsxwriter.h>
#include <zlib.h>

// libxlsxwriter deflates each part of a workbook at zlib's default level and
// has no setting for it; this definition, found before the zip library's own,
// asks for the fastest level: the sheet's XML shrinks almost as well, and the
// default level took most of an export's time.
extern "C" int zipOpenNewFileInZip4_64(void* file, const char* filename, const void* zipfi,
                                       const void* extrafield_local, unsigned size_extrafield_local,
                                       const void* extrafield_global, unsigned size_extrafield_global,
                                       const char* comment, int method, int level, int raw, int windowBits,
                                       int memLevel, int strategy, const char* password, unsigned long crcForCrypting,
                                       unsigned long versionMadeBy, unsigned long flagBase, int zip64) {
    using Open = int (*)(void*, const char*, const void*, const void*, unsigned, const void*, unsigned, const char*,
                         int, int, int, int, int, int, const char*, unsigned long, unsigned long, unsigned long, int);
    // RTLD_NEXT finds the definition that follows this one in the search order; a plain call by
    // name would come back here. The lookup runs once, on the first call.
    static const Open next = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "zipOpenNewFileInZip4_64"));
    // A nonzero result is the zip interface's sign of failure, so without the real function the
    // part fails instead of being lost unnoticed.
    if (!next) return -1;
    // With raw set the caller hands over data it has compressed itself, and a stored part has no
    // level, so both keep what was passed.
    if (method == Z_DEFLATED && raw == 0) level = Z_BEST_SPEED;
    return next(file, filename, zipfi, extrafield_local, size_extrafield_local, extrafield_global,
                size_extrafield_global, comment, method, level, raw, windowBits, memLevel, strategy, password,
                crcForCrypting, versionMadeBy, flagBase, zip64);
}

namespace reports {

namespace {

constexpr double data_size = 12, header_size = 12, title_size = 14;
constexpr double default_size = 11;  // the sheet's default font, the unit of column widths
constexpr int center = LXW_ALIGN_CENTER;

QByteArray utf8(const QString& s) { return s.toUtf8(); }

// The text of a value of a character field as a cell shows it.
QString cell_text(const QString& s) {
    // Each CR becomes one blank, so the length holds until the trim; line feeds inside the text
    // stay and break lines in a wrapped cell.
    QString t = s;
    t.replace(u'\r', u' ');
    return t.trimmed();
}

// The characters of a number as the cell's general format shows it (for the width).
int number_length(double d) {
    // Eleven significant digits, as in 1234.5 (6 characters) or 0.33333333333 (13). Larger numbers
    // turn to exponent form: 1234567890123 gives 1.2345678901e+12, 16 characters. The result
    // serves the width alone; the cell receives the full double.
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::general, 11);
    return r.ec == std::errc() ? int(r.ptr - buf) : 11;
}

}  // namespace

// Starts from Kind::none and changes it only where the value has something to show. A blank
// differs from none: it still writes a formatted empty cell.
CellContent cell_content(const core::Value& v, const WorkbookStyle& style) {
    using K = core::Value::Kind;
    CellContent c;
    switch (v.kind()) {
        case K::Number:
        case K::Integer:
        case K::Currency:
            if (style.numbers_as_text) {
                // The number in ten characters without decimals, trimmed.
                c.kind = CellContent::Kind::text;
                c.pieces << core::str(v.as_double(), 10, 0).trimmed();
            } else if (v.as_double() == 0) {
                // Reached only when numbers stay numbers; as text, a zero is written as "0".
                c.kind = CellContent::Kind::blank;
            } else {
                c.kind = CellContent::Kind::number;
                c.number = v.as_double();
            }
            break;
        case K::Character: {
            const QString trimmed = v.as_string().trimmed();
            // A text of nothing but white space stays Kind::none, so its cell is not written at
            // all.
            if (trimmed.isEmpty()) break;
            c.kind = CellContent::Kind::text;
            if (!style.split_texts) {
                // One cell, cut only where a cell can hold no more.
                c.pieces << cell_text(trimmed).left(GridWorkbook::cell_limit);
            } else if (trimmed.size() <= GridWorkbook::piece_length) {
                c.pieces << cell_text(trimmed);
            } else {
                // A text of 2000 characters gives pieces of 850, 850 and 300. Each piece is
                // trimmed by itself, so blanks at a cut disappear; a piece of blanks alone becomes
                // empty but keeps its place in the list, and the later pieces keep their rows.
                for (qsizetype at = 0; at < trimmed.size(); at += GridWorkbook::piece_length)
                    c.pieces << cell_text(trimmed.mid(at, GridWorkbook::piece_length));
            }
            break;
        }
        case K::Date:
            if (v.is_empty_date()) {
                c.kind = CellContent::Kind::blank;
            } else {
                c.kind = CellContent::Kind::date;
                c.date = v.as_qdate();
            }
            break;
        case K::DateTime:
            if (v.is_empty_date()) {
                c.kind = CellContent::Kind::blank;
            } else {
                // Written as text, so it needs no number format and gets the same data format as
                // other texts.
                c.kind = CellContent::Kind::text;
                c.pieces << v.as_qdatetime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
            }
            break;
        case K::Logical:
            c.kind = CellContent::Kind::logical;
            c.logical = v.as_bool();
            break;
        default: break;  // null, binary, arrays and objects have no cell form
    }
    return c;
}

// first_data_row must lie below sheet row 3, which holds the headers. Widths start at 0, meaning
// nothing measured yet.
GridWorkbook::GridWorkbook(const QString& path, const QString& title, const std::vector<WorkbookColumn>& columns,
                           const WorkbookStyle& style)
    : path_(path), style_(style), columns_(columns), widths_(fitted_columns, 0), next_row_(style.first_data_row) {
    const QByteArray file = QFile::encodeName(path);
    // Held in a local variable because options.tmpdir points into its bytes until workbook_new_opt
    // returns.
    const QByteArray tmp = QFile::encodeName(QDir::tempPath());
    lxw_workbook_options options{};
    // Finished rows go to a temporary file in tmpdir; this is what forbids going back to an
    // earlier row.
    options.constant_memory = LXW_TRUE;
    options.tmpdir = const_cast<char*>(tmp.constData());
    book_ = workbook_new_opt(file.constData(), &options);
    if (!book_)
        throw core::Error(core::err::access_denied, QStringLiteral("Не удалось создать книгу EXCEL %1").arg(path));
    sheet_ = workbook_add_worksheet(book_, utf8(QStringLiteral("Лист1")).constData());
    if (!sheet_) {
        // The destructor does not run for an object whose constructor throws, so the book is freed
        // here.
        lxw_workbook_free(book_);
        book_ = nullptr;
        throw core::Error(core::err::internal, QStringLiteral("Не удалось создать лист книги EXCEL"));
    }

    // The formats belong to the book and are freed with it.
    title_ = workbook_add_format(book_);
    format_set_bold(title_);
    format_set_font_size(title_, title_size);

    header_ = workbook_add_format(book_);
    format_set_align(header_, center);
    format_set_bold(header_);
    format_set_font_size(header_, header_size);

    // Without the data format the cells keep the sheet's defaults (a date
    // still shows as a date); an edit-box column's cells still wrap.
    if (style_.data_format) {
        // data_ stays null under the other style, and data_format then falls back to wrap_ or to
        // no format.
        data_ = workbook_add_format(book_);
        format_set_align(data_, center);
        format_set_text_wrap(data_);
        format_set_font_size(data_, data_size);
    }
    wrap_ = workbook_add_format(book_);
    format_set_text_wrap(wrap_);

    date_ = workbook_add_format(book_);
    if (style_.data_format) {
        format_set_align(date_, center);
        format_set_text_wrap(date_);
        format_set_font_size(date_, data_size);
    }
    // Set under both styles: a date is stored as a serial number and would show as one without it.
    format_set_num_format(date_, "dd.mm.yyyy");

    // Rows go out in order: the title first, though it counts for no width.
    if (!title.isEmpty()) check(worksheet_write_string(sheet_, 0, 0, utf8(title).constData(), title_), "A1");
    check(worksheet_write_string(sheet_, 2, 0, utf8(QStringLiteral("№ п/п")).constData(), header_), "A3");
    // The scale is the font size ratio 12/11 times 1.1, about 1.2. A header of 7 characters gives
    // 8.4, rounded up to 9, plus 1: width 10.
    fit(0, QStringLiteral("№ п/п"), header_size / default_size * 1.1);
    for (size_t i = 0; i < columns_.size(); ++i) {
        // Column A holds the row number, so value i goes to sheet column i + 1.
        const auto col = lxw_col_t(i + 1);
        check(worksheet_write_string(sheet_, 2, col, utf8(columns_[i].header).constData(), header_), "header");
        fit(int(col), columns_[i].header, header_size / default_size * 1.1);
        if (!columns_[i].tooltip.isEmpty())
            check(worksheet_write_comment(sheet_, 2, col, utf8(columns_[i].tooltip).constData()), "comment");
    }
}

GridWorkbook::~GridWorkbook() {
    if (book_) lxw_workbook_free(book_);  // never closed: nothing was written to the path
}

// The second argument names the cell or kind of write for the message.
void GridWorkbook::check(int err, const char* what) const {
    if (err == LXW_NO_ERROR) return;
    throw core::Error(core::err::internal,
                      QStringLiteral("Ошибка записи книги EXCEL (%1): %2")
                          .arg(QLatin1String(what), QString::fromUtf8(lxw_strerror(lxw_error(err)))));
}

void GridWorkbook::fit(int column, const QString& text, double scale) { fit(column, int(text.size()), scale); }

// Widths only grow, so the longest text of a column decides. Eight characters at size 12 give 8 ·
// 12/11 = 8.7, rounded up to 9, plus 1: width 10. A full piece of 850 characters meets the cap of
// 255. Columns past AZ and empty texts are ignored.
void GridWorkbook::fit(int column, int length, double scale) {
    if (column < 0 || column >= fitted_columns || length <= 0) return;
    const double w = std::min(max_width, std::ceil(double(length) * scale) + 1);
    if (w > widths_[size_t(column)]) widths_[size_t(column)] = w;
}

// The column here counts the row's values from 0, not sheet columns, so the default font column of
// -1 matches none.
lxw_format* GridWorkbook::data_format(int column, const CellFont& font) {
    const int bits = font.column == column ? (font.bold ? 1 : 0) | (font.italic ? 2 : 0) | (font.underline ? 4 : 0) : 0;
    if (bits == 0) {
        const bool wrap = column >= 0 && size_t(column) < columns_.size() && columns_[size_t(column)].wrap;
        return data_ ? data_ : wrap ? wrap_ : nullptr;
    }
    // The bits are the index: bold and underlined is 1 + 4 = 5. Keeping the format by reference
    // lets the whole book share one per combination instead of adding one per cell.
    lxw_format*& f = fonts_[bits];
    if (!f) {
        f = workbook_add_format(book_);
        if (style_.data_format) {
            format_set_align(f, center);
            format_set_text_wrap(f);
            format_set_font_size(f, data_size);
        }
        if (bits & 1) format_set_bold(f);
        if (bits & 2) format_set_italic(f);
        if (bits & 4) format_set_underline(f, LXW_UNDERLINE_SINGLE);
    }
    return f;
}

// Writes the part of a cell that belongs to sheet row number piece of an exported row. Kinds other
// than text have one part, so they write at piece 0 and leave the rows below untouched.
void GridWorkbook::write_cell(int row0, int col0, const CellContent& c, int piece, lxw_format* data) {
    const auto r = lxw_row_t(row0);
    const auto col = lxw_col_t(col0);
    const double scale = (style_.data_format ? data_size : default_size) / default_size;
    switch (c.kind) {
        case CellContent::Kind::none: return;
        case CellContent::Kind::blank:
            if (piece == 0) check(worksheet_write_blank(sheet_, r, col, data), "blank");
            return;
        case CellContent::Kind::number:
            if (piece != 0) return;
            check(worksheet_write_number(sheet_, r, col, c.number, data), "number");
            fit(col0, number_length(c.number), scale);
            return;
        case CellContent::Kind::text:
            // Shorter texts have run out of pieces while a longer neighbour continues.
            if (piece >= c.pieces.size() || c.pieces[piece].isEmpty()) return;
            check(worksheet_write_string(sheet_, r, col, utf8(c.pieces[piece]).constData(), data), "text");
            fit(col0, c.pieces[piece], scale);
            return;
        case CellContent::Kind::date: {
            if (piece != 0) return;
            lxw_datetime dt{c.date.year(), c.date.month(), c.date.day(), 0, 0, 0};
            check(worksheet_write_datetime(sheet_, r, col, &dt, date_), "date");
            // Any date shows as ten characters, so a fixed pattern gives the width.
            fit(col0, QStringLiteral("00.00.0000"), scale);
            return;
        }
        case CellContent::Kind::logical:
            if (piece != 0) return;
            check(worksheet_write_boolean(sheet_, r, col, c.logical ? 1 : 0, data), "logical");
            fit(col0, c.logical ? QStringLiteral("TRUE") : QStringLiteral("FALSE"), scale);
            return;
    }
}

// The tallest text decides how many sheet rows the exported row takes, so all cells are converted
// before the first is written.
int GridWorkbook::add_row(const std::vector<core::Value>& values, const CellFont& font) {
    row_.resize(values.size());
    int rows = 1;
    for (size_t j = 0; j < values.size(); ++j) {
        row_[j] = cell_content(values[j], style_);
        if (row_[j].kind == CellContent::Kind::text) rows = std::max(rows, int(row_[j].pieces.size()));
    }
    const int first0 = next_row_ - 1;
    // The number follows the sheet row, not the count of exported rows. With base 3, a first row
    // at sheet row 4 gets 1; if it takes three sheet rows, the next starts at 7 and gets 4.
    const double number = double(next_row_ - style_.number_base);
    check(worksheet_write_number(sheet_, lxw_row_t(first0), 0, number, nullptr), "number");
    fit(0, number_length(number), 1);
    // Piece by piece, so the sheet's rows are written in order.
    for (int k = 0; k < rows; ++k)
        for (size_t j = 0; j < row_.size(); ++j)
            write_cell(first0 + k, int(j) + 1, row_[j], k, data_format(int(j), font));
    // Moved on only after all pieces are written; a write that throws leaves it unchanged.
    next_row_ += rows;
    return rows;
}

double GridWorkbook::width(int column) const {
    return column >= 0 && column < fitted_columns ? widths_[size_t(column)] : 0;
}

// A second call finds book_ null and does nothing. Widths can be set this late because the column
// settings are put into the sheet when the book is closed.
void GridWorkbook::close() {
    if (!book_) return;
    for (int i = 0; i < int(columns_.size()) + 1; ++i) {
        const bool hidden = i > 0 && columns_[size_t(i - 1)].hidden;
        const double w = i < fitted_columns && widths_[size_t(i)] > 0 ? widths_[size_t(i)] : LXW_DEF_COL_WIDTH;
        // A hidden column past AZ still goes on, since it has to be marked hidden.
        if (!hidden && i >= fitted_columns) continue;  // past AZ: the default width
        lxw_row_col_options options{};
        options.hidden = hidden ? LXW_TRUE : LXW_FALSE;
        // A throw here leaves book_ set, so the destructor frees the book and no file is written.
        check(worksheet_set_column_opt(sheet_, lxw_col_t(i), lxw_col_t(i), w, nullptr, &options), "width");
    }
    const lxw_error err = workbook_close(book_);
    book_ = nullptr;  // workbook_close frees it, written or not
    if (err != LXW_NO_ERROR) {
        // A failed close may leave a partial file at the path.
        QFile::remove(path_);
        throw core::Error(
            core::err::access_denied,
            QStringLiteral("Не удалось записать книгу EXCEL %1: %2").arg(path_, QString::fromUtf8(lxw_strerror(err))));
    }
}

}  // namespace reports
