// The selections by a value: the rows equal to or differing from the cell,
// those holding a typed or selected text, and those greater or less than it.

#include "query/selection_stages.h"

#include "browse/frmtest2.h"
#include "core/codepage.h"
#include "core/conv.h"
#include "core/error.h"
#include "grid/smart_grid.h"
#include "tables/cursor.h"
#include "tables/expr.h"
#include "tables/literal.h"
#include "tables/session.h"
#include "ui/prompts.h"

#include <algorithm>

namespace query {

using namespace detail;

// ---- The rows equal to / differing from the cell ---------------------------------

browse::frmTest2* selectquery3(grid::smart_grid& g, grid::SColumn* column, const core::Value& value,
                               const QString& op) {
    // The value's type and the column's type together choose the condition; the caption tail is
    // built beside it and has no part in the selection itself.
    browse::frmTest2* host = host_of(g);
    column_info ci;
    if (!host || !column_of(g, column, ci)) return nullptr;
    // Anything other than "<>" is taken as equality, so the operator text is not passed on from
    // here; cmp and the negations below are made from this flag.
    const bool differ = op == u"<>";
    const char t = value.vartype();
    run_request rq;
    QString tail = g.RecordSource() + u'.' + ci.field;
    if (t == 'N' && is_n_type(ci.type)) {
        const QString cmp = differ ? QStringLiteral("<>") : QStringLiteral("=");
        rq.conditions << number_condition(ci, cmp, value.as_double());
        tail += cmp + number_text(value, ci.decimals);
    } else if (t == 'D' && ci.type == 'D') {
        // The date is compared as text: the value goes through dtoc and the field through DTOC, so
        // both sides of == have the same form. The date-time branch does the same with ttoc and
        // TTOC.
        const QString text = core::dtoc(value);
        const QString eq = QStringLiteral("ALLTRIM(DTOC(%1)) == %2").arg(ci.field, tables::literal(text));
        // The unequal case negates the whole comparison instead of changing its operator, so both
        // selections rest on one expression.
        rq.conditions << (differ ? QStringLiteral("!(%1)").arg(eq) : eq);
        tail += QStringLiteral("))") + (differ ? QStringLiteral("<>") : QStringLiteral("=")) + u'"' + text;
    } else if (t == 'T' && ci.type == 'T') {
        const QString text = core::ttoc(value);
        const QString eq = QStringLiteral("ALLTRIM(TTOC(%1)) == %2").arg(ci.field, tables::literal(text));
        rq.conditions << (differ ? QStringLiteral("!(%1)").arg(eq) : eq);
        tail += QStringLiteral("))") + (differ ? QStringLiteral("<>") : QStringLiteral("=")) + u'"' + text;
    } else if (t == 'C' && (ci.type == 'C' || ci.type == 'M')) {
        // Trimming comes first so that a cell holding just blanks becomes empty and takes the
        // blank() condition below, not a search for an empty text.
        const QString v = core::alltrim(value.as_string());
        if (v.isEmpty())
            rq.conditions << (differ ? QStringLiteral("!") + blank(ci.field) : blank(ci.field));
        else
            rq.conditions << (differ ? QStringLiteral("!(%1)").arg(contains(ci.field, v)) : contains(ci.field, v));
        // A text is not compared with == as dates are but through contains, and the caption says
        // so: the cell " ab " gives like '%ab%'.
        tail += (differ ? QStringLiteral(" not like ") : QStringLiteral(" like ")) + QStringLiteral("'%") + v +
                QStringLiteral("%'");
    } else {
        // A pair of types without a branch, such as a text value over a date column, is refused
        // with the message before anything is run.
        ui::prompts().wait(refused_ndtc);
        return nullptr;
    }
    // A false from restricted ends the selection with a null result; the query has not been
    // started by then.
    if (!restricted(g, rq, true)) return nullptr;
    rq.caption_tail = tail;
    return run(g, *host, rq);
}

// ---- Fragments of a text --------------------------------------------------------

browse::frmTest2* selectquery5(grid::smart_grid& g, grid::SColumn* column, const QString& text) {
    browse::frmTest2* host = host_of(g);
    column_info ci;
    if (!host || !column_of(g, column, ci)) return nullptr;
    // The answer is passed to fragments, which splits the text accordingly. The question comes
    // before the column's type is looked at.
    const bool whole =
        asked_whole(QStringLiteral("Выборка только фрагмента значения?"), QStringLiteral("Выборка фрагмента"));
    QString v = core::alltrim(text);
    // Text columns are searched through upper_contains, so the sought text is raised to capitals
    // here; numbers and dates keep the text as typed.
    if (ci.type == 'C' || ci.type == 'M') v = core::upper(v);
    run_request rq;
    if (is_n_type(ci.type)) {
        // The typed text has no type of its own, so the column decides how it is read. In a number
        // column each fragment becomes an equality with its val().
        for (const QString& f : fragments(v, whole))
            rq.conditions << number_condition(ci, QStringLiteral("="), core::val(f));
    } else if (ci.type == 'D') {
        // The fragments are looked for in the date's DTOC text and are not parsed as dates, so a
        // lone year or day can be sought too.
        for (const QString& f : fragments(v, whole))
            rq.conditions << contains(QStringLiteral("DTOC(%1)").arg(ci.field), f);
    } else if (ci.type == 'C' || ci.type == 'M') {
        if (v.isEmpty())
            rq.conditions << blank(ci.field);
        else
            for (const QString& f : fragments(v, whole)) rq.conditions << upper_contains(ci.field, f);
    } else {
        ui::prompts().wait(refused_ndtcm);
        return nullptr;
    }
    if (!restricted(g, rq, true)) return nullptr;
    // The caption shows v as it was searched, that is trimmed and, for a text column, in capitals.
    rq.caption_tail = g.RecordSource() + u'.' + ci.field + QStringLiteral(" like '%") + v +
                      QStringLiteral("%') фильтрация ") + g.Total_Filtr;
    return run(g, *host, rq);
}

// Unlike selectquery3, this accepts a text value over a number or date column and reads comparison
// operators from it. Mode 2 asks for the differing rows; other modes ask for the matching ones.
browse::frmTest2* selectquery6(grid::smart_grid& g, grid::SColumn* column, const core::Value& value, int mode) {
    browse::frmTest2* host = host_of(g);
    column_info ci;
    if (!host || !column_of(g, column, ci)) return nullptr;
    const char t = value.vartype();
    // The question is put just for a text with a space inside; other values count as whole without
    // asking.
    bool whole = true;
    if (t == 'C' && value.as_string().contains(u' '))
        whole =
            asked_whole(QStringLiteral("Выборка только фрагмента значения"), QStringLiteral("Выборка по фрагменту"));
    const bool differ = mode == 2;
    const QString eq = differ ? QStringLiteral("<>") : QStringLiteral("=");
    run_request rq;
    QString shown;
    auto refuse = [] {
        ui::prompts().wait(refused_ndtcm);
        return nullptr;
    };
    if (t == 'N' && is_n_type(ci.type)) {
        rq.conditions << number_condition(ci, eq, value.as_double());
        shown = number_text(value, ci.decimals);
    } else if ((t == 'D' && ci.type == 'D') || (t == 'T' && ci.type == 'T')) {
        shown = t == 'D' ? core::dtoc(value) : core::ttoc(value);
        // The function named in the condition must match the one that made shown, DTOC with dtoc
        // and TTOC with ttoc, or the two texts could not be equal.
        const QString same =
            QStringLiteral("ALLTRIM(%1(%2)) == %3")
                .arg(t == 'D' ? QStringLiteral("DTOC") : QStringLiteral("TTOC"), ci.field, tables::literal(shown));
        rq.conditions << (differ ? QStringLiteral("!(%1)").arg(same) : same);
    } else if (t == 'C' && (ci.type == 'C' || ci.type == 'M')) {
        shown = core::upper(core::alltrim(value.as_string()));
        // For "ab" the condition becomes !(LEFT(UPPER(field), 2) == "AB"): "Abc" is left out and
        // "xab" stays. The matching mode searches by upper_contains, so the two modes are not
        // plain negations of each other.
        if (differ) {
            // Compared over the length of the shorter text: a row that begins
            // with the value counts as equal and is left out.
            if (shown.isEmpty())
                rq.conditions << QStringLiteral("!") + blank(ci.field);
            else
                rq.conditions << QStringLiteral("!(LEFT(UPPER(%1), %2) == %3)")
                                     .arg(ci.field)
                                     .arg(shown.size())
                                     .arg(tables::literal(shown));
        } else if (shown.isEmpty()) {
            rq.conditions << blank(ci.field);
        } else {
            for (const QString& f : fragments(shown, whole)) rq.conditions << upper_contains(ci.field, f);
        }
    } else if (t == 'C' && !differ && (is_n_type(ci.type) || ci.type == 'D')) {
        // A text over a number or date column may carry operators of its own, so it is taken in
        // the matching mode alone; mode 2 falls through to the refusal.
        shown = core::alltrim(value.as_string());
        // A whole text with a space inside is sought in the date as one piece, without splitting
        // it or looking for an operator.
        if (ci.type == 'D' && whole && shown.contains(u' ')) {
            rq.conditions << contains(QStringLiteral("DTOC(%1)").arg(ci.field), shown);
        } else {
            for (const QString& f : fragments(shown, whole)) {
                // For the fragment ">5", an op of ">" leaves "5" as rest and the condition is > 5;
                // for "5" the op is empty and equality is used.
                const QString op = head_operator(f);
                const QString rest = f.mid(op.size());
                // A date fragment without an operator is matched as text. With one it has to
                // become a real date through ctod, because the order of day-first texts is not the
                // order of dates.
                if (is_n_type(ci.type))
                    rq.conditions << number_condition(ci, op.isEmpty() ? QStringLiteral("=") : op, core::val(rest));
                else if (op.isEmpty())
                    rq.conditions << contains(QStringLiteral("DTOC(%1)").arg(ci.field), f);
                else
                    rq.conditions << date_compare(ci.field, op, core::ctod(core::alltrim(rest)));
            }
        }
    } else {
        return refuse();
    }
    rq.caption_tail = g.RecordSource() + u'.' + ci.field + QStringLiteral(" like '%") + shown + QStringLiteral("%')");
    return run(g, *host, rq);
}

// ---- Greater and less than the cell ---------------------------------------------------

namespace {

// The compared table and its field for the column; false (reported) when there is none.
bool compared_field(grid::smart_grid& g, browse::frmTest2& host, grid::SColumn* column, const QString& compared,
                    column_info& ci, tables::Cursor*& table) {
    // The table is looked up by alias in the data session of the host's page. An empty name skips
    // the search and leaves table null.
    tables::Session& s = tables::session(host.PageN());
    table = compared.isEmpty() ? nullptr : s.cursor(core::alltrim(compared));
    (void)g;
    // The order of the tests matters: table must be known to be non-null before column_in gets it
    // by reference.
    return table && column && column_in(*table, column, ci);
}

// Finishes both comparison selections: the host's own restriction is carried over to the compared
// table, and that table becomes the source of the query.
browse::frmTest2* run_compared(grid::smart_grid& g, browse::frmTest2& host, tables::Cursor& table, run_request rq) {
    const QString where = core::alltrim(host.lcwhere);
    if (!where.isEmpty()) {
        // The restriction is tried against the compared table, which may lack the fields it names.
        // Unless it gives a logical value there, the user sees it in a box and nothing is run.
        if (tables::type_of(where, table.session(), &table) != u"L") {
            ui::prompts().box(QStringLiteral("Ограничение таблицы не применимо к выборке:\n") + where,
                              QStringLiteral("Выборка"), ui::Icon::Exclamation);
            return nullptr;
        }
        rq.restriction = where;
    }
    rq.from = table.alias();
    return run(g, host, rq);
}

}  // namespace

// Compares a column of the table named by compared with the cell's value. Numbers and dates have
// an order here; text and date-time values are refused.
browse::frmTest2* selectquery31(grid::smart_grid& g, grid::SColumn* column, const core::Value& value, const QString& op,
                                const QString& compared) {
    browse::frmTest2* host = host_of(g);
    column_info ci;
    tables::Cursor* table = nullptr;
    // The host is tested first because compared_field takes it by reference. Operators other than
    // > and < end quietly with a null result.
    if (!host || (op != u">" && op != u"<") || !compared_field(g, *host, column, compared, ci, table)) return nullptr;
    run_request rq;
    QString shown;
    const char t = value.vartype();
    if (t == 'N' && is_n_type(ci.type)) {
        rq.conditions << number_condition(ci, op, value.as_double());
        shown = number_text(value, ci.decimals);
    } else if (t == 'D' && ci.type == 'D') {
        rq.conditions << date_compare(ci.field, op, value);
        shown = QStringLiteral("ctod(\"") + core::dtoc(value) + QStringLiteral("\")");
    } else {
        ui::prompts().wait(refused_ndtcm);
        return nullptr;
    }
    rq.caption_tail = table->alias() + u'.' + ci.field + op + shown + u')';
    return run_compared(g, *host, *table, rq);
}

// Here the value is a typed number: a number column is compared with it directly, a date column by
// its month, whatever the year.
browse::frmTest2* selectquery32(grid::smart_grid& g, grid::SColumn* column, const QString& text, const QString& op,
                                const QString& compared) {
    browse::frmTest2* host = host_of(g);
    column_info ci;
    tables::Cursor* table = nullptr;
    if (!host || (op != u">" && op != u"<") || !compared_field(g, *host, column, compared, ci, table)) return nullptr;
    const double n = core::val(core::alltrim(text));
    run_request rq;
    QString shown;
    if (is_n_type(ci.type)) {
        rq.conditions << number_condition(ci, op, n);
        shown = number_text(core::Value::number(n), ci.decimals);
    } else if (ci.type == 'D') {
        // The month of the date; an empty date has month 0.
        const double month = core::round_half_away(n, 0);
        // Typed "3" with < gives IIF(EMPTY(field), 0, MONTH(field)) < 3, which takes January,
        // February and the empty dates. A typed 2.5 is rounded to 3 first.
        rq.conditions << QStringLiteral("IIF(EMPTY(%1), 0, MONTH(%1)) %2 %3")
                             .arg(ci.field, op, tables::literal(core::Value::number(month, 10, 0)));
        shown = core::alltrim(core::str(month, 10, 0));
    } else {
        ui::prompts().wait(refused_ndtcm);
        return nullptr;
    }
    rq.caption_tail = table->alias() + u'.' + ci.field + op + shown + u')';
    return run_compared(g, *host, *table, rq);
}

}  // namespace query
