#pragma once
// What the server and the driver said about the last failure.

#include "core/error.h"

#include <QString>

namespace server {

struct ServerError {
    bool failed = false;
    int native_code = 0;  // the server's error number (SQL Server: 2714, ...)
    QString sqlstate;  // five characters when the driver gave one
    QString server_text;  // the server's message
    QString driver_text;  // the driver's own text, with the SQLSTATE

    // As a platform error: number core::err::sql, the texts in the server fields.
    // The message names the failure without the server's text, which may echo
    // bound values and must not reach a log.
    core::Error to_error() const;
};

// The box of a failed statement: "ошибка выборки", "код ошибки" with the number
// right-aligned in ten characters, the server's text, the driver's text; CR between.
QString error_box_text(const ServerError& e);

}  // namespace server
