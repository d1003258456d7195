#include "import/variants.h"

namespace textimport {

void register_register_variants() {}

}  // namespace textimport
