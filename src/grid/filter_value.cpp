/*
 * Turns a cell value, a selected fragment or a typed text into the condition that filters one
 * column. Each setvaluefilter function copies the column's present state, builds a condition by
 * the kind of the field's type and returns the new state; nothing is stored here, so the caller
 * has to apply the result. Choosing a not-negated condition that the column already holds clears
 * it, which is why the present state is passed in. An empty condition means no filter, and the
 * helpers pass that emptiness on.
 */
#include "grid/filter_value.h"

#include "core/conv.h"
#include "grid/filter_calcul.h"
#include "grid/filter_text.h"
#include "tables/literal.h"

#include <QStringList>

namespace grid {

namespace {

// An empty condition stays empty: a lone "!" would be no valid expression, and callers read empty
// as no filter.
QString neg(const QString& cond) { return cond.isEmpty() ? cond : u'!' + cond; }

// Choosing the same not-negated condition again removes it.
bool toggles(const column_filter& now, const QString& cond) { return cond == core::alltrim(now.Filtr_Value); }

// The new condition and the column's text, or, when the condition is the
// column's own again, neither.
void set_or_toggle(column_filter& out, const column_filter& now, const QString& cond, const QString& column_text) {
    // Tested once, so both fields follow the same answer. With A=1 in force, choosing A=1 empties
    // both; choosing A=2 stores A=2 and its text.
    const bool again = toggles(now, cond);
    out.Filtr_Value = again ? QString() : cond;
    out.Filtr_Column = again ? QString() : column_text;
}

QString without_stars(QString t) { return t.remove(u'*'); }

// The field equals one of the special characters, as a whole.
QString equals_text(const filter_column& c, const QString& t) {
    return QStringLiteral("%1==%2").arg(upper_trimmed(c.field), quoted(t));
}

// Equality with a number or a date written from a value or a text.
QString equality(const filter_column& c, const core::Value& v, const QString& text,
                 const QString& op = QStringLiteral("=")) {
    // lit stays empty for a kind not handled below or a text that gives no number, and the whole
    // condition is then empty too. Fragment filters pass an empty value, so for them the text
    // decides.
    QString lit;
    switch (kind_of(c.type)) {
        case filter_kind::number:
            if (v.is_numeric())
                lit = tables::literal(v);
            else if (auto n = number_from_text(text))
                lit = number_literal(*n);
            break;
        case filter_kind::date:
            lit = tables::literal(v.kind() == core::Value::Kind::Date ? v : date_from_text(text));
            break;
        case filter_kind::datetime:
            lit = tables::literal(v.kind() == core::Value::Kind::DateTime ? v : datetime_from_text(text));
            break;
        case filter_kind::logical:
            if (v.kind() == core::Value::Kind::Logical) lit = tables::literal(v);
            break;
        default: break;
    }
    return lit.isEmpty() ? lit : c.field + op + lit;
}

// A leading comparison sign of a typed text (none: equality).
QString take_sign(QString& t) {
    // The sign is cut off and the rest trimmed: "> 15" returns ">" and leaves "15" in t. Without a
    // sign t is untouched.
    if (!t.isEmpty() && (t[0] == u'<' || t[0] == u'>' || t[0] == u'=')) {
        QString op(t[0]);
        t = core::alltrim(QStringView(t).mid(1));
        return op;
    }
    return QStringLiteral("=");
}

// The common end of the fragment filters: the condition `cond` (its
// negated form for the tooltip), T the fragment as a pattern.
value_filter_result fragment_result(const column_filter& now, const filter_column& c, const QString& T, bool special,
                                    const QString& cond, const QString& negated_form, bool negate,
                                    bool column_gets_condition) {
    value_filter_result r;
    r.column = now;
    // A negated filter is stored as it is, with no toggling, so choosing it twice keeps it.
    if (negate) {
        r.column.Filtr_Not = true;
        QString value = T.isEmpty() ? neg(empty_test(c)) : neg(cond);
        r.column.Filtr_Value = value;
        // negated_form is for display only; the stored condition is cond with "!" in front. A date
        // may thus filter by !d=X while the tooltip shows d<>X.
        r.column.Filtr_Column = value.isEmpty() ? QString() : (T.isEmpty() ? value : negated_form);
        return r;
    }
    r.column.Filtr_Not = false;
    QString value = cond;
    if (special) value = T.isEmpty() ? empty_test(c) : (is_text_kind(c.type) ? equals_text(c, T) : cond);
    set_or_toggle(r.column, now, value, value.isEmpty() ? QString() : (column_gets_condition ? value : T));
    return r;
}

// Single quotes are doubled so that the text stays one SQL literal: O'Neil becomes 'O''Neil'.
QString sql_text(const QString& t) { return u'\'' + QString(t).replace(u'\'', QStringLiteral("''")) + u'\''; }

}  // namespace

QString empty_test(const filter_column& c) {
    return QStringLiteral("EMPTY(%1)").arg(is_text_kind(c.type) ? upper_trimmed(c.field) : c.field);
}

QStringList filter_words(const QString& text) { return core::alltrim(text).toUpper().split(u' '); }

value_filter_result setvaluefilter(const column_filter& now, const filter_column& c, const core::Value& value,
                                   bool negate, bool empty_flag) {
    // Null is turned into the k_isnull text, so a null value and a cell that holds this text take
    // the same branch below.
    QString text = value.is_null() ? k_isnull : value_text(value);
    if (empty_flag && !is_special(text, true)) text.clear();
    const bool is_text = is_text_kind(c.type);
    QString cond;
    // The order matters: null and empty are settled before the type is looked at, and special
    // texts before the contains search, which strips the stars.
    if (text == k_isnull) {
        cond = QStringLiteral("ISNULL(%1)").arg(c.field);
    } else if (text.isEmpty()) {
        cond = empty_test(c);
    } else if (is_text && is_special(text, false)) {
        cond = negate ? QStringLiteral("LIKE(%1,%2)").arg(quoted(text), upper_trimmed(c.field)) : equals_text(c, text);
    } else if (is_text) {
        QString v = without_stars(text).toUpper();
        // The negated form matches a pattern: the value ab gives LIKE on *AB*, and the "!" is
        // added below. The field is upper-cased, so the value must be too.
        cond = negate ? QStringLiteral("LIKE(%1,%2)").arg(quoted(u'*' + v + u'*'), upper_trimmed(c.field))
                      : contains_condition(v, upper_trimmed(c.field));
    } else if (kind_of(c.type) != filter_kind::logical || negate) {
        // A logical column keeps no condition of its own value; its negated
        // form is the inequality.
        cond = equality(c, value, without_stars(text));
    }
    if (negate) cond = neg(cond);
    if (!parses(cond)) cond.clear();

    // The value filtered on is the column's filter text, so that the header's
    // tooltip shows it as the caption does.
    const QString shown = cond.isEmpty() ? QString() : text;
    value_filter_result r;
    r.column = now;
    r.column.Filtr_Not = negate;
    if (negate) {
        r.column.Filtr_Value = cond;
        r.column.Filtr_Column = shown;
    } else {
        set_or_toggle(r.column, now, cond, shown);
    }
    // Set even when the filter was just removed: an empty string tells the grid to clear its
    // TOTAL_FILTR2, while an unset optional reports no change.
    r.total_filtr2 = r.column.Filtr_Value;
    return r;
}

value_filter_result setvaluefilter2(const column_filter& now, const filter_column& c, const core::Value& value,
                                    const QString& op) {
    QString text = value_text(value);
    const bool special = is_special(text, false);
    const QString T = special ? text : without_stars(text);
    QString cond =
        special && is_text_kind(c.type) ? equals_text(c, T) : calculfilter().evalfilter2(T, c.field, c.type, op);
    if (!parses(cond)) cond.clear();
    value_filter_result r;
    r.column = now;
    set_or_toggle(r.column, now, cond, T);
    return r;
}

value_filter_result setvaluefilter3(const column_filter& now, const filter_column& c, const QString& fragment,
                                    bool negate) {
    const QString frag = core::alltrim(QStringView(fragment).left(254));
    const bool special = is_special(frag, false);
    // A fragment ab becomes the pattern *ab*; its own stars are dropped first, so only the outer
    // two remain.
    const QString T = special ? frag : u'*' + without_stars(frag) + u'*';
    QString cond, negated_form;
    switch (kind_of(c.type)) {
        case filter_kind::date:
            cond = equality(c, {}, without_stars(frag));
            negated_form = equality(c, {}, without_stars(frag), QStringLiteral("<>"));
            break;
        case filter_kind::number:
        case filter_kind::datetime: cond = equality(c, {}, without_stars(frag)); break;
        default: cond = calculfilter().evalfilter(T, c.field, c.type); break;
    }
    if (negated_form.isEmpty()) negated_form = neg(cond);
    const bool to_condition = kind_of(c.type) == filter_kind::date;
    return fragment_result(now, c, T, special, cond, negated_form, negate, to_condition);
}

value_filter_result setvaluefilter4(const column_filter& now, const filter_column& c, const QString& text, bool negate,
                                    bool words) {
    const QString t = core::alltrim(QStringView(text).left(254));
    if (words && t.contains(u' ')) {
        value_filter_result r;
        r.column = now;
        const QStringList list = filter_words(t);
        // The same word list builds the column's chain and the server text, so both search for the
        // same words.
        QString chain = words_condition(list, word_subject(c.field, c.type));
        if (!parses(chain)) chain.clear();
        set_or_toggle(r.column, now, chain, t);
        r.total_filtr = r.column.Filtr_Value;
        r.search_text = t;
        QStringList server;
        if (!chain.isEmpty())
            for (const QString& w : list)
                server << QStringLiteral("UPPER(%1) LIKE %2").arg(c.field, sql_text(u'%' + w + u'%'));
        // For the field name and the text ab cd the result is (UPPER(name) LIKE '%AB%' OR
        // UPPER(name) LIKE '%CD%').
        r.total_filtr2 = server.isEmpty() ? QString() : u'(' + server.join(QStringLiteral(" OR ")) + u')';
        return r;
    }
    const bool special = is_special(t, false);
    const QString T = special ? t : u'*' + without_stars(t) + u'*';
    QString cond, negated_form;
    const filter_kind k = kind_of(c.type);
    if (k == filter_kind::date || k == filter_kind::datetime || k == filter_kind::number) {
        QString rest = without_stars(t);
        // take_sign shortens rest, so it must run before equality reads it.
        QString op = take_sign(rest);
        cond = equality(c, {}, rest, op);
        // <> is the opposite of equality alone; with < or > the negated form is left to neg(cond).
        if (k != filter_kind::number && op == u"=") negated_form = equality(c, {}, rest, QStringLiteral("<>"));
    } else {
        cond = calculfilter().evalfilter(T, c.field, c.type);
    }
    if (!parses(cond)) cond.clear();
    if (negated_form.isEmpty()) negated_form = neg(cond);
    // Text columns show the pattern in the tooltip; the other kinds show the condition, which also
    // carries the comparison sign.
    return fragment_result(now, c, T, special, cond, negated_form, negate, k != filter_kind::text);
}

}  // namespace grid
