/*
 * Exercises the shared form controls one by one, making the calls a form would make (Init,
 * GotFocus, KeyPress, Valid, MouseDown) and then reading their public state. The check list and
 * the counterpart finder take their rows from cursors of session 1, which the fixture closes after
 * each test. The combo box, the tree and the OK button depend on the form they sit on, so they are
 * placed on different kinds of form to show both outcomes. Init comes before the checks wherever a
 * control loads its items or looks round its form there.
 */
#include "shell_fixture.h"

#include "shell/atreeview.h"
#include "shell/base_controls.h"
#include "shell/baseform.h"
#include "shell/key_conditions.h"
#include "shell/listboxcheck.h"
#include "shell/uo_find.h"
#include "tables/cursor.h"
#include "tables/session.h"

#include <QTest>

namespace {

using namespace shell;

class FrameworkControlsTest : public ShellTest {
protected:
    void TearDown() override {
        tables::session(1).close_all();
        ShellTest::TearDown();
    }
};

TEST_F(FrameworkControlsTest, CheckListFillsFromItsTableAndTogglesAllButReadOnlyItems) {
    auto& t =
        tables::session(1).create_cursor(QStringLiteral("items"), {tables::make_field(QStringLiteral("id"), 'N', 5),
                                                                   tables::make_field(QStringLiteral("nm"), 'C', 10),
                                                                   tables::make_field(QStringLiteral("ro"), 'N', 1)});
    t.append({core::Value::number(10), core::Value::text("a"), core::Value::number(0)});
    t.append({core::Value::number(20), core::Value::text("b"), core::Value::number(1)});
    t.append({core::Value::number(30), core::Value::text("c"), core::Value::number(0)});
    t.go_top();

    listboxcheck empty;
    empty.Init();
    EXPECT_EQ(empty.NumLstItm, 0);
    // With no source the count is 0, yet the vector keeps one entry; NumLstItm and ItemSel.size()
    // are not interchangeable.
    EXPECT_EQ(empty.ItemSel.size(), 1u);

    listboxcheck l;
    l.SrcAlias = QStringLiteral("items");
    l.SrcField = QStringLiteral("nm");
    l.KeyF = QStringLiteral("id");
    l.FieldReadOnly = QStringLiteral("ro");
    l.Init();
    ASSERT_EQ(l.NumLstItm, 3);
    // ItemSel counts from 0 but picture() and OnMoveItem() count from 1, so ItemSel[1] and
    // picture(2) are the same item "b".
    EXPECT_EQ(l.ItemSel[1].read_only, 1);
    EXPECT_EQ(l.picture(2), "bitmaps\\box.bmp");
    auto ticks = [&] {
        QList<int> out;
        for (const auto& i : l.ItemSel) out << i.ticked;
        return out;
    };
    l.setCurrentRow(1);
    // True means the key was used up, even though nothing changed.
    EXPECT_TRUE(l.KeyPress(KB_SPACE, 0));  // read-only: unchanged
    EXPECT_EQ(ticks(), (QList<int>{0, 0, 0}));
    EXPECT_TRUE(l.KeyPress('*', 0));  // reverse ticks the read-only item too
    EXPECT_EQ(ticks(), (QList<int>{1, 1, 1}));
    // Minus clears the ticks but passes over the read-only item, which keeps the one that the
    // reverse gave it.
    EXPECT_TRUE(l.KeyPress('-', 0));
    EXPECT_EQ(ticks(), (QList<int>{0, 1, 0}));
    // Finds the item by its key value, not by its position: 20 is the second item.
    l.SetItem(core::Value::number(20));
    EXPECT_EQ(l.picture(2), "bitmaps\\BoxZ.bmp");
    l.SetItem(core::Value::text("10"));  // only numbers
    EXPECT_EQ(ticks(), (QList<int>{0, 1, 0}));
    l.setCurrentRow(2);
    EXPECT_TRUE(l.KeyPress(KB_INSERT, 0));  // the last item: toggled and kept current
    EXPECT_EQ(l.currentRow(), 2);
    EXPECT_EQ(ticks(), (QList<int>{0, 1, 1}));
    // Item 3 moved by 1 would land on place 4 of 3, so the order stays as it was.
    l.OnMoveItem(3, 1);  // outside: nothing
    EXPECT_EQ(l.ItemSel[2].key.as_double(), 30);
    // Two places up puts item 3 first; its key and its tick travel together.
    l.OnMoveItem(3, -2);
    EXPECT_EQ(l.ItemSel[0].key.as_double(), 30);
    EXPECT_EQ(l.ItemSel[0].ticked, 1);

    // The list honours the table's filter: three rows exist, none is visible, so none is loaded.
    t.set_filter(QStringLiteral("id > 100"));
    listboxcheck hidden;
    hidden.SrcAlias = QStringLiteral("items");
    hidden.SrcField = QStringLiteral("nm");
    hidden.KeyF = QStringLiteral("id");
    hidden.Init();
    EXPECT_EQ(hidden.NumLstItm, 0);
}

TEST_F(FrameworkControlsTest, ComboBoxHandsEscToItselfOnBaseFormsOnly) {
    baseform base(QStringLiteral("b"));
    auto* combo = new basecombobox(&base);
    combo->addItems({QStringLiteral("x"), QStringLiteral("y")});
    combo->Init();
    EXPECT_TRUE(combo->ON_OFF_ESC);
    base.show();
    combo->setFocus();
    QCoreApplication::processEvents();
    // Whether the combo gets the focus depends on the platform activating the window, so these
    // checks run only where it did. While it has the focus, the form's own Esc handling and key
    // preview are off; Valid turns Esc back on.
    if (combo->hasFocus()) {
        EXPECT_FALSE(base.ESC_Enabled);
        EXPECT_FALSE(base.key_preview());
        combo->setCurrentIndex(1);
        combo->Valid();
        EXPECT_TRUE(base.ESC_Enabled);
        EXPECT_TRUE(combo->IsChangedItem);
    }
    ui::Form plain(QStringLiteral("p"));
    // A form of another class stays untouched even when it has a property of the same name.
    plain.setProperty("ESC_Enabled", 1);
    auto* other = new basecombobox(&plain);
    other->Init();
    EXPECT_FALSE(other->ON_OFF_ESC);
    other->Valid();
    EXPECT_EQ(plain.get(QStringLiteral("ESC_Enabled")).as_double(), 1);
    other->enabled_assign(false);
    EXPECT_EQ(other->disabled_back_colour_index(), 4);
}

TEST_F(FrameworkControlsTest, CounterpartFinderSearchesByCodeOrByName) {
    auto& list = tables::session(1).create_cursor(
        QStringLiteral("ListUO"),
        {tables::make_field(QStringLiteral("UO_ID"), 'N', 10), tables::make_field(QStringLiteral("UO_KOD"), 'N', 10),
         tables::make_field(QStringLiteral("Name"), 'C', 30)});
    const struct {
        double id, kod;
        const char* name;
    } rows[] = {{1, 120, "Альфа 012"}, {2, 112, "Бета"}, {3, 7, "Гамма 1.5"}, {4, 15, " Дельта 12"}};
    for (const auto& r : rows)
        list.append(
            {core::Value::number(r.id), core::Value::number(r.kod), core::Value::text(QString::fromUtf8(r.name))});
    QWidget host;
    // Two finders on one list show that each works on its own numbered copy, so neither moves the
    // other's record.
    uo_find a(&host), b(&host);
    a.Init();
    a.GotFocus();
    EXPECT_EQ(a.cursoruo, "ListUO0");  // a private copy of the handed list
    EXPECT_EQ(a.cursororg, "ListUO");
    b.GotFocus();
    EXPECT_EQ(b.cursoruo, "ListUO1");
    // Digits are looked for anywhere in the code: 12 is in both 112 and 120, and the lower code
    // wins. The text 012 reads as 12, which differs from what was typed, so names are searched. "
    // 12" keeps its blank and therefore misses "Альфа 012". An id of 0 means nothing was found.
    const struct {
        const char* typed;
        double id;
    } cases[] = {{"12", 2},  // by code, in code order: 112 before 120
                 {"012", 1},  // differs from its number: by name
                 {"1.5", 3}, {" 12", 4},  // a leading blank: by name, in name order
                 {"бет", 2}, {"zz", 0},  {"", 0}};
    for (const auto& k : cases) {
        a.txtUO->setText(QString::fromUtf8(k.typed));
        a.ViewUO();
        EXPECT_EQ(a.uo_id, k.id) << k.typed;
    }
    a.txtUO->setText(QStringLiteral("12"));
    a.ViewUO();
    EXPECT_EQ(a.txtName->text(), "112  Бета");
    // Starts at a value that no search gives, so the 0 read later proves that the callback ran
    // even for a cleared box.
    double handed = -1;
    a.on_update = [&](uo_find* f) { handed = f->uo_id; };
    a.txtUO->setText(QString());
    a.txtUO_LostFocus();
    EXPECT_EQ(a.uo_id, 0);
    EXPECT_EQ(handed, 0);
    EXPECT_FALSE(a.AddUO(9));  // no server
}

TEST_F(FrameworkControlsTest, TreeUsesTheFormsImageListAndSelectsUnderTheRightButton) {
    ui::Form form(QStringLiteral("f"));
    auto* images = new aimagelist(&form);
    // Init finds the list by this object name, so the name has to be set before it runs.
    images->setObjectName(QStringLiteral("ImageList"));
    auto* tree = new atreeview(&form);
    tree->Init();
    EXPECT_EQ(tree->image_list(), images);
    int menus = 0, clicks = 0;
    QObject::connect(tree, &atreeview::menu_requested, [&] { ++menus; });
    QObject::connect(tree, &atreeview::node_clicked, [&] { ++clicks; });
    EXPECT_TRUE(tree->MouseDown(Qt::RightButton, QPoint(5, 5)));  // empty tree: the menu alone
    EXPECT_EQ(menus, 1);
    EXPECT_EQ(clicks, 0);
    auto* node = new QTreeWidgetItem(tree, {QStringLiteral("узел")});
    form.resize(300, 200);
    // The size gives the node a real rectangle and leaves room below it for the click at y = 190.
    tree->resize(300, 200);
    form.show();
    const QPoint at = tree->visualItemRect(node).center();
    // With the flag off, a right click still selects the node and asks for the menu but sends no
    // node_clicked.
    tree->isneednodeclickrightmousedown = false;
    EXPECT_TRUE(tree->MouseDown(Qt::RightButton, at));
    EXPECT_EQ(tree->currentItem(), node);
    EXPECT_EQ(menus, 2);
    EXPECT_EQ(clicks, 0);
    EXPECT_FALSE(tree->MouseDown(Qt::RightButton, QPoint(5, 190)));  // beside the nodes
    EXPECT_TRUE(tree->KeyDown(KB_F2, KB_SHIFT));  // reaches the tree, not the form

    ui::Form bare(QStringLiteral("g"));
    auto* own = new atreeview(&bare);
    // This form has no image list, so the tree makes one itself, under a name of its own.
    own->Init();
    ASSERT_NE(own->image_list(), nullptr);
    EXPECT_EQ(own->image_list()->objectName(), "_ImageList");
}

TEST_F(FrameworkControlsTest, OkButtonLeavesAFormThatRefusesOpen) {
    // Refuses to unload, so a click on OK must leave the form open and registered.
    class Refusing : public aform {
    public:
        Refusing() : aform(QStringLiteral("refusing")) {}
        bool QueryUnload() override { return false; }
    };
    ui::forms().register_form(QStringLiteral("refusing"), [] { return new Refusing; });
    ui::Form* f = ui::forms().open(QStringLiteral("refusing"));
    auto* ok = new buttonok(f);
    ok->click();
    EXPECT_NE(ui::forms().find(QStringLiteral("refusing")), nullptr);
    // A new group has two buttons with the first chosen; the value counts from 1.
    aoptiongroup group;
    EXPECT_EQ(group.value(), 1);
    EXPECT_EQ(group.buttons().size(), 2);
}

}  // namespace
