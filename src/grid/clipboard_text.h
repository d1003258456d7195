#pragma once
// The grid's clipboard texts: rows as tab-separated lines under a line of
// field names, character values in brackets with commas made points, memo
// values after one blank, a totals row of the number fields; and one column
// under its name. Line ends are CR LF; a CR, LF or tab inside a value
// becomes a blank, so a value never breaks its line. Values are written whole.

#include "core/value.h"
#include "tables/field_def.h"

#include <QString>
#include <functional>

namespace grid {

// A value as the clipboard shows it: numbers with their decimals and no
// padding, dates dd.mm.yyyy, date-times dd.mm.yyyy hh:mm:ss, logicals T/F,
// texts without trailing blanks.
QString clip_value(const core::Value& v, const tables::FieldSpec& f);

// value(row, field) gives the field of copied row row (0-based).
using row_value = std::function<core::Value(qint64 row, int field)>;
QString rows_clipboard_text(const tables::FieldList& fields, qint64 rows, const row_value& value);
QString column_clipboard_text(const tables::FieldSpec& field, qint64 rows, const std::function<core::Value(qint64)>& value);

}  // namespace grid
