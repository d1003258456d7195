// Operations of the grid that belong to areas a later version brings
// (marking and edits, and reports). Each
// says plainly that it is not there yet, or does nothing where the design
// gives it no visible effect.

#include "grid/not_ready.h"
#include "grid/smart_grid.h"

namespace grid {

namespace {
const QString edit_text = QStringLiteral("Правка и выделение записей");
}  // namespace

// Grid editing and marking.
bool smart_grid::tryclose() { return true; }
void smart_grid::grid_clear() {}
void smart_grid::grid_set() {}
void smart_grid::makecursoreditable() {}

// Reports, export and charts.
void smart_grid::grid_graph(SColumn*, const core::Value&, const QString&, int) {
    not_ready(QStringLiteral("Диаграмма"));
}

}  // namespace grid
