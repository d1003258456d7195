// Operations of the grid that belong to areas a later version brings
// (marking and edits, drill-down selections and reports). Each
// says plainly that it is not there yet, or does nothing where the design
// gives it no visible effect.

#include "grid/not_ready.h"
#include "grid/smart_grid.h"

namespace grid {

namespace {
const QString edit_text = QStringLiteral("Правка и выделение записей");
const QString query_text = QStringLiteral("Выборки из таблицы");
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

// Drill-down selections.
void smart_grid::selectquery(cell_box*, int) { not_ready(query_text); }
void smart_grid::selectquery2(cell_box*) { not_ready(query_text); }
void smart_grid::selectquery20(cell_box*) { not_ready(query_text); }
void smart_grid::selectquery21(cell_box*) { not_ready(query_text); }
void smart_grid::selectquery22(cell_box*) { not_ready(query_text); }
void smart_grid::selectquery3(cell_box*) { not_ready(query_text); }
void smart_grid::selectquery30(cell_box*) { not_ready(query_text); }
void smart_grid::selectquery31(cell_box*) { not_ready(query_text); }
void smart_grid::selectquery32(cell_box*) { not_ready(query_text); }
void smart_grid::selectquery4(cell_box*) { not_ready(query_text); }
void smart_grid::selectquery40(cell_box*) { not_ready(query_text); }
void smart_grid::selectquery41(cell_box*) { not_ready(query_text); }
void smart_grid::selectquery42(cell_box*) { not_ready(query_text); }
void smart_grid::selectquery43(cell_box*) { not_ready(query_text); }
void smart_grid::selectquery44(cell_box*) { not_ready(query_text); }
void smart_grid::selectquery5(cell_box*) { not_ready(query_text); }
void smart_grid::selectquery6(cell_box*) { not_ready(query_text); }
void smart_grid::selectquery7(cell_box*) { not_ready(query_text); }
void smart_grid::selectquery8(cell_box*) { not_ready(query_text); }
void smart_grid::sqlparentable(cell_box*) { not_ready(query_text); }
void smart_grid::sqlparentable2(cell_box*) { not_ready(query_text); }
void smart_grid::setsqlvisibility() {}
void smart_grid::sql(cell_box*) { not_ready(query_text); }

// Reports, export and charts.
void smart_grid::grid_graph(SColumn*, const core::Value&, const QString&, int) { not_ready(QStringLiteral("Диаграмма")); }

}  // namespace grid
