// The stages every selection runs: the grid's restriction, the query into a
// new result table (every field of the source row, so a later write-back
// never blanks a field), the num key, the caption, and the window chain.

#include "query/selection.h"

#include "browse/browse_windows.h"
#include "browse/frmtest2.h"
#include "browse/handoff.h"
#include "core/cancel.h"
#include "core/codepage.h"
#include "core/conv.h"
#include "core/error.h"
#include "core/unique_name.h"
#include "shell/ponstatus.h"
#include "shell/progress.h"
#include "grid/filter_reading.h"
#include "grid/smart_grid.h"
#include "suite/taskbar.h"
#include "tables/cursor.h"
#include "tables/expr.h"
#include "tables/literal.h"
#include "tables/session.h"
#include "tables/sql_executor.h"
#include "ui/forms.h"
#include "ui/progress_pacer.h"
#include "ui/prompts.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <functional>
#include <memory>

namespace query {

const QString refused_ndtc = QStringLiteral("выборка только в отношении N,D,T,C полей");
const QString refused_ndtcm = QStringLiteral("выборка только в отношении N,D,T,C,M полей");

namespace {

QString wrap(const QString& s) { return u'(' + s + u')'; }

browse::frmTest2* host_of(grid::smart_grid& g) { return dynamic_cast<browse::frmTest2*>(g.host()); }

}  // namespace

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

namespace {

struct run_request {
    QString from;  // the table read; the grid's own when empty
    QStringList conditions;  // one query each; several are joined as one union
    bool whole_caption = false;  // caption_tail is the whole caption after the table's name
    bool bare_caption = false;  // the caption does not begin with "курсор "
    QString restriction;  // applied to every query; "" when none
    QString caption_tail;  // after "курсор <table> SQL("
    chain_request chain;
    // On the result before its window opens; a text it answers is shown once the window is open.
    std::function<QString(tables::Cursor&)> after;
    // When not empty, a progress window with this title also follows the query, counted
    // over the grid's table, and goes as soon as the query has run.
    QString progress_window;
};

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
                         const chain_request& ch, const std::function<QString(tables::Cursor&)>& note = {}) {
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

struct column_info {
    QString field;
    char type = 'U';
    int decimals = 0;
};

bool column_of(grid::smart_grid& g, grid::SColumn* column, column_info& out) {
    tables::Cursor* c = g.cursor();
    if (!c || !column) return false;
    out.field = field_of(column);
    const int i = c->field_index(out.field);
    if (i < 0) return false;
    out.type = c->field_type(i);
    out.decimals = c->field_decimals(i);
    return true;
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

}  // namespace

// ---- The rows equal to / differing from the cell ---------------------------------

browse::frmTest2* selectquery3(grid::smart_grid& g, grid::SColumn* column, const core::Value& value,
                               const QString& op) {
    browse::frmTest2* host = host_of(g);
    column_info ci;
    if (!host || !column_of(g, column, ci)) return nullptr;
    const bool differ = op == u"<>";
    const char t = value.vartype();
    run_request rq;
    QString tail = g.RecordSource() + u'.' + ci.field;
    if (t == 'N' && is_n_type(ci.type)) {
        const QString cmp = differ ? QStringLiteral("<>") : QStringLiteral("=");
        rq.conditions << number_condition(ci, cmp, value.as_double());
        tail += cmp + number_text(value, ci.decimals);
    } else if (t == 'D' && ci.type == 'D') {
        const QString text = core::dtoc(value);
        const QString eq = QStringLiteral("ALLTRIM(DTOC(%1)) == %2").arg(ci.field, tables::literal(text));
        rq.conditions << (differ ? QStringLiteral("!(%1)").arg(eq) : eq);
        tail += QStringLiteral("))") + (differ ? QStringLiteral("<>") : QStringLiteral("=")) + u'"' + text;
    } else if (t == 'T' && ci.type == 'T') {
        const QString text = core::ttoc(value);
        const QString eq = QStringLiteral("ALLTRIM(TTOC(%1)) == %2").arg(ci.field, tables::literal(text));
        rq.conditions << (differ ? QStringLiteral("!(%1)").arg(eq) : eq);
        tail += QStringLiteral("))") + (differ ? QStringLiteral("<>") : QStringLiteral("=")) + u'"' + text;
    } else if (t == 'C' && (ci.type == 'C' || ci.type == 'M')) {
        const QString v = core::alltrim(value.as_string());
        if (v.isEmpty())
            rq.conditions << (differ ? QStringLiteral("!") + blank(ci.field) : blank(ci.field));
        else
            rq.conditions << (differ ? QStringLiteral("!(%1)").arg(contains(ci.field, v)) : contains(ci.field, v));
        tail += (differ ? QStringLiteral(" not like ") : QStringLiteral(" like ")) + QStringLiteral("'%") + v +
                QStringLiteral("%'");
    } else {
        ui::prompts().wait(refused_ndtc);
        return nullptr;
    }
    restriction r;
    if (!checked(g, r)) return nullptr;
    g.setProperty("catext", r.pattern);
    g.setProperty("catext1", r.split);
    rq.restriction = r.text;
    rq.caption_tail = tail;
    rq.chain.lcwhere = r.text;
    return run(g, *host, rq);
}

// ---- Whole sets of rows ------------------------------------------------------------

namespace {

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

}  // namespace

namespace {

// The result's grid shows the fields the source grid showed, in the order it
// showed them; the others stay in the table, hidden.
void show_as_in(grid::smart_grid& source, grid::smart_grid& result) {
    std::vector<grid::SColumn*> shown;
    for (grid::SColumn* c : source.columns())
        if (c->Visible()) shown.push_back(c);
    std::stable_sort(shown.begin(), shown.end(),
                     [](grid::SColumn* a, grid::SColumn* b) { return a->ColumnOrder() < b->ColumnOrder(); });
    QStringList fields;
    for (grid::SColumn* c : shown) fields << field_of(c).toUpper();
    std::vector<grid::SColumn*> placed(size_t(fields.size()), nullptr);
    for (grid::SColumn* c : result.columns()) {
        const qsizetype at = fields.indexOf(field_of(c).toUpper());
        c->set_Visible(at >= 0);
        if (at >= 0 && !placed[size_t(at)]) placed[size_t(at)] = c;
    }
    int order = 1;
    for (grid::SColumn* c : placed)
        if (c) c->set_ColumnOrder(order++);
}

}  // namespace

browse::frmTest2* selectquery(grid::smart_grid& g, grid::SColumn* column) {
    browse::frmTest2* host = host_of(g);
    if (!host || !column || !g.cursor()) return nullptr;
    restriction r;
    if (!checked(g, r)) return nullptr;
    run_request rq;
    rq.conditions << QStringLiteral(".T.");
    rq.restriction = r.text;
    rq.chain.lcwhere = r.text;
    rq.chain.rule = slot_rule::level;
    rq.whole_caption = true;
    rq.caption_tail = QStringLiteral(" из таблицы ") + g.RecordSource() +
                      QStringLiteral(" SQL(данных по фильтрации - ") + g.Total_Filtr + QStringLiteral(" )");
    browse::frmTest2* w = run(g, *host, rq);
    if (w && w->grdlistdocum()) show_as_in(g, *w->grdlistdocum());
    return w;
}

browse::frmTest2* selectquery2(grid::smart_grid& g, grid::SColumn* column, const QString& caption) {
    browse::frmTest2* host = host_of(g);
    tables::Cursor* marks = marks_of(g);
    if (!host || !column || !marks) return nullptr;
    run_request rq;
    const QString key = mark_key(g);
    rq.conditions << QStringLiteral("%1 IN (SELECT num FROM %2)").arg(key, marks->alias());
    rq.caption_tail = g.RecordSource() + u'.' + caption + QStringLiteral(" like '%%') фильтрация ") + g.Total_Filtr;
    // Marks whose record is gone are skipped and counted.
    rq.after = [marks, key](tables::Cursor& result) {
        QSet<qint64> found, marked;
        for (result.go_top(); !result.eof(); result.skip(1))
            if (key == u"num") found.insert(qint64(result.value(QStringLiteral("num")).as_double()));
        for (marks->go_top(); !marks->eof(); marks->skip(1))
            marked.insert(qint64(marks->value(QStringLiteral("num")).as_double()));
        qint64 missing = 0;
        if (key == u"num") {
            for (qint64 n : marked)
                if (!found.contains(n)) ++missing;
        } else {
            missing = std::max<qint64>(0, marked.size() - result.reccount());
        }
        result.go_top();
        return missing > 0 ? QStringLiteral("отмеченных записей не найдено: %1").arg(missing) : QString();
    };
    return run(g, *host, rq);
}

browse::frmTest2* selectquery20(grid::smart_grid& g, grid::SColumn* column) {
    browse::frmTest2* host = host_of(g);
    column_info ci;
    tables::Cursor* marks = marks_of(g);
    if (!host || !marks || !column_of(g, column, ci)) return nullptr;
    restriction r;
    if (!checked(g, r)) return nullptr;
    run_request rq;
    rq.conditions << QStringLiteral("%1 NOT IN (SELECT num FROM %2)").arg(mark_key(g), marks->alias());
    rq.restriction = r.text;
    rq.chain.lcwhere = r.text;
    rq.caption_tail = g.RecordSource() + u'.' + ci.field + QStringLiteral(" like '%%') фильтрация ") + g.Total_Filtr;
    return run(g, *host, rq);
}

// ---- Fragments of a text --------------------------------------------------------

namespace {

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

}  // namespace

browse::frmTest2* selectquery5(grid::smart_grid& g, grid::SColumn* column, const QString& text) {
    browse::frmTest2* host = host_of(g);
    column_info ci;
    if (!host || !column_of(g, column, ci)) return nullptr;
    const bool whole =
        asked_whole(QStringLiteral("Выборка только фрагмента значения?"), QStringLiteral("Выборка фрагмента"));
    QString v = core::alltrim(text);
    if (ci.type == 'C' || ci.type == 'M') v = core::upper(v);
    run_request rq;
    if (is_n_type(ci.type)) {
        for (const QString& f : fragments(v, whole))
            rq.conditions << number_condition(ci, QStringLiteral("="), core::val(f));
    } else if (ci.type == 'D') {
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
    restriction r;
    if (!checked(g, r)) return nullptr;
    g.setProperty("catext", r.pattern);
    g.setProperty("catext1", r.split);
    rq.restriction = r.text;
    rq.chain.lcwhere = r.text;
    rq.caption_tail = g.RecordSource() + u'.' + ci.field + QStringLiteral(" like '%") + v +
                      QStringLiteral("%') фильтрация ") + g.Total_Filtr;
    return run(g, *host, rq);
}

browse::frmTest2* selectquery6(grid::smart_grid& g, grid::SColumn* column, const core::Value& value, int mode) {
    browse::frmTest2* host = host_of(g);
    column_info ci;
    if (!host || !column_of(g, column, ci)) return nullptr;
    const char t = value.vartype();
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
        const QString same =
            QStringLiteral("ALLTRIM(%1(%2)) == %3")
                .arg(t == 'D' ? QStringLiteral("DTOC") : QStringLiteral("TTOC"), ci.field, tables::literal(shown));
        rq.conditions << (differ ? QStringLiteral("!(%1)").arg(same) : same);
    } else if (t == 'C' && (ci.type == 'C' || ci.type == 'M')) {
        shown = core::upper(core::alltrim(value.as_string()));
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
        shown = core::alltrim(value.as_string());
        if (ci.type == 'D' && whole && shown.contains(u' ')) {
            rq.conditions << contains(QStringLiteral("DTOC(%1)").arg(ci.field), shown);
        } else {
            for (const QString& f : fragments(shown, whole)) {
                const QString op = head_operator(f);
                const QString rest = f.mid(op.size());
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
    tables::Session& s = tables::session(host.PageN());
    table = compared.isEmpty() ? nullptr : s.cursor(core::alltrim(compared));
    if (!table || !column) return false;
    ci.field = field_of(column);
    const int i = table->field_index(ci.field);
    if (i < 0) return false;
    ci.type = table->field_type(i);
    ci.decimals = table->field_decimals(i);
    (void)g;
    return true;
}

browse::frmTest2* run_compared(grid::smart_grid& g, browse::frmTest2& host, tables::Cursor& table, run_request rq) {
    const QString where = core::alltrim(host.lcwhere);
    if (!where.isEmpty()) {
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

browse::frmTest2* selectquery31(grid::smart_grid& g, grid::SColumn* column, const core::Value& value, const QString& op,
                                const QString& compared) {
    browse::frmTest2* host = host_of(g);
    column_info ci;
    tables::Cursor* table = nullptr;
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

// ---- Fractions and fragments ------------------------------------------------------------

browse::frmTest2* selectquery8(grid::smart_grid& g, grid::SColumn* column, const core::Value& value, int mode) {
    browse::frmTest2* host = host_of(g);
    column_info ci;
    if (!host || (mode != 1 && mode != 2) || !column_of(g, column, ci)) return nullptr;
    if (value.vartype() != 'N' || !is_n_type(ci.type)) {
        ui::prompts().wait(QStringLiteral("выборка только в отношении N полей"));
        return nullptr;
    }
    restriction r;
    if (!checked(g, r)) return nullptr;
    run_request rq;
    // A null has no fractional part to test: neither mode takes it.
    rq.conditions << (mode == 1 ? QStringLiteral("%1 - INT(%1) <> 0").arg(ci.field)
                                : QStringLiteral("!ISNULL(%1) AND %1 - INT(%1) = 0").arg(ci.field));
    rq.restriction = r.text;
    rq.chain.lcwhere = r.text;
    const QString header = column->SHeader1 ? column->SHeader1->Caption() : ci.field;
    const QString what = mode == 1 ? QStringLiteral(" выборка INT (целочисленное значение) <> 0")
                                   : QStringLiteral(" выборка INT (целочисленное значение) = 0");
    rq.caption_tail = g.RecordSource() + u'.' + header + what;
    rq.progress_window = QStringLiteral("SQL(поле ") + header + what + QStringLiteral(" с таблицы ") + g.RecordSource();
    return run(g, *host, rq);
}

QString fragment_cut(const QString& text, const QString& fragment, int mode) {
    if (fragment.isEmpty()) return {};
    const int first = text.indexOf(fragment);
    switch (mode) {
        case 1: return first < 0 ? QString() : text.mid(first + fragment.size());
        case 2: {
            if (first < 0) return {};
            const int from = first + fragment.size();
            const int next = text.indexOf(fragment, from);
            return next < 0 ? QString() : text.mid(from, next - from);
        }
        case 3: {
            const int last = text.lastIndexOf(fragment);
            return last < 0 ? QString() : text.mid(last + fragment.size());
        }
        case 4: return first < 0 ? QString() : text.left(first);
        default: return text;
    }
}

browse::frmTest2* selectquery7(grid::smart_grid& g, grid::SColumn* column, const QString& fragment, int mode) {
    browse::frmTest2* host = host_of(g);
    column_info ci;
    if (!host || mode < 1 || mode > 4 || !column_of(g, column, ci)) return nullptr;
    if (ci.type != 'C' && ci.type != 'M') {
        ui::prompts().wait(refused_ndtcm);
        return nullptr;
    }
    restriction r;
    if (!checked(g, r)) return nullptr;
    const QString piece = core::alltrim(fragment);
    run_request rq;
    rq.conditions << QStringLiteral(".T.");
    rq.restriction = r.text;
    rq.chain.lcwhere = r.text;
    rq.whole_caption = true;
    const char* const words[] = {" SQL( за фрагментом ", " SQL( между фрагментом ", " SQL( за последним фрагментом ",
                                 " SQL( перед фрагментом "};
    const QString f = ci.field;
    const QString tail = mode == 2   ? QStringLiteral(",'%1','%1')").arg(piece)
                         : mode == 4 ? QStringLiteral(",'','%1')").arg(piece)
                                     : QStringLiteral(",'%1','')").arg(piece);
    rq.caption_tail = QString::fromUtf8(words[mode - 1]) + f + QStringLiteral("=STREXTRACT(") + f + tail;
    rq.after = [f, piece, mode](tables::Cursor& result) {
        const int i = result.field_index(f);
        if (i >= 0)
            for (result.go_top(); !result.eof(); result.skip(1)) {
                const core::Value v = result.value(i);
                const QString cut = fragment_cut(v.as_string(), piece, mode);
                result.replace(i, v.is_memo() ? core::Value::memo(cut) : core::Value::text(cut));
            }
        result.go_top();
        return QString();
    };
    return run(g, *host, rq);
}

// ---- Cut at the cursor ---------------------------------------------------------------------

namespace {

browse::frmTest2* cut_at_cursor(grid::smart_grid& g, grid::SColumn* column, int p, int direction, tables::Cursor* from,
                                const QString& shown_name, bool with_relation) {
    browse::frmTest2* host = host_of(g);
    column_info ci;
    if (!host || !from || !column_of(g, column, ci)) return nullptr;
    if (!is_n_type(ci.type) && ci.type != 'D' && ci.type != 'C' && ci.type != 'M') {
        ui::prompts().wait(refused_ndtcm);
        return nullptr;
    }
    restriction r = grid_restriction(g, with_relation);
    if (!r.text.isEmpty() && tables::type_of(r.text, from->session(), from) != u"L") r.valid = false;
    if (!r.valid) {
        ui::prompts().box(QStringLiteral("Ограничение таблицы не применимо к выборке:\n") + r.text,
                          QStringLiteral("Выборка"), ui::Icon::Exclamation);
        return nullptr;
    }
    run_request rq;
    rq.from = from->alias();
    rq.conditions << QStringLiteral(".T.");
    rq.restriction = r.text;
    rq.chain.lcwhere = r.text;
    rq.whole_caption = true;
    rq.bare_caption = true;
    p = std::max(0, p);
    rq.caption_tail = QStringLiteral(" SQL(c таблицы ") + shown_name +
                      QStringLiteral(" выборка по значению позиции курсора ") + QString::number(p) +
                      (direction == 1 ? QStringLiteral(" вправо) ") : QStringLiteral(" влево) "));
    const QString f = ci.field;
    const bool text = ci.type == 'C' || ci.type == 'M';
    rq.after = [f, p, direction, text](tables::Cursor& result) {
        const int i = result.field_index(f);
        if (i >= 0 && text)
            for (result.go_top(); !result.eof(); result.skip(1)) {
                const core::Value v = result.value(i);
                const QString s = v.as_string();
                const QString cut = direction == 1 ? s.mid(p) : s.left(p);
                result.replace(i, v.is_memo() ? core::Value::memo(cut) : core::Value::text(cut));
            }
        result.go_top();
        return QString();
    };
    return run(g, *host, rq);
}

}  // namespace

browse::frmTest2* selectquery41(grid::smart_grid& g, grid::SColumn* column, int p, int direction,
                                const QString& mother) {
    browse::frmTest2* host = host_of(g);
    if (!host) return nullptr;
    tables::Cursor* m = mother.isEmpty() ? nullptr : tables::session(host->PageN()).cursor(core::alltrim(mother));
    const core::Value& slot = host->parentable(1);
    return cut_at_cursor(g, column, p, direction, m, slot.is_text() ? slot.as_string() : mother, true);
}

browse::frmTest2* selectquery43(grid::smart_grid& g, grid::SColumn* column, int p, int direction) {
    return cut_at_cursor(g, column, p, direction, g.cursor(), g.RecordSource(), false);
}

namespace {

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
    ci.decimals = table.field_decimals(i);
    return true;
}

// searched_field, reported when the table lacks the field.
bool field_in(grid::smart_grid& g, grid::SColumn* column, tables::Cursor& t, column_info& ci) {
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
    if (!t || !column_of(g, column, ci)) {
        ui::prompts().wait(QStringLiteral("работа выборки не возможна, попробуйте другой режим"));
        return false;
    }
    return field_in(g, column, *t, ci);
}

}  // namespace

browse::frmTest2* selectquery40(grid::smart_grid& g, grid::SColumn* column, const QString& text, const QString& table) {
    browse::frmTest2* host = host_of(g);
    if (!host) return nullptr;
    QString v = text;
    if (core::alltrim(v).isEmpty() && host->text1()) v = core::alltrim(host->text1()->text());
    tables::Cursor* t = searched_table(*host, table);
    if (!t) return nullptr;
    bool whole = true;
    if (v.contains(u' '))
        whole = asked_whole(QStringLiteral("Выборка только фрагмента значения?"), QStringLiteral("Выборка фрагмента"));
    column_info ci;
    if (!searched_column(g, column, *t, ci)) return nullptr;
    const char type = ci.type;
    QString tv = core::alltrim(v);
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
    const char t = value.vartype();
    const QString& f = ci.field;
    if (t == 'N') {
        if (shown) *shown = number_text(value, ci.decimals);
        return number_condition(ci, QStringLiteral("="), value.as_double());
    }
    if (t == 'D' || t == 'T') {
        const QString text = t == 'D' ? core::dtoc(value) : core::ttoc(value);
        if (shown) *shown = text;
        return QStringLiteral("ALLTRIM(%1(%2)) == %3")
            .arg(t == 'D' ? QStringLiteral("DTOC") : QStringLiteral("TTOC"), f, tables::literal(text));
    }
    if (t == 'L') return value.as_bool() ? f : QStringLiteral("!") + f;
    if (t != 'C') return {};
    QString v = core::alltrim(value.as_string());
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
    if (v.isEmpty()) return blank(f);
    return upper_text ? upper_contains(f, v) : contains(f, v);
}

}  // namespace

browse::frmTest2* selectquery44(grid::smart_grid& g, grid::SColumn* column, const core::Value& value) {
    browse::frmTest2* host = host_of(g);
    if (!host) return nullptr;
    const QString previous = previous_level_table(*host, g.nSchet);
    tables::Cursor* t = previous.isEmpty() ? nullptr : tables::session(host->PageN()).cursor(core::alltrim(previous));
    column_info ci;
    if (!looked_up_column(g, column, t, ci)) return nullptr;
    const char type = ci.type;
    QString shown;
    const char vt = value.vartype();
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
    const QString value_field = field.section(u' ', 0, 0);
    const int vf = shown_table->field_index(value_field);
    if (vf < 0) return nullptr;
    // The marked records' values, read through their num (or record number).
    const bool by_num = mark_key(g) == u"num";
    std::vector<core::Value> values;
    qint64 missing = 0;
    {
        QHash<qint64, qint64> recno_of_num;
        if (by_num) {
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
    const qint64 back = current_record(g);
    host->status_on();
    const tables::sql::RowProgress progress = status_progress(*host);
    const bool ok = attempt([&] {
        tables::sql::run(s,
                         QStringLiteral("SELECT * FROM %1 WHERE .F. INTO CURSOR %2 READWRITE").arg(t->alias(), result));
        for (const core::Value& v : values) {
            const QString cond = lookup_condition(ci, type, v, false, nullptr);
            if (cond.isEmpty()) {
                ++missing;
                continue;
            }
            tables::sql::run(
                s, QStringLiteral("INSERT INTO %1 SELECT DISTINCT * FROM %2 WHERE %3").arg(result, t->alias(), cond),
                progress);
        }
    });
    chain_request ch;
    ch.caption = QStringLiteral("SQL(выделенных записей по полю ") + value_field +
                 QStringLiteral(" с материнской таблицы без учета фильтра ") + t->alias();
    ch.a6 = t->alias();
    return finish(g, *host, result, ok, back, ch, [&](tables::Cursor&) {
        return missing > 0 ? QStringLiteral("отмеченных записей не найдено: %1").arg(missing) : QString();
    });
}

// ---- Grouping --------------------------------------------------------------------------

namespace {

bool begins_with(const QString& name, const char* word) { return name.trimmed().startsWith(QLatin1String(word)); }

// Names of a comma-separated list; false when one is not a field of the table.
bool field_list(const QString& text, tables::Cursor& table, QStringList& out) {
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
    static const QRegularExpression term(
        QStringLiteral(
            R"(^\s*SUM\(\s*(VAL\(\s*)?([A-Za-z_][A-Za-z0-9_]*)\s*\)?\s*\)\s*AS\s+([A-Za-z_][A-Za-z0-9_]*)\s*$)"),
        QRegularExpression::CaseInsensitiveOption);
    for (const QString& piece : text.split(u',', Qt::SkipEmptyParts)) {
        if (piece.trimmed().isEmpty()) continue;
        const QRegularExpressionMatch m = term.match(piece);
        if (!m.hasMatch() || table.field_index(m.captured(2)) < 0) return false;
        const bool val = !m.captured(1).isEmpty();
        if (val && m.captured(0).count(u')') < 2) return false;
        out << QStringLiteral("SUM(%1%2%3) AS %4")
                   .arg(val ? QStringLiteral("VAL(") : QString(), m.captured(2), val ? QStringLiteral(")") : QString(),
                        m.captured(3));
        names << m.captured(3);
    }
    return true;
}

}  // namespace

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
        const QString name = c->Caption_Original().trimmed().toUpper();
        if (name.startsWith(QLatin1String("NUM")))
            num_column = true;
        else if (!c->Visible())
            hidden << name;
    }
    auto shown = [&](const QString& name) { return !hidden.contains(name.trimmed().toUpper()); };
    const int num_at = src->field_index(QStringLiteral("num"));
    const bool numeric_num = num_at >= 0 && is_n_type(src->field_type(num_at));
    const QString num_expr = numeric_num ? QStringLiteral("num") : QStringLiteral("RECNO()");
    auto plain_sum = [&](const char* f) {
        const int i = src->field_index(QLatin1String(f));
        return (i >= 0 && summable(src->field_type(i)) ? QStringLiteral("SUM(%1)").arg(QLatin1String(f))
                                                       : QStringLiteral("0")) +
               QStringLiteral(" AS ") + QLatin1String(f);
    };
    QStringList select, group, order;
    if (how.mode >= 1 && how.mode <= 3) {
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
        const char t = value.vartype();
        if (t != 'N' && t != 'D' && t != 'T' && t != 'C') {
            ui::prompts().wait(refused_ndtc);
            return nullptr;
        }
        select << num_expr + QStringLiteral(" AS num");
        if (shown(ci.field)) select << ci.field;
        select << QStringLiteral("COUNT(*) AS dups");
        group << ci.field;
        if (how.mode == 3) {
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
        for (int i = 0; i < sums.size(); ++i)
            if (shown(sum_names[i])) select << sums[i];
        if (how.mode == 4)
            group = keys;
        else if (!keys.isEmpty()) {
            order = keys;
            order.last() += how.ascending ? QStringLiteral(" ASC") : QStringLiteral(" DESC");
        }
    } else {
        return nullptr;
    }
    restriction r;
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
    const bool ok = attempt([&] { tables::sql::run(s, sql, status_progress(*host)); });
    if (how.text_numbers) {
        s.set_settings(kept);
        s.apply();
    }
    chain_request ch;
    ch.caption = (QStringLiteral("курсор ") + table + QStringLiteral(" SQL(") + QStringLiteral(" group by ") +
                  how.group + QStringLiteral(")") + g.Total_Filtr)
                     .left(150);
    ch.lcwhere = r.text;
    ch.grouped = true;
    return finish(g, *host, table, ok, back, ch);
}

}  // namespace query
