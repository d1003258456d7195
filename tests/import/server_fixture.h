#pragma once
// An import test against the test server: a connection of its own to look at
// the tables, and the import window opened with settings that name the server.
#include "import_fixture.h"
#include "../platform/server/pg_server.h"

#include "server/connection.h"
#include "server/connection_string.h"

#include <QComboBox>

namespace import_test {

class ServerImportTest : public ImportTest {
protected:
    void SetUp() override {
        ImportTest::SetUp();
        pg = pgtest::server();
        if (pg.present) db.connect(pg.dsn);
    }
    void TearDown() override {
        db.disconnect();
        ImportTest::TearDown();
    }

    // The window with settings that name the test server, the server target
    // chosen and the box showing the test string with its password masked.
    textimport::Importexp* server_window() {
        core::MMConst m;
        auto put = [&](const char* n, const core::Value& v) { m.values.emplace_back(QLatin1String(n), v); };
        put("mma1", core::Value::text(QStringLiteral("auditmain")));
        put("mma4", core::Value::text(core::quote_folder(workdir)));
        put("mma5", core::Value::text(core::quote_folder(prog)));
        put("mmpath_prog", core::Value::text(prog));
        m.connection.server = server::connection_value(pg.dsn, "server");
        m.connection.database = pg.database;
        m.connection.login = server::connection_value(pg.dsn, "uid");
        m.connection.password = pg.password;
        m.connection.server_on = true;
        core::write_mmconst(workdir + QStringLiteral("MMConst"), m);
        core::set_default_folder(workdir);
        auto* w = qobject_cast<textimport::Importexp*>(ui::forms().open(QStringLiteral("Importexp")));
        EXPECT_TRUE(w);
        if (!w) return nullptr;
        w->Combo9->setCurrentIndex(1);
        w->Combo9_click();
        w->Text8->setText(server::mask_password(pg.dsn));
        return w;
    }
    QString dbo(const QString& t) const { return db.dialect().dbo_table(t); }

    pgtest::Server pg;
    server::Connection db;
};

}  // namespace import_test
