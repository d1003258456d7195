#pragma once
// Saved report files entered into the audit file: rows of t_trud under the
// node selected in the main window's active pane and under every row that
// shares that node's pcod, one new pcod for the rows of one file. Each cod is
// taken under the table's lock (the rows are on disk at once); the main
// window's other pending changes are then committed, its pane 2 rebuilt by
// a key press in poisk and the node selected again in the active pane.

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace tables {
class Cursor;
}

namespace reports {

// The rows of t_trud a new entry goes under: the first row of node cod not
// deleted and, when its pcod is not empty, every row not deleted that shares
// that pcod (the node among them); an empty pcod names no document, so then
// the node's row alone. on_row is called with the cursor on each, in record
// order; the record pointer is put back. No call when the node has no row.
struct NodeRow {
    bool found = false;
    QString razd;  // as stored
    QString pcod;  // trimmed
};
NodeRow visit_node_group(tables::Cursor& t_trud, qint64 cod, const std::function<void(tables::Cursor&)>& on_row);

// The rows a saved file or page picture is entered under for the tree node
// of that key ("cod_"), one rule for every writer: the root ("0_", which has
// no row) takes the entry alone under cod 0, a node its group as
// visit_node_group gives it (alone when its pcod is empty). found is false
// for a key that names no cod, or a node whose row is gone.
struct EntryParents {
    bool found = false;
    QString razd;  // the node's, as stored; empty for the root
    std::vector<qint64> parents;  // cod of each row, in record order
};
EntryParents entry_parents(tables::Cursor& t_trud, const QString& node_key);

struct SavedFileEntry {
    bool entered = false;  // rows written and the table committed
    QList<qint64> cods;  // of the new rows, in order
    QString message;  // why nothing (or not all) was done
};

// typ and priz of the rows: "W"/"U" for documents, "F"/"F" for page images.
// fform is the audit-file main window (pagen, cselect, actipageframe, the
// panes' trees). Nothing is entered when no node is selected, when the alias
// is not the audit-file table or when a file does not exist.
SavedFileEntry enter_saved_files(QObject* fform, const QStringList& paths, const QString& typ, const QString& priz);

}  // namespace reports
