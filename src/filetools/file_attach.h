#pragma once
// Attaching files to the audit file: each marked file becomes t_trud rows
// under the node selected in the main window's active pane and under every
// other row that shares that node's group tag pcod; with no file marked, the
// list's current entry becomes a pair of rows. The rows are committed, the
// pane is rebuilt by a key press in its search box and the node selected
// again. The main window is reached by its name only.

#include <QString>
#include <QStringList>
#include <vector>

namespace filetools {

// What the attach action reads of the file manager.
struct AttachRequest {
    int session = 1;  // PageN: the data session in which t_trud is open
    QString lform;  // name of the audit-file main window
    QString cselect;  // alias of the audit-file table ("t_trud")
    QStringList marked;  // t_list: full paths of the marked files, in list order
    QString current_entry;  // the list's current entry (used when nothing is marked)
    QString type_mask;  // the page's type box ("*.txt", ...), read for the pair
};

// Window properties the action writes; they keep the last press's values.
struct AttachState {
    double index = 0;  // the selected node's cod
    QString index_tree;  // the selected node's key
    QString pcod;  // the selected node's group tag
    QString t_trud;  // name of the temporary cursor of rows sharing the tag
};

struct AttachResult {
    bool done = false;  // rows written and committed ("Запись произведена" shown)
    std::vector<double> cods;  // codes of the rows written, in order
    QString message;  // why nothing was written, when done is false
};

// Typing of a marked file by the first extension text found anywhere in the path.
struct FileKind {
    bool matched = false;  // false: no row matched (priz "U", the node's typ)
    QString typ, priz;
};
FileKind file_kind(const QString& path);
// typ of the pair by the type box's mask; "" for any other mask.
QString pair_typ(const QString& type_mask);

// The attach button. Shows "Запись произведена" only when the commit succeeded.
AttachResult attach_files(const AttachRequest& request, AttachState& state);

// A path as stored in t_trud (tabl_str, file2) or handed over as a list
// entry, as a path of this system: outer quotes off, the other platform's
// form through the drive map. Throws core::Error(202) for an unmapped drive.
QString local_path(const QString& stored);
// The form stored in t_trud: this system's absolute path.
QString stored_path(const QString& entry);

}  // namespace filetools
