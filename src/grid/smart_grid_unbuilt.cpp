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
void smart_grid::txtedit2(cell_box*) { not_ready(QStringLiteral("Редактор ячейки")); }
void smart_grid::proc1(int, int) { not_ready(QStringLiteral("Файловый менеджер")); }
void smart_grid::order9(int, int) { not_ready(QStringLiteral("Открытие текстового файла")); }

// Reports, export and charts.
void smart_grid::grid_graph(SColumn*, const core::Value&, const QString&, int) {
    not_ready(QStringLiteral("Диаграмма"));
}

}  // namespace grid
