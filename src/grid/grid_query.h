#pragma once
// Grid_Query: the query builder a grid opens (makequery), modal. The user
// picks columns of the grid's table and may add a condition; "Выполнить"
// writes the choice into the cursor _Param (one row per column: the report
// id, the field, its caption and the condition) and runs the query over the
// rows in view, with progress and Esc, into a result shown in a grid window.
// The grid's makequery closes _Param when the builder has closed.

#include "ui/form.h"

#include <QPointer>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace grid {

class smart_grid;

class Grid_Query : public ui::Form {
    Q_OBJECT
public:
    Grid_Query();
    QLabel* Label1;  // the report and its caption
    QListWidget* List1;  // the grid's columns, checked when taken
    QLineEdit* Text1;  // the condition, in the table engine's expressions
    QPushButton *Command1, *Command2;  // "Выполнить", "Закрыть"
    int report_id = 0;
    // The result's alias of the last run; "" before one, or when it failed.
    QString result_alias;

    void Command1_Click();

protected:
    bool Init(const std::vector<core::Value>& args) override;

private:
    QPointer<smart_grid> grid_;
};

void register_grid_query();

}  // namespace grid
