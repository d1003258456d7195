#include "filetools/filetools_forms.h"

namespace filetools {

void register_filetools_forms() {}

}  // namespace filetools
