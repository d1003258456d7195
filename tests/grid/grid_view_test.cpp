// The grid through its host window: columns, geometry, row colours, the
// relation condition and the row and column change handling.
#include "grid_fixture.h"

#include "grid/itog_grid.h"
#include "core/vars.h"
#include "tables/row_set.h"

#include <QLineEdit>

using core::Value;
using grid_test::GridTest;

TEST_F(GridTest, ColumnsComeFromTheFieldsBoundToAliasAndField) {
    table(5);
    auto* w = open();
    ASSERT_TRUE(w);
    grid::smart_grid* g = grid_of(w);
    EXPECT_EQ(g->objectName(), "grdlistdocum");
    ASSERT_EQ(g->ColumnCount(), 5);
    EXPECT_EQ(g->Columns(1)->objectName(), "SColumn1");
    EXPECT_EQ(g->Columns(2)->ControlSource(), "t.amount");
    EXPECT_EQ(g->Columns(2)->Caption_Original(), "amount");
    EXPECT_EQ(g->Columns(2)->SHeader1->ToolTipText(), "amount");
    EXPECT_EQ(g->Columns(1)->SText1->objectName(), "SText1");
    EXPECT_EQ(g->Columns(1)->SText1->column(), g->Columns(1));
    EXPECT_EQ(g->Columns(3)->font_text(), "Arial,8,");
    settle(g);
    grid::GridModel* m = g->grid_model();
    ASSERT_EQ(m->rowCount(), 5);
    EXPECT_EQ(m->data(m->index(0, 0), Qt::DisplayRole).toString(), "Лютик");
    EXPECT_EQ(m->data(m->index(1, 1), Qt::DisplayRole).toString(), "2.50");
    EXPECT_EQ(m->data(m->index(0, 2), Qt::DisplayRole).toString(), "02.01.2024");
    EXPECT_EQ(m->data(m->index(1, 4), Qt::CheckStateRole).toInt(), int(Qt::Checked));
    EXPECT_EQ(m->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), "amount");
    EXPECT_EQ(g->Total_Filtr2, "(None)");
    EXPECT_FALSE(g->cr_SelectedRecords.isEmpty());
    EXPECT_NE(g->cr_SelectedRecords, g->cr_SelectedRecNo);
    // An alias that is not open: nothing of the earlier table stays bound.
    g->set_RecordSource(QStringLiteral("nosuch"));
    EXPECT_EQ(g->ColumnCount(), 0);
    EXPECT_EQ(g->grid_model()->rowCount(), 0);
    EXPECT_EQ(g->rows(), nullptr);
}

TEST_F(GridTest, ShownTableColumnsShareTheWindowsWidth) {
    // The window is not laid out when the table is bound: the columns still
    // get (window width - 40) / fields each, not a share of an unsized panel.
    table(5);
    auto* w = qobject_cast<grid::grid_window*>(
        ui::forms().open(QStringLiteral("grid_window"), {Value::text(QStringLiteral("t")), Value::number(1)}));
    ASSERT_TRUE(w);
    grid::smart_grid* g = grid_of(w);
    for (grid::SColumn* c : g->columns()) EXPECT_EQ(c->Width(), (w->width() - 1 - 40) / 5);
}

TEST_F(GridTest, HeightFollowsTheWindowWhateverIsAssigned) {
    table(3);
    auto* w = open(QStringLiteral("t"), QSize(800, 600));
    grid::smart_grid* g = grid_of(w);
    EXPECT_EQ(g->Height(), 544);
    g->set_Height(100);
    EXPECT_EQ(g->Height(), 544);
    // A window lower than MinHeight: MinHeight counts.
    g->MinHeight = 700;
    g->set_Height(5);
    EXPECT_EQ(g->Height(), 644);
    // MinHeight not positive: the current height less DeltaY.
    g->MinHeight = 0;
    g->DeltaY = 20;
    g->set_Height(5);
    EXPECT_EQ(g->Height(), 624);
}

