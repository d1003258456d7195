/*
 * Runs the registration functions of two suite modules first, then binds order9, order10 and
 * materiality to lambdas that pass the caller's Importexp to the matching function.
 */
#include "import/materiality.h"
#include "import/order10.h"
#include "import/order9.h"
#include "import/variants.h"
#include "suite/brow41.h"
#include "suite/importsql.h"

namespace textimport {

void register_register_variants() {
    suite::register_brow41();
    suite::register_importsql();
    register_variant(QStringLiteral("order9"), [](Importexp& w) { order9(w); });
    register_variant(QStringLiteral("order10"), [](Importexp& w) { order10(w); });
    register_variant(QStringLiteral("materiality"), [](Importexp& w) { materiality(w); });
}

}  // namespace textimport
