// The result hand-over of the IFRS window (plain and linked opening) and the
// trial-balance transformation run on a browse window, with the result viewer
// and the task bar of the suite.

#include "browse/browse_fixture.h"
#include "core/codepage.h"
#include "core/paths.h"
#include "core/textfile.h"
#include "grid/scolumn.h"
#include "ifrs/file_dialog.h"
#include "ifrs/ifrs_forms.h"
#include "ifrs/sql2.h"
#include "ifrs/reference_texts.h"
#include "ifrs/result_handover.h"
#include "ifrs/transformation_run.h"
#include "suite/brow41n.h"
#include "suite/taskbar.h"
#include "ui/shortcut_menu.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QMdiSubWindow>
#include <QPlainTextEdit>

namespace {

using browse_test::BrowseTest;
using core::Value;

class TransformationTest : public BrowseTest {
protected:
    void SetUp() override {
        BrowseTest::SetUp();
        ifrs::register_ifrs_forms();
        suite::register_brow41n();
        tb = new suite::Taskbar(owner);
        core::vars().declare_public(QStringLiteral("taskbar"), Value::object(tb));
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
        for (const char* n : {"taskbar", "CurrentColumn", "tmpsubst", "tmpworkdir", "f_otchetsk", "indexarr"})
            while (core::vars().exists(QLatin1String(n))) core::vars().release(QLatin1String(n));
        core::set_default_folder(QDir::tempPath());
        BrowseTest::TearDown();
    }

    // The IFRS window opened from the grid's menu of a browse window over a
    // small journal; the browse window's folders are the test's.
    ifrs::sql2* ifrs_window() {
        tables::Session& s = tables::session(1);
        const QString name = QStringLiteral("jour");
        auto& j = s.create_table(path(name), {{"num", 'N', 10}, {"klass", 'C', 200}}, {.alias = name, .area = 0});
        j.append({Value::number(1, 10, 0), Value::text(QString())});
        s.close(name);
        s.use(path(name), {.alias = name, .area = 0}).go_top();
        core::vars().set(QStringLiteral("a5"), Value::logical(false));
        core::vars().set(QStringLiteral("a6"), Value::logical(false));
        s.select(name);
        host = open<browse::brow11>(QStringLiteral("brow11"));
        if (!host) return nullptr;
        host->tmpworkdir = core::quote_folder(work);
        host->tmpsubst = core::quote_folder(prog);
        ui::set_menu_chooser([](const ui::ShortcutMenu& shown) {
            ui::ShortcutMenu m = shown;
            if (const ui::ShortcutMenu* sub = m.menu_named(QStringLiteral("shortcut")))
                for (const ui::MenuBar& b : sub->bars())
                    if (!b.separator && b.prompt == QStringLiteral("(трансформация МСФО) "))
                        return ui::MenuChoice{QStringLiteral("shortcut"), b.number};
            return ui::MenuChoice{};
        });
        grid::SColumn* klass = nullptr;
        for (grid::SColumn* c : host->grdlistdocum()->columns())
            if (c->Caption_Original().compare(QStringLiteral("klass"), Qt::CaseInsensitive) == 0) klass = c;
        host->grdlistdocum()->displayshotcutmenu(klass->CurrentControl(), 10, 10);
        ui::set_menu_chooser({});
        if (tb->entries().isEmpty()) return nullptr;
        return qobject_cast<ifrs::sql2*>(ui::forms().find(tb->entries().back().name));
    }

    QList<suite::brow41n*> viewers() const {
        QList<suite::brow41n*> out;
        for (ui::Form* f : ui::forms().find_by_class(QStringLiteral("brow41n")))
            out << qobject_cast<suite::brow41n*>(f);
        return out;
    }
    static QStringList texts(const QJsonValue& v) {
        QStringList out;
        for (const QJsonValue& e : v.toArray()) out << e.toString();
        return out;
    }
    bool on_task_bar(const ui::Form* f) const {
        for (const auto& e : tb->entries())
            if (e.name == f->name() && e.caption == f->caption()) return true;
        return false;
    }

