/*
 * Evaluates an expression selected in an editor and builds the text to write back: the expression,
 * " = " and its result. calculate_text adjusts decimal commas, has evaluate_restricted compute the
 * value, then formats it either as a number with four decimals or, for date expressions, as a day
 * count or a date. evaluate_restricted admits only literals, operators and the functions in
 * calculator_functions: check_words scans the text before parsing and check walks the parsed tree
 * before evaluation. For date differences the count of weekend days may follow, from weekend_days.
 */
#include "editor/calculator.h"

#include "core/conv.h"
#include "core/error.h"
#include "tables/expr.h"
#include "tables/functions.h"

namespace editor {

namespace {

// Never returns, which is why the refusing cases in check need no break.
[[noreturn]] void refuse(const QString& what) {
    throw core::Error(core::err::syntax,
                      QStringLiteral("В вычислениях допустимы только числа, даты, действия над ними и функции %1: %2")
                          .arg(calculator_functions().join(QStringLiteral(", ")), what));
}

// Walks the whole tree, arguments included, and throws at the first node that is not allowed.
// Fields, variables, members and bare names are refused, so what reaches eval depends on the text
// alone.
void check(const tables::Node& n) {
    using tables::NodeKind;
    switch (n.kind) {
        case NodeKind::Literal:
        case NodeKind::Unary:
        case NodeKind::Binary: break;
        case NodeKind::Call:
            if (!n.builtin || !calculator_functions().contains(QString::fromLatin1(n.builtin->name))) refuse(n.name);
            break;
        case NodeKind::Member: refuse(n.path.join(u'.'));
        case NodeKind::Field: refuse(n.alias.isEmpty() ? n.name : n.alias + u'.' + n.name);
        case NodeKind::Variable:
        case NodeKind::Name:
        case NodeKind::Element: refuse(n.name);
    }
    for (const tables::NodePtr& a : n.args) check(*a);
}

// Every word of the text outside its literals: an accepted function before
// "(", a logical operator, or .T./.F. and the dotted operators. The parser
// folds calls of pure functions into constants, so the tree alone would not
// show them.
void check_words(const QString& t) {
    static const QStringList dotted = {"T", "F", "Y", "N", "AND", "OR", "NOT", "NULL"};
    static const QStringList operators = {"AND", "OR", "NOT"};
    const qsizetype n = t.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = t[i];
        const QChar close = c == u'\'' ? u'\'' : c == u'"' ? u'"' : c == u'[' ? u']' : c == u'{' ? u'}' : QChar();
        if (!close.isNull()) {  // a text or date literal
            const qsizetype end = t.indexOf(close, i + 1);
            if (end < 0) return;  // the parser reports it
            i = end + 1;
            continue;
        }
        // A point belongs to the number only when a digit follows. In "1.AND." it is left for the
        // next branch, which reads the dotted operator. An exponent is not read as part of the
        // number: in "1e5" the "e5" is then refused as a word.
        if (c.isDigit()) {
            while (i < n && (t[i].isDigit() || (t[i] == u'.' && i + 1 < n && t[i + 1].isDigit()))) ++i;
            continue;
        }
        if (c == u'.' && i + 1 < n && t[i + 1].isLetter()) {
            qsizetype j = i + 1;
            while (j < n && t[j].isLetter()) ++j;
            if (j < n && t[j] == u'.' && dotted.contains(t.mid(i + 1, j - i - 1).toUpper())) {
                i = j + 1;
                continue;
            }
            refuse(t.mid(i, j - i));
        }
        if (c.isLetter() || c == u'_') {
            qsizetype j = i;
            while (j < n && (t[j].isLetterOrNumber() || t[j] == u'_')) ++j;
            const QString word = t.mid(i, j - i);
            // Blanks may stand between a function name and its bracket. A function name without a
            // bracket is refused like any other word.
            qsizetype k = j;
            while (k < n && t[k] == u' ') ++k;
            if (k < n && t[k] == u'(') {
                const tables::Builtin* b = tables::find_builtin(word);
                // The list is compared with the name of the function found, not with the word as
                // typed.
                if (!b || !calculator_functions().contains(QString::fromLatin1(b->name))) refuse(word);
            } else if (!operators.contains(word.toUpper())) {
                refuse(word);
            }
            i = j;
            continue;
        }
        ++i;
    }
}

QString fixed4(double v) {
    const double r = core::round_half_away(v, 4);
    // A negative zero compares equal to 0.0 and is replaced, so -0.00001 shows as "0.0000" and not
    // "-0.0000".
    return QString::number(r == 0.0 ? 0.0 : r, 'f', 4);
}

}  // namespace

