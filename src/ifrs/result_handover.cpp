#include "ifrs/result_handover.h"

namespace ifrs {

ui::Form* hand_over_result(sql2&, const QString&, opening, const QString&) { return nullptr; }

}  // namespace ifrs
