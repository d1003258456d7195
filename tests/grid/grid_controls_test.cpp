// The grid library's small controls: the check list, the edit box, the
// check box of logical columns, the combo box in a base window and the
// yes/no box.
#include "grid_fixture.h"

#include "ui/shortcut_menu.h"

#include "core/vars.h"
#include "grid/base_controls.h"
#include "grid/listboxcheck.h"
#include "grid/yes.h"
#include "shell/baseform.h"

#include <QPlainTextEdit>
#include <QPushButton>

using core::Value;
using grid_test::GridTest;

namespace {

// Gathers the picture of each row in row order, so one comparison covers the whole list and a
// failure prints every row.
QStringList pictures(const grid::listboxcheck& l) {
    QStringList out;
    for (int i = 0; i < l.count(); ++i) out << l.picture(i);
    return out;
}

const QString on = QStringLiteral("graphics\\checkbx.bmp");
// Differs from the locked picture only in the case of one letter. QString compares
// case-sensitively, so the spelling must stay exact for the two states to be told apart.
const QString off = QStringLiteral("graphics\\box.bmp");
const QString locked = QStringLiteral("graphics\\Box.bmp");

}  // namespace

TEST_F(GridTest, CheckListFillsFromItsSourceAndKeepsLockedRows) {
    grid::listboxcheck l;
    l.SrcAlias = QStringLiteral("cols");
    l.SrcField = QStringLiteral("caption");
    l.KeyF = QStringLiteral("n");
    l.FieldReadOnly = QStringLiteral("ro");
    l.fill();  // not open: empty
    EXPECT_EQ(l.count(), 0);
    EXPECT_EQ(l.NumLstItm(), 0);
    auto& c = tables::session(1).create_cursor(
        QStringLiteral("cols"),
        {tables::make_field("n", 'N', 3), tables::make_field("caption", 'C', 10), tables::make_field("ro", 'N', 1)});
    l.fill();  // open but at its end: empty
    EXPECT_EQ(l.count(), 0);
    // Row 2 is the one locked row, since ro is 1 there and 0 elsewhere. The key n equals the
    // record number, so key k is found at index k - 1.
    for (int i = 1; i <= 4; ++i)
        c.append({Value::number(i), Value::text(QStringLiteral("col%1").arg(i)), Value::number(i == 2 ? 1 : 0)});
    // Moves off the end, where fill() gives an empty list, and onto a middle record, so the checks
    // below show both that all four rows are read and that the position is restored.
    c.go(3);
    l.fill();
    ASSERT_EQ(l.NumLstItm(), 4);
    EXPECT_EQ(c.recno(), 3);  // back on its record
    EXPECT_EQ(l.item(1)->text(), "col2");
    EXPECT_EQ(pictures(l), (QStringList{off, locked, off, off}));
    // setitem: a text or an unknown key changes nothing.
    l.setitem(Value::text("3"));
    l.setitem(Value::number(9));
    EXPECT_EQ(pictures(l), (QStringList{off, locked, off, off}));
    // The argument is matched against the key, not the index: key 3 checks index 2.
    l.setitem(Value::number(3));
    EXPECT_TRUE(l.ItemSel()[2].checked);
    // Reversing checks an unchecked locked row; it never unchecks a locked row.
    l.reversall();
    EXPECT_TRUE(l.ItemSel()[1].checked);
    EXPECT_FALSE(l.ItemSel()[2].checked);
    // Row 2 is checked by now yet still shows the locked picture, so its state has to be read from
    // ItemSel().
    EXPECT_EQ(pictures(l), (QStringList{on, locked, off, on}));
    l.reversall();
    EXPECT_TRUE(l.ItemSel()[1].checked);
    l.resall();
    EXPECT_TRUE(l.ItemSel()[1].checked);  // locked rows keep their state
    EXPECT_FALSE(l.ItemSel()[0].checked);
    // A move that would leave the list changes nothing; one inside swaps the states.
    l.setitem(Value::number(1));
    // The arguments are a row index and an offset: 0 - 1 falls before the first row and 3 + 1 past
    // the last.
    l.move_request(0, -1);
    l.move_request(3, 1);
    EXPECT_TRUE(l.ItemSel()[0].checked);
    l.move_request(0, 2);
    EXPECT_FALSE(l.ItemSel()[0].checked);
    EXPECT_TRUE(l.ItemSel()[2].checked);
    // The key travels with the checked state: key 1 started at index 0 and is now at index 2.
    EXPECT_EQ(l.ItemSel()[2].key.as_double(), 1);
}

