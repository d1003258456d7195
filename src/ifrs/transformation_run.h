#pragma once
// The trial-balance transformation of the IFRS window's "Трансформация" page:
// a trial balance picked by the user split into synthetic accounts and
// sub-accounts (the first shown), the account-mapping template written out,
// loaded and expanded into report_tmp6, the trial balance's amounts carried
// onto it by account, and report_tmp6 shown.

#include <QString>

namespace ifrs {

class sql2;

// Page 5's Command5. A report_tmp6 shown by an earlier run's viewer is made
// again only when the user agrees to close that viewer.
void transformation_run(sql2& w);

// The question asked before the earlier viewer of report_tmp6 is closed.
extern const QString earlier_report_question;

}  // namespace ifrs
