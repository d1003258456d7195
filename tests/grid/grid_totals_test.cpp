// The totals row: sums and counts under the column conditions, the
// fallback when the condition is not valid, and its following of the
// grid's column moves, widths and scrolling.
#include "grid_fixture.h"

#include "core/cancel.h"
#include "grid/itog_grid.h"

#include <QScrollBar>

using core::Value;
using grid_test::GridTest;

TEST_F(GridTest, TotalsSumNumbersAndCountTextsUnderTheColumnConditions) {
    table(10);  // amount = 1.25 * i
    auto* w = open();
    grid::smart_grid* g = grid_of(w);
    const int height_before = g->Height();
    g->setaggregatecolumn(g->Columns(2), true);
    grid::itog_grid* t = g->totals_grid();
    ASSERT_TRUE(t);
    EXPECT_EQ(t->objectName(), "grdlistdocum_grdAgr");
    EXPECT_TRUE(t->isVisible());
    EXPECT_EQ(t->total(2), "68.75");
    EXPECT_EQ(g->Aggregate, "SUM(t.amount) AS SColumn2");
    EXPECT_EQ(g->Height(), height_before);  // the hosts keep the grid's height
    EXPECT_EQ(t->y(), g->y() + g->Height() + 2);
    // The totals cursor holds the values too.
    tables::Cursor* tc = tables::session(1).cursor(g->Name_Summ_Grid);
    ASSERT_TRUE(tc);
    EXPECT_DOUBLE_EQ(tc->value("SColumn2").as_double(), 68.75);
    // Text and date columns count; memo and logical ones get no total.
    for (int i : {1, 3, 4, 5}) g->setaggregatecolumn(g->Columns(i), true);
    EXPECT_EQ(t->total(1), "10");
    EXPECT_EQ(t->total(3), "10");
    EXPECT_EQ(t->total(4), "");
    EXPECT_EQ(t->total(5), "");
    EXPECT_FALSE(g->Columns(4)->ViewColumnAggregate);
    EXPECT_EQ(g->Columns(5)->Aggregate, "");
    // A recount after a new condition gives the filtered rows; the grid's
    // own record filter plays no part.
    g->Columns(2)->Filtr_Value = QStringLiteral("amount > 10");
    g->Columns(1)->Filtr_Value = QStringLiteral("name = 'Лютик'");
    g->cursor()->set_filter(QStringLiteral("amount < 3"));
    g->setaggregatecolumn(g->Columns(2), true);
    EXPECT_EQ(g->Total_Filtr, "name = 'Лютик' AND amount > 10");
    EXPECT_EQ(t->total(2), "11.25");  // row 9 only
    EXPECT_EQ(t->total(1), "1");
    EXPECT_EQ(g->cursor()->filter_text(), "amount < 3");
    // The outer filter joins in.
    g->Outer_Filter = QStringLiteral("amount > 100");
    g->setaggregatecolumn(g->Columns(2), true);
    EXPECT_EQ(t->total(2), "0.00");
    // An OR in a column condition stays under the outer filter: row 1 is outside it.
    g->Columns(1)->Filtr_Value.clear();
    g->Columns(2)->Filtr_Value = QStringLiteral("amount < 2 OR amount > 12");
    g->Outer_Filter = QStringLiteral("amount > 5");
    g->setaggregatecolumn(g->Columns(2), true);
    EXPECT_EQ(t->total(2), "12.50");  // row 10 only
    g->Outer_Filter.clear();
    // Hiding every total removes the row and gives the grid its height back.
    g->clearaggregate();
    EXPECT_EQ(g->totals_grid(), nullptr);
    EXPECT_EQ(g->Height(), height_before);
    EXPECT_FALSE(g->Columns(2)->ViewColumnAggregate);
}

TEST_F(GridTest, AnInvalidConditionCountsAllRowsAndSaysSo) {
    table(4);
    auto* w = open();
    grid::smart_grid* g = grid_of(w);
    g->Columns(2)->Filtr_Value = QStringLiteral("amount +");  // not an expression
    g->setaggregatecolumn(g->Columns(2), true);
    ASSERT_TRUE(g->totals_grid());
    EXPECT_EQ(g->totals_grid()->total(2), "12.50");
    EXPECT_FALSE(g->totals_grid()->toolTip().isEmpty());
    bool said = false;
    for (const auto& r : prompts->records())
        said |= r.kind == ui::ScriptedPrompts::Record::Wait && r.text.contains(QStringLiteral("без фильтра"));
    EXPECT_TRUE(said);
    g->Columns(2)->Filtr_Value = QStringLiteral("amount");  // not logical
    g->setaggregatecolumn(g->Columns(2), true);
    EXPECT_EQ(g->totals_grid()->total(2), "12.50");
    g->Columns(2)->Filtr_Value = QStringLiteral("amount > 2");
    g->setaggregatecolumn(g->Columns(2), true);
    EXPECT_EQ(g->totals_grid()->total(2), "11.25");
    EXPECT_TRUE(g->totals_grid()->toolTip().isEmpty());
}

