#include "suite/audit_rows.h"

#include "tables/cursor.h"

namespace suite {

namespace {
core::Value key_value(qint64 k) { return core::Value::number(double(k), 10, 0); }
}  // namespace

qint64 add_t_trud_row(tables::Cursor& t_trud, AuditRow row) { return add_t_trud_row(t_trud, std::move(row), {}); }

qint64 add_t_trud_row(tables::Cursor& t_trud, AuditRow row, const std::function<void(qint64, AuditRow&)>& complete) {
    return t_trud.append_with_new_key(QStringLiteral("cod"), [&](qint64 cod, qint64) {
        AuditRow r = row;
        r.insert(QStringLiteral("cod"), key_value(cod));
        if (complete) complete(cod, r);
        return std::vector<AuditRow>{r};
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
