#include "import/variants.h"

namespace textimport {

void register_onec8_variants() {}

}  // namespace textimport
