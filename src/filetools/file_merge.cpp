#include "filetools/file_merge.h"

namespace filetools {

int append_files(const QStringList&, const QString&) { return 0; }
MergeResult merge_files(MergeRequest, bool) { return {}; }

}  // namespace filetools
