/*
 * Ties window names to factories in the form registry, each call of which builds a new editor;
 * four of the names share CellEditor and differ only in the EditorKind passed, and the same
 * function installs evaluate_restricted as the shell's calculator.
 */
#include "editor/editor_forms.h"

#include "editor/calculator.h"
#include "editor/cell_editor.h"
#include "editor/record_editor.h"
#include "shell/vtxt_dialogs.h"
#include "ui/forms.h"

namespace editor {

void register_editor_forms() {
    ui::FormRegistry& r = ui::forms();
    r.register_form(QStringLiteral("ae_memo_cursor"), [] { return new CellEditor(EditorKind::table); });
    r.register_form(QStringLiteral("ae_memo_cursor_n"), [] { return new CellEditor(EditorKind::table_child); });
    r.register_form(QStringLiteral("ae_memo_cursor2"), [] { return new CellEditor(EditorKind::result); });
    r.register_form(QStringLiteral("ae_memo_cursor2_n"), [] { return new CellEditor(EditorKind::result_child); });
    r.register_form(QStringLiteral("ae_memo"), [] { return new RecordEditor; });
    // The text boxes' calculator is the cell editors' one.
    shell::set_calculator_evaluator(evaluate_restricted);
}

}  // namespace editor
