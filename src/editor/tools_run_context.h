#pragma once
// What the running, export, open and print tools read of the editor window
// and of the audit-file main window it names (fform), all by member name.

#include <QHash>
#include <QString>

#include "core/value.h"

namespace ui {
class Form;
}

namespace editor::tools {

// A member of the window; the fallback when it is missing.
core::Value member(const ui::Form* w, const QString& name, const core::Value& fallback = core::Value::logical(false));
// Its text; "" when missing or not a text.
QString text_member(const ui::Form* w, const QString& name);
// Its number; fallback when missing or not a number.
int int_member(const ui::Form* w, const QString& name, int fallback);

// The audit-file main window the editor names by fform; null when it is not open.
ui::Form* main_window(const ui::Form* editor);

// The key and full path of the node selected in the tree of pane `pane`
// (pageframe<pane>.page1.oletree) of the main window; empty when none.
struct SelectedNode {
    QString key, path;
};
SelectedNode selected_node(const ui::Form* main, int pane);

// A folder member (a quoted path text) as a Linux folder ending with "/";
// "" when the member is missing or names no folder.
QString folder_member(const ui::Form* w, const QString& name);

// A row of the action log t_proc in the session: the fields given, plus the
// date, time and seconds of now. Committed at once.
void log_action(int session, QHash<QString, core::Value> row);

// Blanks (not tabs or line breaks) off both ends.
QString trim_blanks(const QString& s);

// Declares the variable public when it does not exist, then sets it.
void publish(const QString& name, const core::Value& v);

}  // namespace editor::tools