TEST_F(GridTest, CheckListKeys) {
    // Neither KeyF nor FieldReadOnly is set in this test, so the list is filled from the caption
    // alone and no row is locked.
    auto& c = tables::session(1).create_cursor(QStringLiteral("cols"), {tables::make_field("caption", 'C', 10)});
    for (int i = 1; i <= 3; ++i) c.append({Value::text(QStringLiteral("c%1").arg(i))});
    grid::listboxcheck l;
    l.SrcAlias = QStringLiteral("cols");
    l.SrcField = QStringLiteral("caption");
    l.fill();
    l.show();
    l.setCurrentRow(0);
    QTest::keyClick(&l, Qt::Key_Insert);  // toggles and moves on
    EXPECT_TRUE(l.ItemSel()[0].checked);
    EXPECT_EQ(l.currentRow(), 1);
    QTest::keyClick(&l, Qt::Key_Space);  // toggles and stays
    EXPECT_TRUE(l.ItemSel()[1].checked);
    EXPECT_EQ(l.currentRow(), 1);
    // Reverses every row: the first two were checked, so only the third is afterwards.
    QTest::keyClick(&l, '*');
    EXPECT_EQ(pictures(l), (QStringList{off, off, on}));
    QTest::keyClick(&l, '+');
    EXPECT_EQ(pictures(l), (QStringList{on, on, on}));
    QTest::keyClick(&l, '-');
    EXPECT_EQ(pictures(l), (QStringList{off, off, off}));
    // A click toggles, unless the last key was an arrow.
    l.setCurrentRow(2);
    // Called directly in place of a mouse click. The last key was '-', not an arrow, so the row is
    // toggled.
    l.toggle_current();
    EXPECT_TRUE(l.ItemSel()[2].checked);
    // Up moves the current row from 2 to 1 and makes the next toggle_current() do nothing, which
    // is why index 1 is checked below.
    QTest::keyClick(&l, Qt::Key_Up);
    l.toggle_current();
    EXPECT_FALSE(l.ItemSel()[1].checked);
}

TEST_F(GridTest, EditBoxTypesADoubleQuoteAndHasTheCellMenuOnlyInAGrid) {
    grid::aedtbox box;
    box.show();
    QTest::keyClick(&box, '\'');
    EXPECT_EQ(box.toPlainText(), "\"");
    // Not in a grid: no menu.
    QContextMenuEvent out(QContextMenuEvent::Mouse, QPoint(2, 2), box.viewport()->mapToGlobal(QPoint(2, 2)));
    // sendEvent delivers synchronously, so the result can be checked on the next line without
    // running the event loop.
    QApplication::sendEvent(box.viewport(), &out);
    EXPECT_TRUE(prompts->boxes().empty());
    table(2);
    auto* w = open();
    // The column passed as second argument is what ties the box to a grid; the box above had none.
    grid::aedtbox in(nullptr, grid_of(w)->Columns(1));
    bool asked = false;
    // The chooser stands in for the user: it records that a menu was offered and returns an empty
    // choice.
    ui::set_menu_chooser([&](const ui::ShortcutMenu&) {
        asked = true;
        return ui::MenuChoice{};
    });
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(2, 2), in.viewport()->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(in.viewport(), &click);
    // The chooser holds a reference to the local flag, so it must be removed before the test
    // returns.
    ui::set_menu_chooser({});
    EXPECT_TRUE(asked);  // the cell menu opened
}

namespace {
// Counts the save requests instead of carrying them out, so the test needs no table behind the
// panel.
class SavingHost : public grid::grid_panel {
public:
    using grid::grid_panel::grid_panel;
    int saves = 0;
    void save2() override { ++saves; }
};
}  // namespace

