#pragma once
// Opening an entry of the file manager's list by its extension: documents
// through the desktop opener, pictures on the picture page, tables in a
// browse window in the file manager's data session.

#include <QString>

namespace ui {
class Form;
}

namespace filetools {

enum class EntryKind { Document, Picture, Table, Other };
// By the text after the last point; a listed extension matches when the
// entry's extension begins with it, letter case ignored.
EntryKind entry_kind(const QString& path);

// Opens the file with the desktop's associated program (an argument list,
// never a shell); asks before an executable file. False when not opened.
bool open_document(const QString& path);

struct TableOpenRequest {
    int session = 1;  // PageN
    QString lform;  // name of the audit-file main window
    QString cselect;  // audit-file alias
    QString path;  // the table file
};
// Opens the table under "t_table" + the lowest free work area and shows it
// in a new brow4 window. Null when the file is missing or cannot be opened.
ui::Form* open_table(const TableOpenRequest& request);

}  // namespace filetools
