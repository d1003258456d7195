#include "import/server_controls.h"

#include "import/importexp.h"
#include "import/server_table.h"

#include "core/error.h"
#include "core/paths.h"
#include "core/vars.h"
#include "server/connection.h"
#include "server/connection_string.h"
#include "suite/dbexplorer.h"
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
    auto member = [&](const char* n) {
        const QString name = QLatin1String(n);
        return w.has_member(name) ? w.get(name) : core::Value::text(QString());
    };
    for (const char* n : {"a1", "a2", "a3", "a4", "a5", "a6", "a7"}) v.declare_public(QLatin1String(n), member(n));
    const QString prog = core::folder_path(core::unquote_folder(member("a5").as_string()));
    const QString tool = prog + QStringLiteral("pinstr/dbexplorer/");
    v.declare_public(QStringLiteral("a8"), core::Value::text(tool));
    v.declare_public(QStringLiteral("tmpsubst"), member("a5"));
    if (!core::search_path().contains(tool)) core::add_search_path(tool);
    const QString name = suite::first_free_dbexplorer_name();
    if (name.isEmpty()) {
        ui::prompts().wait(QStringLiteral("извините, превышено кол-во открытых окон,\r закройте лишние"));
        return;
    }
    auto* x = qobject_cast<suite::dbexplorer*>(ui::forms().open_linked(QStringLiteral("dbexplorer"), name));
    if (!x) return;
    const ServerLogin l = server_login(w);
    x->show_catalogue(
        [&](suite::ServerCatalogue& c) {
            server::Connection con;
            bool ok = con.connect(l.connection_string, l.password) && con.databases(c.databases) && con.tables(c.tables);
            if (!ok) c.error = con.last_error().server_text;
            con.disconnect();
            return ok;
        },
        server::database_of(l.connection_string));
}

}  // namespace textimport
