#pragma once
// The trial balance on its way to IFRS: the imported lines of synthetic
// accounts (no point in the account) and of sub-accounts kept apart, and the
// amounts of the trial balance carried onto the rows of report_tmp6 by
// account.

#include <QString>

namespace tables {
class Session;
}

namespace ifrs {

struct trial_balance_split {
    QString synthetic;  // accounts without a point, indexed on num; "" when not made
    QString sub;  // accounts with a point; "" when not made
};

// The account cell's kind: a synthetic account is one whose cell, trimmed,
// is not empty, holds no point, and whose first character as stored is a
// digit; a sub-account is the same with a point.
enum class account_kind { none, synthetic, sub };
account_kind kind_of_account(const QString& cell);

// Copies the rows of the imported trial balance `tb` whose pole2 is a
// synthetic account, and those whose pole2 is a sub-account, into two new
// cursors of session s with all of tb's fields, in tb's order. Nothing is
// made when tb has no pole2.
trial_balance_split split_trial_balance(tables::Session& s, const QString& tb);

// Where the amounts come from and go: the trial balance's cells 5, 6, 9 and
// 10 go to pole4 to pole7 of the target; pole8 and pole9 are emptied.
inline constexpr int carried_from[4] = {5, 6, 9, 10};

// Gives every row of `target` (report_tmp6) whose pole2, trimmed, equals the
// pole2, trimmed, of a row of `tb` that row's amounts (the first such row in
// tb's order when an account stands twice). Rows of accounts tb lacks keep
// empty amounts. The change is buffered and committed at the end; Esc or a
// failure leaves the target as it was. Answers the rows given amounts.
qint64 carry_trial_balance(tables::Session& s, const QString& tb, const QString& target);

}  // namespace ifrs
