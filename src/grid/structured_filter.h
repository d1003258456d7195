#pragma once
// The structured column filter: a mode, a "from" text, a "to" text and a
// join for several words, kept in a column's four-element FilterArray, and
// the engine condition it stands for. Pure functions; the smart grid and
// the older grid class keep the arrays and paint the headers.
//
// Modes: 1 all, 2 filled, 3 empty, 4 strict equality (whole words for
// texts), 5 non-strict (contains, "*" patterns), 6 not equal (mode 5
// negated), 7 in range. Every typed text enters the condition through the
// engine's literal writer.

#include "core/value.h"

#include <QString>
#include <QStringList>

namespace grid {

enum class structured_mode { all = 1, filled, empty, strict, loose, not_equal, range };

struct structured_filter {
    int mode = 1;
    QString from, to;  // as typed
    int join = 1;  // 1: words joined by AND; anything else by OR
    bool set = false;  // false: the array was never written (no condition)
};

// The field a column's filter works on: its name and the table's type,
// width and decimals for it.
struct structured_field {
    QString name;  // empty: the column is bound to nothing
    char type = 'U';
    int width = 0;
    int decimals = 0;
};

// The four elements of FilterArray; an array that holds no values gives set = false.
structured_filter structured_from(const core::Value& filter_array);
// Writes the four values into a four-element array value.
core::Value structured_array(int mode, const QString& from, const QString& to, int join);
// The field name of a bound expression: after its first point, ")" removed.
QString structured_field_name(const QString& control_source);
// The words of a text (blanks and tabs separate them; empty words dropped).
QStringList pars(const QString& text);

// The condition; empty when the filter gives none. A join other than 1
// puts it in parentheses so its OR chain stays whole inside an AND.
QString structured_condition(const structured_filter& f, const structured_field& field);
// Whether the header shows the filtered colours.
bool structured_filtered_look(const structured_filter& f, char type);

}  // namespace grid
