#pragma once
// calculfilter: a short list syntax typed by the user turned into a filter
// condition on one field: values separated by commas, ranges with a colon
// (either end may be left out), a group negated by an exclamation mark.
//
//   1,2,10:60   field = 1 OR field = 2 OR field between 10 and 60
//   1,!5        field = 1 AND NOT (field = 5)
//   A:C         A <= UPPER(field) <= C, or UPPER(field) begins with C
//   :K          the field ends with K
//
// Every typed value enters the condition through the literal writer, so no
// text can change what the condition does. Texts are matched trimmed and
// case-insensitively; "*" and "?" in a text are wildcards.

#include <QObject>
#include <QString>

namespace tables {
class EvalContext;
}

namespace shell {

class calculfilter : public QObject {
    Q_OBJECT
public:
    explicit calculfilter(QObject* parent = nullptr);

    // The field's type is read in ctx (the current session when null).
    // "" when either argument is empty or anything fails.
    Q_INVOKABLE QString setfilter(const QString& lcValue, const QString& lcField);
    QString setfilter(const QString& lcValue, const QString& lcField, tables::EvalContext* ctx);
    // The condition for one value; lcPar and lcPar2 go before and after the
    // value in a text pattern ("*" for any sequence).
    Q_INVOKABLE QString evalfilter(const QString& lcValue, const QString& lcField, const QString& lcPar = {},
                                   const QString& lcPar2 = {});
    QString evalfilter(const QString& lcValue, const QString& lcField, const QString& lcPar, const QString& lcPar2,
                       tables::EvalContext* ctx);
};

// The condition for one value on a field of that type letter; "" for a type
// with none (the pure rule under evalfilter).
QString value_condition(char type, const QString& value, const QString& field, const QString& par = {},
                        const QString& par2 = {});
// The condition of a range group ("" p1 or p2: that end open); "" when the
// type has none; ok false when a numeric bound is not a number.
QString range_condition(char type, const QString& p1, const QString& p2, const QString& field, bool& ok);
// The whole list for a field of that type letter.
QString list_condition(char type, const QString& value, const QString& field);

// Whether the text is a plain number ("12", "-1.5").
bool is_plain_number(const QString& text);

}  // namespace shell
