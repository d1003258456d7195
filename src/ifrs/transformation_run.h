#pragma once
// The trial-balance transformation of the IFRS window's "Трансформация" page:
// a trial balance picked by the user split into synthetic accounts and
// sub-accounts (the first shown), the account-mapping template written out,
// loaded and expanded into report_tmp6, the trial balance's amounts carried
// onto it by account, and report_tmp6 shown.

namespace ifrs {

class sql2;

void transformation_run(sql2& w);

}  // namespace ifrs
