#include "import/order15.h"
#include "import/variants.h"

namespace textimport {

void register_journal_variants() {
    register_variant(QStringLiteral("order15"), [](Importexp& w) { order15(w); });
}

}  // namespace textimport
