#pragma once
// What the dialogs that edit a table file in a grid share: the grid over the
// window with OK and Cancel on a line below it, the edit that goes into a
// copy beside the table and takes the table's place only when whole, and the
// modal run that tells whether the dialog saved.

#include <QString>
#include <functional>

class QPushButton;
class QSize;
class QTableWidget;

namespace tables {
class DbfFile;
}

namespace ui {
class Form;
}

namespace reports {

// grid fills form, ok and cancel stand right-aligned below it; their clicks
// call on_ok and on_cancel (guarded as every click is).
void lay_out_table_dialog(ui::Form& form, QTableWidget* grid, QPushButton* ok, QPushButton* cancel, const QSize& size,
                          std::function<void()> on_ok, std::function<void()> on_cancel);

// edit changes a copy of the table, which then takes the table's place; the
// table stays as it was when the copy cannot be made (copy_failed and the
// table's name) or edit throws (its message).
bool edit_table_copy(const QString& table, const std::function<void(tables::DbfFile&)>& edit,
                     const QString& copy_failed, QString* error);

// Runs the form (opened hidden) modal until it closes; saved is asked as it
// closes. Answers that.
bool run_table_dialog(ui::Form* form, std::function<bool()> saved);

}  // namespace reports
