#include "import/variants.h"

namespace textimport {

void register_journal_variants() {}

}  // namespace textimport
