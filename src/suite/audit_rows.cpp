/*
 * Both kinds of row are added through append_with_new_key, which draws the key and calls back for
 * the rows to write. The callbacks put the drawn numbers in with put_key, replacing what the
 * caller supplied.
 */
#include "suite/audit_rows.h"

#include "tables/cursor.h"

namespace suite {

namespace {
core::Value key_value(qint64 k) { return core::Value::number(double(k), 10, 0); }

// Field names ignore letter case: a "COD" the caller left in the row is the key too.
void put_key(AuditRow& row, const QString& field, qint64 k) {
    for (auto it = row.begin(); it != row.end();)
        it = it.key().compare(field, Qt::CaseInsensitive) == 0 ? row.erase(it) : std::next(it);
    row.insert(field, key_value(k));
}
}  // namespace

qint64 add_t_trud_row(tables::Cursor& t_trud, AuditRow row) { return add_t_trud_row(t_trud, std::move(row), {}); }

qint64 add_t_trud_row(tables::Cursor& t_trud, AuditRow row, const std::function<void(qint64, AuditRow&)>& complete) {
    return t_trud.append_with_new_key(QStringLiteral("cod"), [&](qint64 cod, qint64) {
        // The caller's fields are copied and cod is set before complete runs, so complete sees the
        // new cod and has the last word on the row.
        AuditRow r = row;
        put_key(r, QStringLiteral("cod"), cod);
        if (complete) complete(cod, r);
        return std::vector<AuditRow>{r};
    });
}

qint64 add_reestr_rows(tables::Cursor& reestr, std::vector<AuditRow> rows) {
    return reestr.append_with_new_key(QStringLiteral("num"), [&](qint64 num, qint64 first) {
        // All rows get the same num while rnum counts up from first: with first 100, three rows
        // get 100, 101 and 102.
        for (AuditRow& r : rows) {
            put_key(r, QStringLiteral("num"), num);
            put_key(r, QStringLiteral("rnum"), first++);
        }
        return rows;
    });
}

}  // namespace suite