TEST_F(GridTest, WidthChangesSpreadOverResizableColumns) {
    table(3);
    auto* w = open();
    grid::smart_grid* g = grid_of(w);
    for (grid::SColumn* c : g->columns()) c->set_Width(100);
    g->Columns(1)->IsResize = true;
    g->Columns(3)->IsResize = true;
    g->Columns(3)->MinWidth = 98;
    const int base = g->Width();
    struct Step {
        int delta, first, third;
    } steps[] = {{7, 103, 103}, {-7, 100, 100}, {-5, 98, 98}, {-10, 93, 98}};
    for (const Step& s : steps) {
        g->set_Width(g->Width() + s.delta);
        EXPECT_EQ(g->Columns(1)->Width(), s.first) << s.delta;
        EXPECT_EQ(g->Columns(2)->Width(), 100) << s.delta;  // not resizable
        EXPECT_EQ(g->Columns(3)->Width(), s.third) << s.delta;
    }
    // A column the user may not resize takes no share.
    g->Columns(3)->Resizable = false;
    g->set_Width(g->Width() + 6);
    EXPECT_EQ(g->Columns(1)->Width(), 99);
    // A hidden window changes no column widths.
    w->hide();
    g->set_Width(base + 200);
    EXPECT_EQ(g->Columns(1)->Width(), 99);
    // Missing widths count as 0.
    g->resizeallcolumns(Value(), Value::number(10));
    EXPECT_EQ(g->Columns(1)->Width(), 109);
}

TEST_F(GridTest, RowColoursMarkTheBindingsCurrentRecordAndTheMarkedOnes) {
    auto& c = table(6);
    c.go(3);
    auto* w = open();
    grid::smart_grid* g = grid_of(w);
    settle(g);
    grid::GridModel* m = g->grid_model();
    auto back = [&](int row) { return m->data(m->index(row, 0), Qt::BackgroundRole).value<QColor>(); };
    // The window colours by default; the current row is the record current at binding.
    EXPECT_EQ(g->CurrentRow(), 3);
    EXPECT_EQ(back(2), QColor(232, 232, 232));
    EXPECT_EQ(back(1), QColor(255, 255, 255));
    // Marked rows win over the current row.
    g->SelectedRecNo = QStringLiteral("<3><5>");
    m->recolor();
    EXPECT_EQ(back(2), QColor(106, 188, 215));
    EXPECT_EQ(back(4), QColor(106, 188, 215));
    // Without multi-select the marks do not colour; colours are taken at binding.
    g->IsMultiSelect = false;
    g->RowColor = QStringLiteral("1,2,3");
    EXPECT_EQ(back(4), QColor(106, 188, 215));
    g->set_RecordSource(QStringLiteral("t"));
    EXPECT_EQ(back(4), QColor(255, 255, 255));
    EXPECT_EQ(back(2), QColor(1, 2, 3));
    // Off: no rule at all.
    g->DefaultColoring = false;
    g->set_RecordSource(QStringLiteral("t"));
    EXPECT_EQ(back(2), QColor(255, 255, 255));
    EXPECT_EQ(grid::color_of(QStringLiteral("232,232,232")), QColor(232, 232, 232));
    EXPECT_EQ(grid::color_of(QStringLiteral("bad")), QColor(0, 0, 0));
}

TEST_F(GridTest, TheCursorFollowsTheGridRowAndRecnoIsRemembered) {
    auto& c = table(10);
    auto* w = open();
    grid::smart_grid* g = grid_of(w);
    settle(g);
    g->setFocus();
    g->setCurrentIndex(g->grid_model()->index(6, 1));
    EXPECT_EQ(c.recno(), 7);
    EXPECT_EQ(g->Recno, 7);
    QTest::keyClick(g, Qt::Key_Down);
    EXPECT_EQ(c.recno(), 8);
    EXPECT_EQ(g->ActiveColumn(), 2);
    EXPECT_EQ(g->ActiveRow(), 8);
    g->go_record(2);
    EXPECT_EQ(g->ActiveRow(), 2);
    EXPECT_EQ(c.recno(), 2);
}

