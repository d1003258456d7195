#pragma once
// New rows of the audit-file tables. Every part of the program that adds a
// row to the tree of working papers t_trud or to the register reestr does it
// through these. Each takes its new key and writes its rows as one step under
// the table's lock (tables::Cursor::append_with_new_key): two workstations
// adding at the same moment get different keys, a key of a deleted row is
// not given again, and the rows are on disk when the call returns, whatever
// the table's buffering.

#include "core/value.h"

#include <QHash>
#include <QString>
#include <functional>
#include <vector>

namespace tables {
class Cursor;
}

namespace suite {

using AuditRow = QHash<QString, core::Value>;  // field name to value

// A new t_trud row. Its cod is the largest one plus one; a cod in row is
// replaced. Answers the new cod; the cursor stands on the row.
qint64 add_t_trud_row(tables::Cursor& t_trud, AuditRow row);
// The same, for rows with fields made from the new cod (pcod): complete
// fills them once the cod is drawn, still under the lock.
qint64 add_t_trud_row(tables::Cursor& t_trud, AuditRow row, const std::function<void(qint64 cod, AuditRow&)>& complete);

// New reestr rows that share one new register number num (the largest one
// plus one); each row's rnum is its record number. Answers num; the cursor
// stands on the last row.
qint64 add_reestr_rows(tables::Cursor& reestr, std::vector<AuditRow> rows);

}  // namespace suite
