// Operations of the grid that belong to areas a later version brings (the
// layout store, the shortcut menu, the period filter, the column dialogs,
// the structured filter, marking and edits, drill-down and reports). Each
// says plainly that it is not there yet, or does nothing where the design
// gives it no visible effect.

#include "grid/not_ready.h"
#include "grid/smart_grid.h"

namespace grid {

namespace {
const QString menu_text = QStringLiteral("Контекстное меню таблицы");
const QString layout_text = QStringLiteral("Хранение настроек колонок");
const QString edit_text = QStringLiteral("Правка и выделение записей");
const QString query_text = QStringLiteral("Выборки из таблицы");
}  // namespace

// Column layout store.
void smart_grid::setdefault() { not_ready(layout_text); }
void smart_grid::save() {}
void smart_grid::load() {}
void smart_grid::saveheader() {}
void smart_grid::renameheadercaption(SColumn*, const QString&) {}
QString smart_grid::getkeygrid() const {
    grid_host_form* h = host();
    QString key = h ? h->FormIdentificator() : QString();
    if (key.isEmpty() && parentWidget()) key = parentWidget()->objectName();
    key += QStringLiteral("_") + objectName();
    return key.toUpper();
}

// Shortcut menu and hot-key help.
void smart_grid::setoption(SHeader*, int, int) {
    if (lc == 1) return;  // only the position is stored
    not_ready(menu_text);
}
void smart_grid::displayshotcutmenu(cell_box* box, int, int) {
    if (!box) return;  // outside a cell: no menu
    not_ready(menu_text);
}
void smart_grid::txtedit(cell_box*) {}
void smart_grid::showhelpwindow() { not_ready(QStringLiteral("Справка по горячим клавишам")); }
void smart_grid::relationship() { not_ready(menu_text); }
void smart_grid::lockoptin(int columns) { set_LockColumns(columns); }
void smart_grid::doreport(int) { not_ready(QStringLiteral("Отчет по таблице")); }
void smart_grid::soption() { not_ready(menu_text); }
void smart_grid::sql2(cell_box*) { not_ready(QStringLiteral("Окно МСФО")); }
void smart_grid::sql3(cell_box*) { not_ready(QStringLiteral("SQL (процедуры аудитора)")); }

// Period filter.
void smart_grid::period(SColumn*) { not_ready(QStringLiteral("Фильтр по периоду")); }

// Column settings dialogs.
void smart_grid::showoption() { not_ready(QStringLiteral("Настройка колонок")); }
void smart_grid::showhidecolumn(SColumn* column, bool visible) {
    if (column) column->set_Visible(visible);
}
void smart_grid::setcolumnsvisibility() { not_ready(QStringLiteral("Настройка колонок")); }
SColumn* smart_grid::columnbyorder(int order) const {
    for (SColumn* c : columns_)
        if (c->ColumnOrder() == order) return c;
    return nullptr;
}

// Structured column filter.
void smart_grid::filter_clear() {}
QString smart_grid::filter_get() { return Total_Filtr; }
void smart_grid::filter_reset() {}
QString smart_grid::column_filter_get(SColumn*) { return {}; }
void smart_grid::column_filter_clear(SColumn*) {}
void smart_grid::column_filter_set(SColumn*, const QString&) { not_ready(QStringLiteral("Структурный фильтр колонки")); }
void smart_grid::column_filtercolorrefresh(SColumn*) {}
char smart_grid::column_fieldtype(SColumn* column) { return column ? column->value_type() : 'U'; }

// Grid editing and marking.
void smart_grid::txtedit2(cell_box*) { not_ready(QStringLiteral("Редактор ячейки")); }
void smart_grid::proc1(int, int) { not_ready(QStringLiteral("Файловый менеджер")); }
void smart_grid::order9(int, int) { not_ready(QStringLiteral("Открытие текстового файла")); }
bool smart_grid::tryclose() { return true; }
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
