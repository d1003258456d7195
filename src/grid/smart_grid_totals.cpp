// The totals row: for each chosen column the sum of a number column or the
// count of a text or date column over the rows under the column filters,
// the outer filter and the relation, computed by one native pass of the
// table engine's visible-row set and shown in a one-row grid under the grid.

#include "core/cancel.h"
#include "core/error.h"
#include "core/unique_name.h"
#include "grid/filter_text.h"
#include "grid/grid_model.h"
#include "grid/itog_grid.h"
#include "grid/smart_grid.h"
#include "shell/ponstatus.h"
#include "tables/cursor.h"
#include "tables/row_set.h"
#include "tables/session.h"
#include "ui/esc_watcher.h"
#include "ui/form.h"
#include "ui/prompts.h"

#include <QElapsedTimer>
#include <QHeaderView>
#include <QScrollBar>

namespace grid {

namespace {

constexpr int totals_height = 23;
constexpr int min_row_height = 16;
constexpr int totals_name_length = 8;
constexpr int sum_width = 20;
constexpr int count_width = 10;
constexpr int pump_interval_ms = 25;

bool is_number_type(char t) { return kind_of(t) == filter_kind::number; }

// The function a column's total keeps for its type; empty when it has none.
QString kept_function(const SColumn* c) {
    const char t = c->value_type();
    const QString f = c->Aggregate.trimmed().toUpper();
    if (is_number_type(t) && f == QLatin1String("SUM")) return f;
    if ((t == 'C' || t == 'V' || t == 'D') && f == QLatin1String("COUNT")) return f;
    return {};
}

}  // namespace

void smart_grid::setaggregatecolumn(SColumn* column, bool keep) {
    if (!column) return;
    const char type = column->value_type();
    if (type == 'U') return;  // the value cannot be evaluated
    if (!column->ViewColumnAggregate) {
        if (column->Aggregate.isEmpty())
            column->Aggregate = is_number_type(type) ? QStringLiteral("SUM") : QStringLiteral("COUNT");
        column->ViewColumnAggregate = true;
    } else if (!keep) {
        column->ViewColumnAggregate = false;
        column->Aggregate.clear();
    }
    showaggregate(column);
}

void smart_grid::setaggregatecolumnall(SColumn*, bool keep) {
    // Every column is switched first and the totals are counted once for
    // all of them: one count per column gave the same row at the end, at
    // the price of a pass over the table (and an Esc) per column.
    SColumn* last = nullptr;
    for (int n = 1; n <= ColumnCount(); ++n) {
        SColumn* c = column_named(QStringLiteral("SColumn%1").arg(n));
        if (!c) continue;
        last = c;
        const char type = c->value_type();
        if (type == 'U') continue;
        if (!c->ViewColumnAggregate) {
            if (c->Aggregate.isEmpty())
                c->Aggregate = is_number_type(type) ? QStringLiteral("SUM") : QStringLiteral("COUNT");
            c->ViewColumnAggregate = true;
        } else if (!keep) {
            c->ViewColumnAggregate = false;
            c->Aggregate.clear();
        }
    }
    if (!last) return;
    showaggregate(last);
    if (grid_host_form* h = host()) h->Refresh();
}

void smart_grid::showaggregate(SColumn* column) {
    // The totals list: one item per shown total whose function fits its type.
    QStringList items;
    for (SColumn* c : columns_) {
        if (!c->ViewColumnAggregate) continue;
        const QString f = kept_function(c);
        if (f.isEmpty()) {
            c->ViewColumnAggregate = false;
            c->Aggregate.clear();
            continue;
        }
        items << QStringLiteral("%1(%2) AS %3").arg(f, c->ControlSource(), c->objectName());
    }
    Aggregate = items.join(QStringLiteral(", "));
    displayaggregate(column);
    viewport()->update();
}

void smart_grid::displayaggregate(SColumn* column) {
    // 1. The totals grid on the grid's window, made once.
    if (!oAgrGrid) {
        oAgrGrid = new itog_grid(this, parentWidget());
        oAgrGrid->resize(oAgrGrid->width(), totals_height);
        oAgrGrid->hide();
    } else if (oAgrGrid->isVisible()) {
        set_Height(height() + DeltaY);
        DeltaY = 0;
    }
    // 2. Hidden and unbound while it is placed and counted again.
    oAgrGrid->hide();
    oAgrGrid->set_columns(0);
    setsizepositoggrid(column);
    if (refreshaggregate() == 0) {
        clearaggregate();
        return;
    }
    // 5. Lined up with a grid scrolled sideways.
    if (column) oAgrGrid->follow_scroll(this);
    adjust_host_controls();
}

void smart_grid::setsizepositoggrid(SColumn*) {
    if (!oAgrGrid) return;
    // 1-2. The grid gives up one row's height for the totals row.
    const int h = std::max(RowHeight(), min_row_height);
    if (!oAgrGrid->isVisible()) {
        DeltaY = h + 2;
        set_Height(height() - DeltaY + 10);
    }
    // 3-4. Directly under the grid, as wide, down to the window's button bar.
    int top = y() + height() + 2;
    if (oAgrGrid->column_count() != ColumnCount()) oAgrGrid->set_columns(ColumnCount());
    const bool vscroll = verticalScrollBar()->isVisible();
    const int w = width() - (vscroll ? 15 : 0);
    int band = h;
    if (grid_host_form* host_form = host())
        if (QWidget* bar = host_form->grid_br21()) {
            const QPoint bar_top = bar->mapTo(parentWidget(), QPoint(0, 0));
            band = bar_top.y() - top - 5;
        }
    // A window whose bar stands right under the grid leaves the row no room:
    // the grid gives up what the row lacks, so the totals can be read.
    if (band < h && height() > h) {
        const int lack = std::min(h - band, height() - h);
        resize(width(), height() - lack);
        top -= lack;
        band += lack;
    }
    band = std::max(1, band);
    oAgrGrid->setGeometry(x(), top, std::max(0, w), band);
    oAgrGrid->verticalHeader()->setDefaultSectionSize(band);
    // 5. Each totals column: the position, visibility and width of its grid column.
    QHeaderView* th = oAgrGrid->horizontalHeader();
    for (SColumn* c : columns_) {
        if (c->section() >= th->count()) continue;
        th->setSectionHidden(c->section(), !c->Visible());
        th->resizeSection(c->section(), c->Width());
    }
    oAgrGrid->follow_order(this);
    oAgrGrid->follow_scroll(this);
    // 6. Shown and redrawn.
    oAgrGrid->show();
    oAgrGrid->setEnabled(true);
    oAgrGrid->viewport()->update();
}

int smart_grid::refreshaggregate() {
    // 2. Nothing to count; a count already running goes on undisturbed.
    if (counting_totals_) return -1;
    if (!oAgrGrid || !oAgrGrid->isVisible() || Aggregate.isEmpty()) return 0;
    tables::Cursor* c = cursor();
    if (!c) return 0;
    tables::Session& s = *c->session();
    core::EscInterrupts esc;
    ui::prompts().wait(QStringLiteral("ждите, идет пересчет итоговых значений"));
    // 4. A new totals cursor each time; the previous one goes.
    if (!Name_Summ_Grid.isEmpty() && s.used(Name_Summ_Grid)) s.close(Name_Summ_Grid);
    Name_Summ_Grid = (objectName() + core::unique_name().right(totals_name_length)).left(totals_name_length + 12);
    if (s.used(Name_Summ_Grid)) s.close(Name_Summ_Grid);
    // 5. The record to come back to.
    const qint64 back = Recno > 0 ? qint64(Recno) : 0;
    // 6. The condition: the column conditions (Total_Filtr), the outer filter
    // and the relation.
    QStringList column_conditions;
    for (SColumn* col : columns_)
        if (!col->Filtr_Value.trimmed().isEmpty()) column_conditions << col->Filtr_Value.trimmed();
    Total_Filtr = column_conditions.join(QStringLiteral(" AND "));
    QString condition = Total_Filtr;
    if (!condition.isEmpty() && !lFilter && word_split) condition = word_split(condition);
    const QString relation = getrelationfilter();
    if (!relation.trimmed().isEmpty() && condition.isEmpty() && Outer_Filter.trimmed().isEmpty())
        condition = QLatin1Char('(') + relation.trimmed() + QLatin1Char(')');
    else
        condition = and_join_grouped({condition, Outer_Filter, relation});
    // 7. One pass over the rows under the condition (the table's own record
    // filter plays no part). A condition that is not a valid logical
    // expression counts all rows, and the totals row says so.
    const QString saved_filter = c->filter_text();
    bool unfiltered = false;
    if (!condition.isEmpty()) {
        try {
            if (tables::Expr::parse(condition).type(&s, c) != 'L') unfiltered = true;
        } catch (const core::Error&) {
            unfiltered = true;
        }
    }
    grid_host_form* hf = host();
    QWidget* win = hf ? hf->host_window() : nullptr;
    if (hf && hf->has_lheight() && win) hf->set_lheight(win->height());
    ui::prompts().status_visible(true);
    struct Column {
        SColumn* col;
        bool sum;
        int field;  // cursor field; -1 for an expression
        int total_index;  // index into the native sums, -1 when not summed there
        int count_index;  // index into the native counts, -1 when not counted there
    };
    std::vector<Column> wanted;
    std::vector<int> native_fields, counted_fields;
    for (SColumn* col : columns_) {
        if (!col->ViewColumnAggregate) continue;
        const QString f = kept_function(col);
        if (f.isEmpty()) continue;
        Column w{col, f == QLatin1String("SUM"), col->field(), -1, -1};
        if (w.field >= 0 && w.sum) {
            w.total_index = int(native_fields.size());
            native_fields.push_back(w.field);
        } else if (w.field >= 0) {
            w.count_index = int(counted_fields.size());
            counted_fields.push_back(w.field);
        }
        wanted.push_back(w);
    }
    std::vector<double> results(wanted.size(), 0);
    bool done = false;
    // The pass goes in record order: the totals need no order. The set takes
    // the condition when it is made; the cursor gets its own filter and order
    // back at once, so that the window shows the table as it was while the
    // workers count.
    const QString saved_tag = c->order_tag();
    const bool saved_descending = c->order_flipped();
    auto restore = [&] {
        try {
            c->set_filter(saved_filter);
            c->set_order(saved_tag, saved_descending);
        } catch (const core::Error&) {}
    };
    struct Counting {
        bool& on;
        explicit Counting(bool& b) : on(b) { on = true; }
        ~Counting() { on = false; }
    } counting(counting_totals_);
    // The window answers (paint, timers, Esc) while the count runs; the
    // status line says how far it got. Events run at once and then every
    // 25 ms or so, not at every wait slice: a pass redraws the window, and
    // one in each slice made a short count wait for the redraws.
    QElapsedTimer shown, pumped;
    shown.start();
    std::unique_ptr<tables::RowSet> set;
    auto answer = [&] {
        if (pumped.isValid() && pumped.elapsed() < pump_interval_ms) return;
        ui::pump_events();
        core::poll_cancel();
        pumped.start();
        if (set && shown.elapsed() >= 200) {
            shown.restart();
            const qint64 all = std::max<qint64>(set->records(), 1);
            ui::prompts().status(
                QStringLiteral("пересчет итогов: %1%").arg(std::min<qint64>(100, set->examined() * 100 / all)));
        }
    };
    try {
        try {
            c->set_order(QString());
            c->set_filter(unfiltered ? QString() : condition);
            // The set reads the totals' fields from each row it keeps.
            set = std::make_unique<tables::RowSet>(*c, tables::RowSet::Gather{native_fields, counted_fields});
        } catch (...) {
            restore();
            throw;
        }
        // An owner-thread build moves the cursor: its filter and order wait
        // until the set is complete.
        const bool owner = set->on_owner_thread();
        if (!owner) restore();
        set->set_waiting(answer);
        answer();
        set->size();
        if (owner) restore();
        const tables::RowSet::Totals t = set->totals(native_fields, counted_fields);
        for (size_t i = 0; i < wanted.size(); ++i) {
            const Column& w = wanted[i];
            if (w.total_index >= 0) {
                results[i] = t.sums[size_t(w.total_index)];
                continue;
            }
            if (w.count_index >= 0) {
                results[i] = double(t.present[size_t(w.count_index)]);
                continue;
            }
            // Computed values: one more pass over the same rows, in record
            // order (the order comes back after the pass).
            c->set_order(QString());
            const tables::Expr e = tables::Expr::parse(w.col->ControlSource());
            QElapsedTimer slice;
            slice.start();
            double n = 0;
            for (qint64 r = 0; r < t.rows; ++r) {
                c->go(set->recno_at(r));
                const core::Value v = e.eval(&s, c);
                if (w.sum)
                    n += v.as_double();
                else
                    n += v.is_null() ? 0 : 1;
                // As long as answer()'s own interval, so that each call
                // runs the events rather than skipping one slice in two.
                if ((r & 255) == 0 && slice.elapsed() >= pump_interval_ms) {
                    answer();
                    slice.restart();
                }
            }
            results[i] = n;
            restore();
        }
        done = true;
    } catch (const core::Abandon&) {
    } catch (const core::Error&) {}
    set.reset();
    restore();
    // 8. The wait message and status line go; the window gets its height back.
    ui::prompts().wait_clear();
    ui::prompts().status_visible(false);
    if (hf && hf->has_lheight() && win && hf->lheight() > 0) {
        win->resize(win->width(), hf->lheight());
        hf->Resize();
    }
    // 9. Back to the remembered record.
    try {
        if (back > 0)
            c->go(back);
        else
            c->go_top();
    } catch (const core::Error&) {}
    if (!done) return 0;
    // 10. The one-record totals cursor, and the totals grid showing it.
    tables::FieldList fields;
    for (size_t i = 0; i < wanted.size(); ++i) {
        const Column& w = wanted[i];
        const int dec = w.sum && w.field >= 0 ? c->field_decimals(w.field) : 0;
        fields.push_back(tables::make_field(w.col->objectName(), 'N', w.sum ? sum_width : count_width, dec));
    }
    try {
        tables::Cursor& tc = s.create_cursor(Name_Summ_Grid, fields);
        std::vector<core::Value> row;
        for (size_t i = 0; i < wanted.size(); ++i)
            row.push_back(core::Value::number(results[i], fields[i].width, fields[i].decimals));
        tc.append(row);
        tc.go_top();
    } catch (const core::Error&) {}
    if (oAgrGrid->column_count() != ColumnCount()) oAgrGrid->set_columns(ColumnCount());
    for (int i = 1; i <= oAgrGrid->column_count(); ++i) oAgrGrid->set_total(i, QString());
    int counted = 0;
    for (size_t i = 0; i < wanted.size(); ++i) {
        const Column& w = wanted[i];
        const int dec = fields[i].decimals;
        oAgrGrid->set_total(w.col->index(), QString::number(results[i], 'f', dec));
        ++counted;
    }
    oAgrGrid->setToolTip(
        unfiltered ? QStringLiteral("Итоги по всем записям: условие фильтра не является логическим выражением")
                   : QString());
    if (unfiltered)
        ui::prompts().wait(
            QStringLiteral("Условие фильтра не является логическим выражением:\rитоги подсчитаны без фильтра"), 2);
    oAgrGrid->viewport()->update();
    return counted;
}

void smart_grid::clearaggregate(SColumn*) {
    if (!oAgrGrid || !cursor()) return;
    if (oAgrGrid->isVisible()) set_Height(height() + DeltaY);
    DeltaY = 0;
    oAgrGrid->hide();
    oAgrGrid->deleteLater();
    oAgrGrid = nullptr;
    for (SColumn* c : columns_) {
        c->ViewColumnAggregate = false;
        c->Aggregate.clear();
    }
    adjust_host_controls();
}

}  // namespace grid
