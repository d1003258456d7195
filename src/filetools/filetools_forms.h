#pragma once
// Registers the audit-file windows (main window, file manager, tree window).

namespace filetools {
void register_filetools_forms();
}
