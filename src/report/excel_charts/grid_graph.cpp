#include "report/excel_charts/grid_graph.h"

#include "browse/frmtest2.h"
#include "core/cancel.h"
#include "core/conv.h"
#include "core/error.h"
#include "core/scope_exit.h"
#include "core/unique_name.h"
#include "grid/filter_reading.h"
#include "grid/filter_state.h"
#include "grid/scolumn.h"
#include "grid/smart_grid.h"
#include "shell/ponstatus.h"
#include "tables/cursor.h"
#include "tables/field_def.h"
#include "tables/row_set.h"
#include "tables/session.h"
#include "tables/session_scope.h"
#include "ui/esc_watcher.h"
#include "ui/form.h"
#include "ui/forms.h"
#include "ui/progress_pacer.h"
#include "ui/prompts.h"
#include "ui/variant.h"

#include <QDir>
#include <array>
#include <cmath>
#include <map>
#include <optional>

namespace reports {

namespace {

const QString refused_type = QStringLiteral("выборка только в отношении N,D,T,C полей");

// A table holds at most 255 columns; four of the chart cursor's are fixed.
constexpr int max_series = 251;
// "C" and the digits of num fit a field name of 10 characters.
constexpr double max_num = 999999999;

struct kind_rule {
    const char* prefix;
    int short_length;  // a name this long takes its month from the last character, any other from the last two
};

kind_rule rule_of(chart_kind k) {
    switch (k) {
        case chart_kind::sums: return {"SUM", 4};
        case chart_kind::amounts: return {"AMOUNT", 7};
        case chart_kind::counts: return {"DUPS", 5};
    }
    return {"SUM", 4};
}

QString upper_trimmed(const QString& s) { return s.trimmed().toUpper(); }

[[noreturn]] void fail(int number, const QString& message) { throw core::Error(number, message); }

// The group of one num: the first group value seen and the month values of
// its last row in record order.
struct num_group {
    core::Value group;
    qint64 last_recno = 0;
    std::array<core::Value, 12> months;
};

QString series_name(double num) { return QStringLiteral("C%1").arg(qint64(num)); }

}  // namespace

int month_of_field(const QString& name, chart_kind kind) {
    const kind_rule r = rule_of(kind);
    const QString n = upper_trimmed(name);
    if (!n.startsWith(QLatin1String(r.prefix))) return 0;
    const QString tail = n.size() == r.short_length ? n.right(1) : n.right(2);
    for (int m = 1; m <= 12; ++m)
        if (tail == QString::number(m)) return m;
    return 0;
}

int month_color(int month) {
    static const int rgb[12][3] = {{64, 64, 255}, {32, 160, 64}, {255, 160, 60}, {0, 164, 128},
                                   {255, 0, 0},   {96, 96, 96},  {164, 0, 164},  {255, 255, 0},
                                   {64, 64, 255}, {32, 160, 64}, {255, 160, 60}, {255, 164, 128}};
    if (month < 1 || month > 12) return 0;
    const int* c = rgb[month - 1];
    return c[0] + 256 * c[1] + 65536 * c[2];
}

QString chart_condition(grid::smart_grid& g) {
    // The words of a find condition of several words, kept in the grid as
    // the design keeps them (catext, catext1); the split itself works on the
    // parsed condition, so a quote or bracket in a word stays part of it.
    const QString total = core::alltrim(g.Total_Filtr);
    for (const grid::like_pattern& p : grid::like_patterns(total)) {
        if (!p.bracketed || !p.pattern.startsWith(u'*')) continue;
        const QString words = p.pattern.mid(1).section(u'*', 0, 0);
        if (words.contains(u' ')) {
            g.catext = words;
            g.catext1 = grid::split_words(total, false);
        }
        break;
    }
    return grid::reader_condition(g, true);
}

chart_made make_chart_cursor(tables::Cursor& table, const chart_request& rq) {
    tables::Session& s = *table.session();
    const QString alias = table.alias();
    auto dropped = [&](const QString& field) {
        for (const QString& d : rq.dropped)
            if (d.trimmed().compare(field, Qt::CaseInsensitive) == 0) return true;
        return false;
    };
    // The fields of the selection: the table's, less the hidden columns.
    std::vector<int> kept;
    for (int i = 0; i < table.field_count(); ++i)
        if (!dropped(table.field_name(i))) kept.push_back(i);
    const int num_i = table.field_index(QStringLiteral("num"));
    if (num_i < 0 || dropped(QStringLiteral("num")))
        fail(core::err::field_not_found, QStringLiteral("В таблице %1 нет поля NUM.").arg(alias.toUpper()));
    if (tables::type_class(table.field_type(num_i)) != tables::TypeClass::Number)
        fail(core::err::type_mismatch, QStringLiteral("Поле NUM таблицы %1 не числовое.").arg(alias.toUpper()));
    // The group field: the last KORR field, else the fifth field.
    int group_i = -1;
    for (int i : kept)
        if (upper_trimmed(table.field_name(i)).startsWith(QLatin1String("KORR"))) group_i = i;
    if (group_i < 0 && kept.size() >= 5) group_i = kept[4];
    if (group_i < 0)
        fail(core::err::field_not_found,
             QStringLiteral("В таблице %1 нет ни поля KORR, ни пятого поля для групп графика.").arg(alias.toUpper()));
    // The month fields of the kind.
    std::vector<std::pair<int, int>> month_fields;  // field, month
    for (int i : kept) {
        const int m = month_of_field(table.field_name(i), rq.kind);
        if (m == 0) continue;
        if (tables::type_class(table.field_type(i)) != tables::TypeClass::Number)
            fail(core::err::type_mismatch,
                 QStringLiteral("Поле %1 не числовое: график строится по числам.").arg(table.field_name(i).toUpper()));
        month_fields.emplace_back(i, m);
    }

    // The rows under the condition, in the cursor's view of them (its
    // buffered changes applied), found by the engine's scan.
    std::map<double, num_group> groups;
    {
        const QString saved = table.filter_text();
        core::ScopeExit restore([&] {
            try {
                table.set_filter(saved);
            } catch (const core::Error&) {}
        });
        table.set_filter(rq.condition);
        tables::RowSet set(table);
        set.set_waiting([] {
            ui::pump_events();
            core::poll_cancel();
        });
        const qint64 reccount = table.reccount();
        ui::ProgressPacer pacer;
        qint64 at = 0;
        auto show = [&] {
            if (rq.progress) rq.progress(at, reccount, alias);
        };
        for (qint64 r = 0;; ++r) {
            const qint64 recno = set.recno_at(r);
            if (recno <= 0) break;
            at = recno;
            pacer.step(show);
            const core::Value num = set.value(r, num_i);
            const double key = num.as_double();
            const core::Value group = set.value(r, group_i);
            auto [it, fresh] = groups.try_emplace(key);
            num_group& ng = it->second;
            if (fresh) {
                if (key < 0 || key != std::floor(key) || key > max_num)
                    fail(core::err::type_mismatch,
                         QStringLiteral("Значение NUM %1 не годится для имени столбца графика.")
                             .arg(core::alltrim(core::str(key, 20, 5))));
                if (groups.size() > size_t(max_series))
                    fail(core::err::function_args,
                         QStringLiteral("Групп больше, чем столбцов графика (не более %1).").arg(max_series));
                ng.group = group;
            } else if (!ng.group.same_as(group)) {
                fail(core::err::type_mismatch, QStringLiteral("Строки с NUM %1 относятся к разным группам (поле %2): "
                                                              "у серий графика было бы одно имя %3.")
                                                   .arg(qint64(key))
                                                   .arg(table.field_name(group_i).toUpper(), series_name(key)));
            }
            if (recno > ng.last_recno) {
                ng.last_recno = recno;
                for (auto& v : ng.months) v = core::Value();
                for (auto [field, m] : month_fields) ng.months[size_t(m - 1)] = set.value(r, field);
            }
        }
        pacer.finish(show);
    }

    // The chart cursor.
    tables::FieldList fields;
    for (const auto& [num, ng] : groups) {
        tables::FieldSpec f = tables::make_field(series_name(num), 'N', 20, 5);
        f.nullable = true;
        fields.push_back(f);
    }
    fields.push_back(tables::make_field(QStringLiteral("Legend"), 'C', 30));
    fields.push_back(tables::make_field(QStringLiteral("Detach"), 'L'));
    fields.push_back(tables::make_field(QStringLiteral("Color"), 'I'));
    fields.push_back(tables::make_field(QStringLiteral("Hide_Slice"), 'L'));
    chart_made made{core::unique_name(), int(groups.size())};
    tables::Cursor& out = s.create_cursor(made.alias, fields);
    try {
        for (int m = 1; m <= 12; ++m) {
            std::vector<core::Value> row;
            row.reserve(fields.size());
            for (const auto& [num, ng] : groups) {
                const core::Value& v = ng.months[size_t(m - 1)];
                row.push_back(v.is_null() ? core::Value::null('N') : core::Value::number(v.as_double(), 20, 5));
            }
            row.push_back(core::Value::text(QString::number(m)));
            row.push_back(core::Value::logical(false));
            row.push_back(core::Value::integer(month_color(m)));
            row.push_back(core::Value::logical(false));
            out.append(row);
        }
        out.go_top();
    } catch (...) {
        s.close(made.alias);
        throw;
    }
    return made;
}

// ---- The grid's command -----------------------------------------------------------

void grid_graph::run(QObject* grid, QObject* column, const QVariant& value, const QString&, int kind) {
    auto* g = qobject_cast<grid::smart_grid*>(grid);
    if (!g) return;
    run_on(*g, qobject_cast<grid::SColumn*>(column), ui::from_variant(value), kind);
}

namespace {

bool chartable(const core::Value& v) {
    using K = core::Value::Kind;
    switch (v.kind()) {
        case K::Number:
        case K::Integer:
        case K::Currency:
        case K::Character:
        case K::Date:
        case K::DateTime: return true;
        case K::Null:
        case K::Logical:
        case K::Binary:
        case K::Array:
        case K::Object: break;
    }
    return false;
}

QString unquoted(QString s) {
    s = s.trimmed();
    if (s.size() >= 2 && (s.front() == u'"' || s.front() == u'\'') && s.back() == s.front()) s = s.mid(1, s.size() - 2);
    return s;
}

// The status line of the host window (a browse window keeps its own flag).
struct status_line {
    browse::frmTest2* browse = nullptr;
    void on() {
        if (browse)
            browse->status_on();
        else
            ui::prompts().status_visible(true);
    }
    void off() {
        if (browse)
            browse->status_off();
        else
            ui::prompts().status_visible(false);
    }
};

}  // namespace

void grid_graph::run_on(grid::smart_grid& g, grid::SColumn* column, const core::Value& value, int kind) {
    grid::grid_host_form* h = g.host();
    ui::Form* win = h ? h->host_window() : nullptr;
    status_line status{dynamic_cast<browse::frmTest2*>(win)};
    tables::Session& s = tables::session(g.page_session());
    const tables::SessionScope in_session(s);

    // 1. Working names, Esc, the program folder and the error handler.
    status.on();
    g.tk = core::unique_name();
    g.ctable2 = core::unique_name();
    g.lafields2 = core::Value();
    g.cpole2.clear();
    core::EscInterrupts esc;
    if (win && win->has_member(QStringLiteral("tmpsubst"))) {
        const QString prog = unquoted(win->get(QStringLiteral("tmpsubst")).as_string());
        if (!prog.isEmpty() && QDir(prog).exists()) QDir::setCurrent(prog);
    }
    core::ErrorScope reporting(core::ErrorMode::Reporting);
    core::Steps steps(QStringLiteral("grid_graph"));

    // 2. The table the clicked column reads, and the record to come back to.
    QString alias = column ? column->ControlSource().section(u'.', 0, 0).trimmed() : QString();
    if (alias.isEmpty() || alias.contains(u'(') || !s.used(alias)) alias = g.RecordSource();
    tables::Cursor* table = s.cursor(alias);
    if (!table) return;
    s.select(alias);
    const qint64 back = g.cursor() && !g.cursor()->eof() ? g.current_recno() : 0;
    // 12. Back to the grid's table and record, also when Esc stops the work.
    bool refused = false;
    core::ScopeExit back_to_grid([&] {
        if (refused) return;
        try {
            if (s.used(alias)) s.select(alias);
            g.go_record(back);
        } catch (const core::Error&) {}
        status.off();
    });

    // 3. Only a number, date, date-time or text cell.
    if (!chartable(value)) {
        refused = true;
        ui::prompts().wait(refused_type);
        return;
    }

    // 4-9. The condition, the rows, the chart cursor.
    chart_request rq;
    QString condition = chart_condition(g);
    // The grid's record filter stands on the cursor unless the table is too
    // big for it; then the cursor's own filter stays part of what is read.
    const bool on_rows = g.filters && g.filters->on_rows;
    const QString own = table->filter_text().trimmed();
    if (!on_rows && !own.isEmpty())
        condition = condition.isEmpty() ? own : QStringLiteral("(%1) AND (%2)").arg(own, condition);
    rq.condition = condition;
    for (grid::SColumn* c : g.columns()) {
        if (c->Visible()) continue;
        QString caption = c->Caption_Original().trimmed();
        if (caption.isEmpty() && c->SHeader1) caption = c->SHeader1->Caption().trimmed();
        if (caption.compare(QLatin1String("NUM"), Qt::CaseInsensitive) != 0) rq.dropped << caption;
    }
    rq.kind = kind == 2 ? chart_kind::amounts : kind == 3 ? chart_kind::counts : chart_kind::sums;
    QPointer<QObject> bar = win ? win->findChild<shell::ponstatus*>() : nullptr;
    rq.progress = [bar](qint64 done, qint64 total, const QString& a) {
        if (auto* p = qobject_cast<shell::ponstatus*>(bar.data())) p->drawstatus(double(done), double(total), a);
    };
    chart_made made;
    status.on();
    const bool ok = steps(QStringLiteral("SELECT * FROM ") + alias + QStringLiteral(" WHERE ") + condition,
                          [&] { made = make_chart_cursor(*table, rq); });
    status.off();

    // 11. The chart window, which owns the chart cursor from here.
    if (ok) {
        bool opened = false;
        steps(QStringLiteral("DO FORM chartssample_builder"), [&] {
            s.select(made.alias);
            opened =
                ui::forms().open(QStringLiteral("chartssample_builder"),
                                 {core::Value::text(made.alias), core::Value::number(made.series, 10, 0)}) != nullptr;
        });
        if (opened) {
            last_alias = made.alias;
            last_series = made.series;
        } else if (s.used(made.alias)) {
            s.close(made.alias);
        }
    }
}

}  // namespace reports
