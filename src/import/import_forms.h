#pragma once
// Registers the import window and the suite stand-ins it opens with the
// form registry. The start program calls it before it opens Importexp.

namespace textimport {

void register_import_forms();

}  // namespace textimport
