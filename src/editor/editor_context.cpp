/*
 * Gathers what an editor window needs from the main window and writes editor rows to the action
 * log. The main window is looked up by name and read into a MainContext value, which is then
 * copied into the caller's own members; a read that reaches nothing leaves them as they were. A
 * log row is built by column name and handed to browse::append_log_row for the given session. No
 * state is kept here, but entering the program folder changes the current directory of the whole
 * process.
 */
#include "editor/editor_context.h"

#include "browse/handoff.h"
#include "core/clock.h"
#include "core/conv.h"
#include "core/error.h"
#include "core/value.h"
#include "ui/keyed_tree.h"
#include "ui/members.h"

#include <QDir>
#include <QHash>

namespace editor {

MainContext read_main_context(const QString& fform) {
    MainContext m;
    try {
        QObject* main = ui::resolve_object({fform});
        if (!main) return m;
        m.pane = int(ui::get_member(main, QStringLiteral("actipageframe")).as_double());
        m.workdir = ui::get_member(main, QStringLiteral("tmpworkdir")).as_string();
        // The tree is looked up under the pane just read: pane 3 leads to pageframe3, page1,
        // oletree.
        auto* tree = qobject_cast<ui::KeyedTree*>(ui::resolve_object(
            {fform, QStringLiteral("pageframe%1").arg(m.pane), QStringLiteral("page1"), QStringLiteral("oletree")}));
        if (tree && !tree->selected_key().isEmpty()) {
            m.key = tree->selected_key();
            m.path = tree->full_path(m.key);
        }
    } catch (const core::Error&) {}
    // Members are filled in order, so an error part way returns what was read before it, such as a
    // pane with an empty workdir.
    return m;
}

void take_main_context(const QString& fform, int& lnokno, QString& tmpworkdir, QString& ak, QString& ak1) {
    const MainContext m = read_main_context(fform);
    if (m.pane == 0 && m.workdir.isEmpty()) return;
    lnokno = m.pane;
    tmpworkdir = m.workdir;
    if (!m.key.isEmpty()) {
        ak = m.key;
        ak1 = m.path;
    }
}

QString unquoted(QString s) {
    s = s.trimmed();
    // The size test keeps a lone quote character as it is, since its front and back are the same
    // character.
    if (s.size() >= 2 && (s.front() == u'"' || s.front() == u'\'') && s.back() == s.front()) s = s.mid(1, s.size() - 2);
    return s;
}

void enter_program_folder(const QString& tmpsubst) {
    const QString prog = unquoted(tmpsubst);
    if (!prog.isEmpty() && QDir(prog).exists()) QDir::setCurrent(prog);
}

void append_editor_log(int session, const EditorLogRow& r) {
    if (r.cod.isEmpty()) return;  // no node of the audit file to tie the row to
    const QDateTime now = core::now();
    QHash<QString, core::Value> row;
    row.insert(QStringLiteral("alias"), core::Value::text(r.alias));
    row.insert(QStringLiteral("proc"), core::Value::memo(r.proc));
    row.insert(QStringLiteral("cod"), core::Value::text(r.cod));
    row.insert(QStringLiteral("text"), core::Value::memo(r.text));
    row.insert(QStringLiteral("fullpath"), core::Value::memo(QStringLiteral("активно ") + r.fullpath_node));
    row.insert(QStringLiteral("sdate"), core::Value::date(now.date()));
    row.insert(QStringLiteral("stime"), core::Value::text(core::ttoc(core::Value::datetime(now))));
    row.insert(QStringLiteral("razd"), core::Value::number(0));
    row.insert(QStringLiteral("form"), core::Value::text(r.window_name + QStringLiteral(" к ") + r.lcform));
    row.insert(QStringLiteral("audit"), core::Value::memo(QString()));
    // Whole seconds since midnight: 01:00:05 gives 3605.
    row.insert(QStringLiteral("second"), core::Value::number(now.time().msecsSinceStartOfDay() / 1000));
    browse::append_log_row(session, row, true);
}

}  // namespace editor
