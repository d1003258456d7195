// The lookups in another table: the mother table searched for a text, and
// the previous level searched for the cell value or for each marked value.

#include "query/selection_stages.h"

#include "browse/frmtest2.h"
#include "core/codepage.h"
#include "core/conv.h"
#include "core/error.h"
#include "core/unique_name.h"
#include "shell/progress.h"
#include "grid/smart_grid.h"
#include "tables/cursor.h"
#include "tables/literal.h"
#include "tables/session.h"
#include "tables/sql_executor.h"
#include "ui/prompts.h"

#include <QLineEdit>
#include <QHash>
#include <algorithm>

namespace query {

using namespace detail;

namespace {

// Finds the rows of another open table whose field, named like the clicked column's, matches a
// typed text, the cell value or the values of the marked rows. Each selection first resolves the
// host window, then the other table, then the field in it, and builds conditions after that.
// selectquery40, 42 and 44 fill a request that reads from the other table and pass it to run;
// selectquery22 fills its result with one insert per value and calls finish itself. The grid's
// restriction is not applied to these queries. The previous level's table name comes from the
// host's slot one below the grid's level, for levels 3 to 10; otherwise it is empty.
QString previous_level_table(browse::frmTest2& host, int level) {
    if (level < 3 || level > 10) return {};
    const core::Value& slot = host.parentable(level - 1);
    return slot.is_text() ? slot.as_string() : QString();
}

}  // namespace

// ---- Lookups in the mother table -------------------------------------------------------------

namespace {

// The searched table's field for the clicked column, typed by the grid's own column.
bool searched_field(grid::smart_grid& g, grid::SColumn* column, tables::Cursor& table, column_info& ci) {
    if (!column_of(g, column, ci)) return false;
    const int i = table.field_index(ci.field);
    if (i < 0) return false;
    // Only the decimals come from the searched table; the type stays that of the grid's field, and
    // the callers choose the form of the condition by it. The decimals matter where a number is
    // searched as text.
    ci.decimals = table.field_decimals(i);
    return true;
}

// searched_field, reported when the table lacks the field.
bool field_in(grid::smart_grid& g, grid::SColumn* column, tables::Cursor& t, column_info& ci) {
    // Both callers have already had column_of succeed, so a failure here means the table lacks the
    // field, and ci.field is filled for the message.
    if (searched_field(g, column, t, ci)) return true;
    ui::prompts().box(QStringLiteral("В таблице ") + t.alias() + QStringLiteral(" нет поля ") + ci.field,
                      QStringLiteral("Выборка"), ui::Icon::Exclamation);
    return false;
}

// The table open under `table` in the host's session; null (reported) when none is.
tables::Cursor* searched_table(browse::frmTest2& host, const QString& table) {
    tables::Cursor* t = table.isEmpty() ? nullptr : tables::session(host.PageN()).cursor(core::alltrim(table));
    if (!t) ui::prompts().wait(QStringLiteral("работа выборки не возможна, попробуйте другой режим"));
    return t;
}

// The clicked column (N, D, C or M) and the searched table's field of its name;
// false (reported) when the type is refused or the table lacks the field.
bool searched_column(grid::smart_grid& g, grid::SColumn* column, tables::Cursor& t, column_info& ci) {
    // A column without a field of the grid's table ends here without a message; the refusals below
    // are reported.
    if (!column_of(g, column, ci)) return false;
    const char type = ci.type;
    if (!is_n_type(type) && type != 'D' && type != 'C' && type != 'M') {
        ui::prompts().wait(refused_ndtcm);
        return false;
    }
    return field_in(g, column, t, ci);
}

// The clicked column and the looked-up table's field of its name; false
// (reported) when there is no such table or field.
bool looked_up_column(grid::smart_grid& g, grid::SColumn* column, tables::Cursor* t, column_info& ci) {
    // A missing table and a column without a field share one message. The column type is not
    // refused here: lookup_condition decides later by the type of the value.
    if (!t || !column_of(g, column, ci)) {
        ui::prompts().wait(QStringLiteral("работа выборки не возможна, попробуйте другой режим"));
        return false;
    }
    return field_in(g, column, *t, ci);
}

}  // namespace

// Looks for the text in the given table, word by word if the user so chooses. Words become
// separate conditions, which the request joins as one union, so a row matching one of them is
// enough.
browse::frmTest2* selectquery40(grid::smart_grid& g, grid::SColumn* column, const QString& text, const QString& table) {
    browse::frmTest2* host = host_of(g);
    if (!host) return nullptr;
    QString v = text;
    // A text of blanks alone is replaced by what stands in the host's text box, if there is one.
    if (core::alltrim(v).isEmpty() && host->text1()) v = core::alltrim(host->text1()->text());
    tables::Cursor* t = searched_table(*host, table);
    if (!t) return nullptr;
    bool whole = true;
    // The question is asked only when there is a blank to cut at. For "ab cd", cutting gives the
    // two words AB and CD on a text column; whole gives the single fragment AB CD.
    if (v.contains(u' '))
        whole = asked_whole(QStringLiteral("Выборка только фрагмента значения?"), QStringLiteral("Выборка фрагмента"));
    column_info ci;
    if (!searched_column(g, column, *t, ci)) return nullptr;
    const char type = ci.type;
    QString tv = core::alltrim(v);
    // The text is raised to upper case because upper_contains is used for these two types.
    if (type == 'C' || type == 'M') tv = core::upper(tv);
    run_request rq;
    rq.from = t->alias();
    for (const QString& w : fragments(tv, whole)) {
        if (is_n_type(type))
            rq.conditions << number_condition(ci, QStringLiteral("="), core::val(w));
        else if (type == 'D')
            rq.conditions << contains(QStringLiteral("DTOC(%1)").arg(ci.field), w);
        else if (tv.isEmpty())
            rq.conditions << blank(ci.field);
        else
            rq.conditions << upper_contains(ci.field, w);
    }
    rq.chain.rule = slot_rule::level;
    rq.caption_tail = t->alias() + u'.' + ci.field + QStringLiteral(" like '%") + tv + QStringLiteral("%')");
    return run(g, *host, rq);
}

// Unlike selectquery40, the text is searched as one piece, without a question, without falling
// back to the text box, and with the chain's default rule.
browse::frmTest2* selectquery42(grid::smart_grid& g, grid::SColumn* column, const QString& text, const QString& table) {
    browse::frmTest2* host = host_of(g);
    if (!host) return nullptr;
    tables::Cursor* t = searched_table(*host, table);
    if (!t) return nullptr;
    column_info ci;
    if (!searched_column(g, column, *t, ci)) return nullptr;
    const char type = ci.type;
    QString tv = core::alltrim(text);
    if (type == 'C' || type == 'M') tv = core::upper(tv);
    run_request rq;
    rq.from = t->alias();
    if (is_n_type(type))
        rq.conditions << contains(number_as_text(ci), tv);
    else if (type == 'D')
        rq.conditions << contains(QStringLiteral("DTOC(%1)").arg(ci.field), tv);
    else if (tv.isEmpty())
        rq.conditions << blank(ci.field);
    else
        rq.conditions << upper_contains(ci.field, tv);
    // Affects the caption alone: the name in the host's slot 1 is preferred over the alias, while
    // the query reads from t.
    const core::Value& slot = host->parentable(1);
    rq.caption_tail = (slot.is_text() ? slot.as_string() : t->alias()) + u'.' + ci.field + QStringLiteral(" like '%") +
                      tv + QStringLiteral("%')");
    return run(g, *host, rq);
}

// ---- The previous level -------------------------------------------------------------------

namespace {

// The lookup of one value in field ci of a table; "" when the value's type is refused.
QString lookup_condition(const column_info& ci, char column_type, const core::Value& value, bool upper_text,
                         QString* shown) {
    // The value's type picks the branch first; the column's type matters only for a text value.
    // shown receives the text for the caption and stays untouched for logical and refused values.
    const char t = value.vartype();
    const QString& f = ci.field;
    if (t == 'N') {
        if (shown) *shown = number_text(value, ci.decimals);
        // The comparison takes the number itself; the text in shown, at the field's decimals, is
        // for the caption.
        return number_condition(ci, QStringLiteral("="), value.as_double());
    }
    if (t == 'D' || t == 'T') {
        const QString text = t == 'D' ? core::dtoc(value) : core::ttoc(value);
        if (shown) *shown = text;
        // Dates are compared as whole texts, so DTOC or TTOC in the query must write a date the
        // same way as core::dtoc or core::ttoc does here.
        return QStringLiteral("ALLTRIM(%1(%2)) == %3")
            .arg(t == 'D' ? QStringLiteral("DTOC") : QStringLiteral("TTOC"), f, tables::literal(text));
    }
    // A logical field is a condition by itself: for a field paid, true gives "paid" and false
    // gives "!paid".
    if (t == 'L') return value.as_bool() ? f : QStringLiteral("!") + f;
    // The empty string is the sign of refusal, and both callers test for it.
    if (t != 'C') return {};
    QString v = core::alltrim(value.as_string());
    // A text value against a numeric column is searched inside the number's text, not converted to
    // a number.
    if (is_n_type(column_type)) {
        if (shown) *shown = v;
        return contains(number_as_text(ci), v);
    }
    if (column_type == 'D') {
        if (shown) *shown = v;
        return contains(QStringLiteral("DTOC(%1)").arg(f), v);
    }
    if (upper_text) v = core::upper(v);
    if (shown) *shown = v;
    // A blank value looks for blank fields rather than for an empty fragment. With upper_text off,
    // the value goes into the condition in its own case.
    if (v.isEmpty()) return blank(f);
    return upper_text ? upper_contains(f, v) : contains(f, v);
}

}  // namespace

browse::frmTest2* selectquery44(grid::smart_grid& g, grid::SColumn* column, const core::Value& value) {
    browse::frmTest2* host = host_of(g);
    if (!host) return nullptr;
    // Outside levels 3 to 10 this is empty, t stays null and looked_up_column reports it.
    const QString previous = previous_level_table(*host, g.nSchet);
    tables::Cursor* t = previous.isEmpty() ? nullptr : tables::session(host->PageN()).cursor(core::alltrim(previous));
    column_info ci;
    if (!looked_up_column(g, column, t, ci)) return nullptr;
    const char type = ci.type;
    QString shown;
    const char vt = value.vartype();
    // Logical values are refused here, before lookup_condition, which would build a condition for
    // them; selectquery22 does let them through.
    const QString cond = vt == 'L' ? QString() : lookup_condition(ci, type, value, true, &shown);
    if (cond.isEmpty()) {
        ui::prompts().wait(refused_ndtcm);
        return nullptr;
    }
    run_request rq;
    rq.from = t->alias();
    rq.conditions << cond;
    rq.caption_tail = t->alias() + u'.' + ci.field + QStringLiteral(" like '%") + shown + QStringLiteral("%')");
    return run(g, *host, rq);
}

// Works in two steps: the marked rows' values are collected from the shown table, then each one is
// looked up in the other table and its rows are added to one result. source 2 takes the previous
// level's table, other values the given one.
browse::frmTest2* selectquery22(grid::smart_grid& g, grid::SColumn* column, const QString& field, int source,
                                const QString& table) {
    browse::frmTest2* host = host_of(g);
    tables::Cursor* marks = marks_of(g);
    tables::Cursor* shown_table = g.cursor();
    if (!host || !marks || !shown_table) return nullptr;
    tables::Session& s = tables::session(host->PageN());
    const QString looked = source == 2 ? previous_level_table(*host, g.nSchet) : table;
    tables::Cursor* t = looked.isEmpty() ? nullptr : s.cursor(core::alltrim(looked));
    column_info ci;
    if (!looked_up_column(g, column, t, ci)) return nullptr;
    const char type = ci.type;
    // The first word is the field the values are read from: "price AS p" gives price. It may
    // differ from the clicked column, whose name is the field searched in the other table.
    const QString value_field = field.section(u' ', 0, 0);
    const int vf = shown_table->field_index(value_field);
    if (vf < 0) return nullptr;
    // The marked records' values, read through their num (or record number).
    const bool by_num = mark_key(g) == u"num";
    std::vector<core::Value> values;
    qint64 missing = 0;
    {
        // One pass maps each num to its record, so marks need no scan of their own. Deleted
        // records are left out, and of several records with the same num the first is kept: num 7
        // in records 3 and 8 gives 3.
        QHash<qint64, qint64> recno_of_num;
        if (by_num) {
            // The pass moves the shown table, so its current record is noted here and returned to
            // afterwards.
            const qint64 keep = shown_table->eof() ? 0 : shown_table->recno();
            for (qint64 r = 1; r <= shown_table->reccount(); ++r) {
                shown_table->go(r);
                if (!shown_table->deleted()) {
                    const qint64 n = qint64(shown_table->value(QStringLiteral("num")).as_double());
                    if (!recno_of_num.contains(n)) recno_of_num.insert(n, r);
                }
            }
            if (keep > 0) shown_table->go(keep);
        }
        for (marks->go_top(); !marks->eof(); marks->skip(1)) {
            const qint64 n = qint64(marks->value(QStringLiteral("num")).as_double());
            // Records count from 1, so 0 can stand for not found. Without num the mark is itself a
            // record number and must lie within the table: mark 5 in a table of 3 records gives 0.
            const qint64 r = by_num ? recno_of_num.value(n, 0) : (n >= 1 && n <= shown_table->reccount() ? n : 0);
            if (r <= 0) {
                ++missing;
                continue;
            }
            const qint64 keep = shown_table->eof() ? 0 : shown_table->recno();
            shown_table->go(r);
            values.push_back(shown_table->value(vf));
            if (keep > 0) shown_table->go(keep);
        }
    }
    const QString result = core::unique_name();
    g.setProperty("ctable2", result);
    // Taken after the values are read, when the loops above have gone back to the noted record.
    const qint64 back = current_record(g);
    host->status_on();
    const tables::sql::RowProgress progress = status_progress(*host);
    // The creation and all inserts form one piece of work: an error or Esc at any value makes ok
    // false, and finish then leaves no result table.
    const bool ok = attempt([&] {
        // A condition that is false for all rows gives an empty table with the searched table's
        // fields; READWRITE lets the inserts below add to it.
        tables::sql::run(s,
                         QStringLiteral("SELECT * FROM %1 WHERE .F. INTO CURSOR %2 READWRITE").arg(t->alias(), result));
        for (const core::Value& v : values) {
            const QString cond = lookup_condition(ci, type, v, false, nullptr);
            // A value of a refused type is added to the missing count. A value that merely finds
            // no rows is not.
            if (cond.isEmpty()) {
                ++missing;
                continue;
            }
            // DISTINCT works within the query of one value.
            tables::sql::run(
                s, QStringLiteral("INSERT INTO %1 SELECT DISTINCT * FROM %2 WHERE %3").arg(result, t->alias(), cond),
                progress);
        }
    });
    chain_request ch;
    ch.caption = QStringLiteral("SQL(выделенных записей по полю ") + value_field +
                 QStringLiteral(" с материнской таблицы без учета фильтра ") + t->alias();
    ch.a6 = t->alias();
    // missing is read by reference when the note is asked for, so values refused during the
    // inserts are in the number.
    return finish(g, *host, result, ok, back, ch, [&](tables::Cursor&) {
        return missing > 0 ? QStringLiteral("отмеченных записей не найдено: %1").arg(missing) : QString();
    });
}

}  // namespace query
