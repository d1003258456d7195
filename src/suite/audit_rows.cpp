#include "suite/audit_rows.h"

#include "tables/cursor.h"

namespace suite {

namespace {
core::Value key_value(qint64 k) { return core::Value::number(double(k), 10, 0); }
}  // namespace

qint64 add_t_trud_row(tables::Cursor& t_trud, AuditRow row) {
    return t_trud.append_with_new_key(QStringLiteral("cod"), [&](qint64 cod, qint64) {
        row.insert(QStringLiteral("cod"), key_value(cod));
        return std::vector<AuditRow>{row};
    });
}

qint64 add_reestr_rows(tables::Cursor& reestr, std::vector<AuditRow> rows) {
    return reestr.append_with_new_key(QStringLiteral("num"), [&](qint64 num, qint64 first) {
        for (AuditRow& r : rows) {
            r.insert(QStringLiteral("num"), key_value(num));
            r.insert(QStringLiteral("rnum"), key_value(first++));
        }
        return rows;
    });
}

}  // namespace suite
