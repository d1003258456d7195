#pragma once
// A table that the audit file lists, opened from the suite's audit-file
// viewers in a browse window that can write the rows back where they came
// from. The window shows a local copy of the rows (a temporary table in the
// viewer's data session, keyed by num) and gets the write-back target as
// its arguments: the server table by its reference, or the table file
// itself. The window is brow11, the browse window whose arguments carry both
// kinds of target; its closing offers the write-back.

#include <QString>

namespace ui {
class Form;
}

namespace suite {

// The viewer that opens the table: the audit file's main window (a1), the
// data session (a2) and the text the browse window shows in its label (a4).
struct ViewerContext {
    QString main_window;
    int session = 1;
    QString label;
};

// A t_trud row's tabl_str names a server table ("<connection string>
// -таблица-<table>") or a table file (.dbf).
bool names_server_table(const QString& tabl_str);
bool names_table_file(const QString& tabl_str);

// The server table's rows, fetched with the settings' password
// (server_login.h), in a browse window whose server target is that table.
// Null when the server cannot be reached or the table read (the user is told
// why) or Esc stopped the copy.
ui::Form* open_server_table(const ViewerContext& ctx, const QString& reference);

// The table file's rows in a browse window whose local write-back target is
// that file. Null when the file cannot be opened (the user is told why) or
// Esc stopped the copy.
ui::Form* open_table_file(const ViewerContext& ctx, const QString& path);

// One of the two after what tabl_str names; null for anything else.
ui::Form* open_listed_table(const ViewerContext& ctx, const QString& tabl_str);

}  // namespace suite
