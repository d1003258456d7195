/*
 * Runs two actions of the import window against the server its settings name. Both take the login
 * from server_login, which keeps the password apart from the connection string. The test only
 * reports its result, while the explorer first publishes the window's values as shared variables,
 * then opens a form and fills it through a callback with a connection of its own.
 */
#include "import/server_controls.h"

#include "import/importexp.h"
#include "import/server_table.h"

#include "core/error.h"
#include "core/paths.h"
#include "core/vars.h"
#include "server/connection.h"
#include "server/connection_string.h"
#include "suite/dbexplorer.h"
#include "suite/hand_over_names.h"
#include "suite/program_folders.h"
#include "ui/forms.h"
#include "ui/prompts.h"

namespace textimport {

void server_test(Importexp& w) {
    ui::prompts().wait(QStringLiteral("Ждите, попытка запуска сервера "), 1);
    const ServerLogin l = server_login(w);
    const bool ok = server::Connection::test(l.connection_string, l.password);
    ui::prompts().wait(ok ? QStringLiteral("Сервер загружен успешно, продолжайте работать")
                          : QStringLiteral("Загрузки нет, измените параметры настройки"));
}

void database_explorer(Importexp& w) {
    core::Vars& v = core::vars();
    // A member the window lacks is handed over as an empty text, so all seven variables exist
    // afterwards.
    auto member = [&](const QString& name) { return w.has_member(name) ? w.get(name) : core::Value::text(QString()); };
    namespace h = handover;
    for (const QString* n : {&h::a1, &h::a2, &h::a3, &h::a4, &h::a5, &h::a6, &h::a7}) v.declare_public(*n, member(*n));
    const QString prog = core::folder_path(core::unquote_folder(member(h::a5).as_string()));
    const QString tool = prog + QLatin1String(suite::tools_folder) + QStringLiteral("/dbexplorer/");
    v.declare_public(handover::a8, core::Value::text(tool));
    v.declare_public(handover::tmpsubst, member(h::a5));
    // Added only when absent, so repeated openings do not lengthen the search path.
    if (!core::search_path().contains(tool)) core::add_search_path(tool);
    const QString name = suite::first_free_dbexplorer_name();
    if (name.isEmpty()) {
        ui::prompts().wait(QStringLiteral("извините, превышено кол-во открытых окон,\r закройте лишние"));
        return;
    }
    auto* x = qobject_cast<suite::dbexplorer*>(ui::forms().open_linked(QStringLiteral("dbexplorer"), name));
    if (!x) return;
    const ServerLogin l = server_login(w);
    // The callback holds the login by reference, so show_catalogue has to run it before this
    // function returns.
    x->show_catalogue(
        [&](suite::ServerCatalogue& c) {
            server::Connection con;
            // The steps stop at the first failure, and its error text is fetched before the
            // connection is closed.
            bool ok =
                con.connect(l.connection_string, l.password) && con.databases(c.databases) && con.tables(c.tables);
            if (!ok) c.error = con.last_error().server_text;
            con.disconnect();
            return ok;
        },
        server::database_of(l.connection_string));
}

}  // namespace textimport
