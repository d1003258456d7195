#pragma once
// The totals row under a smart grid: a one-row grid of its own, without
// header or scroll bars, with vertical grid lines only. Column i mirrors
// grid column i: its position, visibility and width follow the grid's, and
// it scrolls with the grid.

#include <QTableView>
#include <QStringList>
#include <vector>

class QStandardItemModel;

namespace grid {

class smart_grid;
class SColumn;

class itog_grid : public QTableView {
    Q_OBJECT
public:
    itog_grid(smart_grid* grid, QWidget* host);

    smart_grid* grid() const { return grid_; }
    // One totals column per grid column, all empty (unbound).
    void set_columns(int count);
    int column_count() const;
    // Column i (1-based) shows text, or nothing when unbound (empty text).
    void set_total(int column, const QString& text);
    QString total(int column) const;
    // Every column takes the display position of the grid column with the same index.
    void follow_order(const smart_grid* g);
    // The totals column in the position of this grid column takes its width.
    void follow_width(const SColumn* c);
    // The leftmost visible totals column follows the grid's.
    void follow_scroll(const smart_grid* g);
    // Back colour of one column (1-based); the others keep theirs.
    void set_column_color(int column, const QColor& c);
    QColor column_color(int column) const;
    int first_visible_column() const;  // display position, 1-based

private:
    smart_grid* grid_;
    QStandardItemModel* model_;
};

}  // namespace grid
