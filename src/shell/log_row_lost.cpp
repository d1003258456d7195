/*
 * Builds the Russian warning that an action was not written to t_proc and shows it in an
 * exclamation box; log_not_open_reason words one such reason.
 */
#include "shell/log_row_lost.h"

#include "ui/prompts.h"

namespace shell {

QString log_row_lost_text(const QString& reason) {
    return QStringLiteral("Действие не записано в журнал действий (таблица t_proc): %1").arg(reason);
}

void tell_log_row_lost(const QString& reason) {
    ui::prompts().box(log_row_lost_text(reason), QStringLiteral("сообщение"), ui::Icon::Exclamation);
}

QString log_not_open_reason(int session) {
    return QStringLiteral("таблица не открыта в сеансе данных %1").arg(session);
}

}  // namespace shell
