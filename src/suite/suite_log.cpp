#include "suite/suite_log.h"

#include "core/clock.h"
#include "core/conv.h"
#include "core/secrets.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace suite {

namespace {

// Rebuilds arrays and objects recursively, so that texts at any depth pass through mask_passwords;
// object keys, numbers, logicals and nulls stay as they are.
QJsonValue scrub(const QJsonValue& v) {
    if (v.isString()) return core::mask_passwords(v.toString());
    if (v.isArray()) {
        QJsonArray a;
        for (const auto& e : v.toArray()) a.append(scrub(e));
        return a;
    }
    if (v.isObject()) {
        QJsonObject o;
        const QJsonObject in = v.toObject();
        for (auto it = in.begin(); it != in.end(); ++it) o.insert(it.key(), scrub(it.value()));
        return o;
    }
    return v;
}

}  // namespace

bool log_enabled() { return !qEnvironmentVariableIsEmpty("AUDITDESK_SUITE_LOG"); }

void log_call(const QString& standin, const QString& call, const QJsonObject& data) {
    if (!log_enabled()) return;
    // Insert replaces an existing key, so a field of data named standin, call or time gives way to
    // the values set below.
    QJsonObject o = scrub(data).toObject();
    o.insert(QStringLiteral("standin"), standin);
    o.insert(QStringLiteral("call"), call);
    o.insert(QStringLiteral("time"), core::now().toString(Qt::ISODateWithMs));
    QFile f(qEnvironmentVariable("AUDITDESK_SUITE_LOG"));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append)) return;  // the log must never stop the program
    f.write(QJsonDocument(o).toJson(QJsonDocument::Compact));
    f.write("\n");
}

// Keeps the order of the values. Texts are not masked here; that happens when log_call scrubs the
// finished array.
QJsonArray json_values(const std::vector<core::Value>& values) {
    QJsonArray a;
    for (const core::Value& v : values) {
        if (v.is_text())
            a.append(v.as_string());
        else if (v.kind() == core::Value::Kind::Logical)
            a.append(v.as_bool());
        else if (v.is_numeric())
            a.append(v.as_double());
        else
            a.append(core::transform(v));
    }
    return a;
}

}  // namespace suite
