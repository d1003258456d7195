// Operations of the grid that belong to areas a later version brings
// (reports). Each
// says plainly that it is not there yet, or does nothing where the design
// gives it no visible effect.

#include "grid/not_ready.h"
#include "grid/smart_grid.h"

namespace grid {

// Reports, export and charts.
void smart_grid::grid_graph(SColumn*, const core::Value&, const QString&, int) {
    not_ready(QStringLiteral("Диаграмма"));
}

}  // namespace grid
