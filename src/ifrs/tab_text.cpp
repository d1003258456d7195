#include "ifrs/tab_text.h"

namespace ifrs {

tab_text_result tab_text_import(tables::Session&, const QString&) { return {}; }

}  // namespace ifrs
