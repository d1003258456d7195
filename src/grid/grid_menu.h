#pragma once
// The grid-cell context: what the shortcut menu gathers when it opens, and
// what the windows opened on a grid cell start with (the grid, the column,
// the value, the header caption, 0, the host window, the value as text, the
// selected text, the search text, the selection start, the record source,
// the clipboard text and the marked-records cursor, in this order).

#include "core/value.h"

#include <QPointer>
#include <QString>
#include <vector>

namespace grid {

class smart_grid;
class SColumn;

struct grid_cell_context {
    QPointer<SColumn> column;
    core::Value value;  // the cell value of the current row, of its own type
    QString caption;  // the header caption as shown
    QString value_text;  // at most 254 characters, trimmed; "" unbound or null
    QString sel_text;  // the grid's SelText
    QString search_text;  // the host's text1
    int sel_start = 0;
    QString record_source;
    QString clip_text;  // read when the bar is chosen
    QString marked_cursor;  // cr_SelectedRecords
    double num = 0;  // the current row's num (the marking bars)
    char type = 'U';  // the field's type letter; U: unbound or unknown
};

// The thirteen values in the order the opened windows take them.
std::vector<core::Value> context_values(smart_grid* grid, const grid_cell_context& c);

// The first 50 characters of a trimmed text (the menu's captions).
QString caption50(const QString& text);

// The ten lines of the hot-key help, in order.
const std::vector<QString>& hot_key_help_lines();

}  // namespace grid
