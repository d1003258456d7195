#pragma once
// The text-tools menu over an editor's box: the edit popup, the actions of
// the main popup (order3), the command templates (order4) and the phrases
// (order5). It is defined anew at every opening, so the bars offered follow
// the selection of that moment.

#include "editor/text_tools.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace ui {
class ShortcutMenu;
}

namespace editor {

class EditBox;

struct ToolsMenuRoutes {
    std::function<void(int bar)> order3, order4, order5;  // each called with the group 2 by the window
    EditBox* box = nullptr;  // the edit popup's commands act on it
};

// The routes of an editor window whose order3, order4 and order5 take (group, bar).
template <class Window>
ToolsMenuRoutes window_routes(Window* w, EditBox* box) {
    ToolsMenuRoutes r;
    r.box = box;
    r.order3 = [w](int bar) { w->order3(2, bar); };
    r.order4 = [w](int bar) { w->order4(2, bar); };
    r.order5 = [w](int bar) { w->order5(2, bar); };
    return r;
}

// True when the selection holds more than blanks, tabs and line breaks.
bool has_real_selection(const QString& selected);

// The numbers of the main popup's bars (separators included), in the order shown.
std::vector<int> tools_menu_bars(EditorKind kind, bool has_selection);

// The numbers of the phrase bars of FUNKSII (accounting) or FUNKSII2 (audit), in order.
std::vector<int> phrase_bars(EditorKind kind, bool audit);

// Runs the action of a main-popup bar for the window (a bar without an
// action there runs nothing).
void run_tool_bar(ToolHost& h, int bar);

std::shared_ptr<ui::ShortcutMenu> build_tools_menu(EditorKind kind, bool has_selection, const ToolsMenuRoutes& r);

}  // namespace editor
