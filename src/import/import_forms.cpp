/*
 * Passes the registration of the import window on to register_importexp.
 */
#include "import/import_forms.h"

#include "import/importexp.h"

namespace textimport {

void register_import_forms() { register_importexp(); }

}  // namespace textimport
