#pragma once
// The filter-expression builder: a typed pattern list or one value (with an
// optional operator) becomes a condition of the table engine on a column's
// field. No state; every caller makes its own. The field's type letter is
// the caller's to give (the type of the field's value in the current record).
// Every builder answers the empty text for types it does not handle and on
// any failure; an empty condition leaves the column unfiltered.

#include <QString>

namespace grid {

class calculfilter {
public:
    // The pattern-list language: elements split by ",", "!" anywhere in an
    // element negates it (joined by AND, others by OR), ":" makes a range
    // (from:to, from:, :to). An element that yields no condition is left
    // out together with its joiner.
    QString setfilter(const QString& pattern, const QString& field, char type) const;
    // One value: texts as a pattern match (prefix + value + suffix, "*" and
    // "?" as wildcards), dates and numbers as an equality; ".ISNULL." as the
    // null test whatever the type.
    QString evalfilter(const QString& value, const QString& field, char type, const QString& prefix = {},
                       const QString& suffix = {}) const;
    // One value with an operator: dates and numbers compared by it, texts as
    // a pattern match with the operator as the pattern's prefix.
    QString evalfilter2(const QString& value, const QString& field, char type, const QString& op = {},
                        const QString& suffix = {}) const;
};

}  // namespace grid
