#pragma once
// Copying marked files and folders into a target folder. The target name is
// the folder, a separator when it has none, and the entry's own name; before
// anything is replaced the user is asked once. The error setting in force
// before the copy is back when it ends.

#include <QString>
#include <QStringList>

namespace filetools {

struct CopyResult {
    int copied = 0;  // files and folders copied
    int kept = 0;  // existing targets left alone because the user said No
    int skipped = 0;  // entries that are neither a file nor a folder
    int failed = 0;  // copies that failed (reported by the error handler)
};

// The target path of one entry: folder + separator + the entry's name after
// its last separator (a folder entry ending with a separator gives the folder).
QString copy_target(const QString& target_folder, const QString& entry);

// The copy button: entries are t_list's rows, or the list's current entry when none.
CopyResult copy_entries(const QStringList& entries, const QString& target_folder);

}  // namespace filetools
