/*
 * Builds the row of buttons above a browse window's table and gives each one a fallback action.
 * All clicks reach one shared handler, which charts the grid for Command3 and hands any other
 * button's text to the not-ready notice. A window that supplies its own action for a button
 * registers it with take_over, and the shared handler then stays out of the way. Creation order in
 * the constructor is also the left-to-right order on screen.
 */
#include "browse/grid_br2.h"

#include "grid/not_ready.h"
#include "grid/scolumn.h"
#include "grid/smart_grid.h"
#include "ui/guard.h"
#include "ui/prompts.h"

#include <QPushButton>

namespace browse {

namespace {

// The bar's chart tool: the first chart the grid's menu offers (sums,
// quantities or counts of operations, in the order of their first column),
// on the column that offers it.
void chart_of_grid(QWidget* bar) {
    grid::smart_grid* g = nullptr;
    // Each ancestor is searched through all its descendants, so the grid under the nearest common
    // ancestor wins.
    for (QWidget* w = bar->parentWidget(); w && !g; w = w->parentWidget())
        g = w->findChild<grid::smart_grid*>(QStringLiteral("grdlistdocum"));
    if (!g || !g->cursor()) return;
    static const struct {
        const char* prefix;
        int kind;
    } kinds[] = {{"SUM", 1}, {"AMOUNT", 2}, {"DUPS", 3}};
    // Column order decides, not the order of kinds: with DUPS_A standing before SUM_B, the chart
    // is drawn on DUPS_A. The length test passes over a bare "SUM" but lets a bare "DUPS" or
    // "AMOUNT" through.
    for (grid::SColumn* c : g->columns()) {
        const QString caption = c->SHeader1 ? c->SHeader1->Caption().trimmed() : QString();
        for (const auto& k : kinds)
            if (caption.startsWith(QLatin1String(k.prefix), Qt::CaseInsensitive) && caption.size() > 3) {
                g->grid_graph(c, c->current_value(), caption, k.kind);
                return;
            }
    }
    ui::prompts().box(QStringLiteral("В таблице нет столбцов SUM, AMOUNT или DUPS: строить график не по чему."),
                      QStringLiteral("сообщение"), ui::Icon::Information);
}

}  // namespace

grid_br2::grid_br2(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Grid_br21"));
    auto make = [this](const char* name, const QString& caption, const QString& tip) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(tip);
        b->setAccessibleName(caption);
        buttons_ << b;
        connect(b, &QPushButton::clicked, this, ui::guard([this, b] {
                    // Tested at click time, so take_over works although this connection already
                    // exists; without the test both actions would run.
                    if (taken_.contains(b)) return;
                    if (b == Command3)
                        chart_of_grid(this);
                    else
                        grid::not_ready(b->toolTip().isEmpty() ? b->text() : b->toolTip());
                }));
        return b;
    };
    cmdClose = make("cmdClose", QStringLiteral("Выход"), QStringLiteral("Закрыть окно"));
    Command2 = make("Command2", QStringLiteral("Вопросы"), QStringLiteral("активация вопросов на соответствие"));
    Command5 = make("Command5", QStringLiteral("Обновить"), QStringLiteral("обновление данных"));
    cmdSviaz = make("cmdSviaz", QStringLiteral("Связь"), QStringLiteral("Соединение таблиц"));
    cmdSave = make("cmdSave", QStringLiteral("Экспорт"), QStringLiteral("Экспорт таблицы"));
    Command3 = make("Command3", QStringLiteral("График"), QStringLiteral("График по таблице"));
    Command4 = make("Command4", QStringLiteral("Excel"), QStringLiteral("Таблица в Excel"));
    Command7 = make("Command7", QStringLiteral("Выгрузка"), QStringLiteral("Выгрузка таблицы"));
    setFixedHeight(bar_height);
}

void grid_br2::take_over(QPushButton* b) {
    if (!taken_.contains(b)) taken_ << b;
}

void grid_br2::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    int x = 2;
    for (QPushButton* b : buttons_) {
        // isHidden is true only for a button hidden itself, so buttons still get their places
        // while the window is not yet shown. With the first button hidden, the second moves to x =
        // 2; if the first has keep_place set, the second stays at 88.
        if (b->isHidden() && !b->property("keep_place").toBool()) continue;
        b->setGeometry(x, 2, 84, bar_height - 4);
        x += 86;
    }
}

}  // namespace browse
