#include "filetools/file_open.h"

namespace filetools {

EntryKind entry_kind(const QString&) { return EntryKind::Other; }
bool open_document(const QString&) { return false; }
ui::Form* open_table(const TableOpenRequest&) { return nullptr; }

}  // namespace filetools
