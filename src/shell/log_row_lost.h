#pragma once
// A row of the action log t_proc that could not be written is never lost
// without a word: the user is told which table did not take it and why.

#include <QString>

namespace shell {

// The text of the message: the table t_proc and the reason.
QString log_row_lost_text(const QString& reason);
// Shows that message in a box.
void tell_log_row_lost(const QString& reason);
// The reason when the session has no t_proc open.
QString log_not_open_reason(int session);

}  // namespace shell
