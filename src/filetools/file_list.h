#pragma once
// The file manager's list between the search and the window: which found
// entries are listed and how, the found-files and marked-files cursors, the
// filter over the found files and the preview a click asks for.

#include "filetools/file_search.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace filetools {

// The listed paths, in the search's order. folder_text is the searched
// folder as typed (resolved, with or without its closing separator): the
// folder itself is not listed when the text ends with a separator. An entry
// with an attribute bit of `exclude` is left out; "." never shows, ".."
// shows as its folder with the closing separator, and a name without a point
// only when its folder path holds one.
QStringList listed_paths(const std::vector<FoundEntry>& entries, const QString& folder_text, quint32 exclude);

// The count as the window shows it: padded with blanks to 5 characters.
QString count_text(qint64 n);

// A cursor of (num N(10), name C(250)) made anew in the data session, one row
// per text, numbered from 1.
void make_list_cursor(int session, const QString& alias, const QStringList& names);
// The names of the cursor's rows, in its order; nullopt when it is not open.
std::optional<QStringList> list_cursor_names(int session, const QString& alias);

// The filter box: the found files whose name, in upper case, is like
// "%" + text + "%" (SQL LIKE: "%" any run, "_" one character); all for an
// empty text. nullopt when no search has made the cursor.
std::optional<QStringList> filter_found(int session, const QString& alias, const QString& text);

// What a click on a list item does to the picture page.
enum class ClickPreview { Picture, Text, Other };
ClickPreview click_preview(const QString& item);

// The entries that the view button opens, as positions into the entries
// (0-based), in order: for each selected item (0-based list positions with
// their texts) every entry from its position on whose path begins with its
// text, then the current item's entry. exists: whether a file of that name
// exists.
std::vector<qsizetype> entries_to_edit(const std::vector<FoundEntry>& entries, const QStringList& items,
                                       const std::vector<int>& selected, int current,
                                       const std::function<bool(const QString&)>& exists);

}  // namespace filetools
