// The grid's column filters, value filters and find box: the conditions come
// from the filter builders (every value written as a literal), the grid keeps
// their texts in the design's properties, applies them as the cursor's record
// filter and takes the rows in view from the visible-row set.

#include "core/codepage.h"
#include "core/conv.h"
#include "core/error.h"
#include "grid/filter_find_box.h"
#include "grid/filter_reading.h"
#include "grid/filter_state.h"
#include "grid/filter_text.h"
#include "grid/filter_value.h"
#include "grid/smart_grid.h"
#include "tables/cursor.h"
#include "tables/row_set.h"
#include "tables/session.h"
#include "ui/form.h"
#include "ui/prompts.h"

#include <QHeaderView>

namespace grid {

namespace {

constexpr int grid_line_width = 1;

tables::Session& session_of(tables::Cursor* c) { return *c->session(); }

void select_table(tables::Cursor* c) {
    try {
        session_of(c).select(c->alias());
    } catch (const core::Error&) {}
}

filter_column spec_of(const SColumn* col) { return {col->ControlSource(), col->value_type()}; }

column_filter state_of(const SColumn* col) { return {col->Filtr_Value, col->Filtr_Column(), col->Filtr_Not}; }

// Filtr_Not first: the tooltip that Filtr_Column's assignment builds reads it.
void store(SColumn* col, const column_filter& f) {
    col->Filtr_Not = f.Filtr_Not;
    col->Filtr_Value = f.Filtr_Value;
    col->Filtr_Column_Assign(f.Filtr_Column);
}

void clear_condition(SColumn* col) {
    col->Filtr_Value.clear();
    col->Filtr_Column_Assign(QString());
}

bool is_grid_column(const smart_grid* g, const SColumn* col) {
    return col && g->column_index(col) > 0 && !col->ControlSource().isEmpty();
}

std::shared_ptr<filter_state> state_of_grid(smart_grid& g) {
    if (!g.filters) g.filters = std::make_shared<filter_state>();
    return g.filters;
}

}  // namespace

// ---- The record filter and its readers ------------------------------------------

QString valid_outer_filter(smart_grid& g) {
    const QString outer = core::alltrim(g.Outer_Filter);
    tables::Cursor* c = g.cursor();
    if (outer.isEmpty() || !c) return {};
    return tables::type_of(outer, c->session(), c) == u"L" ? outer : QString();
}

QString record_filter_text(smart_grid& g) { return and_join_grouped({g.Total_Filtr, valid_outer_filter(g)}); }

QString reader_condition(smart_grid& g, bool split) {
    QString total = core::alltrim(g.Total_Filtr);
    if (split) total = split_words(total, g.lFilter);
    const QString relation = g.getrelationfilter();
    if (!relation.trimmed().isEmpty() && total.isEmpty() && valid_outer_filter(g).isEmpty())
        return u'(' + core::alltrim(relation) + u')';
    return and_join_grouped({total, valid_outer_filter(g), relation});
}

// ---- Applying -------------------------------------------------------------------

namespace {

QString columns_total(const smart_grid& g) {
    QStringList parts;
    for (const SColumn* col : g.columns()) parts << col->Filtr_Value;
    return and_join(parts);
}

// Sets the cursor's record filter and makes the rows in view again; false
// when no record passes (or the text cannot be evaluated on the table).
bool apply_record_filter(smart_grid& g, tables::Cursor* c, const QString& text) {
    auto st = state_of_grid(g);
    try {
        c->set_filter(text);
        st->applied = text;
        st->compiled = text.isEmpty() ? tables::Expr() : tables::Expr::parse(text);
        st->on_rows = true;
    } catch (const core::Error&) {
        c->set_filter(QString());
        st->applied.clear();
        st->compiled = tables::Expr();
        g.reset_rows();
        return false;
    }
    g.reset_rows();
    tables::RowSet* rows = g.rows();
    return rows && rows->recno_at(0) > 0;
}

}  // namespace

// The source (the find box or a column) makes no difference here: whichever
// condition cannot stay is taken off its column.
void smart_grid::refreshfilter(QObject*) {
    // 1-2. The table, and the record to come back to.
    tables::Cursor* c = cursor();
    if (!c) return;
    select_table(c);
    const qint64 keep = c->eof() ? 1 : c->recno();
    // 3-4. Total_Filtr from the columns, and the record filter text.
    Total_Filtr = columns_total(*this);
    QString text = record_filter_text(*this);
    if (!over_record_limit()) {
        if (!text.isEmpty()) {
            ui::prompts().wait(QStringLiteral("ждите, фильтрую записи"));
            if (!apply_record_filter(*this, c, text)) {
                ui::prompts().wait(QStringLiteral("фильтр пуст"));
                // The fall-back: the newest condition goes when it does not
                // stand first, else every condition goes. A column whose
                // condition is no longer applied loses it, so that its header
                // and the filter agree.
                std::vector<SColumn*> filtered;
                QStringList conditions;
                for (SColumn* col : columns_)
                    if (!core::alltrim(col->Filtr_Value).isEmpty()) {
                        filtered.push_back(col);
                        conditions << col->Filtr_Value;
                    }
                bool passes = false;
                if (filtered.size() >= 2) {
                    const auto keep_at = fallback_keep(conditions, Total_Filtr2);
                    Total_Filtr2.clear();
                    if (keep_at) {
                        std::vector<bool> kept(filtered.size(), false);
                        for (int i : *keep_at) kept[size_t(i)] = true;
                        for (size_t i = 0; i < filtered.size(); ++i)
                            if (!kept[i]) clear_condition(filtered[i]);
                        Total_Filtr = columns_total(*this);
                        passes = apply_record_filter(*this, c, record_filter_text(*this));
                    }
                }
                if (!passes) {
                    for (SColumn* col : filtered) clear_condition(col);
                    Total_Filtr.clear();
                    apply_record_filter(*this, c, record_filter_text(*this));
                }
            }
        } else {
            apply_record_filter(*this, c, QString());
        }
        showallpictureheader();
    } else {
        // Large tables: the conditions stay in Total_Filtr for every reader;
        // the rows shown are not filtered.
        state_of_grid(*this)->on_rows = false;
        ui::prompts().wait(QStringLiteral("Извините фильтрация не произведена\rКол-во записей таблицы более 100000"));
    }
    // 7. Back to the record, resized, refreshed and focused.
    go_record(row_of_recno(keep) >= 0 ? keep : 0);
    height_assign(height());
    if (grid_host_form* h = host()) h->Refresh();
    viewport()->update();
    setFocus();
}

void smart_grid::clearfiltr(SHeader* header) {
    // Relation mode only when the host names a related cursor and its source.
    grid_host_form* h = host();
    if (h && !h->lcalias3().isEmpty() && !h->lcalias4().isEmpty()) h->set_trel(true);
    tables::Cursor* c = cursor();
    if (c) select_table(c);
    if (header) {
        clear_condition(header->column());
        Total_Filtr = columns_total(*this);
    } else {
        for (SColumn* col : columns_) clear_condition(col);
        Total_Filtr.clear();
    }
    if (c && !over_record_limit()) {
        const QString text = record_filter_text(*this);
        if (!text.isEmpty()) ui::prompts().wait(core::alltrim(Total_Filtr));
        apply_record_filter(*this, c, text);
    }
    showallpictureheader();
    viewport()->update();
    call_hook(After_Set_Filter);
    if (Recno != -1) go_record(qint64(Recno));
    setFocus();
}

void smart_grid::setread(SHeader* header) {
    if (!header) return;
    const core::Value v = header->column()->current_value();
    ui::prompts().wait(v.is_text() ? v.as_string() : core::transform(v));
}

// ---- Value filters ----------------------------------------------------------------

namespace {

void take(smart_grid& g, SColumn* col, const value_filter_result& r) {
    store(col, r.column);
    if (r.total_filtr2) g.Total_Filtr2 = *r.total_filtr2;
    if (r.total_filtr) g.Total_Filtr = *r.total_filtr;
    if (r.search_text) {
        g.KeySelText = *r.search_text;
        g.Text1Value = *r.search_text;
    }
}

// Stores the result, applies the filters and calls the hook; redraw: the
// filters that also refresh the grid.
void take_and_apply(smart_grid& g, SColumn* col, const value_filter_result& r, QObject* source, bool redraw = false) {
    take(g, col, r);
    g.refreshfilter(source);
    if (g.After_Set_Filter) g.After_Set_Filter();
    if (redraw) g.viewport()->update();
}

}  // namespace

void smart_grid::setvaluefilter(SColumn* column, const core::Value& value, bool negate, bool empty_flag) {
    lFilter = true;
    if (!is_grid_column(this, column)) return;
    take_and_apply(*this, column, grid::setvaluefilter(state_of(column), spec_of(column), value, negate, empty_flag),
                   column);
}

void smart_grid::setvaluefilter2(SColumn* column, const core::Value& value, const QString& op) {
    lFilter = true;
    if (!is_grid_column(this, column)) return;
    take_and_apply(*this, column, grid::setvaluefilter2(state_of(column), spec_of(column), value, op), nullptr, true);
}

void smart_grid::setvaluefilter3(SColumn* column, const QString& fragment, bool negate) {
    lFilter = true;
    if (!is_grid_column(this, column)) return;
    take_and_apply(*this, column, grid::setvaluefilter3(state_of(column), spec_of(column), fragment, negate), nullptr,
                   true);
}

void smart_grid::setvaluefilter4(SColumn* column, const QString& text, bool negate) {
    const QString t = core::alltrim(text);
    bool words = false;
    if (t.contains(u' '))
        words = ui::prompts().box(QStringLiteral("Фильтровать отдельно по фрагментам значения?"),
                                  QStringLiteral("Фильтрация фрагмента"), ui::Icon::Exclamation,
                                  ui::Buttons::YesNo) == ui::Answer::Yes;
    lFilter = true;
    if (!is_grid_column(this, column)) return;
    take_and_apply(*this, column, grid::setvaluefilter4(state_of(column), spec_of(column), t, negate, words), nullptr);
}

void smart_grid::filter(SColumn*, const core::Value&, bool) {}

// ---- The find and filter box ------------------------------------------------------

void smart_grid::ensure_find_box() {
    word_split = [this](const QString& text) { return split_words(text, lFilter); };
    grid_host_form* h = host();
    if (!h || h->Ctl_FF()) return;
    QWidget* parent = h->host_window();
    if (!parent) parent = dynamic_cast<QWidget*>(h);
    if (!parent) return;
    auto* box = new viewfiltrfind(parent);
    box->move(10, 10);
    box->setEnabled(false);
    box->hide();
    h->set_Ctl_FF(box);
}

void smart_grid::move_find_box(int top) {
    grid_host_form* h = host();
    if (auto* box = h ? qobject_cast<viewfiltrfind*>(h->Ctl_FF()) : nullptr) box->move_quietly(top);
}

void smart_grid::setfindorfiltr(SColumn* column, int key_code) {
    if (!column) return;
    const QString typed = key_code > 0 && key_code < 256 ? QString(core::cp1251_char(uchar(key_code))) : QString();
    int mode = viewfiltrfind::find_mode;
    QString value = typed;
    if (column->Order_Number != 1) {
        if (!column->IsFiltred) return;
        mode = viewfiltrfind::filter_mode;
        if (Filtr_mode != 0) value = core::alltrim(column->Filtr_Column()) + typed;
    }
    ensure_find_box();
    grid_host_form* h = host();
    auto* box = h ? qobject_cast<viewfiltrfind*>(h->Ctl_FF()) : nullptr;
    if (!box) return;
    // Over the grid's first row (or above the grid when docked), at the
    // column's left edge as the view shows it.
    const QPoint origin = mapTo(box->parentWidget(), QPoint(0, 0));
    const int top = DockFindOrFiltr == 0 ? origin.y() + RowHeight() - 2 * grid_line_width : origin.y() - box->height();
    const int left = origin.x() + viewport()->x() + columnViewportPosition(column->section());
    box->resize(column->Width(), box->height());
    box->setEnabled(true);
    box->raise();
    box->move(left, top);
    box->viewfiltrfind_open(column, mode, value, key_code);
}

}  // namespace grid
