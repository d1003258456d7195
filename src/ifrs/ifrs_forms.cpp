#include "ifrs/ifrs_forms.h"

namespace ifrs {

void register_ifrs_forms() {}

}  // namespace ifrs
