/*
 * Composes a progress line from repeated style marks, a percentage and the table and field names,
 * and sends it to the status line.
 */
#include "shell/ponstatus.h"

#include "core/cancel.h"
#include "core/conv.h"
#include "ui/prompts.h"

#include <cmath>

namespace shell {

ponstatus::ponstatus(QObject* parent) : QObject(parent) { setObjectName(QStringLiteral("Ponstatus1")); }

QString ponstatus::status_text(const QString& style, double nRecno, double nReccount, const QString& c_table,
                               const QString& c_pole, double n_count) {
    const double pct = nRecno * 100.0 / nReccount;
    // One copy of the style per whole percent: record 45 of 200 is 22.5 percent, so 22 copies. The
    // cap keeps the line bounded when nRecno runs far past the total.
    const int copies = pct > 0 ? static_cast<int>(std::min(std::floor(pct), 1000.0)) : 0;
    QString t = style.repeated(copies);
    t += QStringLiteral("  ") + core::str(pct, 10, 5) + QStringLiteral("%") + QStringLiteral(" работа с файлом ") +
         c_table;
    if (!c_pole.isEmpty())
        t += QStringLiteral(" по полю ") + c_pole + QStringLiteral(" осталось полей ") + core::str(n_count, 10, 0);
    return t;
}

bool ponstatus::drawstatus(double nRecno, double nReccount, const QString& c_table, const QString& c_pole,
                           double n_count) {
    if (nReccount > 0) ui::prompts().status(status_text(pIndicatorStyle, nRecno, nReccount, c_table, c_pole, n_count));
    // Outside the condition, so cancelling is polled even when no text is shown.
    core::poll_cancel();
    return true;
}

}  // namespace shell
