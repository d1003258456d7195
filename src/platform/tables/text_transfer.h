#pragma once
// Text transfer between table files and text files: appending delimited and
// fixed-width text to a table, and copying a table out as delimited text.
//
// Appends fill the table's non-memo columns in table order (memo, general and
// picture columns take nothing). Bad lines never stop an append: what can be
// read is appended, and the result lists the lines that had problems. Errors
// that stop the transfer (a missing file, a table that cannot be written)
// are thrown as core::Error; the rows appended until then stay.

#include "core/value.h"
#include "tables/field_def.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace tables {

class Cursor;
class DbfFile;

// One line of a text file that did not go in cleanly.
struct TextProblem {
    enum class Kind {
        LongLine,  // longer than 8192 bytes: split into several rows
        Nul,  // NUL bytes, stored as blanks
        UnterminatedQuote,  // a quoted value without its closing quote: runs to the line end
        Encoding,  // bytes the code page cannot read, or text of another encoding
        BadValue  // a value its column cannot hold (numeric overflow)
    };
    qint64 line = 0;  // 1-based line number in the file
    Kind kind = Kind::LongLine;
    QString message;  // for the user, in Russian
};

struct TransferResult {
    static constexpr int max_problems = 1000;  // problems listed; problem_lines counts all
    qint64 rows = 0;  // rows appended, or rows written by a copy
    qint64 lines = 0;  // lines read from the file
    qint64 problem_lines = 0;  // lines with at least one problem
    std::vector<TextProblem> problems;

    bool clean() const { return problem_lines == 0; }
    // One text for a message box: the counts and the first problems.
    QString summary() const;
};

// Called after every batch of rows: bytes read and the file's size for an
// append, rows written and the source's rows (-1: not known) for a copy. It
// is where Esc is polled: it may throw (core::Abandon) to stop the transfer,
// and what was written until then stays.
using TransferProgress = std::function<void(qint64 done, qint64 total)>;

struct DelimitedOptions {
    enum class Quotes {
        // A value that begins with the quote runs to the next quote, the
        // delimiter included, and the quotes are not stored; characters
        // between the closing quote and the next delimiter are dropped. An
        // unquoted value runs to the next delimiter and is taken literally (a
        // trailing quote stays). Empty unquoted pieces are left out; a quoted
        // empty value fills its column.
        Run,
        // Split at every delimiter, empty pieces left out; a piece that begins
        // with the quote loses that one character.
        Mark
    };
    Quotes quotes = Quotes::Run;
    QChar delimiter = u'\t';
    QChar quote = u'"';
    int codepage = 1251;  // of the text file; the table's text is Windows-1251
    TransferProgress progress;
};

struct FixedOptions {
    int codepage = 1251;
    TransferProgress progress;
};

struct CopyOptions {
    QChar delimiter = u'\t';
    QChar quote = u'"';  // around text values (C, V, M); QChar() for none
    bool header = false;  // a first line of the field names
    QStringList fields;  // in this order; empty: every field but memo, general and picture
    int codepage = 1251;
    TransferProgress progress;
    // The file is meant for a spreadsheet: a quote inside a text is doubled,
    // and a text that begins with "=", "+", "-" or "@" and is not a number
    // gets a leading apostrophe, so that the spreadsheet shows it as text
    // instead of running it as a formula. Off, the xBase form: quotes inside
    // a text stay as they are, as the table engine's own append reads them.
    bool spreadsheet = false;
};

// Appends every line of a delimited text file as one row.
// - Values go to the non-memo columns in table order; values beyond the last
//   column are dropped.
// - Text is cut to its column's width; text into a number column is read by
//   VAL; dates as yyyymmdd or in the session's date form, date-times as
//   yyyymmddhhmmss or "date hh:mm:ss"; logicals T, Y (and .T.) are true.
// - A line longer than 8192 bytes comes in as several rows; NUL bytes become
//   blanks; a trailing end-of-file mark (0x1A) is not a line.
TransferResult append_delimited(DbfFile& table, const QString& path, const DelimitedOptions& options = {});
TransferResult append_delimited(Cursor& cursor, const QString& path, const DelimitedOptions& options = {});

// Appends fixed-width (SDF) text: each non-memo column takes the next
// characters of the line, as many as its text width (sdf_width). A short line
// leaves the rest blank, a long line is cut, TABs are ordinary characters.
// Dates are yyyymmdd, date-times yyyymmddhhmmss, logicals one character.
TransferResult append_fixed(DbfFile& table, const QString& path, const FixedOptions& options = {});
TransferResult append_fixed(Cursor& cursor, const QString& path, const FixedOptions& options = {});
// Characters a column takes in fixed-width text: its width for C, V, N and F;
// D 8, T 14, L 1, I 11, Y and B 20; 0 for memo, general and picture columns.
int sdf_width(char type, int width);

// The fields a copy writes, with a visitor over the source's rows: it calls
// row() with each row's values (in the order of `fields`) until row() says
// false. Any source that can walk its rows can be copied.
struct RowSource {
    FieldList fields;
    qint64 rows = -1;  // for the progress; -1 when not known
    std::function<void(const std::function<bool(const std::vector<core::Value>&)>& row)> walk;
};

// Writes one line per row, the values separated by the delimiter, CR LF after
// each line, in the code page asked for (a character it lacks becomes '?' and
// is reported). Text values lose their trailing blanks and are enclosed in the
// quote when one is given; quotes inside a value are written as they are
// (doubled, and formulas guarded, for a spreadsheet: CopyOptions::spreadsheet).
// Numbers with their decimals and no padding, dates dd.mm.yyyy, date-times
// dd.mm.yyyy hh:mm:ss, logicals T or F; nulls and empty dates give nothing.
// The file is written beside path and replaces it only when whole: a copy
// that fails or is stopped leaves the earlier file (or none) as it was.
TransferResult copy_delimited(const RowSource& source, const QString& path, const CopyOptions& options = {});
// Every record of a table file that is not marked deleted, in record order.
TransferResult copy_delimited(DbfFile& table, const QString& path, const CopyOptions& options = {});
// The rows of a cursor that its filter and the session's deleted setting let
// through, in its order; the record pointer is back where it was afterwards.
TransferResult copy_delimited(Cursor& cursor, const QString& path, const CopyOptions& options = {});

// The text of one value as a delimited copy writes it (no quotes added).
QString delimited_text(const core::Value& v, char type, int decimals);

}  // namespace tables
