#pragma once
// The hand-over variables the browse windows read when they open and publish
// when they lose the focus, and the pieces of the owner window they read.

#include "core/value.h"

#include <QHash>
#include <QString>

namespace ui {
class Form;
}

namespace browse {

// The variable's value; false when it does not exist.
core::Value var_or_false(const QString& name);
// The variable's text; "" when it is not a text.
QString text_var(const QString& name);
// Declares the variable public when it does not exist, then sets it.
void publish(const QString& name, const core::Value& v);

// The key and full path of the node selected in the tree of pane `pane`
// (pageframe<pane>.page1.oletree) of the owner window; empty when none.
struct TreeNode {
    QString key, path;
};
TreeNode selected_node(const ui::Form* owner, int pane);

// Appends one row to the activity log t_proc of the session (the fields the
// table has) and commits it when asked; a log that cannot be written stops
// nothing, but the user is told the row is lost.
void append_log_row(int session, const QHash<QString, core::Value>& row, bool commit);

}  // namespace browse
