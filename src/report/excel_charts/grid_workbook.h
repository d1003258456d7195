#pragma once
// GridWorkbook: the workbook a grid is exported to, written as the rows come
// (one sheet "Лист1", rows flushed in order, so memory does not grow with the
// row count):
//
//   row 1        the title in A1, bold 14 (not counted in the column widths)
//   row 2        empty
//   row 3        "№ п/п" and the column headers, bold 12; a header with a
//                tool tip carries it as a hidden comment
//   row 4 ...    per exported row: its number (sheet row − 3) in column A,
//                the values from column B, size 12, wrapped; a text longer
//                than piece_length runs down its column in pieces, and the
//                next exported row starts below the lowest piece
//
// Columns A to AZ get widths computed from what was written; hidden columns
// are hidden. close() writes the file (removed again when writing fails); an
// object destroyed before close() leaves no file.

#include "core/value.h"

#include <QString>
#include <QStringList>
#include <vector>

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

namespace reports {

struct WorkbookColumn {
    QString header;
    QString tooltip;  // "" : no comment
    bool hidden = false;
    bool wrap = false;  // an edit-box column: its cells wrap also without the data format
};

// What differs between the export's classes in the sheet they write.
struct WorkbookStyle {
    int first_data_row = 4;  // 1-based sheet row of the first exported row
    int number_base = 3;  // column A holds the sheet row less this
    bool data_format = true;  // data cells centred, wrapped, size 12; else the sheet's defaults
    bool split_texts = true;  // a text longer than piece_length runs down its column; else one cell
    bool numbers_as_text = false;  // a number as its whole-unit text ("13" for 12.6, "0" for zero)
};

// The font of one cell of a row, where it differs from the data cells'.
struct CellFont {
    int column = -1;  // position in the row's values; -1: none
    bool bold = false, italic = false, underline = false;
};

// What a value becomes in its cell.
struct CellContent {
    enum class Kind { none, blank, number, text, date, logical };
    Kind kind = Kind::none;  // none: the cell stays empty and unformatted
    double number = 0;
    QStringList pieces;  // text: one piece a sheet row, each CR-free and trimmed
    QDate date;
    bool logical = false;
};
// Numbers as numbers (zero: blank), texts trimmed with CR as blanks and cut
// into pieces, dates as dates, date-times as "dd.mm.yyyy hh:mm:ss" text;
// the style may keep texts whole and write numbers as whole-unit texts.
CellContent cell_content(const core::Value& v, const WorkbookStyle& style = {});

class GridWorkbook {
public:
    static constexpr int piece_length = 850;
    static constexpr int cell_limit = 32767;  // the most characters a cell holds
    static constexpr int first_data_row = 4;  // 1-based sheet row
    static constexpr int fitted_columns = 52;  // A:AZ
    static constexpr double max_width = 255;  // the widest column a sheet allows

    // Starts the workbook that close() writes to path; the title may be empty.
    // Throws core::Error when the workbook cannot be started.
    GridWorkbook(const QString& path, const QString& title, const std::vector<WorkbookColumn>& columns,
                 const WorkbookStyle& style = {});
    ~GridWorkbook();
    GridWorkbook(const GridWorkbook&) = delete;
    GridWorkbook& operator=(const GridWorkbook&) = delete;

    // One exported row, the values in column order. Answers the sheet rows it took.
    int add_row(const std::vector<core::Value>& values, const CellFont& font = {});
    int next_row() const { return next_row_; }  // 1-based sheet row of the next exported row
    // Widths, hidden columns, and the file. Throws core::Error when it cannot be written.
    void close();
    // Width of sheet column i (0-based) as close() sets it; 0 when nothing was written there.
    double width(int column) const;

private:
    void check(int err, const char* what) const;
    void fit(int column, const QString& text, double scale);
    void fit(int column, int length, double scale);
    void write_cell(int row0, int col0, const CellContent& c, int piece, lxw_format* format);
    lxw_format* data_format(int column, const CellFont& font);

    QString path_;
    lxw_workbook* book_ = nullptr;
    lxw_worksheet* sheet_ = nullptr;
    lxw_format *title_ = nullptr, *header_ = nullptr, *data_ = nullptr, *date_ = nullptr, *wrap_ = nullptr;
    lxw_format* fonts_[8] = {};  // data cells with bold (1), italic (2), underline (4), made when first needed
    WorkbookStyle style_;
    std::vector<WorkbookColumn> columns_;
    std::vector<double> widths_;  // A:AZ, in characters of the default font
    int next_row_ = first_data_row;
    std::vector<CellContent> row_;  // reused between rows
};

}  // namespace reports
