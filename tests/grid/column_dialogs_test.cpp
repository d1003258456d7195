// The column settings dialogs: the options dialog applied and cancelled,
// its enabled states, moves, fonts and colours, and the visibility dialog.
#include "grid_menu_fixture.h"

#include "grid/column_dialogs.h"
#include "grid/itog_grid.h"
#include "grid/period2.h"
#include "grid/yes.h"

#include <QApplication>
#include <QDateEdit>
#include <QListWidget>
#include <QPushButton>

using core::Value;
using grid_test::MenuTest;

namespace {

// Each test queues its handler before it makes the call that opens the dialog. The handler runs
// while that call is still in progress, so checks placed after the call see the grid as the closed
// dialog left it.
class DialogTest : public MenuTest {
protected:
    // The choosers are set through free functions and so outlive the test object. Passing an empty
    // one here keeps a lambda of this test from answering in the next test.
    void TearDown() override {
        grid::set_font_chooser({});
        grid::set_color_chooser({});
        MenuTest::TearDown();
    }
    // Hands the dialog to drive once it is up. The handler has to close the dialog itself, which
    // is why each one ends by clicking OK or Cancel.
    void options(std::function<void(grid::grid_property*)> drive) {
        prompts->expect_modal(QStringLiteral("grid_property"),
                              [drive](QWidget* w) { drive(qobject_cast<grid::grid_property*>(w)); });
    }
};

}  // namespace

TEST_F(DialogTest, OptionsDialogOpensOnTheColumnAndAppliesOnlyAfterOk) {
    table(3);
    auto* g = grid_of(open());
    // 90 is a value set only here, so it proves both that the spinner is filled from the column
    // and that Cancel leaves the column alone.
    g->Columns(2)->set_Width(90);
    // Opened from the menu on column 2: its row is current and shown.
    options([](grid::grid_property* d) {
        EXPECT_EQ(d->current(), 2);
        EXPECT_EQ(d->spnWColumn->value(), 90);
        EXPECT_EQ(d->txtCaption->text(), "amount");
        EXPECT_EQ(d->txtFont->text(), "Arial,8,N");
        EXPECT_EQ(d->spnWColumn->minimum(), 10);
        EXPECT_EQ(d->spnWColumn->maximum(), 2048);
        EXPECT_EQ(d->spnHeaderHeight->minimum(), 18);
        EXPECT_EQ(d->spnRowHeight->minimum(), 15);
        d->spnWColumn->setValue(150);
        d->txtCaption->setText("Сумма");
        // Setting the text from code does not take the focus out of the field, so the step that
        // normally follows typing is called by hand.
        d->txtCaption_Valid();
        d->cmdCancel->click();
    });
    menu_on(g, 2, "настройка сетки ...", "tools");
    EXPECT_EQ(g->Columns(2)->Width(), 90);
    EXPECT_EQ(g->Columns(2)->SHeader1->Caption(), "amount");
    // The same changes with OK, plus a move up, a hidden row and a grid-wide height.
    options([](grid::grid_property* d) {
        d->spnWColumn->setValue(150);
        // The blanks around the caption must be dropped: the list row and, after OK, both the
        // header and the original caption read "Сумма".
        d->txtCaption->setText("  Сумма  ");
        d->txtCaption_Valid();
        d->cmdUp_Click();  // amount to position 1; its caption moves with it
        EXPECT_EQ(d->current(), 1);
        EXPECT_EQ(d->lstSetColumns->item(0)->text(), "Сумма");
        // Only rows 1 and 2 changed places, so row 3 still stands for column 3, the one expected
        // to be hidden below.
        d->set_current(3);
        d->cmdHide_Click();
        d->spnHeaderHeight->setValue(40);
        d->cmdOK->click();
    });
    // Columns(i) keeps its index whatever the order; a move shows only in ColumnOrder(). After the
    // swap Columns(2) has order 1 and Columns(1) has order 2.
    g->showoption(g->Columns(2));
    EXPECT_EQ(g->Columns(2)->Width(), 150);
    EXPECT_EQ(g->Columns(2)->SHeader1->Caption(), "Сумма");
    EXPECT_EQ(g->Columns(2)->Caption_Original(), "Сумма");
    EXPECT_EQ(g->Columns(2)->ColumnOrder(), 1);
    EXPECT_EQ(g->Columns(1)->ColumnOrder(), 2);
    EXPECT_FALSE(g->Columns(3)->Visible());
    EXPECT_EQ(g->HeaderHeight(), 40);
    // A second opening lists the columns in their new order.
    options([](grid::grid_property* d) {
        // List items count from 0, while current(), Columns() and ColumnOrder() count from 1. So
        // item(2) is the third position, held by the hidden column 3.
        EXPECT_EQ(d->lstSetColumns->item(0)->text(), "Сумма");
        EXPECT_EQ(d->lstSetColumns->item(2)->checkState(), Qt::Unchecked);
        d->cmdCancel->click();
    });
    g->showoption(g->Columns(1));
    EXPECT_TRUE(prompts->failures().isEmpty()) << prompts->failures().join("; ").toStdString();
}

