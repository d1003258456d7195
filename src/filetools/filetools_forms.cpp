#include "filetools/filetools_forms.h"

#include "filetools/audit_main_window.h"

namespace filetools {

void register_filetools_forms() { register_audit_main_window(); }

}  // namespace filetools
