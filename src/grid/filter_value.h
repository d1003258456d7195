#pragma once
// The value filters: a column's condition from something the user points at
// (the cell's value, a selected fragment, the search text or the clipboard).
// Pure functions from the column's filter state and the value to its new
// state; the grid stores the result and refreshes its filter.

#include "core/value.h"

#include <QString>
#include <optional>

namespace grid {

// A column's filter state as the value filters read and write it.
struct column_filter {
    QString Filtr_Value;  // the condition; empty: not filtered
    QString Filtr_Column;  // what the user chose, as the tooltip shows it
    bool Filtr_Not = false;
};

// What a value filter asks the grid to store.
struct value_filter_result {
    column_filter column;
    std::optional<QString> total_filtr2;  // the grid's TOTAL_FILTR2, when it changes
    std::optional<QString> total_filtr;  // the grid's Total_Filtr until the refresh
    std::optional<QString> search_text;  // keyseltext and text1value (word by word)
};

// The column's field expression (its bound field) and its value's type letter.
struct filter_column {
    QString field;
    char type = 'U';
};

// The trimmed-empty test of a column (text columns upper-cased and trimmed).
QString empty_test(const filter_column& c);

// Cell value: equal (bracketed contains for texts), the empty test (empty
// value or empty_flag), the null test (".ISNULL." or a null value), a
// special character; negated forms with "!". Choosing the same not-negated
// filter again removes it.
value_filter_result setvaluefilter(const column_filter& now, const filter_column& c, const core::Value& value,
                                   bool negate = false, bool empty_flag = false);
// Greater or less than the cell's value (op ">" or "<").
value_filter_result setvaluefilter2(const column_filter& now, const filter_column& c, const core::Value& value,
                                    const QString& op);
// A fragment selected in a cell: contained (texts), equal (other types).
value_filter_result setvaluefilter3(const column_filter& now, const filter_column& c, const QString& fragment,
                                    bool negate = false);
// A typed or copied text: whole (a leading <, > or = compares numbers and
// dates) or, when words is true, contained word by word (the words OR-ed).
value_filter_result setvaluefilter4(const column_filter& now, const filter_column& c, const QString& text, bool negate,
                                    bool words);
// The words of a text as the word-by-word filters split it: at every blank,
// so two blanks in a row give an empty word (which matches every row).
QStringList filter_words(const QString& text);

}  // namespace grid
