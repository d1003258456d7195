/*
 * Builds the surroundings of a text-tool test and offers helpers to fill them and read them back.
 * SetUp works in order: folder, prompts and error reporter, tables in session 1, the main window,
 * then the editor window that goes into host. A test sets the box with select and the audit file
 * with audit_file, passes host to a tool, then looks at errors, the tree and rows_of. Forms,
 * sessions, variables, prompts and the reporter outlive a single test, so TearDown puts them back.
 */
#pragma once
// The text tools on fixture windows, offscreen, with scripted prompts: an
// editor window "ed1" (PageN, fform, lcform, lnokno, its edit box Text2) and
// an audit-file main window "auditmain" with its two tree panes, over the
// audit-file tables of a temporary working folder open in session 1.

#include "core/error.h"
#include "core/paths.h"
#include "core/unique_name.h"
#include "core/vars.h"
#include "editor/edit_box.h"
#include "editor/text_tools.h"
#include "editor/tools_search.h"
#include "suite/audit_tables.h"
#include "tables/cursor.h"
#include "tables/session.h"
#include "ui/forms.h"
#include "ui/keyed_tree.h"
#include "ui/prompts.h"
#include "ui/scripted_prompts.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tools_test {

using core::Value;

// The object names form the path by which tree() finds a pane, for example
// "pageframe2.page1.oletree", so names and nesting have to stay in step with it.
class MainWindow : public ui::Form {
public:
    MainWindow() : ui::Form(QStringLiteral("auditmain_fixture")) {
        for (int pane = 1; pane <= 2; ++pane) {
            auto* frame = new QWidget(this);
            frame->setObjectName(QStringLiteral("pageframe%1").arg(pane));
            auto* page = new QWidget(frame);
            page->setObjectName(QStringLiteral("page1"));
            auto* tree = new ui::KeyedTree(page);
            tree->setObjectName(QStringLiteral("oletree"));
        }
        setProperty("actipageframe", 1);
        setProperty("pagen", 1);
        setProperty("cselect", QStringLiteral("T_TRUD"));
        setProperty("cselect2", QStringLiteral("_spisok"));
        setProperty("lcbotyp", QStringLiteral("аудит"));
        setProperty("listitemt", true);
        set_caption(QStringLiteral("Аудиторский файл"));
    }
    // Takes pane 1 or 2, the two that the constructor makes.
    ui::KeyedTree* tree(int pane) const {
        return child_as<ui::KeyedTree>(QStringLiteral("pageframe%1.page1.oletree").arg(pane));
    }
};

class ToolsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed ASSERT here skips the test body, though TearDown still runs, so host and main
        // may be unset at that point.
        ASSERT_TRUE(dir.isValid());
        // The closing slash lets the tests form a path by simply appending a file name.
        folder = dir.path() + u'/';
        // Whatever the scripted prompts report through this callback counts as a test failure.
        prompts = std::make_shared<ui::ScriptedPrompts>([](const QString& w) { ADD_FAILURE() << w.toStdString(); });
        ui::set_prompts(prompts);
        // Errors are gathered for the test to judge, not failed at once, since some tests expect
        // one. The lambda holds this, so TearDown has to remove it before the fixture is gone.
        core::set_reporter([this](const core::Error& e) { errors << e.message(); });
        suite::create_audit_tables(folder);
        tables::Session& s = tables::session(1);
        for (const char* t : {"t_trud", "t_proc", "reestr"})
            s.use(folder + QLatin1String(t) + QStringLiteral(".dbf"), {.alias = QLatin1String(t), .area = 0});
        ui::forms().register_form(QStringLiteral("auditmain_fixture"), [] { return new MainWindow; });
        // The same options open both windows: only the name changes for the second, and show stays
        // false.
        ui::OpenOptions o;
        o.name = QStringLiteral("auditmain");
        o.show = false;
        // The cast holds because the form registered just above creates a MainWindow.
        main = static_cast<MainWindow*>(ui::forms().open(QStringLiteral("auditmain_fixture"), {}, o));
        main->setProperty("tmpworkdir", core::quote_folder(folder));
        ui::forms().register_form(QStringLiteral("editor_fixture"), [] {
            auto* w = new ui::Form(QStringLiteral("editor_fixture"));
            w->setProperty("PageN", 1);
            // The name the main window was opened under, not the name of its form class.
            w->setProperty("fform", QStringLiteral("auditmain"));
            w->setProperty("lcform", QStringLiteral("auditmain"));
            w->setProperty("lnokno", 1);
            w->setProperty("tmpsubst", QStringLiteral("\"/prog/\""));
            auto* box = new editor::EditBox(w);
            box->setObjectName(QStringLiteral("Text2"));
            return w;
        });
        o.name = QStringLiteral("ed1");
        host.window = ui::forms().open(QStringLiteral("editor_fixture"), {}, o);
        host.window->set_caption(QStringLiteral("Редактор ячейки"));
        // Found by type and object name, so it depends on the "Text2" given in the factory above.
        host.box = host.window->findChild<editor::EditBox*>(QStringLiteral("Text2"));
    }
    void TearDown() override {
        // Tests install pickers that refer to their own locals, which no longer exist once the
        // test body has ended.
        editor::set_table_picker(nullptr);
        core::set_reporter({});
        // The windows go first and the tables are closed after them, all before the temporary
        // folder is deleted with the fixture.
        ui::forms().clear_for_tests();
        for (int id : tables::sessions()) tables::session(id).close_all();
        core::vars().clear_for_tests();
        ui::set_prompts(nullptr);
    }

    // The edit box holds text with `selected` selected (its first occurrence).
    void select(const QString& text, const QString& selected) {
        host.box->set_text(text);
        const qsizetype at = selected.isEmpty() ? 0 : text.indexOf(selected);
        // indexOf gives -1 when the text does not contain the selection. The ASSERT then leaves
        // only this helper; the calling test goes on with the failure recorded.
        ASSERT_GE(at, 0);
        host.box->set_selection(int(at), int(selected.size()));
    }
    // t_trud rows (cod, parent, pcod) as they stand before the test, and their nodes in pane 1.
    void audit_file(const std::vector<std::tuple<int, int, QString>>& rows) {
        // List a parent before its children, because add_node is given the parent's key: {41, 15,
        // ...} needs "15_" in the tree already. A parent of 0 gives an empty key, used for a top
        // node.
        tables::Cursor& t = tables::session(1).get(QStringLiteral("t_trud"));
        for (const auto& [cod, parent, pcod] : rows) {
            t.append(QHash<QString, Value>{{"cod", Value::number(cod, 10, 0)},
                                           {"parent", Value::number(parent, 10, 0)},
                                           {"pcod", Value::text(pcod)},
                                           {"name", Value::text(QStringLiteral("узел %1").arg(cod))}});
            const QString parent_key = parent ? QStringLiteral("%1_").arg(parent) : QString();
            main->tree(1)->add_node(parent_key, ui::KeyedTree::relation_child, QStringLiteral("%1_").arg(cod),
                                    QStringLiteral("узел %1").arg(cod));
        }
    }
    // Every record of a table as field name to value, read from a fresh open.
    std::vector<QHash<QString, Value>> rows_of(const QString& path) {
        // Reads in a session apart from session 1, with again set because the tests look at tables
        // that session 1 still has open.
        tables::Session& s = tables::new_session();
        tables::Cursor& c = s.use(path, {.alias = QStringLiteral("chk"), .again = true, .area = 0});
        std::vector<QHash<QString, Value>> out;
        for (c.go_top(); !c.eof(); c.skip(1)) {
            QHash<QString, Value> r;
            // Names are stored in lower case, so look them up that way. A misspelt name does not
            // fail: QHash returns a default value for it.
            for (int i = 0; i < c.field_count(); ++i) r.insert(c.field_name(i).toLower(), c.value(i));
            out.push_back(r);
        }
        tables::release_session(s.id());
        return out;
    }

    QTemporaryDir dir;
    QString folder;
    std::shared_ptr<ui::ScriptedPrompts> prompts;
    QStringList errors;
    MainWindow* main = nullptr;
    // Passed to each tool under test. SetUp fills the window and the box but leaves kind alone; a
    // test of the record editor sets it itself.
    editor::ToolHost host;
};

}  // namespace tools_test
