#include "import/variants.h"

namespace textimport {

void register_line_start_variants() {}

}  // namespace textimport
