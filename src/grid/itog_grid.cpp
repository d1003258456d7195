/*
 * Shows a single row of totals and keeps its columns aligned with those of a smart grid.
 * set_columns creates the cells and comes first, since texts and colours are dropped for a column
 * without a cell; the follow methods then copy order, width and scroll position from the grid,
 * never back. Totals and colours are addressed by column number from 1 whatever the display order,
 * while first_visible_column answers with a display position.
 */
#include "grid/itog_grid.h"

#include "grid/smart_grid.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QStandardItemModel>

namespace grid {

itog_grid::itog_grid(smart_grid* grid, QWidget* host) : QTableView(host), grid_(grid) {
    setObjectName(grid->objectName() + QStringLiteral("_grdAgr"));
    model_ = new QStandardItemModel(1, 0, this);
    setModel(model_);
    horizontalHeader()->hide();
    verticalHeader()->hide();
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::NoSelection);
    setShowGrid(false);  // vertical lines are drawn by the item borders
    setStyleSheet(QStringLiteral("QTableView::item { border-right: 1px solid #c0c0c0; }"));
    // In this mode the scroll bar counts columns, not pixels, so the raw value copied by
    // follow_scroll is taken as a column count.
    setHorizontalScrollMode(QAbstractItemView::ScrollPerItem);
    verticalHeader()->setDefaultSectionSize(10);
    resize(width(), 23);
}

// Existing cells are replaced too, so totals and colours set earlier are lost and have to be set
// again.
void itog_grid::set_columns(int count) {
    model_->setColumnCount(count);
    for (int i = 0; i < count; ++i) {
        auto* it = new QStandardItem;
        it->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        QFont f = font();
        f.setBold(true);
        f.setPointSize(8);
        it->setFont(f);
        it->setBackground(QColor(255, 255, 255));
        model_->setItem(0, i, it);
    }
}

int itog_grid::column_count() const { return model_->columnCount(); }

// Column 1 is model column 0. A number outside the row, 0 included, finds no item and is ignored.
void itog_grid::set_total(int column, const QString& text) {
    if (QStandardItem* it = model_->item(0, column - 1)) it->setText(text);
}

QString itog_grid::total(int column) const {
    QStandardItem* it = model_->item(0, column - 1);
    return it ? it->text() : QString();
}

void itog_grid::follow_order(const smart_grid* g) {
    QHeaderView* mine = horizontalHeader();
    const QHeaderView* theirs = g->horizontalHeader();
    const int n = std::min(mine->count(), theirs->count());
    // Going left to right, each step settles one position and later moves leave it alone. If the
    // grid shows 2, 0, 1 and this row 0, 1, 2, moving section 2 to the front already makes the
    // rest match.
    for (int visual = 0; visual < n; ++visual) {
        const int logical = theirs->logicalIndex(visual);
        const int from = mine->visualIndex(logical);
        if (from != visual) mine->moveSection(from, visual);
    }
}

void itog_grid::follow_width(const SColumn* c) {
    // The totals column in the same display position takes the width.
    QHeaderView* mine = horizontalHeader();
    // ColumnOrder 3 means visual index 2. The width goes to whichever section stands there, so
    // after a reorder follow_order has to run first.
    const int visual = c->ColumnOrder() - 1;
    if (visual < 0 || visual >= mine->count()) return;
    mine->resizeSection(mine->logicalIndex(visual), c->Width());
}

void itog_grid::follow_scroll(const smart_grid* g) {
    // The bar clamps the value to its own range, which depends on the widths already set here.
    horizontalScrollBar()->setValue(g->horizontalScrollBar()->value());
}

void itog_grid::set_column_color(int column, const QColor& c) {
    if (QStandardItem* it = model_->item(0, column - 1)) it->setBackground(c);
}

QColor itog_grid::column_color(int column) const {
    QStandardItem* it = model_->item(0, column - 1);
    return it ? it->background().color() : QColor();
}

int itog_grid::first_visible_column() const {
    // Looks up the column at the left edge of the viewport. Logical column 4 displayed second
    // gives 2; 0 means there is no column there.
    const int logical = columnAt(0);
    return logical < 0 ? 0 : horizontalHeader()->visualIndex(logical) + 1;
}

}  // namespace grid
