#include "ifrs/account_mapping.h"

namespace ifrs {

QString expand_account_mapping(tables::Session&, const QString&) { return {}; }

}  // namespace ifrs
