#pragma once
// The edit shortcut menu txt_edit, the shutdown program and its exit dialog
// ENDE, which asks whether to end the program and, on "Да", closes the
// suite's module windows, releases the run's state and ends the event loop.
// No window calls them; the program ends through the import window.

#include "ui/form.h"
#include "ui/shortcut_menu.h"

#include <functional>
#include <QPoint>
#include <memory>
#include <optional>

class QPushButton;

namespace shell {

// The edit menu's bars on the focused text control (not shown).
std::shared_ptr<ui::ShortcutMenu> txt_edit_menu();
// Shows the edit menu at the mouse position.
void txt_edit();

class ENDE : public ui::Form {
    Q_OBJECT
public:
    ENDE();

    QPushButton* Command1;  // "Да"
    QPushButton* Command2;  // "Нет"
    core::Value cexit;
    bool ended() const { return ended_; }

    // The windows that the end closes besides the import window: three of the
    // suite's modules and the calculator.
    static QStringList module_windows();
    // What ends the event loop (tests replace it).
    static std::function<void()> end_program;

    void Command1_click();
    void Command2_click();

    static bool movable();

protected:
    bool Init(const std::vector<core::Value>& args) override;
    bool KeyPress(int nKeyCode, int nShiftAltCtrl) override;
    void showEvent(QShowEvent* e) override;
    void moveEvent(QMoveEvent* e) override;

private:
    bool ended_ = false;
    std::optional<QPoint> kept_pos_;
    bool restoring_ = false;
};

// The program folder's form folder current, then ENDE modal. "Нет" abandons
// the running action (core::Abandon) after setting FlagEnd to false.
void shutdown();

void register_ende();

}  // namespace shell
