#pragma once
// Which rows of the query menu apply to a grid cell, and what each says.
// The texts are the menu's own, exact to the character.

#include "core/value.h"

#include <QPointer>
#include <QString>
#include <vector>

namespace browse {
class frmTest2;
}
namespace grid {
class smart_grid;
class SColumn;
}  // namespace grid

namespace query {

// The grid-cell context a query dialog works on.
struct cell_context {
    QPointer<grid::smart_grid> grid;
    QPointer<grid::SColumn> column;
    core::Value value;  // the cell value, of the field's own type
    QString locolumn;  // the field name
    QPointer<browse::frmTest2> host;  // gone when the browse window has closed
    QString value_text;  // the value as trimmed text of at most 254 characters
    QString seltext;  // the text selected in the cell
    QString typed;  // the typed search text, upper-cased
    int selstart = 0;  // the cursor position in the cell text
    QString marks;  // the marked-records cursor's name
    int level = 0;  // the grid's level in the window chain
    QString lcalias;  // the alias of the mother table; "" when none is open
};

struct menu_row {
    int number = 0;
    QString text;
};

struct menu_layout {
    std::vector<menu_row> rows;
    QString caption;
    bool lparenttable = true;  // rows 8 to 11 work on the shown table
    bool lmseltex = false;  // row 13 carries the selected text
    QString table;  // the previous-level table ("" when none)
};

// The context of a cell of a grid on a browse window.
cell_context context_of(grid::smart_grid& g, grid::SColumn* column);

// The text of the value in its default form, trimmed, at most 254 characters.
QString value_text(const core::Value& v);

// The rows that apply to the context, in their order on the window.
menu_layout lay_out(const cell_context& c);

// The previous-level table of a host at a level (slot level − 1 for levels
// 3 to 10, when it names a table other than the mother table); "" otherwise.
QString previous_table(browse::frmTest2* host, int level);

}  // namespace query
