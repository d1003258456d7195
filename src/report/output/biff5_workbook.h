#pragma once
// A workbook in the older Excel 5 format (BIFF5 records in a compound
// document's "Book" stream): one worksheet, a first row of the field names,
// then one row per source row. Texts are Windows-1251; numbers are numbers,
// dates and date-times numbers with a date format, logicals true/false cells,
// nulls and empty dates empty cells. Memo, general and picture fields are
// left out, as in the delimited copy.

#include "tables/text_transfer.h"

#include <QString>

namespace reports {

// A sheet holds at most this many rows (the field names included) and columns.
constexpr int biff5_max_rows = 16384;
constexpr int biff5_max_columns = 256;

// Writes the file whole or not at all; core::Error with the reason (too many
// rows or columns, a file that cannot be written). progress as the table
// engine's copies call it (it may throw core::Abandon to stop).
void write_biff5(const tables::RowSource& source, const QString& sheet_name, const QString& path,
                 const tables::TransferProgress& progress = {});

// The compound document around one stream (exposed for the tests).
QByteArray compound_file(const QString& stream_name, const QByteArray& stream);

}  // namespace reports
