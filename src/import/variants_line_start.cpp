/*
 * Binds six text keys to the functions of the same names, so an import can be picked by string;
 * the calls run in the sequence 1, 3, 5, 2, 4, 8 rather than in numeric order.
 */
#include "import/line_start_local.h"
#include "import/line_start_server.h"
#include "import/variants.h"

namespace textimport {

void register_line_start_variants() {
    register_variant(QStringLiteral("order1"), [](Importexp& w) { order1(w); });
    register_variant(QStringLiteral("order3"), [](Importexp& w) { order3(w); });
    register_variant(QStringLiteral("order5"), [](Importexp& w) { order5(w); });
    register_variant(QStringLiteral("order2"), [](Importexp& w) { order2(w); });
    register_variant(QStringLiteral("order4"), [](Importexp& w) { order4(w); });
    register_variant(QStringLiteral("order8"), [](Importexp& w) { order8(w); });
}

}  // namespace textimport
