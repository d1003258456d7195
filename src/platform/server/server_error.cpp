/*
 * Turns a recorded failure into a platform error or into message box text; the error's message
 * carries only the SQLSTATE, while the box shows the server's and the driver's words in full.
 */
#include "server/server_error.h"

namespace server {

core::Error ServerError::to_error() const {
    QString msg = QStringLiteral("Ошибка SQL");
    if (!sqlstate.isEmpty()) msg += QStringLiteral(" (SQLSTATE ") + sqlstate + u')';
    core::Error e(core::err::sql, msg);
    e.server_code = native_code;
    e.server_text = server_text;
    e.driver_text = driver_text;
    return e;
}

QString error_box_text(const ServerError& e) {
    return QStringLiteral("ошибка выборки\rкод ошибки") + QString::number(e.native_code).rightJustified(10, u' ') +
           u'\r' + e.server_text + u'\r' + e.driver_text;
}

}  // namespace server
