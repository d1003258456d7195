// The stages every selection runs: the grid's restriction, the query into a
// new result table (every field of the source row, so a later write-back
// never blanks a field), the num key, the caption, and the window chain;
// also the condition pieces the families share. The families themselves
// are in selection_*.cpp, one a file.

#include "query/selection_stages.h"

#include "browse/browse_windows.h"
#include "browse/frmtest2.h"
#include "core/cancel.h"
#include "core/codepage.h"
#include "core/conv.h"
#include "core/error.h"
#include "core/unique_name.h"
#include "shell/ponstatus.h"
#include "shell/progress.h"
#include "grid/smart_grid.h"
#include "tables/cursor.h"
#include "tables/expr.h"
#include "tables/literal.h"
#include "tables/session.h"
#include "tables/sql_executor.h"
#include "ui/progress_pacer.h"
#include "ui/prompts.h"

#include <QPointer>
#include <algorithm>
#include <functional>
#include <memory>

namespace query {

const QString refused_ndtc = QStringLiteral("выборка только в отношении N,D,T,C полей");
const QString refused_ndtcm = QStringLiteral("выборка только в отношении N,D,T,C,M полей");

namespace detail {

QString wrap(const QString& s) { return u'(' + s + u')'; }

browse::frmTest2* host_of(grid::smart_grid& g) { return dynamic_cast<browse::frmTest2*>(g.host()); }

}  // namespace detail

using namespace detail;

// ---- Restriction --------------------------------------------------------------

restriction grid_restriction(grid::smart_grid& g, bool with_relation) {
    restriction r;
    const QString f = core::alltrim(g.Total_Filtr);
    QStringList parts;
    if (!f.isEmpty()) {
        const int at = f.indexOf(QStringLiteral("LIKE([*"));
        QString part = f;
        if (at >= 0) {
            const int from = at + 7;
            const int end = f.indexOf(u'*', from);
            const QString p = end < 0 ? f.mid(from) : f.mid(from, end - from);
            if (p.contains(u' ')) {
                r.pattern = p;
                const int comma = f.indexOf(u',');
                const QString rest = comma < 0 ? QString() : f.mid(comma + 1);
                QStringList terms;
                for (const QString& w : p.split(u' '))
                    terms << QStringLiteral("LIKE([*") + w + QStringLiteral("*],") + rest;
                r.split = terms.join(QStringLiteral(" OR "));
                if (!g.lFilter) part = r.split;
            }
        }
        parts << wrap(part);
    }
    const QString outer = core::alltrim(g.Outer_Filter);
    if (!outer.isEmpty()) parts << wrap(outer);
    const QString relation = with_relation ? g.getrelationfilter() : QString();
    if (!relation.isEmpty()) parts << wrap(relation);
    r.text = parts.join(QStringLiteral(" AND "));
    if (!r.text.isEmpty()) {
        tables::Cursor* c = g.cursor();
        r.valid = c && tables::type_of(r.text, c->session(), c) == u"L";
    }
    return r;
}

// ---- Window chain -------------------------------------------------------------

browse::frmTest2* open_in_chain(browse::frmTest2& host, const chain_request& r) {
    grid::smart_grid* g = host.grdlistdocum();
    browse::publish_result_handover(host, r.a6.isEmpty() ? g->RecordSource() : r.a6, r.caption);
    if (r.rule == slot_rule::first_empty)
        for (int k = 1; k <= 10; ++k)
            if (!host.parentable(k).is_text()) {
                g->nSchet = k;
                break;
            }
    const int slot = g->nSchet;
    const bool in_range = slot >= 1 && slot <= 10;
    core::Value before;
    if (in_range) {
        before = host.parentable(slot);
        host.parentable(slot) = core::Value::text(g->RecordSource());
    }
    browse::frmTest2* w = browse::open_level_window(host, slot, r.lcwhere, r.grouped);
    if (in_range) host.parentable(slot) = before.is_null() ? core::Value::logical(false) : before;
    return w;
}

// ---- Running one selection --------------------------------------------------------

namespace detail {

// The shown table's field of a column; empty when the column shows an expression.
QString field_of(grid::SColumn* column) {
    QString f = column->Caption_Original();
    if (f.isEmpty()) {
        const QString cs = column->ControlSource();
        const int dot = cs.indexOf(u'.');
        f = dot < 0 ? cs : cs.mid(dot + 1);
    }
    return f.trimmed();
}

void close_quietly(tables::Session& s, const QString& alias) {
    try {
        if (s.used(alias)) s.close(alias);
    } catch (const core::Error&) {}
}

// The status line's percentage of the rows a query examined, paced.
tables::sql::RowProgress status_progress(browse::frmTest2& host) {
    auto pacer = std::make_shared<ui::ProgressPacer>();
    QPointer<shell::ponstatus> bar = host.Ponstatus1;
    return [pacer, bar](qint64 recno, qint64 reccount, const QString& alias) {
        if (bar && pacer->due()) bar->drawstatus(double(recno), double(reccount), alias, QString(), 0);
    };
}

// Runs the query work with Esc on; false when it failed (reported) or Esc stopped it.
bool attempt(const std::function<void()>& work) {
    core::EscInterrupts esc;
    try {
        work();
        return true;
    } catch (const core::Abandon&) {
    } catch (const core::Error& e) {
        ui::prompts().box(e.message(), QStringLiteral("Ошибка"), ui::Icon::Exclamation);
    }
    return false;
}

// The stages after the query: the result keyed by num, selected and opened
// one level down (a text `note` answers is shown once the window is open);
// a failed query or a window that did not open leaves no result table.
// Then the shown table, the grid's record and the status line come back.
browse::frmTest2* finish(grid::smart_grid& g, browse::frmTest2& host, const QString& table, bool ok, qint64 back,
                         const chain_request& ch, const std::function<QString(tables::Cursor&)>& note) {
    tables::Session& s = tables::session(host.PageN());
    const QString alias = g.RecordSource();
    browse::frmTest2* w = nullptr;
    if (ok && s.used(table)) {
        tables::Cursor& result = s.get(table);
        if (result.field_index(QStringLiteral("num")) >= 0) {
            result.index_on(QStringLiteral("num"), QStringLiteral("num"));
            result.set_order(QStringLiteral("num"));
        }
        result.go_top();
        s.select(table);
        const QString text = note ? note(result) : QString();
        w = open_in_chain(host, ch);
        if (w && !text.isEmpty()) ui::prompts().wait(text, 3);
    }
    if (!w) close_quietly(s, table);
    try {
        s.select(alias);
    } catch (const core::Error&) {}
    g.go_record(back > 0 ? back : 0);
    host.status_off();
    host.Resize();
    return w;
}

// The grid's current record, to come back to; -1 at the end of the table.
qint64 current_record(grid::smart_grid& g) {
    tables::Cursor* c = g.cursor();
    return !c || c->eof() ? -1 : qint64(g.Recno);
}

browse::frmTest2* run(grid::smart_grid& g, browse::frmTest2& host, run_request rq) {
    tables::Session& s = tables::session(host.PageN());
    if (!g.cursor()) return nullptr;
    const QString from = rq.from.isEmpty() ? g.RecordSource() : rq.from;
    const qint64 back = current_record(g);
    const QString table = core::unique_name();
    g.setProperty("ctable2", table);
    host.status_on();
    QStringList selects;
    for (const QString& c : rq.conditions) {
        QString where = c;
        if (!rq.restriction.isEmpty()) where = wrap(c) + QStringLiteral(" AND ") + wrap(rq.restriction);
        selects << QStringLiteral("SELECT * FROM %1 WHERE %2").arg(from, where);
    }
    const QString sql =
        selects.join(QStringLiteral(" UNION ")) + QStringLiteral(" INTO CURSOR %1 READWRITE").arg(table);
    tables::sql::RowProgress progress = status_progress(host);
    std::unique_ptr<shell::stepped_progress> window;
    if (!rq.progress_window.isEmpty()) {
        window = std::make_unique<shell::stepped_progress>(rq.progress_window, g.cursor()->reccount());
        progress = [status = std::move(progress), w = window.get()](qint64 recno, qint64 reccount,
                                                                    const QString& alias) {
            status(recno, reccount, alias);
            w->step(recno, reccount);
        };
    }
    const bool ok = attempt([&] { tables::sql::run(s, sql, progress); });
    window.reset();
    rq.chain.caption = (rq.bare_caption ? QString() : QStringLiteral("курсор ")) + table +
                       (rq.whole_caption ? QString() : QStringLiteral(" SQL(")) + rq.caption_tail;
    return finish(g, host, table, ok, back, rq.chain, rq.after);
}

// A number as its text at the decimals it holds, without blanks.
QString number_text(const core::Value& v, int decimals) {
    return core::alltrim(core::str(v.as_double(), 20, std::max(0, decimals)));
}

bool column_in(tables::Cursor& table, grid::SColumn* column, column_info& out) {
    out.field = field_of(column);
    const int i = table.field_index(out.field);
    if (i < 0) return false;
    out.type = table.field_type(i);
    out.decimals = table.field_decimals(i);
    return true;
}

bool column_of(grid::smart_grid& g, grid::SColumn* column, column_info& out) {
    tables::Cursor* c = g.cursor();
    return c && column && column_in(*c, column, out);
}

bool is_n_type(char t) { return t == 'N' || t == 'F' || t == 'B' || t == 'I'; }
// Every field type that holds a number adds up, currency too.
bool summable(char t) { return is_n_type(t) || t == 'Y'; }

// A numeric field compared with a number as given, never rounded: 12.5
// finds 12.5, and 12.555 does not find 12.56.
QString number_condition(const column_info& ci, const QString& op, double v) {
    const QString lit = tables::literal(core::Value::number(v));
    // N and F fields hold their decimals exactly as written, so they compare
    // directly; a double field is rounded first to its decimals or to those
    // of the number, whichever are more, so that binary noise plays no part.
    if (ci.type != 'B') return QStringLiteral("%1 %2 %3").arg(ci.field, op, lit);
    const int point = lit.indexOf(u'.');
    const int given = point < 0 ? 0 : int(lit.size()) - point - 1;
    const int d = std::clamp(std::max(ci.decimals, given), 0, 15);
    return QStringLiteral("ROUND(%1, %2) %3 %4").arg(ci.field).arg(d).arg(op, lit);
}

// A numeric field as text at its own decimals, for the contains tests of a
// typed text: the text 12.5 is inside 12.50.
QString number_as_text(const column_info& ci) {
    return QStringLiteral("ALLTRIM(STR(%1, 20, %2))").arg(ci.field).arg(std::clamp(ci.decimals, 0, 18));
}

QString contains(const QString& field, const QString& fragment) {
    return QStringLiteral("%1 LIKE %2").arg(field, tables::literal(u'%' + fragment + u'%'));
}

QString upper_contains(const QString& field, const QString& fragment) {
    return QStringLiteral("UPPER(%1) LIKE %2").arg(field, tables::literal(u'%' + core::upper(fragment) + u'%'));
}

QString blank(const QString& field) { return QStringLiteral("EMPTY(%1)").arg(field); }

// The grid's restriction; reported, and false, when it does not compile as a
// condition on the shown table.
bool checked(grid::smart_grid& g, restriction& r) {
    r = grid_restriction(g);
    if (r.valid) return true;
    ui::prompts().box(QStringLiteral("Ограничение таблицы не применимо к выборке:\n") + r.text,
                      QStringLiteral("Выборка"), ui::Icon::Exclamation);
    return false;
}

bool restricted(grid::smart_grid& g, run_request& rq, bool noted) {
    restriction r;
    if (!checked(g, r)) return false;
    if (noted) {
        g.setProperty("catext", r.pattern);
        g.setProperty("catext1", r.split);
    }
    rq.restriction = r.text;
    rq.chain.lcwhere = r.text;
    return true;
}

// The key marks hold: num, or the record number when the table has none.
QString mark_key(grid::smart_grid& g) {
    tables::Cursor* c = g.cursor();
    return c && c->field_index(QStringLiteral("num")) >= 0 ? QStringLiteral("num") : QStringLiteral("RECNO()");
}

tables::Cursor* marks_of(grid::smart_grid& g) {
    tables::Cursor* c = g.cursor();
    if (!c || g.cr_SelectedRecords.isEmpty()) return nullptr;
    return c->session()->cursor(g.cr_SelectedRecords);
}

// The value text cut at every blank (k blanks give k + 1 words), or whole.
QStringList fragments(const QString& text, bool whole) {
    if (whole || !text.contains(u' ')) return {text};
    return text.split(u' ');
}

// An operator at the head of a fragment: "<>", "<=", ">=" or one of "<", ">", "=".
QString head_operator(const QString& f) {
    for (const char* two : {"<>", "<=", ">="})
        if (f.startsWith(QLatin1String(two))) return QLatin1String(two);
    if (!f.isEmpty() && (f[0] == u'<' || f[0] == u'>' || f[0] == u'=')) return f.left(1);
    return {};
}

// The empty date (a text that is no date reads so) is earlier than every date.
QString date_compare(const QString& field, const QString& op, const core::Value& d) {
    const QString empty = QStringLiteral("EMPTY(%1)").arg(field);
    if (d.is_empty_date()) {
        if (op == u"=" || op == u"<=") return empty;
        if (op == u"<>" || op == u">") return u'!' + empty;
        return op == u"<" ? QStringLiteral(".F.") : QStringLiteral(".T.");
    }
    const QString cmp = QStringLiteral("%1 %2 %3").arg(field, op, tables::literal(d));
    if (op == u"<" || op == u"<=" || op == u"<>") return QStringLiteral("(%1 OR %2)").arg(empty, cmp);
    return QStringLiteral("(!%1 AND %2)").arg(empty, cmp);
}

bool asked_whole(const QString& text, const QString& title) {
    return ui::prompts().box(text, title, ui::Icon::Exclamation, ui::Buttons::YesNo) == ui::Answer::Yes;
}

}  // namespace detail

}  // namespace query