TEST_F(DialogTest, HideStaysOffForTheLastShownAndForLockedRows) {
    table(1);
    auto* g = grid_of(open());
    // Columns 1 and 2 are the two left visible of the five, and column 1 is locked. Hiding column
    // 2 therefore leaves a single shown row.
    for (int i : {3, 4, 5}) g->Columns(i)->set_Visible(false);
    g->Columns(1)->IsNotHide = true;
    options([](grid::grid_property* d) {
        d->set_current(1);
        EXPECT_FALSE(d->cmdHide->isEnabled());  // locked
        d->set_current(2);
        // Row 2 may be hidden because row 1 is still checked. Once it is hidden, row 1 is both
        // locked and the last one shown, and the button stays off for it.
        EXPECT_TRUE(d->cmdHide->isEnabled());
        d->cmdHide_Click();
        d->set_current(1);
        EXPECT_FALSE(d->cmdHide->isEnabled());
        d->set_current(3);
        EXPECT_TRUE(d->cmdShow->isEnabled());
        EXPECT_FALSE(d->cmdUp->isEnabled() && d->current() == 1);
        // Row 5 is the last of the five, so there is nothing below to move it past.
        d->set_current(5);
        EXPECT_FALSE(d->cmdDown->isEnabled());
        // At this point only row 1 is checked. Row 2, hidden a few steps above, is turned back on
        // together with rows 3 to 5, which is why columns 2 and 4 are visible after OK.
        d->reversall();  // checks the unchecked, never unchecks the locked one
        EXPECT_EQ(d->lstSetColumns->item(0)->checkState(), Qt::Checked);
        EXPECT_EQ(d->lstSetColumns->item(1)->checkState(), Qt::Checked);
        d->cmdOK->click();
    });
    g->showoption(g->Columns(1));
    EXPECT_TRUE(g->Columns(1)->Visible());
    EXPECT_TRUE(g->Columns(2)->Visible());
    EXPECT_TRUE(g->Columns(4)->Visible());
}

