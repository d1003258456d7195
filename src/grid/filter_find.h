#pragma once
// The conditions of the find and filter box: the search (the first row whose
// value begins with the typed text) and the column filter built from the
// typed words. Every typed word enters only as a literal.

#include <QString>

namespace grid {

// The search condition on the column's field; empty when nothing is to be
// searched (an unsupported type, a date text without a usable part).
// Dates are read at fixed places, day.month.year with any separators.
QString find_condition(const QString& field, char type, const QString& box_text);

struct find_filter {
    QString condition;  // empty: the column's filter goes
    bool refused = false;  // a date part that is not a whole number
};
// The column's condition from the box's text: one contains test per word
// (several OR-ed in parentheses); a date column without a blank in the text
// filters by day, month and year parts separated by "/" or ".".
find_filter find_filter_condition(const QString& field, char type, const QString& box_text);

}  // namespace grid
