/*
 * Ties the keys order18, order19 and order20 to their functions, which work on the Importexp
 * handed in by the caller.
 */
#include "import/onec8.h"
#include "import/variants.h"

namespace textimport {

void register_onec8_variants() {
    register_variant(QStringLiteral("order18"), [](Importexp& w) { order18(w); });
    register_variant(QStringLiteral("order19"), [](Importexp& w) { order19(w); });
    register_variant(QStringLiteral("order20"), [](Importexp& w) { order20(w); });
}

}  // namespace textimport