TEST_F(DialogTest, FontsAndColoursFollowTheirDialogsAndTheFontLock) {
    table(1);
    auto* g = grid_of(open());
    // The lock has to be set before the dialog opens. It is tested in two ways: the font button is
    // off on row 3, and the command that sets the font for all rows passes column 3 by.
    g->Columns(3)->FontChangeAllow = false;
    // Takes the place of the interactive font dialog. A font travels as one "name,size,style"
    // string, so "Courier New,11,BI" must arrive in the columns as FontName "Courier New",
    // FontSize 11 and FontItalic set.
    grid::set_font_chooser([](QWidget*, const QString& start) {
        EXPECT_EQ(start, "Arial,8,N");
        return QStringLiteral("Courier New,11,BI");
    });
    // The optional separates a choice from a cancel: a filled one is a chosen colour, an empty one
    // means nothing was picked. Black therefore cannot be mistaken for no answer.
    grid::set_color_chooser([](QWidget*, const QColor&) { return std::optional<QColor>(QColor(0, 0, 0)); });
    options([](grid::grid_property* d) {
        d->set_current(1);
        d->cmdSelFont_Click();
        EXPECT_EQ(d->txtFont->text(), "Courier New,11,BI");
        // Spreads the font of the current row, row 1, to the others. Column 2 is never selected in
        // this dialog, so its size 11 and italics can come only from here.
        d->cmdSetAllFont_Click();
        d->Cmdformtoolbar1_Click();  // black is a colour too
        d->cmdSelColorLine_Click();
        d->set_current(3);
        EXPECT_FALSE(d->cmdSelFont->isEnabled());
        d->cmdOK->click();
    });
    g->showoption(g->Columns(1));
    EXPECT_EQ(g->Columns(1)->FontName, "Courier New");
    EXPECT_EQ(g->Columns(2)->FontSize, 11);
    EXPECT_TRUE(g->Columns(2)->FontItalic);
    EXPECT_EQ(g->Columns(3)->FontName, "Arial");  // its font is locked
    EXPECT_EQ(g->Columns(1)->ForeColor, QColor(0, 0, 0));
    EXPECT_EQ(g->GridLineColor(), QColor(0, 0, 0));
    // A cancelled colour dialog changes nothing; restoring all captions asks first.
    grid::set_color_chooser([](QWidget*, const QColor&) { return std::optional<QColor>(); });
    // With "x" assigned in both places, the "name" expected further down has to be the work of the
    // restore command and not a value left over in the grid.
    g->Columns(1)->SHeader1->set_Caption("x");
    g->Columns(1)->Caption_Original_Assign("x");
    options([](grid::grid_property* d) {
        d->cmdSelColorLine_Click();
        d->set_current(2);
        // This hide is there to be undone: the restore that follows puts the check marks back too,
        // so OK leaves column 2 visible.
        d->cmdHide_Click();
        d->cmdCopyOrigCaptionAll_Click();  // captions back, check states as at the opening
        EXPECT_EQ(d->lstSetColumns->item(0)->text(), "name");
        EXPECT_EQ(d->lstSetColumns->item(1)->checkState(), Qt::Checked);
        d->cmdOK->click();
    });
    // Queued before showoption() because the question comes up while that call is still running.
    prompts->expect("ВНИМАНИЕ!", ui::Answer::Yes);  // asked inside the dialog
    g->showoption(g->Columns(1));
    EXPECT_EQ(g->Columns(1)->SHeader1->Caption(), "name");
    EXPECT_TRUE(g->Columns(2)->Visible());
    EXPECT_EQ(g->GridLineColor(), QColor(0, 0, 0));
    EXPECT_TRUE(prompts->all_answered());
}

