// The text-tools menu of the cell editors and the methods its bars call.

#include "core/cancel.h"
#include "core/error.h"
#include "editor/cell_editor.h"
#include "editor/edit_box.h"
#include "editor/editor_context.h"
#include "editor/tools_menu.h"
#include "ui/prompts.h"
#include "ui/shortcut_menu.h"

#include <QDir>

namespace editor {

// Any bar number without a case falls through to default and does nothing. The table editor and
// its child-window twin are treated alike in choosing the amount-in-words tool.
void run_tool_bar(ToolHost& h, int bar) {
    const bool table = h.kind == EditorKind::table || h.kind == EditorKind::table_child;
    switch (bar) {
        case 3: run_selected_query(h); break;
        case 4: run_selected_program(h); break;
        case 5: search_table_text(h); break;
        case 7: export_table_text(h); break;
        case 14: calculate(h); break;
        case 17:
            if (table)
                amount_in_words(h);
            else
                amount_in_words_by_tables(h);
            break;
        case 18: open_tree_window(h); break;
        case 20: open_selected(h); break;
        case 35:
            // A record editor offers no printing here, and bookmarks work only for it, so each
            // kind test silently ignores the other case.
            if (h.kind != EditorKind::record) print_selection(h);
            break;
        case 13:
            if (h.kind == EditorKind::record) add_bookmark(h);
            break;
        default: break;
    }
}

void CellEditor::show_menu(const QPoint& global) {
    // The pictures are found from the program folder, which stays current.
    enter_program_folder(tmpsubst);
    build_tools_menu(kind_, has_real_selection(Text2->selected_text()), window_routes(this, Text2))->popup(global);
}

// Only menu group 2 belongs to these tools, so any other group returns before a scope or the
// status line is touched.
void CellEditor::order3(int lnGrup, int lnOrder) {
    if (lnGrup != 2) return;
    core::EscInterrupts esc;
    if (result_kind()) ui::prompts().status_visible(true);
    {
        // The tools report their errors while they run.
        core::ErrorScope reporting(core::ErrorMode::Reporting);
        // The main window is read before tool_host builds the host, so the tool starts after that
        // state is taken in.
        read_main_window();
        ToolHost h = tool_host();
        run_tool_bar(h, lnOrder);
    }
    // Hidden for each kind, although only result kinds showed it; this comes after the inner
    // block, when error reporting has gone back to its earlier mode.
    ui::prompts().status_visible(false);
}

// Runs no Esc scope and no status line, unlike order3.
void CellEditor::order4(int lnGrup, int lnOrder) {
    if (lnGrup != 2) return;
    core::ErrorScope reporting(core::ErrorMode::Reporting);
    ToolHost h = tool_host();
    insert_template(h, lnOrder);
}

void CellEditor::order5(int lnGrup, int lnOrder) {
    if (lnGrup != 2) return;
    core::ErrorScope reporting(core::ErrorMode::Reporting);
    ToolHost h = tool_host();
    insert_phrase(h, lnOrder);
}

}  // namespace editor
