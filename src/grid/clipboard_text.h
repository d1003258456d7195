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
#include <vector>

namespace grid {

// A value as the clipboard shows it: numbers with their decimals and no
// padding, dates dd.mm.yyyy, date-times dd.mm.yyyy hh:mm:ss, logicals T/F,
// texts without trailing blanks.
QString clip_value(const core::Value& v, const tables::FieldSpec& f);

// The text of a row copy, built row by row: value(field) gives the fields
// of the row added.
class rows_clip {
public:
    explicit rows_clip(tables::FieldList fields);
    void add(const std::function<core::Value(int field)>& value);
    qint64 rows() const { return rows_; }
    QString finish();  // the totals row appended when there are number fields

private:
    tables::FieldList fields_;
    std::vector<double> sums_;
    QString out_;
    qint64 rows_ = 0;
};
QString column_clipboard_text(const tables::FieldSpec& field, qint64 rows,
                              const std::function<core::Value(qint64)>& value);

}  // namespace grid
