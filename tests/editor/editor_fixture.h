#pragma once
// Cell editors opened on a grid cell, offscreen, with scripted prompts.
//
// The session is session 1. It holds the action log t_proc and the tables the
// test makes with table(): num (the key, 10 + the record number), name C(20),
// amount N(12,3), note M, day D, stamp T, flag L. An audit-file main window
// "auditmain" carries actipageframe, tmpworkdir, tmpsubst, pagen, cselect,
// caption and pageframe1.page1.oletree (a keyed tree) with node "7_"
// ("Раздел\Работа") selected. A browse host window ("editor_host") shows a
// table in its smart grid, with cpriz, parentable, pclon, file3, parentable0
// and Label5; open_editor() moves its grid to a record and runs the grid's
// cell-editor command on a column, as the grid's menu does.

#include "support/table_reading.h"
#include "core/conv.h"
#include "core/unique_name.h"
#include "core/vars.h"
#include "editor/cell_editor.h"
#include "editor/edit_box.h"
#include "editor/editor_forms.h"
#include "grid/grid_host_form.h"
#include "grid/grid_model.h"
#include "grid/scolumn.h"
#include "grid/smart_grid.h"
#include "suite/audit_tables.h"
#include "tables/cursor.h"
#include "tables/session.h"
#include "ui/forms.h"
#include "ui/keyed_tree.h"
#include "ui/members.h"
#include "ui/prompts.h"
#include "ui/scripted_prompts.h"
#include "ui/shortcut_menu.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace editor_test {

using core::Value;

// The audit-file main window as the editors reach it by name.
class MainWindow : public ui::Form {
public:
    explicit MainWindow(const QString& workdir) : ui::Form(QStringLiteral("editor_main")) {
        setProperty("actipageframe", 1);
        setProperty("tmpworkdir", QString(u'"' + workdir + QStringLiteral("/\"")));
        setProperty("tmpsubst", QStringLiteral("\"/prog/\""));
        setProperty("pagen", 1);
        setProperty("cselect", QStringLiteral("T_TRUD"));
        set_caption(QStringLiteral("Аудиторский файл"));
        for (int pane : {1, 2}) {
            auto* frame = new QWidget(this);
            frame->setObjectName(QStringLiteral("pageframe%1").arg(pane));
            auto* page = new QWidget(frame);
            page->setObjectName(QStringLiteral("page1"));
            auto* t = new ui::KeyedTree(page);
            t->setObjectName(QStringLiteral("oletree"));
            t->add_node(QString(), ui::KeyedTree::relation_child, QStringLiteral("0_"), QStringLiteral("Раздел"));
            t->add_node(QStringLiteral("0_"), ui::KeyedTree::relation_child, QStringLiteral("7_"),
                        QStringLiteral("Работа"));
            t->select_key(QStringLiteral("7_"));
        }
    }
    ui::KeyedTree* tree(int pane = 1) const {
        return child_as<ui::KeyedTree>(QStringLiteral("pageframe%1.page1.oletree").arg(pane));
    }
};

// A browse window over a table: the grid's host.
class HostWindow : public ui::Form, public grid::grid_host_form {
public:
    HostWindow() : ui::Form(QStringLiteral("editor_host")) {
        Label5 = new QLabel(QStringLiteral("метка"), this);
        Label5->setObjectName(QStringLiteral("Label5"));
        grid_ = new grid::smart_grid(this);
        grid_->setGeometry(0, 20, 600, 300);
        resize(620, 340);
        set_caption(QStringLiteral("Просмотр таблицы"));
    }
    ui::Form* host_window() override { return this; }
    grid::smart_grid* grdlistdocum() override { return grid_; }
    int PageN() const override { return 1; }
    bool trel() const override { return false; }
    void set_trel(bool) override {}
    bool cpriz() const override { return cpriz_; }

    bool cpriz_ = true;
    QLabel* Label5 = nullptr;
    grid::smart_grid* grid_ = nullptr;
};

