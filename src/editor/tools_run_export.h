#pragma once
// The export of a table to a ";"-separated Windows-1251 text file: a header
// of the value fields (number, date, date-time, character), then per record
// a line of those values and a line of its memo values. Nothing is quoted.

#include <QString>
#include <functional>

namespace tables {
class Cursor;
}

namespace editor {

// Called before each record with its position, the record count and the alias.
using ExportProgress = std::function<void(qint64 recno, qint64 count, const QString& alias)>;

// Writes the records of c in its order, under its filter, without the hidden
// deleted ones; c's record pointer is put back. False when the file cannot be
// created or written. core::Abandon (Esc) passes out, the file removed.
bool write_table_text(tables::Cursor& c, const QString& file, const ExportProgress& progress = {});

}  // namespace editor
