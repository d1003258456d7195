// Shortcut menus: the toolkit menu built from the bars, choosing through the
// test chooser, greyed bars, submenus and multi-choice refresh.
#include "ui/shortcut_menu.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

TEST(ShortcutMenu, ToolkitMenuShowsPromptsKeysGreyedChecksAndSubmenus) {
    ui::ShortcutMenu m(QStringLiteral("main"));
    m.add(QStringLiteral("первый")).key_label = QStringLiteral("ctrl+a");
    m.add_separator();
    m.add(QStringLiteral("серый")).enabled = false;
    // QMenu treats what follows a TAB as the shortcut text, so a TAB inside a prompt has to become
    // a space; otherwise ПН-12 would move to the key column.
    m.add(QStringLiteral("фильтр: '01.02\tПН-12'"));  // a cell value with a TAB
    // The true makes the menu multi-choice, and its bars then come out checkable even when
    // unchecked.
    auto sub = std::make_shared<ui::ShortcutMenu>(QStringLiteral("sub"), true);
    sub->add(QStringLiteral("колонка")).checked = true;
    sub->add(QStringLiteral("другая"));
    m.add_submenu(QStringLiteral("подменю"), sub);
    std::unique_ptr<QMenu> q(ui::build_qmenu(m));
    const auto a = q->actions();
    ASSERT_EQ(a.size(), 5);
    EXPECT_EQ(a[0]->text(), "первый\tctrl+a");
    EXPECT_TRUE(a[1]->isSeparator());
    EXPECT_FALSE(a[2]->isEnabled());
    EXPECT_EQ(a[3]->text(), "фильтр: '01.02 ПН-12'");
    ASSERT_TRUE(a[4]->menu());
    const auto s = a[4]->menu()->actions();
    EXPECT_TRUE(s[0]->isCheckable() && s[0]->isChecked());
    EXPECT_TRUE(s[1]->isCheckable() && !s[1]->isChecked());
    // The action carries the menu name and the bar number, counted from 1 in its own menu, so a
    // chosen action can be traced back to its bar.
    EXPECT_EQ(s[1]->property("menu").toString(), "sub");
    EXPECT_EQ(s[1]->property("bar").toInt(), 2);
}

TEST(ShortcutMenu, ChosenBarRunsAndIsAnsweredGreyedOnesDoNot) {
    int ran = 0, refreshed = 0;
    ui::ShortcutMenu m(QStringLiteral("main"));
    m.add(QStringLiteral("a"), [&] { ran = 1; });
    m.add(QStringLiteral("b"), [&] { ran = 2; }).enabled = false;
    auto sub = std::make_shared<ui::ShortcutMenu>(QStringLiteral("sub"), true);
    sub->add(QStringLiteral("c"), [&] { ran = 3; });
    // Gets the submenu itself, so the marks are changed in place; the popup below makes exactly
    // one call.
    sub->refresh = [&](ui::ShortcutMenu& me) {
        ++refreshed;
        me.bars()[0].checked = true;
    };
    m.add_submenu(QStringLiteral("s"), sub);
    // The chooser takes the place of the user's click and answers with a menu name and a bar
    // number; ran = 3 then shows that the submenu's bar was run.
    ui::set_menu_chooser([](const ui::ShortcutMenu& shown) {
        return ui::MenuChoice{QStringLiteral("sub"), shown.find(QStringLiteral("c"))->number};
    });
    const ui::MenuChoice c = m.popup();
    EXPECT_EQ(c.menu, "sub");
    EXPECT_EQ(c.bar, 1);
    EXPECT_EQ(ran, 3);
    EXPECT_EQ(refreshed, 1);
    EXPECT_TRUE(sub->bars()[0].checked);
    // Bars count a = 1, b = 2, s = 3, so this picks the greyed b, and ran keeps its 3.
    ui::set_menu_chooser([](const ui::ShortcutMenu&) { return ui::MenuChoice{QStringLiteral("main"), 2}; });
    EXPECT_FALSE(m.popup());  // greyed: nothing runs
    EXPECT_EQ(ran, 3);
    ui::set_menu_chooser([](const ui::ShortcutMenu&) { return ui::MenuChoice{}; });
    EXPECT_FALSE(m.popup());  // dismissed
    EXPECT_FALSE(m.choose(ui::MenuChoice{QStringLiteral("main"), 3}));  // a submenu bar is not a command
    // The chooser is global and would go on answering popups in later tests, the desktop one below
    // included.
    ui::set_menu_chooser({});
}

// The desktop popup with a plain submenu beside a multi-choice one: only the
// multi-choice one gets the stay-open handler (a plain QMenu has no room for it).
TEST(ShortcutMenu, DesktopPopupWithPlainAndMultiChoiceSubmenusClosesCleanly) {
    ui::ShortcutMenu m(QStringLiteral("main"));
    m.add(QStringLiteral("a"));
    for (int i = 0; i < 3; ++i) {
        auto plain = std::make_shared<ui::ShortcutMenu>(QStringLiteral("plain%1").arg(i));
        plain->add(QStringLiteral("b"));
        m.add_submenu(QStringLiteral("p%1").arg(i), plain);
    }
    auto multi = std::make_shared<ui::ShortcutMenu>(QStringLiteral("multi"), true);
    multi->add(QStringLiteral("c"));
    m.add_submenu(QStringLiteral("m"), multi);
    // popup does not return while the menu is open, so the closing is queued beforehand and runs
    // from the menu's own event loop; without it the test would hang.
    QTimer::singleShot(0, [] {
        if (QWidget* w = QApplication::activePopupWidget()) w->close();
    });
    EXPECT_FALSE(m.popup(QPoint(10, 10)));
}