TEST_F(DialogTest, VisibilityDialogMovesColumnsAndRestoresTheirWidths) {
    table(1);
    auto* g = grid_of(open());
    g->Columns(2)->set_Width(111);
    prompts->expect_modal(QStringLiteral("csetfisibility"), [](QWidget* w) {
        auto* d = qobject_cast<grid::csetfisibility*>(w);
        EXPECT_EQ(d->Listin->count(), 0);
        EXPECT_EQ(d->Listout->count(), 5);
        EXPECT_FALSE(d->CommandToRight->isEnabled());
        // Two selected rows move in descending order of their positions.
        d->Listout->item(1)->setSelected(true);
        // Items 1 and 3 are columns 2 (amount) and 4 (note). The higher position goes first, so
        // Listin reads note, amount, the reverse of the grid's order.
        d->Listout->item(3)->setSelected(true);
        d->hide_selected();
        ASSERT_EQ(d->Listin->count(), 2);
        EXPECT_EQ(d->Listin->item(0)->text(), "note");
        EXPECT_EQ(d->Listin->item(1)->text(), "amount");
        d->cmd_save_Click();
        // Closing with cancel after a save loses nothing: the checks below find the saved state in
        // the grid.
        d->cmd_cancel->click();
    });
    g->setcolumnsvisibility();
    EXPECT_FALSE(g->Columns(2)->Visible());
    EXPECT_FALSE(g->Columns(4)->Visible());
    // Hiding sets the width to 0 and keeps the old one as text in Tag. The second round relies on
    // that text to bring back 111.
    EXPECT_EQ(g->Columns(2)->Tag, "111");
    EXPECT_EQ(g->Columns(2)->Width(), 0);
    // The shown columns 1, 3 and 5 take orders 1 to 3; then note gets 4 and amount gets 5.
    EXPECT_EQ(g->Columns(2)->ColumnOrder(), 5);  // after the three shown ones, in Listin's order
    EXPECT_EQ(g->Columns(4)->ColumnOrder(), 4);
    EXPECT_EQ(g->Columns(5)->ColumnOrder(), 3);
    prompts->expect_modal(QStringLiteral("csetfisibility"), [](QWidget* w) {
        auto* d = qobject_cast<grid::csetfisibility*>(w);
        // The reopened dialog lists the hidden columns in their saved order, so amount is again
        // the second item.
        d->Listin->item(1)->setSelected(true);  // amount, dragged onto the visible list
        d->dropped(d->Listin, d->Listout);
        d->cmd_save_Click();
        d->cmd_cancel->click();
    });
    g->setcolumnsvisibility();
    EXPECT_TRUE(g->Columns(2)->Visible());
    EXPECT_EQ(g->Columns(2)->Width(), 111);
    // The dropped row goes to the end of the visible list: columns 1, 3, 5, then 2. That makes
    // amount the fourth, ahead of the still hidden note.
    EXPECT_EQ(g->Columns(2)->ColumnOrder(), 4);
    // Orders run from 1 to 5 here; a number just outside on either side gives a null pointer, not
    // the nearest column.
    EXPECT_EQ(g->columnbyorder(0), nullptr);
    EXPECT_EQ(g->columnbyorder(6), nullptr);
    EXPECT_EQ(g->columnbyorder(4), g->Columns(2));
    EXPECT_TRUE(prompts->failures().isEmpty()) << prompts->failures().join("; ").toStdString();
}

TEST_F(DialogTest, ColumnListKeysToggleAndCheckAll) {
    table(1);
    auto* g = grid_of(open());
    g->Columns(1)->IsNotHide = true;
    options([](grid::grid_property* d) {
        d->set_current(2);
        // The keys act on the current row, so set_current(2) has to come first.
        QTest::keyClick(d->lstSetColumns, Qt::Key_Insert);  // unchecks and moves on
        EXPECT_EQ(d->lstSetColumns->item(1)->checkState(), Qt::Unchecked);
        EXPECT_EQ(d->current(), 3);
        QTest::keyClick(d->lstSetColumns, Qt::Key_Minus);  // every unlocked row unchecked
        for (int i = 1; i < 5; ++i) EXPECT_EQ(d->lstSetColumns->item(i)->checkState(), Qt::Unchecked) << i;
        EXPECT_EQ(d->lstSetColumns->item(0)->checkState(), Qt::Checked);  // locked
        // The minus key left the current row at 3, so the space bar checks item(2) again.
        QTest::keyClick(d->lstSetColumns, Qt::Key_Space);
        EXPECT_EQ(d->lstSetColumns->item(2)->checkState(), Qt::Checked);
        QTest::keyClick(d->lstSetColumns, Qt::Key_Equal);
        for (int i = 0; i < 5; ++i) EXPECT_EQ(d->lstSetColumns->item(i)->checkState(), Qt::Checked) << i;
        d->cmdCancel->click();
    });
    g->showoption(g->Columns(1));
    EXPECT_TRUE(prompts->failures().isEmpty()) << prompts->failures().join("; ").toStdString();
}

