/*
 * Binds the key order7 to its function, then runs the dbexplorer registration from suite.
 */
#include "import/order7.h"
#include "import/variants.h"

#include "suite/dbexplorer.h"

namespace textimport {

void register_server_flat_variants() {
    register_variant(QStringLiteral("order7"), [](Importexp& w) { order7(w); });
    suite::register_dbexplorer();
}

}  // namespace textimport