TEST_F(GridTest, TheLogicalCellsCheckBoxAsksTheHostToSave) {
    ui::Form form(QStringLiteral("host"));
    // Each object is declared after the one it is given as parent, so it is destroyed first and
    // the parent has no stack object left to delete.
    SavingHost host(&form);
    grid::check box(&host);
    EXPECT_EQ(box.text(), "");
    box.click();
    EXPECT_EQ(host.saves, 1);
}

TEST_F(GridTest, ComboBoxTurnsTheBaseWindowsEscOffWhileItHasTheFocus) {
    shell::baseform f(QStringLiteral("dlg"));
    auto* combo = new grid::basecombobox(&f);
    auto* other = new QPushButton(&f);
    combo->addItems({QStringLiteral("SUM"), QStringLiteral("COUNT")});
    // Switched on beforehand so that both the switch-off on focus in and the restoration on focus
    // out can be seen.
    f.set_key_preview(true);
    f.show();
    // Qt gives keyboard focus only to widgets of the active window, so without this the combo box
    // would not get its focus-in handling.
    QApplication::setActiveWindow(&f);
    combo->setFocus();
    QApplication::processEvents();
    EXPECT_TRUE(combo->ON_OFF_ESC);
    EXPECT_FALSE(f.ESC_Enabled);
    EXPECT_FALSE(f.key_preview());
    // Counted from 1: adding items to an empty combo box selects index 0, which is remembered as
    // 1.
    EXPECT_EQ(combo->old_value, 1);
    // Selects another item while the focus is still here; the change is checked once the focus has
    // moved to the button.
    combo->setCurrentIndex(1);
    other->setFocus();
    QApplication::processEvents();
    EXPECT_TRUE(f.ESC_Enabled);
    EXPECT_TRUE(combo->IsChangedItem);
    EXPECT_TRUE(f.key_preview());
}

TEST_F(GridTest, YesBoxAnswersThroughRmynyes) {
    // The handler must be registered before ask(), which returns only when the box has been
    // answered.
    prompts->expect_modal(QStringLiteral("yes"), [](QWidget* w) {
        EXPECT_EQ(w->windowTitle(), "Заменить?");
        auto* text = w->findChild<QPlainTextEdit*>(QStringLiteral("Text1"));
        ASSERT_TRUE(text);
        EXPECT_FALSE(text->isEnabled());
        EXPECT_EQ(text->toPlainText(), "Строка\n\n");
        // The variable is already false while the box is open, so a yes has to come from the
        // Command1 button.
        EXPECT_FALSE(core::vars().get("RMYNYES").as_bool());
        w->findChild<QPushButton*>(QStringLiteral("Command1"))->click();
    });
    EXPECT_TRUE(grid::yes::ask(nullptr, QStringLiteral("Строка")));
    prompts->expect_modal(QStringLiteral("yes"), [](QWidget* w) {
        EXPECT_EQ(w->windowTitle(), "Удалить?");
        w->findChild<QPushButton*>(QStringLiteral("Command2"))->click();
    });
    // The third argument replaces the default title seen above. The extreme last two numbers must
    // not keep the box from opening and returning its answer.
    EXPECT_FALSE(grid::yes::ask(nullptr, QStringLiteral("x"), QStringLiteral("Удалить?"), 100000, -5));
}

TEST_F(GridTest, RedCellBoxIsAlwaysReadOnly) {
    table(1);
    auto* w = open();
    grid::SColumn* col = grid_of(w)->Columns(1);
    // Makes the column writable, so the read-only state found below can come only from the red box
    // itself; the column's own SText1 stays editable as the contrast.
    col->ReadOnly = false;
    grid::text_for_smart_grid_red red(col, QStringLiteral("SText2"));
    EXPECT_TRUE(red.ReadOnly());
    EXPECT_FALSE(col->SText1->ReadOnly());
    grid::button b;
    EXPECT_EQ(b.text(), "Кнопка");
    grid::buttonok ok;
    EXPECT_EQ(ok.toolTip(), "Завершить ввод");
    grid::buttoncancel cancel;
    EXPECT_EQ(cancel.text(), "Отмена");
}
