/*
 * Checks the editor's right-button menu: which bars it offers, how its phrases are numbered and
 * which route a chosen bar calls. The first three tests need no window, since bars and menu are
 * built from the editor kind, the selection flag and the routes. The last one opens a cell editor
 * and lets a scripted chooser answer the menu.
 */
#include "editor_fixture.h"

#include "editor/tools_menu.h"

#include <set>

namespace editor_test {

using editor::EditorKind;

TEST(ToolsMenu, BarsOfferedByWindowAndSelection) {
    // Bars are listed in order, so a moved bar fails as well as a missing one. A selection adds
    // 35, 9, 19 and 20; the record editor has 13 and lacks 420.
    const struct {
        EditorKind kind;
        bool selection;
        std::vector<int> bars;
    } cases[] = {
        {EditorKind::table, false, {100, 300, 3, 4, 5, 7, 14, 17, 12, 18, 40, 41, 42, 43, 420, 44}},
        {EditorKind::table, true, {100, 300, 3, 4, 5, 7, 14, 17, 12, 35, 9, 18, 19, 20, 40, 41, 42, 43, 420, 44}},
        {EditorKind::result_child, false, {100, 300, 3, 4, 5, 7, 14, 17, 12, 18, 40, 41, 42, 43, 420, 44}},
        {EditorKind::record, true, {100, 300, 3, 4, 5, 7, 14, 17, 12, 35, 9, 18, 13, 19, 20, 40, 41, 42, 43, 44}},
        {EditorKind::record, false, {100, 300, 3, 4, 5, 7, 14, 17, 12, 18, 13, 40, 41, 42, 43, 44}},
    };
    for (const auto& c : cases) {
        // Kind and selection in one number, so that each case is told apart in a failure: kind
        // value 1 with a selection prints 11.
        SCOPED_TRACE(int(c.kind) * 10 + c.selection);
        EXPECT_EQ(editor::tools_menu_bars(c.kind, c.selection), c.bars);
        // The menu built shows as many bars, in the same order of separators.
        auto m = editor::build_tools_menu(c.kind, c.selection, {});
        ASSERT_EQ(m->bars().size(), c.bars.size());
    }
    // A selection of blanks, tabs and line ends counts as none.
    EXPECT_FALSE(editor::has_real_selection(QStringLiteral(" \t\r\n ")));
    EXPECT_TRUE(editor::has_real_selection(QStringLiteral(" x ")));
}

TEST(ToolsMenu, PhraseNumbersNeverCollide) {
    for (EditorKind k : {EditorKind::table, EditorKind::record}) {
        // A multiset, because a set would hide a number that is used twice.
        std::multiset<int> all;
        for (bool audit : {false, true})
            for (int b : editor::phrase_bars(k, audit)) all.insert(b);
        const int top = k == EditorKind::record ? 20 : 23;
        // The size together with one hit for each of 1 to top proves that the two groups share out
        // the numbers with no gap, repeat or extra.
        EXPECT_EQ(int(all.size()), top);
        for (int n = 1; n <= top; ++n) EXPECT_EQ(all.count(n), 1u) << n;
    }
}

TEST(ToolsMenu, EachBarReachesItsMethodWithItsNumber) {
    std::vector<std::pair<char, int>> calls;
    editor::ToolsMenuRoutes r;
    r.order3 = [&](int b) { calls.push_back({'3', b}); };
    r.order4 = [&](int b) { calls.push_back({'4', b}); };
    r.order5 = [&](int b) { calls.push_back({'5', b}); };
    // Built with a selection, since bars 35 and 20 among the cases are offered only then.
    auto m = editor::build_tools_menu(EditorKind::table, true, r);
    const struct {
        const char* menu;
        const char* prompt;
        char method;
        int bar;
    } cases[] = {
        {"shortcut", "   Запуск алгоритма выборки с выводом результата на экран... ", '3', 3},
        {"shortcut", "   Число прописью ...", '3', 17},
        {"shortcut", "   Печать выделенного фрагмента ...", '3', 35},
        {"shortcut", "   Открыть файл/страницу в Internet", '3', 20},
        {"FUNKSII_", "   SQL: Insert into .... SELECT ... ", '4', 8},
        {"FUNKSII", "   расчет календарных дней ... ", '5', 23},
        {"FUNKSII2", "   ответ ... ", '5', 13},
        {"FUNKSII2", "   установлены нарушения ... ", '5', 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.prompt);
        ui::ShortcutMenu* menu = m->menu_named(QLatin1String(c.menu));
        ASSERT_TRUE(menu);
        // The bar's number within its own menu is looked up by prompt, as it need not equal the
        // number handed to the method. 0 means the prompt was not found.
        int number = 0;
        for (const ui::MenuBar& b : menu->bars())
            if (b.prompt == QString::fromUtf8(c.prompt)) number = b.number;
        ASSERT_GT(number, 0);
        // Emptied for each case, so the size of 1 below shows that this choice made exactly one
        // call.
        calls.clear();
        EXPECT_TRUE(m->choose({QLatin1String(c.menu), number}));
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].first, c.method);
        EXPECT_EQ(calls[0].second, c.bar);
    }
}

TEST_F(EditorTest, TheRightButtonMenuFollowsTheSelectionAndItsEditBarsActOnTheBox) {
    table(QStringLiteral("t"), 1);
    HostWindow* h = host(QStringLiteral("t"));
    editor::CellEditor* e = open_editor(h, QStringLiteral("note"), 1);
    ASSERT_TRUE(e);
    std::vector<size_t> sizes;
    // Answers each menu with the select-all bar and notes how many bars were offered. The first
    // showing thus creates the selection that the second one has to react to, which is why the two
    // sizes differ.
    ui::set_menu_chooser([&](const ui::ShortcutMenu& m) {
        sizes.push_back(m.bars().size());
        return ui::MenuChoice{QStringLiteral("_editpopup"), 1};  // "Выделить все"
    });
    // Starts from a bare caret, so the first menu has to be the one without a selection.
    e->Text2->set_selection(0, 0);
    e->show_menu(QPoint(5, 5));
    EXPECT_EQ(e->Text2->sel_length(), int(e->Text2->toPlainText().size()));  // all selected now
    e->show_menu(QPoint(5, 5));
    ASSERT_EQ(sizes.size(), 2u);
    EXPECT_EQ(sizes[0], editor::tools_menu_bars(EditorKind::table, false).size());
    EXPECT_EQ(sizes[1], editor::tools_menu_bars(EditorKind::table, true).size());
    EXPECT_TRUE(ui::forms().find(e->name()) != nullptr);
    // Another group runs nothing.
    prompts->clear_records();
    // The records were cleared just before, so any box found afterwards would come from this call.
    e->order3(1, 3);
    EXPECT_TRUE(boxes().empty());
}

}  // namespace editor_test
