/*
 * Builds the surroundings for the text tools anew for each test and takes them down again. A test
 * puts text in the edit box with select_all, passes host to a tool, and then reads the log table
 * through log_rows or the progress messages through statuses. Prompts, forms, variables, sessions
 * and program hooks are shared by the whole process, so whatever SetUp or a tool leaves in them
 * has to be undone in TearDown, or it would leak into the next test.
 */
#pragma once
// A cell editor stand-in for the text tools: a window carrying the members
// the tools read (PageN, fform, cselect, the folders, ...), its edit box
// Text2 and its Ponstatus1; and an audit-file main window "auditmain" with
// pagen, caption, actipageframe, the tree pageframe1.page1.oletree (node
// "5_" "Раздел" under "0_" "Содержание" selected) and ponstatus1. Tables
// live in a temporary working folder; t_proc is open in session 1.

#include "browse/browse_windows.h"
#include "core/conv.h"
#include "core/error.h"
#include "core/paths.h"
#include "core/program_settings.h"
#include "core/unique_name.h"
#include "core/vars.h"
#include "editor/edit_box.h"
#include "editor/outside_programs.h"
#include "editor/print_text.h"
#include "editor/text_tools.h"
#include "shell/errorhan.h"
#include "shell/ponstatus.h"
#include "suite/audit_tables.h"
#include "suite/suite_forms.h"
#include "tables/cursor.h"
#include "tables/session.h"
#include "ui/forms.h"
#include "ui/keyed_tree.h"
#include "ui/scripted_prompts.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace run_tools_test {

using core::Value;

class MainWindow : public ui::Form {
public:
    MainWindow() : ui::Form(QStringLiteral("auditmain_fixture")) {
        set("pagen", Value::number(1));
        set("caption", Value::text(QStringLiteral("Аудиторский файл ООО Ромашка")));
        set("actipageframe", Value::number(1));
        // Each widget is given a parent, so Qt deletes the whole chain along with the window; tree
        // is just a pointer into it.
        auto* frame = new QWidget(this);
        frame->setObjectName(QStringLiteral("pageframe1"));
        auto* page = new QWidget(frame);
        page->setObjectName(QStringLiteral("page1"));
        tree = new ui::KeyedTree(page);
        tree->setObjectName(QStringLiteral("oletree"));
        // The parent node goes in before its child, and the selection comes last, when the key
        // "5_" exists.
        tree->add_node({}, 4, QStringLiteral("0_"), QStringLiteral("Содержание"));
        tree->add_node(QStringLiteral("0_"), 4, QStringLiteral("5_"), QStringLiteral("Раздел"));
        tree->select_key(QStringLiteral("5_"));
        (new shell::ponstatus(this))->setObjectName(QStringLiteral("ponstatus1"));
    }
    ui::KeyedTree* tree;
};

class EditorWindow : public ui::Form {
public:
    EditorWindow() : ui::Form(QStringLiteral("editor_fixture")) {
        box = new editor::EditBox(this);
        box->setObjectName(QStringLiteral("Text2"));
        // No pointer is kept because the window, as its parent, owns it.
        new shell::ponstatus(this);
        set_window_kind(ui::WindowKind::TopLevel);
    }
    editor::EditBox* box;
};

class RunToolsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here ends SetUp and Google Test skips the test body, but TearDown still
        // runs.
        ASSERT_TRUE(dir.isValid());
        // The closing slash matters: file names are appended directly, as in work +
        // "customer.dbf".
        work = dir.path() + QStringLiteral("/work/");
        prog = dir.path() + QStringLiteral("/prog/");
        QDir().mkpath(work);
        QDir().mkpath(prog);
        // What the scripted prompts report through this callback becomes a non-fatal failure, so
        // the test carries on and TearDown is still reached.
        prompts =
            std::make_shared<ui::ScriptedPrompts>([](const QString& what) { ADD_FAILURE() << what.toStdString(); });
        ui::set_prompts(prompts);
        saved_folder = core::default_folder();
        core::vars().declare_public(QStringLiteral("path_prog"), Value::text(prog));
        browse::register_browse_forms();
        suite::register_suite_forms();
        ui::forms().register_form(QStringLiteral("auditmain_fixture"), [] { return new MainWindow; });
        ui::forms().register_form(QStringLiteral("editor_fixture"), [] { return new EditorWindow; });
        ui::OpenOptions o;
        // The window is opened under a name other than its registered one. fform below holds this
        // same name, and the two must stay equal for the editor to refer to this window.
        o.name = QStringLiteral("auditmain");
        o.show = false;
        main = static_cast<MainWindow*>(ui::forms().open(QStringLiteral("auditmain_fixture"), {}, o));
        // The unique part differs from run to run, so tests compare with ed->name() and not with a
        // fixed text.
        o.name = QStringLiteral("ae_memo_cursor_") + core::unique_name();
        ed = static_cast<EditorWindow*>(ui::forms().open(QStringLiteral("editor_fixture"), {}, o));
        ed->set("PageN", Value::number(1));
        ed->set("fform", Value::text(QStringLiteral("auditmain")));
        ed->set("cselect", Value::text(QStringLiteral("customer")));
        ed->set("tmpworkdir", Value::text(core::quote_folder(work)));
        ed->set("tmpsubst", Value::text(core::quote_folder(prog)));
        ed->set("lcbotyp", Value::text(QString()));
        ed->set("lcform", Value::text(QString()));
        ed->set("parentable", Value::text(QStringLiteral("customer")));
        ed->set("t_alias", Value::text(QStringLiteral("Журнал проводок")));
        // Filled only after the editor is open, since it copies the pointers to the window and its
        // box.
        host = {ed, ed->box, editor::EditorKind::table};

        tables::Session& s = tables::session(1);
        auto& c = s.create_table(work + QStringLiteral("customer.dbf"),
                                 {{"num", 'N', 6, 0}, {"korr", 'C', 8}, {"cname", 'C', 10}, {"date", 'D', 8}},
                                 {.alias = "customer", .area = 0});
        // Odd rows get "60.1" and even rows "51", so a filter on "60.1" finds num 1 and 3. The
        // dates run from 1 to 4 January 2024.
        for (int i = 1; i <= 4; ++i)
            c.append({Value::number(i), Value::text(i % 2 ? "60.1" : "51"), Value::text(QStringLiteral("имя%1").arg(i)),
                      Value::date(QDate(2024, 1, i))});
        c.go_top();
        // Has to come before the next line, which opens t_proc.dbf from the same folder.
        suite::create_audit_tables(work);
        s.use(work + QStringLiteral("t_proc.dbf"), {.alias = "t_proc", .area = 0});
        // Makes customer the current table again after t_proc was opened.
        s.select(QStringLiteral("customer"));
    }
    // Windows go first and tables second, so no window is left showing a cursor that has been
    // closed.
    void TearDown() override {
        ui::forms().clear_for_tests();
        for (int id : tables::sessions()) tables::session(id).close_all();
        // Release is repeated until the name is gone, which also covers a name declared more than
        // once.
        for (const char* n : {"path_prog", "a1", "a2", "a3", "a4", "a5", "a6", "a7", "lc_name", "lc_proc", "indexarr",
                              "f_otchetsk", "c_form", "tmpworkdir", "tmpsubst", "obar"})
            while (core::vars().exists(QLatin1String(n))) core::vars().release(QLatin1String(n));
        for (int i = 1; i <= 26; ++i)
            while (core::vars().exists(QStringLiteral("tkname%1").arg(i)))
                core::vars().release(QStringLiteral("tkname%1").arg(i));
        // Empty values take out whatever a test installed, so its lambdas are not called after the
        // test has ended.
        editor::set_program_starter({});
        editor::set_url_opener({});
        editor::set_printer_chooser({});
        core::install_program_settings({});
        core::set_reporter({});
        // The folder in force before may have gone with an earlier test's folder.
        core::set_default_folder(QDir(saved_folder).exists() ? saved_folder : QDir::tempPath());
        core::set_search_path({});
        ui::set_prompts(nullptr);
    }

    // Selects the whole text of the edit box.
    void select_all(const QString& text) {
        ed->box->set_text(text);
        // The length is read back from the box, so the selection fits what the box holds even if
        // that differs from the text passed in.
        ed->box->set_selection(0, int(ed->box->text().size()));
    }
    // The rows of t_proc, newest last.
    std::vector<QHash<QString, QString>> log_rows() {
        std::vector<QHash<QString, QString>> out;
        tables::Cursor& t = tables::session(1).get(QStringLiteral("t_proc"));
        // Walks the shared cursor and leaves it at the end of the table; a caller that needs a
        // position must set it again.
        for (t.go_top(); !t.eof(); t.skip(1)) {
            QHash<QString, QString> r;
            // transform() turns values of different types into text, so numbers can be compared as
            // strings too, and trimming drops the field padding.
            for (const char* f : {"alias", "proc", "cod", "fullpath", "form", "razd"})
                r.insert(QLatin1String(f), core::transform(t.value(QLatin1String(f))).trimmed());
            out.push_back(r);
        }
        return out;
    }
    std::vector<ui::ScriptedPrompts::Record> statuses() const {
        std::vector<ui::ScriptedPrompts::Record> out;
        for (const auto& r : prompts->records())
            if (r.kind == ui::ScriptedPrompts::Record::Status) out.push_back(r);
        return out;
    }

    // Deletes the folder when the fixture object is destroyed. That is after TearDown, so the
    // tables in it are closed by then.
    QTemporaryDir dir;
    QString work, prog, saved_folder;
    std::shared_ptr<ui::ScriptedPrompts> prompts;
    MainWindow* main = nullptr;
    EditorWindow* ed = nullptr;
    editor::ToolHost host;
};

}  // namespace run_tools_test
