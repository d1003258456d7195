#pragma once
// The stand-ins' call log: one JSON object a line, appended to the file named
// by AUDITDESK_SUITE_LOG when that is set. Texts that hold a password are
// masked before they are written.

#include "core/value.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <vector>

namespace suite {

bool log_enabled();
// {"standin": ..., "call": ..., "time": ..., plus the fields of data}
void log_call(const QString& standin, const QString& call, const QJsonObject& data = {});

// Values as the log writes them: texts, logicals and numbers as such, anything
// else in its default text form.
QJsonArray json_values(const std::vector<core::Value>& values);

}  // namespace suite
