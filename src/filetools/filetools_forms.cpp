/*
 * Calls the registration of the main window, tree window and filer, in that order.
 */
#include "filetools/filetools_forms.h"

#include "filetools/audit_main_window.h"
#include "filetools/tree_window.h"
#include "filetools/filer.h"

namespace filetools {

void register_filetools_forms() {
    register_audit_main_window();
    register_tree_window();
    register_filer();
}

}  // namespace filetools
