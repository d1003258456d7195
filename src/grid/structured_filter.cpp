/*
 * Turns a column's stored filter array into a condition text and tells whether the header shows as
 * filtered. structured_from unpacks the array that structured_array packs; structured_condition
 * then picks a form by mode and field type and writes the typed texts into it through the literal
 * helpers. An empty string is the common sign for "no condition": helpers return it for unusable
 * input and it is passed on as it is. structured_filtered_look works from the same cleaned texts
 * but needs just the field's type. Nothing is kept between calls.
 */
#include "grid/structured_filter.h"

#include "core/conv.h"
#include "grid/filter_text.h"
#include "tables/literal.h"

#include <QRegularExpression>

namespace grid {

namespace {

// A type letter outside these two groups, 'D' and 'T' gets a condition from modes 2 and 3 alone.
bool number_type(char t) { return t == 'N' || t == 'F' || t == 'B' || t == 'I'; }
bool text_type(char t) { return t == 'C' || t == 'V' || t == 'M'; }

// "[" and "]" become blanks; trimmed and upper-cased.
QString clean(const QString& t) {
    QString s = t;
    s.replace(QLatin1Char('['), QLatin1Char(' ')).replace(QLatin1Char(']'), QLatin1Char(' '));
    return s.trimmed().toUpper();
}

// Unreadable text and a typed 0 both come back as 0, which the callers take as no value given.
double number_of(const QString& t) {
    const auto n = number_from_text(t);
    return n ? *n : 0.0;
}

// Width fallback and decimals must stay equal to those in subject, because mode 4 compares the two
// as strings: with width 8 and 2 decimals, 12.5 is written 12.50 on both sides.
QString number_text(double d, const structured_field& f) {
    const int width = f.width > 0 ? f.width : 20;
    return core::str(d, width, f.decimals).trimmed();
}

// The field as the text the words are matched against.
QString subject(const structured_field& f) {
    if (text_type(f.type)) return upper_trimmed(f.name);
    if (number_type(f.type))
        return QStringLiteral("ALLTRIM(STR(%1,%2,%3))").arg(f.name).arg(f.width > 0 ? f.width : 20).arg(f.decimals);
    if (f.type == 'D') return QStringLiteral("DTOC(%1)").arg(f.name);
    // Other types, 'T' among them, have no text form here, so modes 5 and 6 give them no
    // condition.
    return {};
}

QString joined(const QStringList& parts, int join) {
    return parts.join(join == 1 ? QStringLiteral(" and ") : QStringLiteral(" or "));
}

// Mode 5 for one word: a pattern when it holds "*", else contained.
QString loose_word(const QString& w, const QString& subj) {
    if (w.contains(QLatin1Char('*'))) {
        // A lone star would match everything, so it yields no part and the caller skips it.
        if (w.size() <= 1) return {};
        return QStringLiteral("LIKE(%1,%2)").arg(quoted(w), subj);
    }
    return quoted(w) + QStringLiteral("$") + subj;
}

}  // namespace

structured_filter structured_from(const core::Value& a) {
    structured_filter f;
    auto arr = a.as_array();
    // Elements are counted from 1, so the fourth, the join, must exist before at(4) is read.
    if (!arr || arr->size() < 4) return f;
    const core::Value mode = arr->at(1);
    // An array whose elements were not filled has no number here; set then stays false and no
    // condition follows.
    if (!mode.is_numeric()) return f;
    f.set = true;
    f.mode = int(mode.as_double());
    f.from = arr->at(2).as_string();
    f.to = arr->at(3).as_string();
    const core::Value j = arr->at(4);
    f.join = j.is_numeric() ? int(j.as_double()) : 1;
    return f;
}

// Element order must match what structured_from reads: mode, from, to, join.
core::Value structured_array(int mode, const QString& from, const QString& to, int join) {
    auto arr = std::make_shared<core::ValueArray>(4);
    arr->at(1) = core::Value::number(mode);
    arr->at(2) = core::Value::text(from);
    arr->at(3) = core::Value::text(to);
    arr->at(4) = core::Value::number(join);
    return core::Value::array(arr);
}

QString structured_field_name(const QString& control_source) {
    QString s = control_source;
    const int dot = s.indexOf(QLatin1Char('.'));
    // For UPPER(t.name) this leaves "name)", and the parenthesis goes next. Without a point the
    // whole text is kept.
    if (dot >= 0) s = s.mid(dot + 1);
    s.remove(QLatin1Char(')'));
    return s.trimmed();
}

QStringList pars(const QString& text) {
    return text.split(QRegularExpression(QStringLiteral("[ \\t]+")), Qt::SkipEmptyParts);
}

QString structured_condition(const structured_filter& f, const structured_field& fd) {
    if (!f.set || fd.name.isEmpty()) return {};
    // Both sides of a text match are upper-cased, here and by upper_trimmed on the field, so
    // letter case does not matter. A text of brackets and blanks alone ends up empty.
    const QString from = clean(f.from), to = clean(f.to);
    const QString& n = fd.name;
    const char t = fd.type;
    QString cond;
    switch (f.mode) {
        case 2: cond = QStringLiteral("!EMPTY(%1) and !ISNULL(%1)").arg(n); break;
        // Has its own parentheses because join 1 adds none at the end, and a bare "or" would break
        // up a surrounding "and" chain.
        case 3: cond = QStringLiteral("(EMPTY(%1) or ISNULL(%1))").arg(n); break;
        case 4:
            if (from.isEmpty()) break;
            if (text_type(t)) {
                QStringList parts;
                // Blanks around both the word and the field value make it match whole words: AB is
                // found in "X AB Y" but not in "X ABC".
                for (const QString& w : pars(from))
                    parts << quoted(u' ' + w + u' ') + QStringLiteral("$' '+") + upper_trimmed(n) +
                                 QStringLiteral("+' '");
                cond = joined(parts, f.join);
            } else if (number_type(t)) {
                // The number typed, written as the field writes its values.
                if (const double d = number_of(from); d != 0)
                    cond = subject(fd) + QStringLiteral("==") + quoted(number_text(d, fd));
            } else if (t == 'D') {
                // Text that gives no date leaves the condition empty instead of comparing with an
                // empty date.
                const core::Value d = date_from_text(from);
                if (!d.is_empty_date()) cond = n + u'=' + tables::literal(d);
            } else if (t == 'T') {
                const core::Value d = datetime_from_text(from);
                if (!d.is_empty_date()) cond = n + u'=' + tables::literal(d);
            }
            break;
        case 5:
        case 6: {
            if (from.isEmpty()) break;
            const QString subj = subject(fd);
            if (subj.isEmpty()) break;
            QStringList parts;
            for (const QString& w : pars(from)) {
                // Mode 6 negates word by word before joining: with join 1 no word may occur, with
                // another join it is enough that one is missing.
                const QString c = loose_word(w, subj);
                if (c.isEmpty()) continue;
                parts << (f.mode == 6 ? QStringLiteral("!(") + c + u')' : c);
            }
            cond = joined(parts, f.join);
            break;
        }
        case 7:
            if (text_type(t)) {
                const QString s = upper_trimmed(n);
                if (!from.isEmpty()) {
                    // Either bound may be left out, which leaves that side of the range open.
                    cond = s + QStringLiteral(">=") + quoted(from);
                    if (!to.isEmpty()) cond += QStringLiteral(" and ") + s + QStringLiteral("<=") + quoted(to);
                } else if (!to.isEmpty()) {
                    cond = s + QStringLiteral("<=") + quoted(to);
                }
            } else if (number_type(t)) {
                // Numbers are compared as numbers here, not through their text form. A bound of 0
                // adds no part, so 5 with an empty "to" gives just the >= 5 half.
                const double a = number_of(from), b = number_of(to);
                QStringList parts;
                if (a != 0) parts << n + QStringLiteral(">=") + number_literal(a);
                if (b != 0) parts << n + QStringLiteral("<=") + number_literal(b);
                cond = parts.join(QStringLiteral(" and "));
            } else if (t == 'D' || t == 'T') {
                auto read = [t](const QString& s) { return t == 'D' ? date_from_text(s) : datetime_from_text(s); };
                const core::Value a = read(from), b = read(to);
                QStringList parts;
                if (!a.is_empty_date()) parts << n + QStringLiteral(">=") + tables::literal(a);
                if (!b.is_empty_date()) parts << n + QStringLiteral("<=") + tables::literal(b);
                cond = parts.join(QStringLiteral(" and "));
            }
            break;
        default: break;
    }
    if (cond.isEmpty()) return {};
    // Depends on the join alone, so a single-part condition is wrapped too.
    return f.join == 1 ? cond : u'(' + cond + u')';
}

bool structured_filtered_look(const structured_filter& f, char t) {
    if (!f.set) return false;
    if (f.mode == 2 || f.mode == 3) return true;
    const QString from = clean(f.from), to = clean(f.to);
    // Matching by characters needs some text, not a readable number or date, so 1* counts for a
    // numeric field.
    const bool loose = (f.mode == 5 || f.mode == 6) && !from.isEmpty();
    if (text_type(t))
        return ((f.mode == 4 || loose) && !from.isEmpty()) || (f.mode == 7 && (!from.isEmpty() || !to.isEmpty()));
    if (number_type(t))
        return (f.mode == 4 && number_of(from) != 0) || loose ||
               (f.mode == 7 && (number_of(from) != 0 || number_of(to) != 0));
    if (t == 'D' || t == 'T') {
        auto reads = [t](const QString& s) {
            return !(t == 'D' ? date_from_text(s) : datetime_from_text(s)).is_empty_date();
        };
        return (f.mode == 4 && reads(from)) || loose || (f.mode == 7 && (reads(from) || reads(to)));
    }
    return false;
}

}  // namespace grid
