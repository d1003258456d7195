#include "filetools/filetools_forms.h"

#include "filetools/filer.h"

namespace filetools {

void register_filetools_forms() { register_filer(); }

}  // namespace filetools
