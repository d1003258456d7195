#pragma once
// The text tools of the cell editors: what the bars of the editors'
// right-button menu run. The editor window dispatches its order3, order4 and
// order5 calls here with a ToolHost; each tool reads the window's further
// members (cselect, PageN, fform, ...) by name on host.window.

#include <QString>

namespace ui {
class Form;
}

namespace editor {

class EditBox;

// Which editor runs a tool: some tools act differently per window.
enum class EditorKind {
    table,  // ae_memo_cursor
    table_child,  // ae_memo_cursor_n
    result,  // ae_memo_cursor2
    result_child,  // ae_memo_cursor2_n
    record,  // ae_memo
};

struct ToolHost {
    ui::Form* window = nullptr;  // the editor window: members by name
    EditBox* box = nullptr;  // its edit box Text2
    EditorKind kind = EditorKind::table;
};

// Main popup bars (order3).
void run_selected_query(ToolHost& h);  // bar 3: the selection as a query, its result shown
void run_selected_program(ToolHost& h);  // bar 4: the selection as a program
void search_table_text(ToolHost& h);  // bar 5
void export_table_text(ToolHost& h);  // bar 7
void calculate(ToolHost& h);  // bar 14
void amount_in_words(ToolHost& h);  // bar 17 in the table editors
void amount_in_words_by_tables(ToolHost& h);  // bar 17 in the result and record editors
void print_selection(ToolHost& h);  // bar 35
void open_tree_window(ToolHost& h);  // bar 18
void add_bookmark(ToolHost& h);  // bar 13 (record editor only)
void open_selected(ToolHost& h);  // bar 20: a file or web address

// Insertions: a command template of FUNKSII_ (order4) and a phrase of
// FUNKSII or FUNKSII2 (order5), by bar number.
void insert_template(ToolHost& h, int bar);
void insert_phrase(ToolHost& h, int bar);

}  // namespace editor
