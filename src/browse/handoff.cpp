/*
 * Passes values between browse windows through the global variables of core::vars(), reads the
 * selected tree node of an owner window, and writes rows to the activity log. Readers and publish
 * meet only in those variables, so a value set by one window is seen by the next that asks for the
 * name. A core::Error raised while logging ends in a message to the user and does not reach the
 * caller.
 */
#include "browse/handoff.h"

#include "core/error.h"
#include "core/vars.h"
#include "shell/log_row_lost.h"
#include "tables/cursor.h"
#include "tables/session.h"
#include "ui/form.h"

#include <QTreeWidget>

namespace browse {

// A missing variable reads as logical false, so callers check the type before they use the value,
// as text_var does.
core::Value var_or_false(const QString& name) {
    core::Vars& v = core::vars();
    return v.exists(name) ? v.get(name) : core::Value::logical(false);
}

QString text_var(const QString& name) {
    const core::Value v = var_or_false(name);
    return v.is_text() ? v.as_string() : QString();
}

void publish(const QString& name, const core::Value& v) {
    core::Vars& vars = core::vars();
    if (!vars.exists(name))
        vars.declare_public(name, v);
    else
        vars.set(name, v);
}

TreeNode selected_node(const ui::Form* owner, int pane) {
    TreeNode n;
    if (!owner) return n;
    auto* tree = owner->child_as<QTreeWidget>(QStringLiteral("pageframe%1.page1.oletree").arg(pane));
    if (QTreeWidgetItem* it = tree ? tree->currentItem() : nullptr) {
        n.key = it->data(0, Qt::UserRole).toString();
        QStringList parts;
        // Climbing from the item to its root while prepending puts the root first: C under B under
        // A gives A\B\C.
        for (QTreeWidgetItem* p = it; p; p = p->parent()) parts.prepend(p->text(0));
        n.path = parts.join(u'\\');
    }
    return n;
}

void append_log_row(int session, const QHash<QString, core::Value>& row, bool commit) {
    try {
        tables::Cursor* t = tables::session(session).cursor(QStringLiteral("t_proc"));
        if (!t) {
            shell::tell_log_row_lost(shell::log_not_open_reason(session));
            return;
        }
        t->set_buffering(5);
        QHash<QString, core::Value> present;
        for (auto it = row.begin(); it != row.end(); ++it) {
            const int f = t->field_index(it.key());
            // Fields the table lacks are dropped, so one set of values can serve logs of different
            // design.
            if (f < 0) continue;
            // razd is a number in the log's design and a text in some tables.
            const core::Value v = it.value().is_numeric() && t->field_type(f) == 'C'
                                      ? core::Value::text(QString::number(it.value().as_double()))
                                      : it.value();
            present.insert(it.key(), v);
        }
        t->append(present);
        if (commit && !t->table_update()) shell::tell_log_row_lost(QStringLiteral("строка не сохранена на диске"));
    } catch (const core::Error& e) {
        // The log stops nothing, but its loss is said.
        shell::tell_log_row_lost(e.message());
    }
}

}  // namespace browse
