#include "import/variants.h"

namespace textimport {

void register_server_flat_variants() {}

}  // namespace textimport