class EditorTest : public ::testing::Test {
public:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        prompts = std::make_shared<ui::ScriptedPrompts>();
        ui::set_prompts(prompts);
        ui::install_member_resolver();
        editor::register_editor_forms();
        const QString work = dir.path();
        ui::forms().register_form(QStringLiteral("editor_main"), [work] { return new MainWindow(work); });
        ui::forms().register_form(QStringLiteral("editor_host"), [] { return new HostWindow; });
        ui::OpenOptions o;
        o.name = QStringLiteral("auditmain");
        o.show = false;
        main = static_cast<MainWindow*>(ui::forms().open(QStringLiteral("editor_main"), {}, o));
        tables::session(1).create_table(path(QStringLiteral("t_proc")), suite::t_proc_fields(),
                                        {.alias = QStringLiteral("t_proc"), .area = 0});
    }
    void TearDown() override {
        ui::set_menu_chooser({});
        ui::forms().clear_for_tests();
        for (int id : tables::sessions()) tables::session(id).close_all();
        core::vars().clear_for_tests();
        ui::set_prompts(nullptr);
    }
    QString path(const QString& name) const { return dir.path() + QLatin1Char('/') + name + QStringLiteral(".dbf"); }

    // n rows; row i: num 10 + i, "имя i", amount i * 1.5, "заметка i", 2024-01-i, flag false.
    tables::Cursor& table(const QString& alias, int n) {
        auto& c = tables::session(1).create_table(path(alias),
                                                  {{"num", 'N', 10},
                                                   {"name", 'C', 20},
                                                   {"amount", 'N', 12, 3},
                                                   {"note", 'M'},
                                                   {"day", 'D'},
                                                   {"stamp", 'T'},
                                                   {"flag", 'L'}},
                                                  {.alias = alias, .area = 0});
        for (int i = 1; i <= n; ++i)
            c.append({Value::number(10 + i, 10, 0), Value::text(QStringLiteral("имя %1").arg(i)),
                      Value::number(i * 1.5, 12, 3), Value::memo(QStringLiteral("заметка %1").arg(i)),
                      Value::date(QDate(2024, 1, i)), Value::datetime(QDateTime(QDate(2024, 1, i), QTime(10, 0))),
                      Value::logical(false)});
        c.go_top();
        return c;
    }
    // A change-history table: created, num, num2 and the shown table's name and amount.
    tables::Cursor& history(const QString& alias) {
        return tables::session(1).create_table(
            path(alias),
            {{"created", 'T'}, {"num", 'N', 10}, {"num2", 'N', 10}, {"name", 'C', 20}, {"amount", 'N', 12, 3}},
            {.alias = alias, .area = 0});
    }
    // Opens a host window over alias; the window's members as the browse windows carry them.
    HostWindow* host(const QString& alias, bool cpriz = true) {
        ui::OpenOptions o;
        o.name = core::unique_name();
        auto* h = static_cast<HostWindow*>(ui::forms().open(QStringLiteral("editor_host"), {}, o));
        h->cpriz_ = cpriz;
        h->set(QStringLiteral("fform"), Value::text(QStringLiteral("auditmain")));
        h->set(QStringLiteral("cselect"), Value::text(alias));
        h->set(QStringLiteral("tmpsubst"), Value::text(QStringLiteral("\"/prog/\"")));
        for (const char* n : {"parentable", "pclon", "file3", "parentable0", "lcalias2"})
            h->set(QLatin1String(n), Value::text(QString()));
        h->grid_->set_RecordSource(alias);
        for (int i = 0; i < 1000 && h->grid_->grid_model() && !h->grid_->grid_model()->complete(); ++i)
            QApplication::processEvents();
        return h;
    }
    // Runs the grid's cell-editor command on field `field` of record `recno`;
    // answers the editor it opened.
    editor::CellEditor* open_editor(HostWindow* h, const QString& field, qint64 recno) {
        grid::smart_grid* g = h->grid_;
        g->go_record(recno);
        grid::SColumn* col = nullptr;
        for (grid::SColumn* c : g->columns())
            if (c->ControlSource().section(u'.', -1).compare(field, Qt::CaseInsensitive) == 0) col = c;
        EXPECT_TRUE(col) << field.toStdString();
        if (!col) return nullptr;
        const auto before = ui::forms().open_forms().size();
        g->txtedit2(col->CurrentControl());
        const auto all = ui::forms().open_forms();
        if (all.size() == before) return nullptr;
        return qobject_cast<editor::CellEditor*>(all.back());
    }
    static void type_text(editor::CellEditor* e, const QString& t) {
        e->Text2->set_text(t);
        emit e->Text2->edited();
    }
    // The proc texts of t_proc, in order.
    QStringList log() const {
        QStringList out;
        tables::Cursor& c = tables::session(1).get(QStringLiteral("t_proc"));
        for (c.go_top(); !c.eof(); c.skip(1)) out << c.value(QStringLiteral("proc")).as_string();
        return out;
    }
    // Field f of every record of a table file, read from a fresh open, as text.
    QStringList column(const QString& file, const QString& f) { return test_support::field_texts(path(file), f); }
    std::vector<ui::ScriptedPrompts::Record> boxes() const { return prompts->boxes(); }

    QTemporaryDir dir;
    std::shared_ptr<ui::ScriptedPrompts> prompts;
    MainWindow* main = nullptr;
};

}  // namespace editor_test
