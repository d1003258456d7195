#include "import/import_forms.h"

#include "import/importexp.h"
#include "suite/brow41n.h"
#include "suite/text_editor.h"
#include "suite/treebrow5n.h"

namespace textimport {

void register_import_forms() {
    register_importexp();
    suite::register_brow41n();
    suite::register_treebrow5n();
    suite::register_text_editor();
}

}  // namespace textimport
