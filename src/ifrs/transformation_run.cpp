#include "ifrs/transformation_run.h"

namespace ifrs {

void transformation_run(sql2&) {}

}  // namespace ifrs
