#pragma once
// What the search and bookmark tools ask the user for a table file with.
// Tests put a picker of their own in place of the file dialog.

#include <QString>
#include <functional>

namespace editor {

// (starting folder, dialog title) to the chosen file; "" when cancelled.
using TablePicker = std::function<QString(const QString& folder, const QString& title)>;
// nullptr brings the file dialog back.
void set_table_picker(TablePicker picker);

}  // namespace editor
