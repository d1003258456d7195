#pragma once
// The line table that the account card and the posting report imports build
// from an export: lines cut to 245 characters and trimmed, their TAB counts
// as text, the header lines that open a posting block, the TAB classes, and
// the round trip of the block rows through a TAB-delimited work file.

#include "tables/field_def.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace tables {
class Cursor;
struct TransferResult;
}  // namespace tables

namespace textimport {

struct CardLine {
    QString text;  // at most 245 characters, blanks trimmed
    QString tabs;  // the TAB count as text; "" for a card's header lines
    bool header = false;
    qint64 number = 0;  // 1-based line number in the file, removed lines counted
};

struct CardLines {
    std::vector<CardLine> lines;  // lines of 4 characters or more, in file order
    qint64 file_lines = 0;  // every line of the file
};

constexpr int card_text_width = 245;
// The quote of the work file. Exports hold double quotes in names ("ООО
// "Ромашка""), which would end a quoted value early and shift the row's
// later values; a control character the line texts never keep cannot.
constexpr char16_t cell_quote = 0x01;

// True for a text longer than 10 characters whose first eight characters read
// as a day.month.year date with points ("-" and "/" are no separators here).
bool is_header_line(const QString& text);

// Reads the file (lines longer than 8192 bytes in pieces), Windows-1251;
// the work file's quote character is taken out of the texts.
// keep_header_tabs false empties the header lines' TAB counts (the card).
CardLines read_card_lines(const QString& path, bool keep_header_tabs);
// The start both imports share: status line off, "импорт произвести?", then
// the wait message while the lines are read. False when the user declines.
bool ask_and_read_card_lines(const QString& path, bool keep_header_tabs, CardLines& out);

// The TAB classes in ascending order of their count text, without the last
// (greatest text: "9" comes after "10"). Empty when there is only one class.
QStringList remaining_classes(const CardLines& t);

// 1 + the sum of the classes' TAB counts, 0 and "" counting 1.
int npolen(const QStringList& classes);

// cname1 .. cnameM, character 245 each.
tables::FieldList cname_fields(int m);
// The audit columns behind them: those of the TAB mode, then num (N 10).
tables::FieldList card_audit_columns();

// Writes the rows (one value list each) to a new TAB-delimited file, values
// enclosed in cell_quote and without trailing blanks, then appends that file to the table
// (its columns filled in order). Errors of both steps are ignored as the
// imports want; the result tells how many rows came back. The work file is
// left for the caller to delete.
struct RoundTrip {
    qint64 written = 0;  // rows written to the file
    qint64 appended = 0;  // rows the table took back
};
RoundTrip round_trip(const std::vector<QStringList>& rows, int columns, const QString& file, tables::Cursor& table);

// Removes every blank (code 32).
QString without_blanks(const QString& s);

}  // namespace textimport
