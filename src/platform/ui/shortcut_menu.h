#pragma once
// Shortcut menus, defined anew at every opening: bars with a prompt, a
// picture, a status-line message, a key label, a greyed state and a check
// mark; separators; submenus. Opening one shows it at the mouse or at a
// point, waits until a bar is chosen or the menu is dismissed, runs the
// chosen bar's action and answers which bar it was.
//
// Tests install a chooser: it is handed the whole menu and answers the bar
// to choose, so no test ever waits on a menu.

#include <QPoint>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QMenu;
class QWidget;

namespace ui {

class ShortcutMenu;

struct MenuBar {
    int number = 0;  // 1, 2, ... in the order of adding; separators count too
    QString prompt;  // empty for a separator
    QString key_label;  // shown at the right ("ctrl+a"); does not bind the key
    QString picture;  // as the design names it ("graphics\filtr.bmp")
    QString message;  // status-line text while the bar is highlighted
    bool enabled = true;  // false: greyed, cannot be chosen
    bool checked = false;
    bool separator = false;
    std::shared_ptr<ShortcutMenu> submenu;
    std::function<void()> action;
};

// Which bar was chosen: the name of the menu that holds it and its number;
// bar 0 when the menu was dismissed.
struct MenuChoice {
    QString menu;
    int bar = 0;
    explicit operator bool() const { return bar > 0; }
};

class ShortcutMenu {
public:
    // multi_choice: a menu that stays open for several choices and shows a
    // check-mark margin.
    explicit ShortcutMenu(QString name, bool multi_choice = false);

    const QString& name() const { return name_; }
    bool multi_choice() const { return multi_; }

    MenuBar& add(const QString& prompt, std::function<void()> action = {});
    MenuBar& add_separator();
    MenuBar& add_submenu(const QString& prompt, std::shared_ptr<ShortcutMenu> submenu);

    const std::vector<MenuBar>& bars() const { return bars_; }
    std::vector<MenuBar>& bars() { return bars_; }
    // The first bar with this prompt, in this menu or its submenus; null when none.
    const MenuBar* find(const QString& prompt) const;
    // The prompts of the bars that are not separators, in order.
    std::vector<QString> prompts() const;
    // The menu of this name (this one or a submenu); null when none.
    ShortcutMenu* menu_named(const QString& name);

    // Shows the menu at a global point (the mouse when none), runs the chosen
    // bar's action and answers it. In a multi-choice menu every choice runs
    // its action at once; then refresh (when set) may change the bars, which
    // are shown again; the answer is the last choice.
    MenuChoice popup(std::optional<QPoint> at = {});
    // Runs the action of a bar of this menu or of a submenu, as choosing it
    // does; false when there is no such enabled bar.
    bool choose(const MenuChoice& c);

    std::function<void(ShortcutMenu&)> refresh;

private:
    QString name_;
    bool multi_;
    std::vector<MenuBar> bars_;
};

// The toolkit's menu for a shortcut menu (the desktop popup uses it; tests
// read its actions). Each action carries its menu name and bar number.
QMenu* build_qmenu(const ShortcutMenu& menu, QWidget* parent = nullptr);

// Tests: answers the bar to choose for each opening; empty brings the
// desktop popup back.
using MenuChooser = std::function<MenuChoice(const ShortcutMenu&)>;
void set_menu_chooser(MenuChooser chooser);

}  // namespace ui
