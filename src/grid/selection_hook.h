#pragma once
// The drill-down selections live with the query dialogs; the grid's
// selection methods reach them through this handler, which the query
// library installs. Without one, each method says that it is not there yet.

#include <QString>
#include <functional>

namespace grid {

class smart_grid;
class cell_box;

// method: the grid method's name ("selectquery3", "sql", ...).
using selection_handler = std::function<void(smart_grid& grid, const QString& method, cell_box* box)>;
void set_selection_handler(selection_handler h);

}  // namespace grid
