#include "filetools/file_copy.h"

namespace filetools {

QString copy_target(const QString& target_folder, const QString& entry) { return target_folder + entry; }
CopyResult copy_entries(const QStringList&, const QString&) { return {}; }

}  // namespace filetools