TEST_F(GridTest, RelationConditionOfTheFirstRelatedTable) {
    auto& t = table(4);
    t.index_on("name", "name");
    auto& p1 = tables::session(1).create_table(path("p1"), {{"code", 'C', 10}, {"n", 'N', 5}, {"d", 'D'}},
                                               {.alias = "p1", .area = 0});
    p1.append({Value::text("O'Neil  "), Value::number(3), Value::date(QDate(2015, 6, 5))});
    auto& p2 = tables::session(1).create_table(path("p2"), {{"code", 'C', 10}}, {.alias = "p2", .area = 0});
    p2.append({Value::text("other")});
    auto* w = open();
    grid::smart_grid* g = grid_of(w);
    EXPECT_EQ(g->getrelationfilter(), "");  // nothing points at t
    p2.set_relation("code", "t");
    p1.set_relation("code", "t");
    p1.go_top();
    p2.go_top();
    // The first in the engine's alias order (p1 has the lower work area) wins
    // though its relation was set later; the value keeps its blanks.
    EXPECT_EQ(g->getrelationfilter(), "name=\"O'Neil    \"");
    p1.clear_relations();
    EXPECT_EQ(g->getrelationfilter(), "name='other     '");
    p2.clear_relations();
    // Numbers and dates.
    p1.clear_relations();
    t.index_on("amount", "amount");
    p1.set_relation("n", "t");
    EXPECT_EQ(g->getrelationfilter(), "amount=3");
    t.set_order("");
    // No controlling index: the relation goes by record number.
    EXPECT_EQ(g->getrelationfilter(), "RECNO()=3");
    p1.clear_relations();
    t.index_on("dt", "dt");
    p1.set_relation("d", "t");
    EXPECT_EQ(g->getrelationfilter(), "dt={^2015.6.5}");
}

TEST_F(GridTest, CellSelectionFillsTheSearchBoxOnlyWhenBlank) {
    table(3);
    auto* w = open();
    grid::smart_grid* g = grid_of(w);
    grid::SColumn* col = g->Columns(1);
    QLineEdit* t1 = w->panel()->text1();
    col->SText1->MouseUp(QStringLiteral("Рома"), 2);
    EXPECT_EQ(g->SelText, "Рома");
    EXPECT_EQ(g->SelStart, 2);
    EXPECT_EQ(t1->text(), "Рома");
    col->SText1->MouseUp(QStringLiteral("шка"), 4);
    EXPECT_EQ(g->SelText, "шка");
    EXPECT_EQ(t1->text(), "Рома");
    col->SText1->MouseUp(QString(), 1);  // no selection: only the position moves
    EXPECT_EQ(g->SelText, "шка");
    EXPECT_EQ(g->SelStart, 1);
    // A click records the cell box for the query windows.
    col->SText1->Click();
    EXPECT_EQ(g->CurrentColumn.data(), col->SText1);
    EXPECT_EQ(core::vars().get("CurrentColumn").as_object(), col->SText1);
}

TEST_F(GridTest, FilterTextOnTheHeaderTooltip) {
    table(2);
    auto* w = open();
    grid::smart_grid* g = grid_of(w);
    grid::SColumn* col = g->Columns(2);
    col->SHeader1->ToolTipTextOld = QString();
    col->Filtr_Not = true;
    col->Filtr_Column_Assign(QStringLiteral("  x  "));
    EXPECT_EQ(col->Filtr_Column(), "x");
    EXPECT_EQ(col->SHeader1->ToolTipText(), "ФИЛЬТР: НЕ x");
    col->SHeader1->ToolTipTextOld = QStringLiteral("Сумма");
    col->Filtr_Column_Assign(QStringLiteral("x"));
    EXPECT_EQ(col->SHeader1->ToolTipText(), "Сумма; ФИЛЬТР: НЕ x");
    col->Filtr_Column_Assign(QString());
    EXPECT_EQ(col->SHeader1->ToolTipText(), "Сумма");
}

TEST_F(GridTest, StructureOfTheRecordSource) {
    table(1);
    auto* w = open();
    grid::smart_grid* g = grid_of(w);
    g->viewdatasource(Value::number(2));
    const auto boxes = prompts->boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Структура таблицы T");  // the engine names aliases in capitals
    EXPECT_EQ(boxes[0].message.icon, ui::Icon::Exclamation);
    const QStringList lines = boxes[0].text.split(QLatin1Char('\r'));
    ASSERT_EQ(lines.size(), 7);
    EXPECT_EQ(lines[0], "\tN.\tName\t\t\t\t\tТype\tLen");
    EXPECT_EQ(lines[1], QString(70, QLatin1Char('-')));
    EXPECT_TRUE(lines[3].startsWith("\t2.\tAMOUNT\t")) << lines[3].toStdString();
    EXPECT_TRUE(lines[3].endsWith("\tN\t(12,2)"));
    EXPECT_TRUE(lines[4].endsWith("\tD\t(8)"));
    // Mode 1 opens a table view on it.
    g->viewdatasource();
    EXPECT_EQ(ui::forms().find_by_class("grid_window").size(), 2);
}
