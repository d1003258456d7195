#pragma once
// The file manager's preferences: one record ("PREFW", "FILERPREFS") of the
// per-user resource table holding a folder list and the window's place as
// saved variables, guarded by a check value. A record that fails the check is
// not restored; a read-only file or record is never written.

#include <QRect>
#include <QString>
#include <QStringList>
#include <optional>

namespace filetools {

struct FilerPrefs {
    QStringList folders;  // element 1 first (possibly empty)
    QRect place;  // left, top, width, height
};

// The list saved from page 3's folder box: its shown text trimmed, then each
// item whose trimmed text differs from it (every item when it is empty).
QStringList saved_folder_list(const QString& shown, const QStringList& items);
// The items a folder box gets back: the non-empty elements, in order.
QStringList restored_folder_items(const QStringList& folders);

// In data session `session` (the table is opened as a further use and closed
// again; the selected work area is kept). nullopt: nothing to restore.
std::optional<FilerPrefs> read_filer_prefs(int session);
// True when the record was written.
bool save_filer_prefs(int session, const FilerPrefs& prefs);

}  // namespace filetools
