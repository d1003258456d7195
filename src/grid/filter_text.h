#pragma once
// The pieces every grid filter condition is made of. A value that comes from
// a cell, the clipboard or the keyboard enters a condition only through the
// table engine's literal writer, so it can never change what the condition
// does; the field part is the column's own bound expression.

#include "core/value.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace grid {

// How a column's type letter is filtered.
enum class filter_kind { text, number, date, datetime, logical, other };
// C V M (text), N F I B Y (number), D, T, L; anything else is other.
filter_kind kind_of(char type_letter);
bool is_text_kind(char type_letter);  // C, V, M

// A text literal between square brackets (the form the grid's contains
// conditions take); a text holding "]" becomes bracketed pieces joined by "+"
// with each "]" as its own quoted piece. Always reads back as the text.
QString bracketed(const QString& text);
// The engine's literal writer: '...', "..." or [...], whichever fits.
QString quoted(const QString& text);

// UPPER(ALLTRIM(field)) and UPPER(field).
QString upper_trimmed(const QString& field);
QString upper_of(const QString& field);

// A number typed or copied as text: blanks trimmed, a decimal comma taken as
// a point, an optional sign; empty when it is not a number.
std::optional<double> number_from_text(const QString& text);
// The number as the engine's literal.
QString number_literal(double d);
// A date in day.month.year (".", "/" or "-" between the parts; a two-digit
// year by the session's rollover); the empty date when it is not one.
core::Value date_from_text(const QString& text);
// The same with an optional time "hh:mm[:ss]" after a blank.
core::Value datetime_from_text(const QString& text);
// The value's text as the value filters read it: at most 254 characters,
// trimmed; a null as the empty text.
QString value_text(const core::Value& v);

// LIKE([*word*],subject): the grid's contains condition, the pattern in
// square brackets ("*" and "?" typed in the word stay wildcards).
QString contains_condition(const QString& word, const QString& subject);
// What the word filters match a word against: UPPER(field) for texts, the
// value as text of 30 characters for numbers, dates and date-times; empty
// for other types.
QString word_subject(const QString& field, char type);
// One contains condition per word joined by " OR "; several are enclosed in
// parentheses so that the chain stays one condition inside an AND.
QString words_condition(const QStringList& words, const QString& subject);

// True when the text parses as an expression of the engine.
bool parses(const QString& condition);

// The special values of the value filters: "", "+", "!", "-", "=", "?"
// (and ".ISNULL." when with_null).
bool is_special(const QString& text, bool with_null);
inline const QString k_isnull = QStringLiteral(".ISNULL.");

// "a AND b AND ..." of the non-empty trimmed parts.
QString and_join(const QStringList& parts);
// The same with each part in parentheses when there are two or more, so that
// an OR inside one part (Total_Filtr's pattern lists, its word split) never
// lets a branch escape the others.
QString and_join_grouped(const QStringList& parts);

}  // namespace grid