// The single list behind both checks and the text of the refusal message; a function added here is
// accepted and shown to the user at once.
const QStringList& calculator_functions() {
    static const QStringList names = {"ABS",     "INT",  "ROUND", "CEILING", "FLOOR", "MOD",  "MIN", "MAX",    "IIF",
                                      "BETWEEN", "DATE", "CTOD",  "DAY",     "MONTH", "YEAR", "DOW", "GOMONTH"};
    return names;
}

core::Value evaluate_restricted(const QString& text) {
    if (text.trimmed().isEmpty())
        throw core::Error(core::err::syntax, QStringLiteral("Не выделено выражение для вычислений"));
    check_words(text);
    const tables::Expr e = tables::Expr::parse(text);
    check(e.root());
    return e.eval(nullptr, nullptr);
}

// Counts Saturdays and Sundays in days consecutive days, start being the first. Every full week
// holds two, so only the remaining 0 to 6 days are looked at. Ten days from a Friday: one week
// gives 2, and the remaining Friday, Saturday and Sunday add 2, so 4.
qint64 weekend_days(const QDate& start, qint64 days) {
    if (!start.isValid() || days <= 0) return 0;
    const qint64 weeks = days / 7;
    qint64 n = weeks * 2;
    for (qint64 i = 0; i < days % 7; ++i)
        if (start.addDays(weeks * 7 + i).dayOfWeek() >= 6) ++n;
    return n;
}

Calculation calculate_text(const QString& selection, CalcStyle style) {
    // A decimal comma becomes a point, unless the commas separate DATE's arguments.
    const QString upper = selection.toUpper();
    const qsizetype date_at = upper.indexOf(QStringLiteral("DATE"));
    QString expr = selection;
    if (!(date_at >= 0 && date_at + 4 < upper.size())) expr.replace(u',', u'.');
    const QString trimmed = expr.trimmed();
    // Decides the format of the result. The record style needs DATE at the very start of the
    // selection, leading blanks included; the other styles accept it anywhere.
    const bool date_path = style == CalcStyle::record ? expr.toUpper().startsWith(QStringLiteral("DATE"))
                                                      : expr.toUpper().contains(QStringLiteral("DATE"));
    const core::Value v = evaluate_restricted(trimmed);
    Calculation c;
    if (!date_path) {
        if (!v.is_numeric())
            throw core::Error(core::err::type_mismatch,
                              QStringLiteral("Результат вычисления не является числом: %1").arg(trimmed));
        const QString shown = trimmed + QStringLiteral(" = ") + fixed4(v.as_double());
        c.written = shown + u' ';
        // The selection covers the expression and its result but not the blank after them. "2,5*2"
        // is written as "2.5*2 = 5.0000 ".
        c.selected = int(shown.size());
        return c;
    }
    QString result;
    if (v.is_numeric())
        result = QString::number(core::round_half_away(v.as_double(), 0), 'f', 0);
    else if (v.kind() == core::Value::Kind::Date)
        result = core::dtoc(v);
    else if (v.kind() == core::Value::Kind::DateTime)
        result = core::ttoc(v);
    else
        result = core::transform(v);
    // A small negative value rounded to whole days can print as "-0".
    if (result == QStringLiteral("-0")) result = QStringLiteral("0");
    const QString shown = trimmed + QStringLiteral(" = ") + result;
    c.written = shown + u' ';
    c.selected = int(shown.size());
    // The record style ends here, without a count of weekend days.
    if (style == CalcStyle::record) return c;
    // The interval starts at the date after the first minus sign and lasts
    // as many days as the result says; anything else has no weekend days.
    qint64 weekends = 0;
    const qsizetype minus = expr.indexOf(u'-');
    if (v.is_numeric() && minus >= 0) {
        try {
            const core::Value start = evaluate_restricted(expr.mid(minus + 1).trimmed());
            // Uses the rounded result, so the days counted agree with the number shown. A zero or
            // negative difference gives 0.
            if (start.kind() == core::Value::Kind::Date)
                weekends = weekend_days(start.as_qdate(), qint64(core::val(result)));
        } catch (const core::Error&) {}
    }
    const QString count = QString::number(weekends);
    // Added after selected was set, so this line stays outside the selection. The result style
    // pads the count to ten places.
    c.written += QStringLiteral("\r выходных дней в промежутке ") +
                 (style == CalcStyle::result ? count.rightJustified(10, u' ') : count);
    return c;
}

}  // namespace editor
