#pragma once
// Opening the IFRS window as the user does: "(трансформация МСФО) " chosen in
// the grid's shortcut menu on a cell of a browse window; and the fixture of
// the report-row and transformation tests.

#include "browse/browse_windows.h"
#include "browse/browse_fixture.h"
#include "browse/frmtest2.h"
#include "core/paths.h"
#include "core/vars.h"
#include "grid/scolumn.h"
#include "grid/smart_grid.h"
#include "ifrs/file_dialog.h"
#include "ifrs/ifrs_forms.h"
#include "ifrs/sql2.h"
#include "suite/brow41n.h"
#include "suite/taskbar.h"
#include "ui/forms.h"
#include "ui/shortcut_menu.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonValue>
#include <gtest/gtest.h>

namespace ifrs_test {

// The window opened on a cell of column `field` of browse window w: the task
// bar's newest entry; null when the menu opened none.
inline ifrs::sql2* open_ifrs_window(browse::frmTest2* w, const QString& field, const suite::Taskbar& tb) {
    ui::set_menu_chooser([](const ui::ShortcutMenu& shown) {
        ui::ShortcutMenu m = shown;
        if (const ui::ShortcutMenu* sub = m.menu_named(QStringLiteral("shortcut")))
            for (const ui::MenuBar& b : sub->bars())
                if (!b.separator && b.prompt == QStringLiteral("(трансформация МСФО) "))
                    return ui::MenuChoice{QStringLiteral("shortcut"), b.number};
        ADD_FAILURE() << "no bar (трансформация МСФО)";
        return ui::MenuChoice{};
    });
    const int before = int(tb.entries().size());
    for (grid::SColumn* c : w->grdlistdocum()->columns())
        if (c->Caption_Original().compare(field, Qt::CaseInsensitive) == 0) {
            w->grdlistdocum()->displayshotcutmenu(c->CurrentControl(), 10, 10);
            break;
        }
    ui::set_menu_chooser({});
    if (int(tb.entries().size()) != before + 1) return nullptr;
    return qobject_cast<ifrs::sql2*>(ui::forms().find(tb.entries().back().name));
}

// A browse window over a one-row journal with its own working and program
// folders, the task bar, and the file dialog answered by `answer`.
class IfrsWindowTest : public browse_test::BrowseTest {
protected:
    void SetUp() override {
        BrowseTest::SetUp();
        ifrs::register_ifrs_forms();
        suite::register_brow41n();
        tb = new suite::Taskbar(owner);
        core::vars().declare_public(QStringLiteral("taskbar"), core::Value::object(tb));
        work = dir.path() + QStringLiteral("/work/");
        prog = dir.path() + QStringLiteral("/prog/");
        QDir().mkpath(work);
        QDir().mkpath(prog);
        ifrs::set_file_dialog([this](const QString& folder, const ifrs::file_request& r) {
            dialogs << folder + u'|' + r.types + u'|' + r.prompt + u'|' + r.confirm + u'|' + r.title;
            return answer;
        });
    }
    void TearDown() override {
        ifrs::set_file_dialog({});
        ui::set_menu_chooser({});
        ui::forms().clear_for_tests();
        QStringList names{"taskbar",    "CurrentColumn", "tmpsubst", "tmpworkdir",
                          "f_otchetsk", "indexarr",      "lc_proc",  "a15"};
        for (int i = 1; i <= 26; ++i) names << QStringLiteral("tkname%1").arg(i);
        for (const QString& n : names)
            while (core::vars().exists(n)) core::vars().release(n);
        core::set_default_folder(QDir::tempPath());
        BrowseTest::TearDown();
    }

    // The IFRS window opened from the grid's menu on the journal's klass column.
    ifrs::sql2* ifrs_window() {
        tables::Session& s = tables::session(1);
        const QString name = QStringLiteral("jour");
        auto& j = s.create_table(path(name), {{"num", 'N', 10}, {"klass", 'C', 200}}, {.alias = name, .area = 0});
        j.append({core::Value::number(1, 10, 0), core::Value::text(QString())});
        s.close(name);
        s.use(path(name), {.alias = name, .area = 0}).go_top();
        core::vars().set(QStringLiteral("a5"), core::Value::logical(false));
        core::vars().set(QStringLiteral("a6"), core::Value::logical(false));
        s.select(name);
        host = open<browse::brow11>(QStringLiteral("brow11"));
        if (!host) return nullptr;
        host->tmpworkdir = core::quote_folder(work);
        host->tmpsubst = core::quote_folder(prog);
        return open_ifrs_window(host, QStringLiteral("klass"), *tb);
    }

    // The result viewers open, in opening order.
    QList<suite::brow41n*> viewers() const {
        QList<suite::brow41n*> out;
        for (ui::Form* f : ui::forms().find_by_class(QStringLiteral("brow41n")))
            out << qobject_cast<suite::brow41n*>(f);
        return out;
    }
    // A JSON array of texts (the viewers' logs).
    static QStringList texts(const QJsonValue& v) {
        QStringList out;
        for (const QJsonValue& e : v.toArray()) out << e.toString();
        return out;
    }

    suite::Taskbar* tb = nullptr;
    browse::frmTest2* host = nullptr;
    QString work, prog;
    QString answer;  // what the file dialog gives
    QStringList dialogs;  // folder|types|prompt|confirm|title of each dialog shown
};

}  // namespace ifrs_test
