/*
 * Makes order15 and order16 reachable by text key, passing the caller's Importexp on by reference.
 */
#include "import/order15.h"
#include "import/order16.h"
#include "import/variants.h"

namespace textimport {

void register_journal_variants() {
    register_variant(QStringLiteral("order15"), [](Importexp& w) { order15(w); });
    register_variant(QStringLiteral("order16"), [](Importexp& w) { order16(w); });
}

}  // namespace textimport
