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
void smart_grid::selectrecord(qint64) { not_ready(edit_text); }
void smart_grid::selectallrecords() { not_ready(edit_text); }
void smart_grid::deselectallrecords() { not_ready(edit_text); }
void smart_grid::selectrecordpgup(double) { not_ready(edit_text); }
void smart_grid::selectrecordpgdn(double) { not_ready(edit_text); }
void smart_grid::selectrecordpgup1(double) { not_ready(edit_text); }
void smart_grid::selectrecordpgdn1(double) { not_ready(edit_text); }
void smart_grid::copydatatoclipboard(int) { not_ready(QStringLiteral("Копирование в буфер обмена")); }
void smart_grid::txttext9(cell_box*, bool) { not_ready(QStringLiteral("Копирование в буфер обмена")); }
void smart_grid::txtedit2(cell_box*) { not_ready(QStringLiteral("Редактор ячейки")); }
void smart_grid::txtedit3(cell_box*) { not_ready(edit_text); }
void smart_grid::txtedit33(cell_box*) { not_ready(edit_text); }
void smart_grid::txtedit34(cell_box*) { not_ready(edit_text); }
void smart_grid::txtedit4(cell_box*, SColumn*, const core::Value&, const QString&, int) { not_ready(edit_text); }
void smart_grid::pupdate(SColumn*, int) { not_ready(QStringLiteral("Трансформация")); }
void smart_grid::pupdate2(SColumn*, int) { not_ready(QStringLiteral("Трансформация")); }
void smart_grid::pupdate3(SColumn*, int) { not_ready(QStringLiteral("Трансформация")); }
void smart_grid::pupdate4(SColumn*, int) { not_ready(QStringLiteral("Трансформация")); }
void smart_grid::proc1(int, int) { not_ready(QStringLiteral("Файловый менеджер")); }
void smart_grid::order9(int, int) { not_ready(QStringLiteral("Открытие текстового файла")); }
void smart_grid::savealias() {}
void smart_grid::restorealias() {}
bool smart_grid::tryclose() { return true; }
qint64 smart_grid::getrecordscount() { return 0; }
void smart_grid::grid_clear() {}
void smart_grid::grid_set() {}
void smart_grid::makecursoreditable() {}

// Reports, export and charts.
void smart_grid::grid_graph(SColumn*, const core::Value&, const QString&, int) { not_ready(QStringLiteral("Диаграмма")); }

}  // namespace grid
