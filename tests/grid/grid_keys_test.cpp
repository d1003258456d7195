// The cell keys of the grid, pressed through the window as the user does.
#include "grid_fixture.h"

#include "core/vars.h"

#include "grid/cell_delegate.h"
#include "grid/itog_grid.h"
#include "tables/row_set.h"

#include <QKeyEvent>

using core::Value;
using grid_test::GridTest;

namespace {

// Whether the find and filter box was asked for (it says so while it is not
// there, or it is shown).
bool find_box_opened(grid::grid_window* w, ui::ScriptedPrompts& p) {
    if (QWidget* box = w->panel()->Ctl_FF(); box && box->isVisible()) return true;
    for (const auto& r : p.records())
        if (r.kind == ui::ScriptedPrompts::Record::Box && r.text.contains(QStringLiteral("поиска и фильтра")))
            return true;
    return false;
}

}  // namespace

TEST_F(GridTest, AltDownAndAltUpSortByTheCurrentColumn) {
    table(5);
    auto* w = open();
    grid::smart_grid* g = grid_of(w);
    settle(g);
    g->setFocus();
    g->setCurrentIndex(g->grid_model()->index(0, 1));
    QTest::keyClick(g, Qt::Key_Down, Qt::AltModifier);
    grid::SColumn* amount = g->Columns(2);
    EXPECT_EQ(amount->Order_Direct, "A");
    EXPECT_EQ(amount->Key_Order_Asc, QStringLiteral("t.amount").leftJustified(50));
    EXPECT_EQ(g->Total_Key_Index, "t.amount");
    EXPECT_EQ(shown(g), (std::vector<qint64>{1, 2, 3, 4, 5}));
    // Twice: the sort goes.
    QTest::keyClick(g, Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(amount->Order_Direct, "");
    EXPECT_EQ(g->Count_Column_Index, 0);
    // Alt+Up: the descending key of the control source.
    QTest::keyClick(g, Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(amount->Key_Order_Desc, "Revers(t.amount)");
    EXPECT_EQ(amount->Order_Direct, "D");
    EXPECT_EQ(shown(g), (std::vector<qint64>{5, 4, 3, 2, 1}));
    // Another column replaces the sort; a key set earlier stays in use.
    g->Columns(1)->Key_Order_Asc = QStringLiteral("UPPER(name)");
    g->setCurrentIndex(g->grid_model()->index(0, 0));
    QTest::keyClick(g, Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(amount->Order_Direct, "");
    EXPECT_EQ(g->Total_Key_Index, "UPPER(name)");
}

TEST_F(GridTest, TypedCharactersOpenTheFindBoxOnlyInReadOnlyCells) {
    table(3);
    auto* w = open();
    grid::smart_grid* g = grid_of(w);
    settle(g);
    g->setFocus();
    g->setCurrentIndex(g->grid_model()->index(0, 0));
    grid::SColumn* col = g->Columns(1);
    // With Ctrl or Alt held, printable keys do not open it.
    QTest::keyClick(g, Qt::Key_A, Qt::AltModifier);
    EXPECT_FALSE(find_box_opened(w, *prompts));
    // A writable cell takes the letter itself.
    col->ReadOnly = false;
    EXPECT_FALSE(col->SText1->KeyPress('a', 0));
    EXPECT_FALSE(find_box_opened(w, *prompts));
    col->ReadOnly = true;
    // AutoFindAndFiltr off, or a column neither filtered nor sorted.
    g->AutoFindAndFiltr = false;
    EXPECT_FALSE(col->SText1->KeyPress('a', 0));
    g->AutoFindAndFiltr = true;
    col->IsFiltred = false;
    col->IsOrdered = false;
    EXPECT_FALSE(col->SText1->KeyPress('a', 0));
    col->IsFiltred = true;
    col->IsOrdered = true;
    // "=" in a text cell with IsAggregate 1 does nothing, and is swallowed.
    EXPECT_TRUE(col->SText1->KeyPress('=', 0));
    EXPECT_FALSE(find_box_opened(w, *prompts));
    EXPECT_EQ(g->totals_grid(), nullptr);
    // A Cyrillic letter (Windows-1251 code) with Shift opens it.
    QKeyEvent ef(QEvent::KeyPress, 0x0424, Qt::ShiftModifier, QStringLiteral("Ф"));
    QApplication::sendEvent(g, &ef);
    EXPECT_TRUE(find_box_opened(w, *prompts));
}

TEST_F(GridTest, EqualsKeyInMemoCellsAndWithoutAggregates) {
    table(3);
    auto* w = open();
    grid::smart_grid* g = grid_of(w);
    settle(g);
    // The memo box switches the column's total.
    grid::SColumn* amount = g->Columns(2);
    auto* memo = new grid::edit(amount);
    amount->set_CurrentControl(memo);
    EXPECT_TRUE(memo->KeyPress('=', 0));
    ASSERT_TRUE(g->totals_grid());
    EXPECT_EQ(g->totals_grid()->total(2), "7.50");
    // IsAggregate 0: "=" is a character like any other.
    grid::SColumn* name = g->Columns(1);
    name->IsAggregate = Value::number(0);
    EXPECT_TRUE(name->SText1->KeyPress('=', 0));
    EXPECT_TRUE(find_box_opened(w, *prompts));
}

TEST_F(GridTest, EscStopsTheCountAndOtherKeysMoveTheCell) {
    table(100000);
    auto* w = open();
    grid::smart_grid* g = grid_of(w);
    settle(g);
    g->setFocus();
    g->setCurrentIndex(g->grid_model()->index(0, 0));
    QTest::keyClick(g, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(g->ActiveRow(), 100000);
    QTest::keyClick(g, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(g->ActiveRow(), 1);
    // A count in progress shows the rows found so far; Esc stops it and they stay.
    // (A condition that reads a variable is examined on this thread, in slices.)
    core::vars().declare_public(QStringLiteral("gridtest_on"), Value::logical(true));
    g->cursor()->set_filter(QStringLiteral("LIKE('*7*', note) AND m.gridtest_on"));
    g->reset_rows();
    ASSERT_FALSE(g->grid_model()->complete());
    EXPECT_TRUE(w->panel()->count_text().contains(QStringLiteral("подсчет")));
    const qint64 known = g->grid_model()->rowCount();
    EXPECT_GT(known, 0);
    QTest::keyClick(g, Qt::Key_Escape);
    EXPECT_TRUE(g->grid_model()->complete());
    EXPECT_TRUE(g->rows()->cancelled());
    EXPECT_TRUE(w->panel()->count_text().contains(QStringLiteral("подсчет прерван")));
    QApplication::processEvents();
    EXPECT_GE(g->grid_model()->rowCount(), known);
    EXPECT_LT(g->grid_model()->rowCount(), 40951);  // fewer than all 40951 matches
    EXPECT_EQ(g->grid_model()->data(g->grid_model()->index(0, 3), Qt::DisplayRole).toString(), "заметка 7");
}

// In the cell's text box, as after a click in the cell: Alt+Down sorts, the
// second press gives back record order, each reaching the grid whatever the
// box holds.
TEST_F(GridTest, AltDownTwiceInTheCellsTextBoxSortsAndGivesBackRecordOrder) {
    table(5);
    auto* w = open();
    w->show();
    grid::smart_grid* g = grid_of(w);
    settle(g);
    g->setCurrentIndex(g->grid_model()->index(2, 1));
    QApplication::processEvents();
    auto* box = qobject_cast<grid::cell_text*>(g->indexWidget(g->currentIndex()));
    ASSERT_TRUE(box);
    box->setFocus(Qt::MouseFocusReason);
    box->setSelection(0, 2);
    ASSERT_TRUE(box->hasFocus());
    grid::SColumn* amount = g->Columns(2);
    auto press = [&] {
        QWidget* target = QApplication::focusWidget();
        ASSERT_TRUE(target);
        QTest::keyClick(target, Qt::Key_Down, Qt::AltModifier);
        QApplication::processEvents();
    };
    press();
    EXPECT_EQ(amount->Order_Direct, "A");
    EXPECT_EQ(g->Count_Column_Index, 1);
    press();
    EXPECT_EQ(amount->Order_Direct, "");
    EXPECT_EQ(g->Count_Column_Index, 0);
    EXPECT_EQ(shown(g), (std::vector<qint64>{1, 2, 3, 4, 5}));
    press();
    EXPECT_EQ(amount->Order_Direct, "A") << "and a third sorts again";
}
