#pragma once
// The import library's windows, registered with the form registry: the start
// program and the test fixtures call it (with suite::register_suite_forms for
// the stand-ins the window opens) before Importexp is opened.

namespace textimport {

void register_import_forms();

}  // namespace textimport
