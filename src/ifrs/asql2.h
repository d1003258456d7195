#pragma once
// The cash-flow classification window (form asql2, window object Sql21),
// built on the IFRS workbench class sql2.

#include "ifrs/sql2.h"

namespace ifrs {

// The cash-flow classification window: the caption overrides, the reference
// texts of the paragraph and general help buttons, and the execute buttons
// writing the classification values through the grid's writers.
class Sql21 : public sql2 {
    Q_OBJECT
public:
    Sql21();

protected:
    void paragraph_pressed(const line_item& item) override;
    void execute_pressed(const line_item& item) override;
    void general_help_pressed(int page) override;
};

// The message shown when "Выполнить" finds the grid or its browse window closed.
extern const QString closed_grid_message;

}  // namespace ifrs