TEST_F(GridTest, SwitchingTheLastTotalOffRemovesTheRow) {
    table(3);
    auto* w = open();
    grid::smart_grid* g = grid_of(w);
    g->setaggregatecolumn(g->Columns(2));
    ASSERT_TRUE(g->totals_grid());
    g->setaggregatecolumn(g->Columns(2));  // shown and not kept: off
    EXPECT_EQ(g->totals_grid(), nullptr);
    // A column whose total does not fit its type alone: no row at all.
    g->setaggregatecolumn(g->Columns(5), true);
    EXPECT_EQ(g->totals_grid(), nullptr);
    // All columns at once: the ones that can total.
    g->setaggregatecolumnall(nullptr, true);
    ASSERT_TRUE(g->totals_grid());
    EXPECT_TRUE(g->Columns(1)->ViewColumnAggregate);
    EXPECT_TRUE(g->Columns(3)->ViewColumnAggregate);
    EXPECT_FALSE(g->Columns(4)->ViewColumnAggregate);
    EXPECT_EQ(g->totals_grid()->total(2), "7.50");
}

TEST_F(GridTest, TotalsFollowColumnMovesWidthsAndScrolling) {
    table(3);
    auto* w = open(QStringLiteral("t"), QSize(500, 400));
    grid::smart_grid* g = grid_of(w);
    for (grid::SColumn* c : g->columns()) c->set_Width(150);
    g->setaggregatecolumn(g->Columns(2), true);
    grid::itog_grid* t = g->totals_grid();
    ASSERT_TRUE(t);
    QHeaderView* th = t->horizontalHeader();
    EXPECT_EQ(th->sectionSize(1), 150);
    // A drag of column 2 to the front: the totals column goes with it.
    g->horizontalHeader()->moveSection(1, 0);
    EXPECT_EQ(th->visualIndex(1), 0);
    EXPECT_EQ(th->visualIndex(0), 1);
    // The user widens the front column: the totals column in that place follows.
    g->horizontalHeader()->resizeSection(1, 210);
    EXPECT_EQ(th->sectionSize(1), 210);
    // Scrolling sideways moves the totals by as many columns.
    g->horizontalScrollBar()->setValue(2);
    QApplication::processEvents();
    EXPECT_EQ(t->horizontalScrollBar()->value(), g->horizontalScrollBar()->value());
    EXPECT_EQ(t->first_visible_column(), g->LeftColumn());
    // The active column's totals cell is highlighted.
    g->setCurrentIndex(g->grid_model()->index(0, 2));
    EXPECT_EQ(t->column_color(3), QColor(160, 255, 255));
    EXPECT_EQ(t->column_color(2), QColor(255, 255, 255));
    g->setCurrentIndex(g->grid_model()->index(0, 1));
    EXPECT_EQ(t->column_color(2), QColor(160, 255, 255));
    EXPECT_EQ(t->column_color(3), QColor(255, 255, 255));
}

TEST_F(GridTest, ClosingTheWindowTakesTheTotalsCursorAndLeavesTheTable) {
    table(3);
    auto* w = open();
    grid::smart_grid* g = grid_of(w);
    w->close();  // no totals were shown: nothing else may close
    QApplication::processEvents();
    EXPECT_TRUE(tables::session(1).used("t"));
    w = open();
    g = grid_of(w);
    g->setaggregatecolumn(g->Columns(2), true);
    const QString totals = g->Name_Summ_Grid;
    ASSERT_TRUE(tables::session(1).used(totals));
    w->close();
    QApplication::processEvents();
    EXPECT_FALSE(tables::session(1).used(totals));
    EXPECT_TRUE(tables::session(1).used("t"));
}

namespace {
// Presses Esc when the recount's wait message shows.
class EscOnRecount : public ui::ScriptedPrompts {
public:
    void wait(const QString& text, double timeout_s) override {
        ui::ScriptedPrompts::wait(text, timeout_s);
        if (text == QStringLiteral("ждите, идет пересчет итоговых значений")) core::request_cancel();
    }
};
}  // namespace

TEST_F(GridTest, EscStopsTheRecountAndLeavesTheTableAsItWas) {
    auto& c = tables::session(1).create_table(path("n"), {{"who", 'C', 10, 0, true}, {"sum", 'N', 10, 2}},
                                              {.alias = "n", .area = 0});
    c.append({Value::text("a"), Value::number(1)});
    c.append({Value::null('C'), Value::number(2)});
    c.index_on("sum", "sum", true);
    c.set_filter(QStringLiteral("sum > 0"));
    auto* w = open(QStringLiteral("n"));
    grid::smart_grid* g = grid_of(w);
    // Counts of a column that holds nulls leave the nulls out.
    g->setaggregatecolumn(g->Columns(1), true);
    ASSERT_TRUE(g->totals_grid());
    EXPECT_EQ(g->totals_grid()->total(1), "1");
    g->clearaggregate();
    auto esc = std::make_shared<EscOnRecount>();
    ui::set_prompts(esc);
    core::set_cancel_handler([] { return true; });
    g->setaggregatecolumn(g->Columns(1), true);
    core::set_cancel_handler({});
    core::clear_cancel();
    EXPECT_EQ(g->totals_grid(), nullptr);  // stopped: no totals row
    EXPECT_EQ(c.filter_text(), "sum > 0");
    EXPECT_EQ(c.order_tag(), "SUM");
    EXPECT_TRUE(c.descending());
}