namespace {

// Every two visible controls of a dialog lie apart once it is laid out.
void expect_apart(QWidget* d) {
    // Until the window is shown and its events are processed, the children may not have their
    // final geometry and isVisible() is false for them, which would leave nothing to compare.
    d->show();
    QApplication::processEvents();
    QList<QWidget*> shown;
    // geometry() is relative to the parent, so rectangles can be compared only between direct
    // children of the same widget.
    for (QWidget* w : d->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (w->isVisible()) shown << w;
    auto id = [](QWidget* w) {
        return std::string(w->metaObject()->className()) + " " + w->objectName().toStdString();
    };
    // Starting j at i + 1 takes each pair once and never compares a control with itself. Controls
    // that merely touch do not intersect and pass.
    for (int i = 0; i < shown.size(); ++i)
        for (int j = i + 1; j < shown.size(); ++j)
            EXPECT_FALSE(shown[i]->geometry().intersects(shown[j]->geometry()))
                << d->objectName().toStdString() << ": " << id(shown[i]) << " / " << id(shown[j]);
}

}  // namespace

TEST_F(DialogTest, DialogControlsDoNotOverlap) {
    table(3);
    auto* g = grid_of(open());
    for (const char* name : {"grid_property", "csetfisibility"})
        prompts->expect_modal(QString::fromLatin1(name), [](QWidget* d) {
            expect_apart(d);
            // Ends the modal run so that the call that opened the dialog can return.
            d->close();
        });
    g->showoption(g->Columns(1));
    g->setcolumnsvisibility();
    // These two are created here and shown directly by expect_apart(), so they need no queued
    // handler.
    grid::period2 period(nullptr);
    expect_apart(&period);
    grid::yes question(nullptr, QStringLiteral("Заменить значения в колонке?"));
    expect_apart(&question);
}

// Controls made after their window showed carry their design names on the
// accessibility bus, as the window's own controls do.
TEST_F(DialogTest, ControlsMadeAfterTheWindowShowsCarryTheirDesignNames) {
    table(3);
    auto* g = grid_of(open());
    auto expect_named = [](const QWidget* w) {
        // Without this check a control with neither name nor description would pass, as two empty
        // strings are equal.
        EXPECT_FALSE(w->objectName().isEmpty());
        EXPECT_EQ(w->accessibleDescription(), w->objectName());
    };
    g->setaggregatecolumn(g->Columns(2), true);
    // The helper dereferences its argument, so the test stops here if switching on the aggregate
    // produced no totals grid.
    ASSERT_TRUE(g->totals_grid());
    expect_named(g->totals_grid());
    prompts->expect_modal(QStringLiteral("period2"), [&](QWidget* w) {
        auto* d = qobject_cast<grid::period2*>(w);
        for (const QWidget* c :
             std::initializer_list<const QWidget*>{d, d->TXTDate1, d->TXTDate2, d->cmd_select, d->cmd_exit})
            expect_named(c);
        d->cmd_exit->click();
    });
    g->period(g->Columns(3), 'd');
    options([&](grid::grid_property* d) {
        const QList<QPushButton*> buttons = d->findChildren<QPushButton*>();
        // Guards the loop below, which would pass without checking anything if no buttons were
        // found.
        EXPECT_GE(buttons.size(), 10);
        for (const QPushButton* b : buttons)
            if (!b->objectName().isEmpty()) expect_named(b);
        // The loop skips unnamed buttons, so these two are checked on their own and fail if their
        // names are missing.
        expect_named(d->cmdOK);
        expect_named(d->cmdCancel);
        d->cmdCancel->click();
    });
    g->showoption(g->Columns(1));
    EXPECT_TRUE(prompts->all_answered());
}