    suite::Taskbar* tb = nullptr;
    browse::frmTest2* host = nullptr;
    QString work, prog;
    QString answer;  // what the file dialog gives
    QStringList dialogs;  // folder|types|prompt|confirm|title of each dialog shown
};

// ---- The hand-over -----------------------------------------------------------------------

TEST_F(TransformationTest, PlainHandOverPublishesTheValuesAndShowsTheTableAtItsFirstNumberUnregistered) {
    ifrs::sql2* w = ifrs_window();
    ASSERT_TRUE(w);
    const int entries = int(tb->entries().size());
    tables::Session& s = tables::session(w->data_session());
    // Rows out of num order, an old tag num on another key, a longer f_otchetsk before.
    auto& c = s.create_cursor(QStringLiteral("shown"), {{"pole1", 'M'}, {"pole2", 'M'}, {"num", 'N', 20}});
    for (int n : {3, 1, 2})
        c.append({Value::memo(QStringLiteral("r%1").arg(n)), Value::memo(QString()), Value::number(n, 20, 0)});
    c.index_on(QStringLiteral("pole1"), QStringLiteral("num"), true);
    core::vars().declare_public(QStringLiteral("f_otchetsk"));
    core::vars().dimension(QStringLiteral("f_otchetsk"), 10);
    s.select(QStringLiteral("jour"));
    w->sub_window() ? w->sub_window()->showMinimized() : w->showMinimized();

    ui::Form* v = ifrs::hand_over_result(*w, QStringLiteral("shown"), ifrs::opening::plain);
    auto* viewer = qobject_cast<suite::brow41n*>(v);
    ASSERT_TRUE(viewer);
    const QJsonObject snap = viewer->snapshot();
    EXPECT_EQ(snap.value("indexarr").toDouble(), 3);
    EXPECT_EQ(texts(snap.value("f_otchetsk")), QStringList({"POLE1", "POLE2", "NUM"}));
    EXPECT_EQ(snap.value("lc_name").toString(), QStringLiteral("SHOWN"));
    EXPECT_EQ(snap.value("lc_proc"), QJsonValue(false));
    EXPECT_EQ(snap.value("a1").toString(), host->fform);
    EXPECT_EQ(snap.value("a2").toDouble(), host->PageN());
    EXPECT_EQ(snap.value("a3").toString(), QStringLiteral("t_trud"));
    EXPECT_EQ(snap.value("a4").toString(), core::quote_folder(work));
    EXPECT_EQ(snap.value("a5").toString(), QStringLiteral("SHOWN"));
    EXPECT_EQ(snap.value("a6").toString(), QStringLiteral("t_trud"));
    EXPECT_EQ(snap.value("a7").toString(), QString());
    EXPECT_EQ(snap.value("a13").toString(), QString());
    EXPECT_EQ(snap.value("a15"), QJsonValue(false));
    EXPECT_EQ(snap.value("level").toDouble(), 1);
    EXPECT_EQ(snap.value("order").toString().toLower(), QStringLiteral("num"));
    EXPECT_EQ(snap.value("recno").toDouble(), 2) << "the row of num 1, the tag rebuilt on num";
    EXPECT_EQ(s.cursor(s.selected_area()), &c) << "the shown table is current";

    EXPECT_EQ(int(tb->entries().size()), entries) << "a plain opening is not registered";
    for (const auto& [n, value] : core::vars().visible())
        EXPECT_NE(value.as_object(), viewer) << "no variable holds a plain viewer: " << n.toStdString();
    QWidget* outer = w->sub_window() ? static_cast<QWidget*>(w->sub_window()) : w;
    EXPECT_FALSE(outer->windowState() & Qt::WindowMinimized) << "restored whatever its state before";
}

TEST_F(TransformationTest, LinkedHandOverHoldsTheViewerInAGlobalAndRegistersIt) {
    ifrs::sql2* w = ifrs_window();
    ASSERT_TRUE(w);
    tables::Session& s = tables::session(w->data_session());
    auto& c = s.create_cursor(QStringLiteral("report_tmp6"), {{"pole1", 'M'}, {"num", 'N', 20}});
    c.append({Value::memo(QStringLiteral("x")), Value::number(1, 20, 0)});
    auto* viewer = qobject_cast<suite::brow41n*>(ifrs::hand_over_result(
        *w, QStringLiteral("report_tmp6"), ifrs::opening::linked, QStringLiteral("REPORT_TMP6")));
    ASSERT_TRUE(viewer);
    EXPECT_EQ(viewer->snapshot().value("lc_name").toString(), QStringLiteral("REPORT_TMP6"));
    EXPECT_EQ(viewer->snapshot().value("a5").toString(), QStringLiteral("REPORT_TMP6"));
    ASSERT_FALSE(tb->entries().isEmpty());
    EXPECT_EQ(tb->entries().back().name, viewer->name());
    EXPECT_EQ(tb->entries().back().caption, viewer->caption());
    // Held by a global of its own name, other than the window's; it goes with the variable.
    QString holder;
    for (const auto& [n, value] : core::vars().visible())
        if (value.as_object() == viewer) holder = n;
    ASSERT_FALSE(holder.isEmpty());
    EXPECT_NE(holder, viewer->name());
    QPointer<suite::brow41n> alive(viewer);
    core::vars().release(holder);
    QApplication::processEvents();
    EXPECT_FALSE(alive) << "the viewer lives as long as its variable";
}

}  // namespace
