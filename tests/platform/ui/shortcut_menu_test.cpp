// Shortcut menus: the toolkit menu built from the bars, choosing through the
// test chooser, greyed bars, submenus and multi-choice refresh.
#include "ui/shortcut_menu.h"

#include <QAction>
#include <QApplication>
#include <QTimer>
#include <QMenu>
#include <gtest/gtest.h>
#include <memory>

TEST(ShortcutMenu, ToolkitMenuShowsPromptsKeysGreyedChecksAndSubmenus) {
    ui::ShortcutMenu m(QStringLiteral("main"));
    m.add(QStringLiteral("первый")).key_label = QStringLiteral("ctrl+a");
    m.add_separator();
    m.add(QStringLiteral("серый")).enabled = false;
    auto sub = std::make_shared<ui::ShortcutMenu>(QStringLiteral("sub"), true);
    sub->add(QStringLiteral("колонка")).checked = true;
    sub->add(QStringLiteral("другая"));
    m.add_submenu(QStringLiteral("подменю"), sub);
    std::unique_ptr<QMenu> q(ui::build_qmenu(m));
    const auto a = q->actions();
    ASSERT_EQ(a.size(), 4);
    EXPECT_EQ(a[0]->text(), "первый\tctrl+a");
    EXPECT_TRUE(a[1]->isSeparator());
    EXPECT_FALSE(a[2]->isEnabled());
    ASSERT_TRUE(a[3]->menu());
    const auto s = a[3]->menu()->actions();
    EXPECT_TRUE(s[0]->isCheckable() && s[0]->isChecked());
    EXPECT_TRUE(s[1]->isCheckable() && !s[1]->isChecked());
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
    sub->refresh = [&](ui::ShortcutMenu& me) {
        ++refreshed;
        me.bars()[0].checked = true;
    };
    m.add_submenu(QStringLiteral("s"), sub);
    ui::set_menu_chooser([](const ui::ShortcutMenu& shown) {
        return ui::MenuChoice{QStringLiteral("sub"), shown.find(QStringLiteral("c"))->number};
    });
    const ui::MenuChoice c = m.popup();
    EXPECT_EQ(c.menu, "sub");
    EXPECT_EQ(c.bar, 1);
    EXPECT_EQ(ran, 3);
    EXPECT_EQ(refreshed, 1);
    EXPECT_TRUE(sub->bars()[0].checked);
    ui::set_menu_chooser([](const ui::ShortcutMenu&) { return ui::MenuChoice{QStringLiteral("main"), 2}; });
    EXPECT_FALSE(m.popup());  // greyed: nothing runs
    EXPECT_EQ(ran, 3);
    ui::set_menu_chooser([](const ui::ShortcutMenu&) { return ui::MenuChoice{}; });
    EXPECT_FALSE(m.popup());  // dismissed
    EXPECT_FALSE(m.choose(ui::MenuChoice{QStringLiteral("main"), 3}));  // a submenu bar is not a command
    ui::set_menu_chooser({});
}

TEST(ShortcutMenu, PoppingUpAMenuWithPlainAndMultiChoiceSubmenusIsDismissedCleanly) {
    ui::ShortcutMenu m(QStringLiteral("main"));
    auto plain = std::make_shared<ui::ShortcutMenu>(QStringLiteral("plain"));
    plain->add(QStringLiteral("a"));
    auto multi = std::make_shared<ui::ShortcutMenu>(QStringLiteral("multi"), true);
    multi->add(QStringLiteral("b"));
    m.add_submenu(QStringLiteral("p"), plain);
    m.add_submenu(QStringLiteral("m"), multi);
    m.add(QStringLiteral("c"));
    // The toolkit menu opens for real and is dismissed as soon as it shows.
    QTimer::singleShot(0, [] {
        if (QWidget* w = QApplication::activePopupWidget()) w->close();
    });
    EXPECT_FALSE(m.popup());
}
