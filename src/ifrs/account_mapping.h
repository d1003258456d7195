#pragma once
// The account mapping (a tab-text cursor) expanded into report_tmp6: for each
// national account a row, then each IFRS account it maps to, each followed
// by a reclassification row per section when the account has several.

#include <QString>

namespace tables {
class Session;
}

namespace ifrs {

// Expands the mapping cursor open under `mapping_alias` in session s into a
// new report_tmp6 there (an earlier one gives way), closes the mapping
// cursor and answers "report_tmp6".
QString expand_account_mapping(tables::Session& s, const QString& mapping_alias);

}  // namespace ifrs
