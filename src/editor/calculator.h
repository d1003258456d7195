#pragma once
// The cell editors' calculator: a selected expression evaluated in place.
// Only numbers, dates, texts as literals, arithmetic, comparisons, logical
// operators and a short list of pure functions are evaluated: no field,
// variable, window member or other function is reached, whatever the text.

#include "core/value.h"

#include <QDate>
#include <QString>
#include <QStringList>

namespace editor {

// The functions the calculator accepts (upper case).
const QStringList& calculator_functions();

// Evaluates the text; core::Error for text that does not parse, names
// anything outside the accepted set, or fails while it is evaluated.
core::Value evaluate_restricted(const QString& text);

// What the calculator writes in place of a selection.
struct Calculation {
    QString written;  // the expression, " = ", the result, a blank[, the weekend line]
    int selected = 0;  // length of the expression, " = " and the result
};

enum class CalcStyle {
    table,  // weekend count in digits
    result,  // weekend count right-aligned in ten characters
    record,  // date path only for a text beginning with DATE; no weekend line
};

// The selection's calculation. core::Error when it cannot be evaluated, or
// when a number is wanted and the value is none.
Calculation calculate_text(const QString& selection, CalcStyle style);

// Saturdays and Sundays among the `days` days from `start` (the start day
// counts); 0 for no days.
qint64 weekend_days(const QDate& start, qint64 days);

}  // namespace editor
