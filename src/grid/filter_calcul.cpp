/*
 * Turns typed filter text into condition strings for the table engine. The type letter picks a
 * kind, and the kind decides whether the field is compared with a literal or matched by LIKE.
 * setfilter walks a pattern list, sending ranges to range and plain elements to evalfilter, then
 * joins the results; evalfilter2 serves a single value with an operator. Finished conditions pass
 * through checked, so one that does not parse comes back empty.
 */
#include "grid/filter_calcul.h"

#include "core/conv.h"
#include "grid/filter_text.h"
#include "tables/literal.h"

#include <QStringList>

namespace grid {

namespace {

const QString k_tildes = QStringLiteral("~~~~~~~~~~");

QString checked(const QString& condition) { return parses(condition) ? condition : QString(); }

// The operator is pasted into the condition as it stands, so only these exact spellings count. An
// empty operator is not among them.
bool comparison_op(const QString& op) {
    static const QStringList ops{QStringLiteral("<"), QStringLiteral(">"),  QStringLiteral("<="), QStringLiteral(">="),
                                 QStringLiteral("="), QStringLiteral("<>"), QStringLiteral("#"),  QStringLiteral("!=")};
    return ops.contains(op);
}

// The two-argument arg fills both places in one pass, so a "%2" typed in the pattern stays plain
// text.
QString like(const QString& pattern, const QString& subject) {
    return QStringLiteral("LIKE(%1,%2)").arg(quoted(pattern), subject);
}

// A bound of a range as a literal of the column's kind; empty when unreadable.
QString bound(const QString& part, filter_kind k) {
    switch (k) {
        case filter_kind::number: {
            auto n = number_from_text(part);
            return n ? number_literal(*n) : QString();
        }
        case filter_kind::date: return tables::literal(date_from_text(part));
        case filter_kind::datetime: return tables::literal(datetime_from_text(part));
        case filter_kind::text: return quoted(part);
        default: return {};
    }
}

// Text bounds are quoted as given but compared with the upper-cased field, so the caller
// upper-cases them first, as setfilter does.
QString range(const QString& from, const QString& to, const QString& f, filter_kind k) {
    if (from.isEmpty() && to.isEmpty()) return {};
    if (k == filter_kind::text) {
        if (to.isEmpty()) return like(from + u'*', upper_trimmed(f));
        if (from.isEmpty()) return like(u'*' + to, upper_trimmed(f));
        // The tildes keep Latin values that begin with `to` inside; Cyrillic
        // letters sort after "~", so those are taken by the begins-with test.
        return QStringLiteral("(BETWEEN(%1,%2,%3) OR LIKE(%4,%1))")
            .arg(upper_of(f), quoted(from), quoted(to + k_tildes), quoted(to + u'*'));
    }
    if (k != filter_kind::number && k != filter_kind::date && k != filter_kind::datetime) return {};
    QString a = from.isEmpty() ? QString() : bound(from, k);
    QString b = to.isEmpty() ? QString() : bound(to, k);
    // One unreadable bound drops the whole range: "5:abc" on a number gives nothing rather than an
    // open range from 5.
    if ((!from.isEmpty() && a.isEmpty()) || (!to.isEmpty() && b.isEmpty())) return {};
    if (to.isEmpty()) return f + QStringLiteral(">=") + a;
    if (from.isEmpty()) return f + QStringLiteral("<=") + b;
    return QStringLiteral("BETWEEN(%1,%2,%3)").arg(f, a, b);
}

}  // namespace

QString calculfilter::evalfilter(const QString& value, const QString& field, char type, const QString& prefix,
                                 const QString& suffix) const {
    if (field.isEmpty()) return {};
    if (value == k_isnull) return checked(QStringLiteral("ISNULL(%1)").arg(field));
    QString out;
    switch (kind_of(type)) {
        case filter_kind::text: out = like(prefix + value.toUpper() + suffix, upper_trimmed(field)); break;
        case filter_kind::date: out = field + u'=' + tables::literal(date_from_text(value)); break;
        case filter_kind::datetime: out = field + u'=' + tables::literal(datetime_from_text(value)); break;
        case filter_kind::number: {
            QString v = value;
            // Square brackets around a number are dropped, so "[12]" is read as 12.
            v.remove(u'[').remove(u']');
            auto n = number_from_text(v);
            if (n) out = field + u'=' + number_literal(*n);
            break;
        }
        default: break;
    }
    return out.isEmpty() ? out : checked(out);
}

QString calculfilter::evalfilter2(const QString& value, const QString& field, char type, const QString& op,
                                  const QString& suffix) const {
    if (field.isEmpty()) return {};
    QString out;
    switch (kind_of(type)) {
        case filter_kind::text: out = like(op + value.toUpper() + suffix, upper_trimmed(field)); break;
        case filter_kind::date:
            // With the default empty operator a date gives no condition here; plain equality comes
            // from evalfilter.
            if (comparison_op(op)) out = field + op + tables::literal(date_from_text(value));
            break;
        case filter_kind::datetime:
            if (comparison_op(op)) out = field + op + tables::literal(datetime_from_text(value));
            break;
        case filter_kind::number: {
            auto n = number_from_text(value);
            if (n && op.isEmpty() && suffix.isEmpty())
                out = field + u'=' + number_literal(*n);
            else if (op.startsWith(u'<') || op.startsWith(u'>')) {
                // An operator such as ">*" starts like a comparison but is not in the list, so it
                // gives nothing instead of turning into a pattern.
                if (n && comparison_op(op)) out = field + op + number_literal(*n);
            } else {
                // The number is matched as text: with "*" as both operator and suffix, 12 finds
                // 3125. PADR turns the value into characters and ALLTRIM takes off the padding.
                out = like(op + value.toUpper() + suffix, QStringLiteral("ALLTRIM(PADR(%1,18))").arg(field));
            }
            break;
        }
        default: break;
    }
    return out.isEmpty() ? out : checked(out);
}

QString calculfilter::setfilter(const QString& pattern, const QString& field, char type) const {
    if (pattern.isEmpty() || field.isEmpty()) return {};
    // The brackets keep a field that is itself an expression whole when an operator follows it.
    const QString f = u'(' + field + u')';
    const filter_kind k = kind_of(type);
    // An element is written out only when its comma is reached, so the added comma closes the last
    // one.
    const QString p = core::alltrim(pattern).toUpper() + u',';
    QString out, from, to;
    bool is_range = false, negated = false;
    int written = 0;
    for (QChar c : p) {
        if (c == u'!') {
            negated = true;
        } else if (c == u':') {
            is_range = true;
        } else if (c != u',') {
            (is_range ? to : from) += c;
        } else {
            QString cond = is_range ? range(from, to, f, k) : evalfilter(from, f, type);
            if (!cond.isEmpty()) {
                // The joiner depends on the element being added, and written counts only accepted
                // ones, so no joiner leads the text. For a number field, "1:5,!3" becomes a
                // BETWEEN, then " AND !", then the equality with 3.
                if (written > 0) out += negated ? QStringLiteral(" AND ") : QStringLiteral(" OR ");
                if (negated) out += u'!';
                out += cond;
                ++written;
            }
            from.clear();
            to.clear();
            is_range = negated = false;
        }
    }
    // Ranges have not been checked on their own before this point, so one that does not parse
    // empties the whole list.
    return out.isEmpty() ? out : checked(out);
}

}  // namespace grid
