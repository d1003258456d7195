#include "filetools/file_attach.h"

namespace filetools {

FileKind file_kind(const QString&) { return {}; }
QString pair_typ(const QString&) { return {}; }
AttachResult attach_files(const AttachRequest&, AttachState&) { return {}; }

}  // namespace filetools
