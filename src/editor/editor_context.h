#pragma once
// What every editor window reads of the audit-file main window, and the rows
// it writes to the action log t_proc.

#include <QString>

namespace editor {

// The active pane of the main window named `fform`, the key and full path of
// the node selected in its tree and its work folder; zero and empty texts
// for what cannot be reached.
struct MainContext {
    int pane = 0;
    QString workdir;  // as the window holds it: a quoted path
    QString key, path;
};
MainContext read_main_context(const QString& fform);

// Copies that context into an editor's members: nothing when the main window
// cannot be reached, and the node only when one is selected.
void take_main_context(const QString& fform, int& lnokno, QString& tmpworkdir, QString& ak, QString& ak1);

// A path held as a quoted text, without its quotes.
QString unquoted(QString s);

// Makes the program folder (a quoted path) the current folder when it exists.
void enter_program_folder(const QString& tmpsubst);

// One editor row of t_proc in the session, committed at once. form: the
// window's name, " к " and lcform. Written only when a node key is given.
struct EditorLogRow {
    QString alias, proc, cod, text, fullpath_node, window_name, lcform;
};
void append_editor_log(int session, const EditorLogRow& r);

}  // namespace editor
