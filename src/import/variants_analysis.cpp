/*
 * Binds the keys order11, order12 and order13 to the functions of the same names through lambdas
 * that pass on the caller's Importexp.
 */
#include "import/account_card.h"
#include "import/posting_report.h"
#include "import/text_analysis.h"
#include "import/variants.h"

namespace textimport {

void register_analysis_variants() {
    register_variant(QStringLiteral("order11"), [](Importexp& w) { order11(w); });
    register_variant(QStringLiteral("order12"), [](Importexp& w) { order12(w); });
    register_variant(QStringLiteral("order13"), [](Importexp& w) { order13(w); });
}

}  // namespace textimport
