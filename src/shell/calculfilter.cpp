/*
 * Turns what a user types into a filter field into a condition for the table's expression
 * language. `setfilter` finds the field's type and has `list_condition` split the text at commas;
 * each group becomes a single value or a range, and the pieces are joined into one expression.
 * `evalfilter` skips the splitting and treats the text as one value. An empty result means no
 * condition, and input that cannot be used ends that way instead of with an error.
 */
#include "shell/calculfilter.h"

#include "core/error.h"
#include "core/conv.h"
#include "core/value.h"
#include "tables/expr.h"
#include "tables/field_def.h"
#include "tables/literal.h"
#include "tables/session.h"

#include <QRegularExpression>

namespace shell {

using tables::type_class;
using tables::TypeClass;

namespace {

QString lit(const QString& s) { return tables::literal(s); }

// Text that is not a number would become 0 here, so callers check it with `is_plain_number` first.
QString number_lit(const QString& s) { return tables::literal(core::Value::number(s.trimmed().toDouble())); }

QString date_lit(char type, const QString& s) {
    const QString t = s.trimmed();
    // Type 'T' keeps the time of day through `ctot`; the other date type goes through `ctod`.
    return tables::literal(type == 'T' ? core::ctot(t) : core::ctod(t));
}

char field_type(const QString& field, tables::EvalContext* ctx) {
    // A null context stands for the current session. When no type is found the answer is 'U'.
    if (!ctx) ctx = &tables::current_session();
    const QString t = tables::type_of(field, ctx);
    return t.isEmpty() ? 'U' : t[0].toLatin1();
}

}  // namespace

// Accepts "12", "12.", ".5" and "-3.25"; refuses empty text, "1,5" and "1e5". The pattern is built
// once and reused.
bool is_plain_number(const QString& text) {
    static const QRegularExpression re(QStringLiteral("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)$"));
    return re.match(text.trimmed()).hasMatch();
}

QString value_condition(char type, const QString& value, const QString& field, const QString& par,
                        const QString& par2) {
    switch (type_class(type)) {
        case TypeClass::Text:
            // Value and field are both put in upper case, so case does not matter, and `par` and
            // `par2` can add wildcards around the value. Passing both arguments in one `arg` call
            // keeps a "%2" typed by the user from being replaced.
            return QStringLiteral("LIKE(%1, UPPER(ALLTRIM(%2)))").arg(lit(par + value.toUpper() + par2), field);
        case TypeClass::Date: return QStringLiteral("%1 = %2").arg(field, date_lit(type, value));
        case TypeClass::Number:
            if (is_plain_number(value)) return QStringLiteral("%1 = %2").arg(field, number_lit(value));
            // Text that is not a plain number is taken as a mask and compared with the number's
            // digits. PADL turns the number into text and ALLTRIM removes the padding, so "12*"
            // finds 12 and 1250.
            return QStringLiteral("LIKE(%1, ALLTRIM(PADL(%2, 18)))").arg(lit(par + value.toUpper() + par2), field);
        case TypeClass::Logical:
        case TypeClass::Other: break;
    }
    return {};
}

// Either end may be missing, which leaves the range open on that side; with both missing there is
// no condition. `ok` turns false only when an end of a numeric range is not a plain number, which
// sets bad input apart from an empty range.
QString range_condition(char type, const QString& p1, const QString& p2, const QString& field, bool& ok) {
    ok = true;
    const bool has1 = !p1.isEmpty(), has2 = !p2.isEmpty();
    if (!has1 && !has2) return {};
    switch (type_class(type)) {
        case TypeClass::Number: {
            if ((has1 && !is_plain_number(p1)) || (has2 && !is_plain_number(p2))) {
                ok = false;
                return {};
            }
            if (!has2) return QStringLiteral("%1 >= %2").arg(field, number_lit(p1));
            if (!has1) return QStringLiteral("%1 <= %2").arg(field, number_lit(p2));
            return QStringLiteral("BETWEEN(%1, %2, %3)").arg(field, number_lit(p1), number_lit(p2));
        }
        case TypeClass::Text:
            // An open text range becomes a mask and not a comparison: "AB:" finds values that
            // begin with AB, ":AB" those that end with it.
            if (!has2) return value_condition(type, p1, field, QString(), QStringLiteral("*"));
            if (!has1) return value_condition(type, p2, field, QStringLiteral("*"), QString());
            // Up to p2 or beginning with it: stated directly, since under the
            // Russian collation a run of "~" after p2 does not sort after letters.
            return QStringLiteral("(UPPER(%1) >= %2 AND (UPPER(%1) <= %3 OR LEFT(UPPER(%1), %4) == %3))")
                .arg(field, lit(p1), lit(p2))
                .arg(p2.size());
        case TypeClass::Date:
            if (!has2) return QStringLiteral("%1 >= %2").arg(field, date_lit(type, p1));
            if (!has1) return QStringLiteral("%1 <= %2").arg(field, date_lit(type, p2));
            return QStringLiteral("BETWEEN(%1, %2, %3)").arg(field, date_lit(type, p1), date_lit(type, p2));
        case TypeClass::Logical:
        case TypeClass::Other: break;
    }
    return {};
}

// Reads the text one character at a time. For a numeric field n, "5:7,!6" gives a BETWEEN for 5 to
// 7, then AND NOT (n = 6). Groups without "!" are joined with OR.
QString list_condition(char type, const QString& value, const QString& field) {
    // The added comma closes the last group, so the loop needs no extra step after it.
    const QString text = value.trimmed().toUpper() + u',';
    QString out, p1, p2;
    bool negated = false, second = false;
    for (const QChar ch : text) {
        // "!" and ":" act as signs wherever they stand in a group and never become part of a
        // value.
        if (ch == u'!') {
            negated = true;
        } else if (ch == u':') {
            second = true;
        } else if (ch == u',') {
            QString cond;
            if (second) {
                bool ok = true;
                cond = range_condition(type, p1, p2, field, ok);
                // One bad numeric range discards the whole filter, including the groups already
                // built.
                if (!ok) return {};
            } else {
                cond = value_condition(type, p1, field);
            }
            // A group that gives no condition adds no connector either, so the
            // result always reads as one condition.
            if (!cond.isEmpty()) {
                // The parentheses make NOT cover the whole condition, which matters for text
                // ranges made of several comparisons.
                if (negated) cond = QStringLiteral("NOT (%1)").arg(cond);
                if (!out.isEmpty()) out += negated ? QStringLiteral(" AND ") : QStringLiteral(" OR ");
                out += cond;
            }
            // The state belongs to one group; without this reset a "!" or ":" would carry over to
            // the next.
            p1.clear();
            p2.clear();
            negated = second = false;
        } else {
            (second ? p2 : p1) += ch;
        }
    }
    return out;
}

calculfilter::calculfilter(QObject* parent) : QObject(parent) { setObjectName(QStringLiteral("calculfilter")); }

QString calculfilter::setfilter(const QString& lcValue, const QString& lcField) {
    return setfilter(lcValue, lcField, nullptr);
}

// A null context means the current session. A blank value or field gives no condition, and so does
// an exception thrown while the type is found or the condition is built.
QString calculfilter::setfilter(const QString& lcValue, const QString& lcField, tables::EvalContext* ctx) {
    if (lcValue.trimmed().isEmpty() || lcField.trimmed().isEmpty()) return {};
    try {
        return list_condition(field_type(lcField, ctx), lcValue, lcField.trimmed());
    } catch (...) {
        return {};
    }
}

QString calculfilter::evalfilter(const QString& lcValue, const QString& lcField, const QString& lcPar,
                                 const QString& lcPar2) {
    return evalfilter(lcValue, lcField, lcPar, lcPar2, nullptr);
}

// Commas, "!" and ":" have no special meaning here. Unlike `setfilter` it does not test for a
// blank value, which goes on to `value_condition` as it is.
QString calculfilter::evalfilter(const QString& lcValue, const QString& lcField, const QString& lcPar,
                                 const QString& lcPar2, tables::EvalContext* ctx) {
    try {
        return value_condition(field_type(lcField, ctx), lcValue, lcField.trimmed(), lcPar, lcPar2);
    } catch (...) {
        return {};
    }
}

}  // namespace shell
