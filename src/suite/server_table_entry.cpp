/*
 * Builds one t_trud row from the public variables ex_file, typ and kid, once the user agrees. The
 * reference and the cursor are checked before the question, so the user is not asked about a row
 * that has nowhere to go.
 */
#include "suite/server_table_entry.h"

#include "core/clock.h"
#include "core/error.h"
#include "core/vars.h"
#include "server/connection_string.h"
#include "suite/audit_rows.h"
#include "tables/cursor.h"
#include "tables/session.h"
#include "ui/prompts.h"

namespace suite {

bool offer_server_table_entry(int session) {
    core::Vars& v = core::vars();
    const QString ref = v.get_or(QStringLiteral("ex_file"), core::Value::text(QString())).as_string();
    const server::TableReference parts = server::split_table_reference(ref);
    const QString table = parts.table.trimmed();
    if (!parts.valid || table.isEmpty()) return false;
    tables::Cursor* c = nullptr;
    try {
        // A lookup that throws counts the same as a null cursor: the table is not open.
        c = tables::session(session).cursor(QStringLiteral("t_trud"));
    } catch (const core::Error&) {}
    if (!c) return false;
    if (!ui::prompts().ask_yes_no(QStringLiteral("Добавить таблицу сервера dbo.%1 в аудиторский файл?").arg(table),
                                  QStringLiteral("сообщение")))
        return false;
    // When unset, the type falls back to q and the kind to 6.
    const QString typ = v.get_or(QStringLiteral("typ"), core::Value::text(QStringLiteral("q"))).as_string();
    const double kid = v.get_or(QStringLiteral("kid"), core::Value::number(6)).as_double();
    AuditRow row;
    row.insert(QStringLiteral("parent"), core::Value::number(0, 10, 0));
    row.insert(QStringLiteral("name"), core::Value::text(QStringLiteral("dbo.") + table));
    row.insert(QStringLiteral("typ"), core::Value::text(typ.left(1)));
    // The kind is cut to a whole number and stored as text, so 6.0 becomes "6".
    row.insert(QStringLiteral("priz"), core::Value::text(QString::number(int(kid))));
    // The reference is rebuilt from its two parts, because the password has to leave the
    // connection string before the table name is joined on again.
    row.insert(QStringLiteral("tabl_str"), core::Value::text(server::table_reference(
                                               server::strip_password(parts.connection_string.trimmed()), table)));
    row.insert(QStringLiteral("created"), core::Value::datetime(core::now()));
    add_t_trud_row(*c, row);
    return true;
}

}  // namespace suite
