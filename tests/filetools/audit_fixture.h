/*
 * Prepares tables on disk for the window to open and puts back the process-wide state a test
 * changes. A test calls make_audit_file first, then add_register_row if it needs register rows,
 * and open_main last. The tables are written through session 1 and closed again at once, because
 * the window opens them in a session of its own. Prompts, forms, variables and the default folder
 * are shared by the whole process, so SetUp sets up what it needs and TearDown clears or restores
 * it.
 */
#pragma once
// A working folder with a small audit file, scripted prompts and the
// audit-file main window opened over it.

#include "core/paths.h"
#include "core/vars.h"
#include "filetools/audit_main_window.h"
#include "filetools/audit_nodes.h"
#include "filetools/filetools_forms.h"
#include "suite/audit_tables.h"
#include "tables/cursor.h"
#include "tables/session.h"
#include "ui/forms.h"
#include "ui/keyed_tree.h"
#include "ui/scripted_prompts.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

// One t_trud row as a test writes it. The defaults let a row be given as cod, parent and name
// alone; the texts are UTF-8 and are converted when the row is appended.
struct TrudFixtureRow {
    int cod;
    int parent;
    const char* name;
    const char* priz = "";
    int zakl = 0;
    const char* primech = "";
    const char* title2 = "";
    const char* tabl_str = "";
};

// Base of the tests that run against the real main window. It opens nothing by itself, so a test
// can shape the files or the frame before calling open_main.
class AuditFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        prompts =
            std::make_shared<ui::ScriptedPrompts>([](const QString& what) { ADD_FAILURE() << what.toStdString(); });
        ui::set_prompts(prompts);
        // The test avoids a second registration when an earlier test of the same process already
        // made one.
        if (!ui::forms().is_registered(QStringLiteral("auditmain"))) filetools::register_filetools_forms();
        ASSERT_TRUE(dir.isValid());
        work = dir.path() + QStringLiteral("/work/");
        prog = work + QStringLiteral("program/");
        // prog lies inside work, so this one call creates both folders.
        QDir().mkpath(prog);
        // Read before it is replaced, so TearDown can give the next test the folder it would have
        // had.
        saved_folder = core::default_folder();
        core::set_default_folder(work);
    }
    void TearDown() override {
        // An expected question that never came is a failure too, not only an unexpected one.
        EXPECT_TRUE(prompts->all_answered()) << "script not used up";
        ui::forms().clear_for_tests();
        core::vars().clear_for_tests();
        // Session 1 outlives the test, so tables left open in it would still point into the
        // temporary folder.
        tables::session(1).close_all();
        core::set_default_folder(saved_folder);
        ui::set_prompts(nullptr);
    }

    // t_trud with the searched texts primech and title2, and an empty reestr.
    void make_audit_file(const std::vector<TrudFixtureRow>& rows) {
        // Starts from the standard field list and adds the two text fields that it lacks.
        tables::FieldList f = suite::t_trud_fields();
        f.push_back({QStringLiteral("primech"), 'M', 0, 0});
        f.push_back({QStringLiteral("title2"), 'C', 254, 0});
        tables::UseOptions o;
        o.area = 0;
        tables::Session& s = tables::session(1);
        tables::Cursor& t = s.create_table(work + QStringLiteral("t_trud.dbf"), f, o);
        for (const TrudFixtureRow& r : rows) {
            t.append(QHash<QString, core::Value>{
                {QStringLiteral("cod"), core::Value::number(r.cod, 10, 0)},
                {QStringLiteral("parent"), core::Value::number(r.parent, 10, 0)},
                {QStringLiteral("name"), core::Value::text(QString::fromUtf8(r.name))},
                {QStringLiteral("priz"), core::Value::text(QString::fromUtf8(r.priz))},
                {QStringLiteral("zakl"), core::Value::number(r.zakl, 1, 0)},
                {QStringLiteral("primech"), core::Value::memo(QString::fromUtf8(r.primech))},
                {QStringLiteral("title2"), core::Value::text(QString::fromUtf8(r.title2))},
                {QStringLiteral("tabl_str"), core::Value::text(QString::fromUtf8(r.tabl_str))},
            });
        }
        // Closes the table in this session, so the window later opens a finished file.
        s.close(t.alias());
        tables::Cursor& re = s.create_table(work + QStringLiteral("reestr.dbf"), suite::reestr_fields(), o);
        s.close(re.alias());
    }
    // Needs the reestr.dbf that make_audit_file creates. cod ties the row to a t_trud record with
    // the same number.
    void add_register_row(int cod, const char* sfile2, const char* sproc = "", const char* nar = "") {
        tables::UseOptions o;
        o.area = 0;
        tables::Session& s = tables::session(1);
        tables::Cursor& re = s.use(work + QStringLiteral("reestr.dbf"), o);
        re.append(QHash<QString, core::Value>{{QStringLiteral("cod"), core::Value::number(cod, 10, 0)},
                                              {QStringLiteral("sfile2"), core::Value::text(QString::fromUtf8(sfile2))},
                                              {QStringLiteral("sproc"), core::Value::text(QString::fromUtf8(sproc))},
                                              {QStringLiteral("nar"), core::Value::memo(QString::fromUtf8(nar))}});
        s.close(re.alias());
    }

    // name becomes the first part of every member path, so a test that opens the window as Osnova
    // reaches its members as Osnova.something.
    filetools::AuditMainWindow* open_main(const QString& name = QStringLiteral("auditmain")) {
        ui::OpenOptions o;
        o.name = name;
        // The cast is unchecked and relies on the class auditmain being registered as
        // AuditMainWindow. A null from open stays null, which is why tests check the result.
        auto* w = static_cast<filetools::AuditMainWindow*>(ui::forms().open(
            QStringLiteral("auditmain"),
            {core::Value::text(core::quote_folder(work)), core::Value::text(core::quote_folder(prog))}, o));
        return w;
    }

    std::shared_ptr<ui::ScriptedPrompts> prompts;
    QTemporaryDir dir;
    QString work, prog, saved_folder;
};
