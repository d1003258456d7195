#pragma once
// Search texts over every column of an imported table, and the separate
// search table with its own viewer.

#include <QString>

namespace tables {
class Cursor;
}
namespace ui {
class Form;
}

namespace textimport {

class Importexp;

// Switches the data session's date form to day/month/year with slashes (the
// imports leave it so).
void use_slash_dates(tables::Cursor& c);

class RowImage;

// The row's search text: each character, date and number column in table
// order followed by sep (characters trimmed, numbers as whole numbers in the
// ten-position text); memo and logical columns are skipped.
QString row_search_text(const tables::Cursor& c, const RowImage& row, const QString& sep);

// Appends each row's search text to the memo column `memo`, from the first
// row, with the wait message of the rows left.
void append_search_texts(tables::Cursor& c, const QString& memo, const QString& sep);

// The search table (num N 20, mtext memo) of the table's rows, indexed on num
// and handed to a viewer of its own; the imported table is selected again.
ui::Form* open_search_table(Importexp& w, tables::Cursor& c, const QString& sep);

// "ждите, идет обработка записей" and the rows after the current one.
QString rows_left_text(qint64 left);

}  // namespace textimport
