#pragma once
// Values written as literals of the expression language that read back as
// the same value. Every condition built from a cell, typed text, the
// clipboard or a file takes its values through these.

#include "core/value.h"

#include <QString>

namespace tables {

// Any text: in '...', "..." or [...], whichever the text does not hold;
// a text holding all three becomes pieces joined by +.
QString literal(const QString& text);
// Any scalar value: texts as above, numbers as plain digits, dates as
// {^y.m.d}, date-times as {^y.m.d h:m:s}, .T./.F., .NULL.
QString literal(const core::Value& v);

}  // namespace tables
