#include "import/variants.h"

namespace textimport {

void register_analysis_variants() {}

}  // namespace textimport
