/*
 * Gives each test a temporary folder tree, scripted prompts and a fixed clock, installed through
 * global setters so that the import window runs without a user. SetUp installs them and creates
 * the audit tables; open_window then writes MMConst, makes the work folder the default and opens
 * the form, so a test can prepare or damage files before it calls open_window. TearDown takes the
 * globals back, because they outlive the fixture object.
 */
#pragma once
// A fresh working folder with its program folder, MMConst and the audit
// tables, scripted prompts, a fixed clock and the import window opened
// through the form registry.

#include "core/clock.h"
#include "core/codepage.h"
#include "core/paths.h"
#include "core/saved_vars.h"
#include "core/textfile.h"
#include "core/vars.h"
#include "import/import_forms.h"
#include "import/importexp.h"
#include "suite/audit_tables.h"
#include "suite/suite_forms.h"
#include "tables/session.h"
#include "ui/forms.h"
#include "ui/prompts.h"
#include "ui/scripted_prompts.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace import_test {

inline QByteArray cp(const QString& s) { return core::to_cp1251(s); }

class ImportTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // Ends in a slash, so that file names can be appended directly, as write_file does.
        workdir = dir.path() + QStringLiteral("/work/");
        prog = workdir + QStringLiteral("program/");
        QDir().mkpath(prog);
        prompts =
            std::make_shared<ui::ScriptedPrompts>([](const QString& what) { ADD_FAILURE() << what.toStdString(); });
        ui::set_prompts(prompts);
        core::set_clock(std::make_shared<core::FixedClock>(QDateTime(QDate(2026, 3, 15), QTime(10, 30))));
        suite::register_suite_forms();
        textimport::register_import_forms();
        // The callback captures this, so TearDown has to replace it before the fixture dies. An
        // empty dialog_answer stands for a cancelled choice.
        textimport::set_file_dialog([this](const QString&, const QStringList&, const QString& title) {
            dialog_titles << title;
            return dialog_answer;
        });
        suite::create_audit_tables(workdir);
    }
    void TearDown() override {
        // An expected question that was never asked fails the test too, not only an unexpected
        // one.
        EXPECT_TRUE(prompts->all_answered()) << "script not used up";
        // Windows go first, then the tables they work on, then the variables.
        ui::forms().clear_for_tests();
        for (int id : tables::sessions()) tables::session(id).close_all();
        core::vars().clear_for_tests();
        core::set_search_path({});
        textimport::set_file_dialog({});
        core::set_clock(nullptr);
        ui::set_prompts(nullptr);
    }

    void write_settings(const QString& database = {}, bool server_on = false,
                        const QString& server = QStringLiteral("srv1")) {
        core::MMConst m;
        auto put = [&](const char* n, const core::Value& v) { m.values.emplace_back(QLatin1String(n), v); };
        put("mma1", core::Value::text(QStringLiteral("auditmain")));
        put("mma3", core::Value::text(QStringLiteral("t_trud")));
        put("mma4", core::Value::text(core::quote_folder(workdir)));
        put("mma5", core::Value::text(core::quote_folder(prog)));
        put("mma6", core::Value::text(QStringLiteral("t_trud")));
        put("mma7", core::Value::number(2, 1, 0));
        put("mmpath_prog", core::Value::text(prog));
        m.connection.server = server;
        m.connection.database = database;
        m.connection.login = QStringLiteral("auditor");
        m.connection.password = QStringLiteral("s3cret");
        m.connection.server_on = server_on;
        // Must lie in the folder that open_window makes the default. A second call in one test
        // writes the settings anew.
        core::write_mmconst(workdir + QStringLiteral("MMConst"), m);
    }

    // Gives null when the opened form is not an Importexp, so callers assert the result before
    // using it.
    textimport::Importexp* open_window(const QString& database = {}, bool server_on = false,
                                       const QString& server = QStringLiteral("srv1")) {
        write_settings(database, server_on, server);
        core::set_default_folder(workdir);
        auto* f = ui::forms().open(QStringLiteral("Importexp"));
        return qobject_cast<textimport::Importexp*>(f);
    }

    QString write_file(const QString& name, const QByteArray& bytes) {
        const QString path = workdir + name;
        core::write_file_bytes(path, bytes);
        return path;
    }

    // Deleted with its contents when the fixture is destroyed, which is after TearDown has closed
    // the tables inside it.
    QTemporaryDir dir;
    QString workdir, prog;
    std::shared_ptr<ui::ScriptedPrompts> prompts;
    QString dialog_answer;
    QStringList dialog_titles;
};

}  // namespace import_test
