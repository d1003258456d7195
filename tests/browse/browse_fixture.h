/*
 * Gives each browse test a fresh temporary folder, scripted prompts, an owner window and the
 * public variables, and takes them down again afterwards. A test usually fills a table with
 * table(), opens a window on it with open(), which waits for the grid to load, and then checks the
 * files with column() or the questions asked with boxes_titled(). Forms, variables, sessions and
 * prompts are global to the process, so whatever SetUp puts there must be undone in TearDown.
 */
#pragma once
// Browse windows over tables made by the test in session 1, offscreen, with
// scripted prompts. An owner window "auditmain" stands for the audit-file
// main window (members tmpsubst, tmpworkdir, c_alias, ntop, nleft).

#include "support/table_reading.h"
#include "browse/browse_windows.h"
#include "browse/write_back.h"
#include "core/unique_name.h"
#include "core/vars.h"
#include "grid/grid_model.h"
#include "grid/smart_grid.h"
#include "suite/audit_tables.h"
#include "tables/cursor.h"
#include "tables/session.h"
#include "ui/forms.h"
#include "ui/prompts.h"
#include "ui/scripted_prompts.h"

#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace browse_test {

using core::Value;

// Supplies the owner's members as dynamic properties. The two folder values carry their own double
// quotes as part of the text.
class Owner : public ui::Form {
public:
    Owner() : ui::Form(QStringLiteral("auditmain_stub")) {
        setProperty("tmpsubst", QStringLiteral("\"/prog/\""));
        setProperty("tmpworkdir", QStringLiteral("\"/work/\""));
        setProperty("c_alias", QString());
        setProperty("ntop", 100);
        setProperty("nleft", 20);
        setProperty("actipageframe", 1);
    }
};

class BrowseTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal assertion: without a temporary folder the rest of SetUp is skipped.
        ASSERT_TRUE(dir.isValid());
        prompts = std::make_shared<ui::ScriptedPrompts>();
        ui::set_prompts(prompts);
        browse::register_browse_forms();
        // The factory must be registered before the open call below, which looks the design up by
        // this name.
        ui::forms().register_form(QStringLiteral("auditmain_stub"), [] { return new Owner; });
        ui::OpenOptions o;
        // Must equal the text put into a1 below, which refers to the owner by name. The design
        // name, auditmain_stub, is a different one.
        o.name = QStringLiteral("auditmain");
        o.show = false;
        owner = ui::forms().open(QStringLiteral("auditmain_stub"), {}, o);
        core::vars().declare_public(QStringLiteral("a1"), Value::text(QStringLiteral("auditmain")));
        // Session 1, the one in which table() and the action log create their tables.
        core::vars().declare_public(QStringLiteral("a2"), Value::number(1));
        for (const char* n : {"a3", "a4", "a5", "a6", "a7", "a11", "a12", "a13"})
            core::vars().declare_public(QLatin1String(n), Value::logical(false));
        core::vars().declare_public(QStringLiteral("lc_name"), Value::text(QStringLiteral("тест")));
        // The action log, open in session 1 as the import window leaves it.
        tables::session(1).create_table(path("t_proc"), suite::t_proc_fields(),
                                        {.alias = QStringLiteral("t_proc"), .area = 0});
    }
    void TearDown() override {
        // Windows go first, while their tables are still open and the scripted prompts can still
        // answer a question; then the tables are closed, and the prompts are removed last.
        ui::forms().clear_for_tests();
        for (int id : tables::sessions()) tables::session(id).close_all();
        // The list also names a8, a9 and a10, which SetUp does not declare, so values a test
        // leaves there do not reach the next one. The release repeats until the name no longer
        // exists.
        for (const char* n :
             {"a1", "a2", "a3", "a4", "a5", "a6", "a7", "a8", "a9", "a10", "a11", "a12", "a13", "lc_name"})
            while (core::vars().exists(QLatin1String(n))) core::vars().release(QLatin1String(n));
        browse::set_server_password(QString());
        ui::set_prompts(nullptr);
    }
    QString path(const QString& name) const { return dir.path() + QLatin1Char('/') + name + QStringLiteral(".dbf"); }

    // num N(10), name C(20), amount N(12,2), flag L; row i: num i, "имя i", i * 10.
    tables::Cursor& table(const QString& alias, int n, const QString& suffix = {}, bool extra = false,
                          bool flag = true) {
        // The row built in the loop must follow the order of this list, including the optional
        // fields. With both options on, row 3 is 3, "имя 3" plus the suffix, 30.00, false, "x".
        tables::FieldList f = {{"num", 'N', 10}, {"name", 'C', 20}, {"amount", 'N', 12, 2}};
        if (flag) f.push_back({"flag", 'L'});
        if (extra) f.push_back({"extra", 'C', 5});
        auto& c = tables::session(1).create_table(path(alias), f, {.alias = alias, .area = 0});
        for (int i = 1; i <= n; ++i) {
            std::vector<Value> row{Value::number(i, 10, 0), Value::text(QStringLiteral("имя %1%2").arg(i).arg(suffix)),
                                   Value::number(i * 10, 12, 2)};
            if (flag) row.push_back(Value::logical(false));
            if (extra) row.push_back(Value::text(QStringLiteral("x")));
            c.append(row);
        }
        // The appends move the cursor, so it is put back on the first row for the test.
        c.go_top();
        return c;
    }
    // The values of field `f` of a table file, read from a fresh open.
    QStringList column(const QString& file, const QString& f) { return test_support::field_texts(path(file), f); }
    template <class W>
    W* open(const QString& design, const std::vector<Value>& args = {}) {
        ui::OpenOptions o;
        // A new name for each window lets a test open the same design more than once.
        o.name = core::unique_name();
        // Gives null when the form did not open or is not a W, so a test should check the pointer
        // before using it.
        auto* w = qobject_cast<W*>(ui::forms().open(design, args, o));
        if (w) settle(w->grdlistdocum());
        return w;
    }
    static void settle(grid::smart_grid* g) {
        // Lets the event loop run until the grid's model is complete. The limit of 1000 rounds
        // keeps a model that never completes from hanging the test; settle then returns without
        // reporting a failure.
        for (int i = 0; i < 1000 && g->grid_model() && !g->grid_model()->complete(); ++i) QApplication::processEvents();
        // One more round handles events that the last loading step queued, and runs even when the
        // grid has no model.
        QApplication::processEvents();
    }
    // Returns copies in the order of the record, so later boxes do not change a result already
    // taken.
    std::vector<ui::ScriptedPrompts::Record> boxes_titled(const QString& title) const {
        std::vector<ui::ScriptedPrompts::Record> out;
        for (const auto& r : prompts->boxes())
            if (r.title == title) out.push_back(r);
        return out;
    }

    // Removed with its files when the fixture object is destroyed, which happens after TearDown
    // has closed the tables.
    QTemporaryDir dir;
    std::shared_ptr<ui::ScriptedPrompts> prompts;
    ui::Form* owner = nullptr;
};

// brow11's arguments with a file target (position 18) or a server target (3, 4).
inline std::vector<Value> brow11_args(const Value& connection, const Value& csql, const Value& file2) {
    // Positions count from 1 and indexes from 0, so positions 3, 4 and 18 are a[2], a[3] and
    // a[17]. The other fifteen values stay logical false.
    std::vector<Value> a(18, Value::logical(false));
    a[2] = connection;
    a[3] = csql;
    a[17] = file2;
    return a;
}

}  // namespace browse_test
