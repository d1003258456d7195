/*
 * Reads the editor window and the main window it names without failing over a missing member:
 * member() turns a core::Error into a fallback, and the text, number and folder readers are built
 * on it. main_window() looks up the form named by the fform text, and selected_node() takes that
 * form's name to reach the tree of a pane. log_action() and publish() pass their data on to
 * browse.
 */
#include "editor/tools_run_context.h"

#include "browse/handoff.h"
#include "core/clock.h"
#include "core/conv.h"
#include "core/error.h"
#include "core/paths.h"
#include "core/vars.h"
#include "ui/form.h"
#include "ui/forms.h"
#include "ui/keyed_tree.h"
#include "ui/members.h"

#include <QDir>

namespace editor::tools {

core::Value member(const ui::Form* w, const QString& name, const core::Value& fallback) {
    if (!w || !w->has_member(name)) return fallback;
    try {
        return w->get(name);
    } catch (const core::Error&) {
        return fallback;
    }
}

QString text_member(const ui::Form* w, const QString& name) {
    const core::Value v = member(w, name);
    return v.is_text() ? v.as_string() : QString();
}

int int_member(const ui::Form* w, const QString& name, int fallback) {
    const core::Value v = member(w, name);
    // The cast cuts the fraction, so 2.9 gives 2 and -2.9 gives -2.
    return v.is_numeric() ? static_cast<int>(v.as_double()) : fallback;
}

ui::Form* main_window(const ui::Form* editor) {
    const QString fform = text_member(editor, QStringLiteral("fform")).trimmed();
    return fform.isEmpty() ? nullptr : ui::forms().find(fform);
}

SelectedNode selected_node(const ui::Form* main, int pane) {
    SelectedNode n;
    if (!main) return n;
    QObject* o = nullptr;
    try {
        o = ui::resolve_object({main->name(), QStringLiteral("pageframe%1").arg(pane), QStringLiteral("page1"),
                                QStringLiteral("oletree")});
    } catch (const core::Error&) {
        return n;
    }
    if (auto* tree = qobject_cast<ui::KeyedTree*>(o)) {
        n.key = tree->selected_key();
        if (!n.key.isEmpty()) n.path = tree->full_path(n.key);
        return n;
    }
    // Another tree view: the key its items carry.
    if (qobject_cast<QTreeWidget*>(o)) {
        const browse::TreeNode t = browse::selected_node(main, pane);
        n.key = t.key;
        n.path = t.path;
    }
    return n;
}

QString folder_member(const ui::Form* w, const QString& name) {
    const QString t = text_member(w, name);
    // A text that is empty once its quotes are off ends here, before folder_path() and the disk
    // are asked.
    if (core::unquote_folder(t).isEmpty()) return {};
    try {
        const QString f = core::folder_path(t);
        return QDir(f).exists() ? f : QString();
    } catch (const core::Error&) {
        return {};
    }
}

void log_action(int session, QHash<QString, core::Value> row) {
    const QDateTime now = core::now();
    row.insert(QStringLiteral("sdate"), core::Value::date(now.date()));
    row.insert(QStringLiteral("stime"), core::Value::text(core::ttoc(core::Value::datetime(now))));
    // Seconds since midnight with three decimals: 01:00:00.250 is 3600250 ms and goes in as
    // 3600.250.
    row.insert(QStringLiteral("second"), core::Value::number(now.time().msecsSinceStartOfDay() / 1000.0, 12, 3));
    browse::append_log_row(session, row, true);
}

QString trim_blanks(const QString& s) {
    // Neither end passes the other: for three blanks a runs to 3, b stays at 3, and the result is
    // empty.
    qsizetype a = 0, b = s.size();
    while (a < b && s[a] == u' ') ++a;
    while (b > a && s[b - 1] == u' ') --b;
    return s.mid(a, b - a);
}

void publish(const QString& name, const core::Value& v) { browse::publish(name, v); }

}  // namespace editor::tools
