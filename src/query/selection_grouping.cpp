// The grouping selection: counts and sums by the clicked column or by chosen
// fields, and the ordered lists of chosen fields and sums.

#include "query/selection_stages.h"

#include "browse/frmtest2.h"
#include "core/conv.h"
#include "core/error.h"
#include "core/unique_name.h"
#include "shell/progress.h"
#include "grid/smart_grid.h"
#include "tables/cursor.h"
#include "tables/session.h"
#include "tables/sql_executor.h"
#include "ui/prompts.h"

#include <QRegularExpression>
#include <algorithm>

namespace query {

using namespace detail;

// ---- Grouping --------------------------------------------------------------------------

namespace {

// Builds one SELECT into a new cursor from the grid's columns and the request, runs it and hands
// the outcome to finish. Modes 1 to 3 group by the clicked field with a fixed set of sums; modes 4
// and 5 take comma-separated lists, which are checked against the shown table first. Columns
// hidden in the grid are left out of the select list, though they may still be grouped by. Column,
// mode and restriction checks come before the first change to the grid's properties or the
// session. Number settings changed for the query are put back before the result window opens.
bool begins_with(const QString& name, const char* word) { return name.trimmed().startsWith(QLatin1String(word)); }

// Names of a comma-separated list; false when one is not a field of the table.
bool field_list(const QString& text, tables::Cursor& table, QStringList& out) {
    // Blank pieces are passed over, so "a, ,b" gives a and b, and an empty text is a valid empty
    // list. On false, out may already hold the names before the bad one, so a caller must drop it.
    for (const QString& piece : text.split(u',', Qt::SkipEmptyParts)) {
        const QString name = piece.trimmed();
        if (name.isEmpty()) continue;
        if (table.field_index(name) < 0) return false;
        out << name;
    }
    return true;
}

// Sum terms as the column chooser writes them: SUM(field) or SUM(VAL(field)), with AS name.
bool sum_terms(const QString& text, tables::Cursor& table, QStringList& out, QStringList& names) {
    // Capture 1 is the optional VAL( opening, 2 the field, 3 the result name. The inner closing
    // bracket is optional in the pattern whether or not VAL( was there, so the brackets are
    // counted afterwards.
    static const QRegularExpression term(
        QStringLiteral(
            R"(^\s*SUM\(\s*(VAL\(\s*)?([A-Za-z_][A-Za-z0-9_]*)\s*\)?\s*\)\s*AS\s+([A-Za-z_][A-Za-z0-9_]*)\s*$)"),
        QRegularExpression::CaseInsensitiveOption);
    for (const QString& piece : text.split(u',', Qt::SkipEmptyParts)) {
        if (piece.trimmed().isEmpty()) continue;
        const QRegularExpressionMatch m = term.match(piece);
        if (!m.hasMatch() || table.field_index(m.captured(2)) < 0) return false;
        const bool val = !m.captured(1).isEmpty();
        // With VAL( both brackets must close: "SUM(VAL(price) AS p" matches the pattern with a
        // single ")" and is refused here.
        if (val && m.captured(0).count(u')') < 2) return false;
        // The term is rebuilt from its captures instead of being passed on as typed: " sum( val(
        // price ) ) as p" becomes "SUM(VAL(price)) AS p".
        out << QStringLiteral("SUM(%1%2%3) AS %4")
                   .arg(val ? QStringLiteral("VAL(") : QString(), m.captured(2), val ? QStringLiteral(")") : QString(),
                        m.captured(3));
        // Filled in step with out, so the same index gives a term and its result name.
        names << m.captured(3);
    }
    return true;
}

}  // namespace

// Null means either that a check stopped the work before any query or that finish gave no window.
// A mode outside 1 to 5 also ends in null, without a message.
browse::frmTest2* selectquery4(grid::smart_grid& g, grid::SColumn* column, const core::Value& value,
                               const grouping& how) {
    browse::frmTest2* host = host_of(g);
    column_info ci;
    tables::Cursor* src = g.cursor();
    if (!host || !src || !column_of(g, column, ci)) return nullptr;
    // Hidden columns by their field name; num stays.
    QStringList hidden;
    bool num_column = false;
    for (grid::SColumn* c : g.columns()) {
        // Captions are kept trimmed and in upper case, the form in which shown looks names up. Any
        // caption beginning with NUM sets num_column, visible or not, and is not listed as hidden.
        const QString name = c->Caption_Original().trimmed().toUpper();
        if (name.startsWith(QLatin1String("NUM")))
            num_column = true;
        else if (!c->Visible())
            hidden << name;
    }
    // Tests against the hidden captions alone, so a field that has no column in the grid counts as
    // shown.
    auto shown = [&](const QString& name) { return !hidden.contains(name.trimmed().toUpper()); };
    const int num_at = src->field_index(QStringLiteral("num"));
    const bool numeric_num = num_at >= 0 && is_n_type(src->field_type(num_at));
    // Without a numeric num field the record number stands in, so the result has a num column
    // either way.
    const QString num_expr = numeric_num ? QStringLiteral("num") : QStringLiteral("RECNO()");
    // A field that is absent or does not add up becomes a constant: "0 AS amount" instead of
    // "SUM(amount) AS amount". The result keeps the same column names in both cases.
    auto plain_sum = [&](const char* f) {
        const int i = src->field_index(QLatin1String(f));
        return (i >= 0 && summable(src->field_type(i)) ? QStringLiteral("SUM(%1)").arg(QLatin1String(f))
                                                       : QStringLiteral("0")) +
               QStringLiteral(" AS ") + QLatin1String(f);
    };
    QStringList select, group, order;
    if (how.mode >= 1 && how.mode <= 3) {
        // Counts columns by how their captions begin, hidden ones included, and a column adds at
        // most one. The match is case-sensitive.
        int have = 0;
        const char* const need1[] = {"SUM", "AMOUNT", "CURSUM"};
        const char* const need3[] = {"SUM", "AMOUNT", "CURSUM", "DATE"};
        for (grid::SColumn* c : g.columns()) {
            const QString n = c->Caption_Original();
            bool counted = false;
            if (how.mode == 2)
                counted = begins_with(n, "NUM");
            else
                for (const char* w : how.mode == 1 ? std::vector<const char*>(need1, need1 + 3)
                                                   : std::vector<const char*>(need3, need3 + 4))
                    counted |= begins_with(n, w);
            if (counted) ++have;
        }
        if (how.mode == 1 && have < 3) {
            ui::prompts().box(QStringLiteral("нет числовых полей для работы\nsum, amount,cursum"),
                              QStringLiteral("сообщение"), ui::Icon::Stop);
            return nullptr;
        }
        if (how.mode == 2 && have < 1) {
            ui::prompts().wait(QStringLiteral("извините нет поля num, работа прекращена "), 2);
            return nullptr;
        }
        if (how.mode == 3 && have < 4) {
            ui::prompts().wait(QStringLiteral("извините, работа функции невозможна нет полей\nDATE,SUM,AMOUNT,CURSUM"));
            return nullptr;
        }
        // The clicked value serves for this type check alone; its content does not enter the
        // query, which groups all rows the restriction lets through.
        const char t = value.vartype();
        if (t != 'N' && t != 'D' && t != 'T' && t != 'C') {
            ui::prompts().wait(refused_ndtc);
            return nullptr;
        }
        select << num_expr + QStringLiteral(" AS num");
        // A hidden clicked column is left out of the result but still grouped by below.
        if (shown(ci.field)) select << ci.field;
        select << QStringLiteral("COUNT(*) AS dups");
        group << ci.field;
        if (how.mode == 3) {
            // The earlier count looked at captions; the query names the field date itself, so the
            // table must hold it.
            if (src->field_index(QStringLiteral("date")) < 0) {
                ui::prompts().wait(
                    QStringLiteral("извините, работа функции невозможна нет полей\nDATE,SUM,AMOUNT,CURSUM"));
                return nullptr;
            }
            if (shown(QStringLiteral("DATE"))) select << QStringLiteral("date");
            group << QStringLiteral("date");
        }
        if (how.mode != 2)
            for (const char* f : {"sum", "amount", "cursum"})
                if (shown(QLatin1String(f))) select << plain_sum(f);
    } else if (how.mode == 4 || how.mode == 5) {
        QStringList cols, sums, sum_names, keys;
        // All three lists are checked before the statement is put together, and an empty list
        // passes.
        if (!field_list(how.columns, *src, cols) || !sum_terms(how.sums, *src, sums, sum_names) ||
            !field_list(how.group, *src, keys)) {
            ui::prompts().box(QStringLiteral("Колонки выборки не найдены в таблице ") + g.RecordSource(),
                              QStringLiteral("Выборка"), ui::Icon::Exclamation);
            return nullptr;
        }
        select << (num_column ? num_expr : QStringLiteral("RECNO()")) + QStringLiteral(" AS num");
        if (how.mode == 4) select << QStringLiteral("COUNT(*) AS dups");
        for (const QString& c : cols)
            if (shown(c)) select << c;
        // A sum is shown or hidden by its result name, not by the field it adds up.
        for (int i = 0; i < sums.size(); ++i)
            if (shown(sum_names[i])) select << sums[i];
        if (how.mode == 4)
            group = keys;
        else if (!keys.isEmpty()) {
            // Mode 5 does not group: the keys give the sort order. The direction word goes after
            // the last key, so keys a and b with ascending off give "ORDER BY a, b DESC".
            order = keys;
            order.last() += how.ascending ? QStringLiteral(" ASC") : QStringLiteral(" DESC");
        }
    } else {
        return nullptr;
    }
    restriction r;
    // Checked before a table name is taken or a property set, so a refused restriction leaves the
    // grid as it was.
    if (!checked(g, r)) return nullptr;
    tables::Session& s = tables::session(host->PageN());
    const QString table = core::unique_name();
    g.setProperty("ctable2", table);
    g.setProperty("cpoint", how.text_numbers);
    QString sql = QStringLiteral("SELECT %1 FROM %2").arg(select.join(QStringLiteral(", ")), g.RecordSource());
    if (!r.text.isEmpty()) sql += QStringLiteral(" WHERE ") + r.text;
    if (!group.isEmpty()) sql += QStringLiteral(" GROUP BY ") + group.join(QStringLiteral(", "));
    if (!order.isEmpty()) sql += QStringLiteral(" ORDER BY ") + order.join(QStringLiteral(", "));
    sql += QStringLiteral(" INTO CURSOR %1 READWRITE").arg(table);
    const qint64 back = current_record(g);
    host->status_on();
    // Numbers read out of text take three decimals and the point for this query only.
    const tables::SessionSettings kept = s.settings();
    if (how.text_numbers) {
        s.edit_settings().forms.decimals = 3;
        s.edit_settings().forms.point = u'.';
        s.apply();
    }
    // attempt answers false on an error or Esc, so control reaches the restoring step below in
    // either case.
    const bool ok = attempt([&] { tables::sql::run(s, sql, status_progress(*host)); });
    if (how.text_numbers) {
        s.set_settings(kept);
        s.apply();
    }
    chain_request ch;
    // The whole caption, filter text included, is cut to 150 characters. The group text is the
    // request's own, also in modes 1 to 3, where the query groups by the clicked field.
    ch.caption = (QStringLiteral("курсор ") + table + QStringLiteral(" SQL(") + QStringLiteral(" group by ") +
                  how.group + QStringLiteral(")") + g.Total_Filtr)
                     .left(150);
    ch.lcwhere = r.text;
    ch.grouped = true;
    // Called after a failed query too, since finish removes the result table and brings back the
    // record and the status line.
    return finish(g, *host, table, ok, back, ch);
}

}  // namespace query
