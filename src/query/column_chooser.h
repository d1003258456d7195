#pragma once
// The grouping column chooser: the grid's columns copied into a SUM list, a
// group (or order) list and a select list; "SQL" runs the grouping
// selection and the window stays open for further runs.

#include "core/value.h"
#include "ui/form.h"

#include <QPointer>

class QListWidget;
class QPushButton;
class QLabel;

namespace grid {
class smart_grid;
class SColumn;
}  // namespace grid

namespace query {

class csetsqlvisibility : public ui::Form {
    Q_OBJECT
public:
    csetsqlvisibility();
    QListWidget* Listout = nullptr;  // the grid's columns
    QListWidget* Listin = nullptr;  // columns to sum
    QListWidget* ListGroup = nullptr;  // group by (mode 4) or order by (mode 5)
    QListWidget* ListColumn = nullptr;  // columns to select
    // Copies the column list's selected items to `to`, or removes the selected items of `from`.
    void add_to(QListWidget* to);
    void remove_from(QListWidget* from);
    // A list dropped on another: onto the SUM, group or select list it copies
    // the column list's selected items there; onto the column list it removes
    // the dropped list's selected items; onto itself it only reorders.
    void drop_onto(QListWidget* target, QListWidget* source);
    // "SQL": the lists handed to the grouping selection; false when a list it needs is empty.
    bool cmd_save_click();
    int mode() const { return mode_; }

protected:
    bool Init(const std::vector<core::Value>& args) override;
    bool KeyPress(int nKeyCode, int nShiftAltCtrl) override;
    void Destroy() override;

private:
    void enable_buttons();
    QPointer<grid::smart_grid> grid_;
    QPointer<grid::SColumn> column_;
    core::Value value_;
    int mode_ = 4;
    QLabel* group_label_ = nullptr;
    QLabel* sum_label_ = nullptr;
    QPushButton* add_sum_ = nullptr;
    QPushButton* remove_sum_ = nullptr;
    QPushButton* add_group_ = nullptr;
    QPushButton* remove_group_ = nullptr;
    QPushButton* add_column_ = nullptr;
    QPushButton* remove_column_ = nullptr;
};

// Opens the chooser on a grid cell in mode 4 (grouping with sums) or 5 (a field choice).
csetsqlvisibility* open_column_chooser(grid::smart_grid& g, grid::SColumn* column, int mode);

}  // namespace query
