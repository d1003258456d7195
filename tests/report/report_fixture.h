#pragma once
// Reports from a browse window over a table made by the test in session 1,
// offscreen, with scripted prompts. The previewer is a recording stand-in
// registered under the previewer's class name: its RunReport reads what the
// builder handed over (the definition's records, plan2's rows and what the
// definition's expressions give on plan2) while the hand-off is in force.

#include "browse/browse_windows.h"
#include "core/conv.h"
#include "core/paths.h"
#include "core/unique_name.h"
#include "core/vars.h"
#include "grid/grid_model.h"
#include "grid/scolumn.h"
#include "grid/smart_grid.h"
#include "report/frx_fields.h"
#include "report/report_forms.h"
#include "report/builder/tarreport.h"
#include "suite/audit_tables.h"
#include "tables/cursor.h"
#include "tables/expr.h"
#include "tables/session.h"
#include "ui/forms.h"
#include "ui/object_classes.h"
#include "ui/prompts.h"
#include "ui/scripted_prompts.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace report_test {

using core::Value;
using Record = QHash<QString, Value>;

// The records of a definition table file, by field name (upper case).
inline std::vector<Record> read_definition(const QString& path) {
    tables::Session& s = tables::new_session();
    std::vector<Record> out;
    tables::Cursor& c = s.use(path, {.alias = QStringLiteral("frx"), .area = 0, .read_only = true});
    for (c.go_top(); !c.eof(); c.skip()) {
        Record r;
        for (int i = 0; i < c.field_count(); ++i) r.insert(c.field_name(i).toUpper(), c.value(i));
        out.push_back(r);
    }
    tables::release_session(s.id());
    return out;
}

// What the stand-in saw while RunReport ran.
struct HandOff {
    QObject* fform = nullptr;
    QString ccodepage, ctitle;
    QStringList reports;  // AddReport's report names
    int runs = 0;
    std::vector<Record> definition;
    QStringList plan2_fields;
    std::vector<Record> plan2;  // every row, by field name (upper case)
    QString selected;  // the alias selected in the current session
    int session = 0;  // the current session
    QStringList cells;  // the detail band's field expressions on plan2's first row
    qint64 plan2_memo_bytes = 0;  // the size of plan2's memo file
};

inline HandOff& seen() {
    static HandOff h;
    return h;
}

class FakePreviewer : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* fform MEMBER fform)
    Q_PROPERTY(QString ccodepage MEMBER ccodepage)
    Q_PROPERTY(QString ctitle MEMBER ctitle)
public:
    using QObject::QObject;
    QObject* fform = nullptr;
    QString ccodepage, ctitle;
    Q_INVOKABLE void AddReport(const QString& report, const QString& = {}, const QString& = {}, const QString& = {}) {
        seen().reports << report;
    }
    Q_INVOKABLE bool RunReport() {
        HandOff& h = seen();
        ++h.runs;
        h.fform = fform;
        h.ccodepage = ccodepage;
        h.ctitle = ctitle;
        h.definition = read_definition(h.reports.last() + QStringLiteral(".frx"));
        tables::Session& s = tables::current_session();
        h.session = s.id();
        tables::Cursor* sel = s.cursor(s.selected_area());
        h.selected = sel ? sel->alias() : QString();
        h.plan2.clear();
        h.plan2_fields.clear();
        h.cells.clear();
        tables::Cursor* p = s.cursor(QStringLiteral("plan2"));
        if (!p) return true;
        for (int i = 0; i < p->field_count(); ++i) h.plan2_fields << p->field_name(i).toLower();
        h.plan2_memo_bytes = QFileInfo(p->file().memo_path()).size();
        for (p->go_top(); !p->eof(); p->skip()) {
            Record r;
            for (int i = 0; i < p->field_count(); ++i) r.insert(p->field_name(i).toUpper(), p->value(i));
            h.plan2.push_back(r);
        }
        p->go_top();
        // The cells of the detail band as the engine evaluates them on a record.
        bool in_detail = false;
        for (const Record& r : h.definition) {
            const int type = int(r.value("OBJTYPE").as_double()), code = int(r.value("OBJCODE").as_double());
            if (type == report::frx_band) in_detail = code == report::band_detail;
            if (in_detail && type == report::frx_field && !p->eof())
                h.cells << core::transform(tables::evaluate(r.value("EXPR").as_string(), &s)).trimmed();
        }
        return true;
    }
};

class ReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        seen() = HandOff{};
        prompts = std::make_shared<ui::ScriptedPrompts>();
        ui::set_prompts(prompts);
        browse::register_browse_forms();
        reports::register_report_forms();
        ui::register_object_class(QStringLiteral("PreviewHelper"),
                                  [](QObject* parent) -> QObject* { return new FakePreviewer(parent); });
        ui::forms().register_form(QStringLiteral("auditmain_stub"), [] {
            auto* f = new ui::Form(QStringLiteral("auditmain_stub"));
            f->setProperty("tmpsubst", QStringLiteral("\"/prog/\""));
            f->setProperty("tmpworkdir", QStringLiteral("\"/work/\""));
            f->setProperty("c_alias", QString());
            f->setProperty("actipageframe", 1);
            return f;
        });
        ui::OpenOptions o;
        o.name = QStringLiteral("auditmain");
        o.show = false;
        owner = ui::forms().open(QStringLiteral("auditmain_stub"), {}, o);
        core::vars().declare_public(QStringLiteral("a1"), Value::text(QStringLiteral("auditmain")));
        core::vars().declare_public(QStringLiteral("a2"), Value::number(1));
        for (const char* n : {"a3", "a4", "a5", "a6", "a7", "a11", "a12", "a13"})
            core::vars().declare_public(QLatin1String(n), Value::logical(false));
        core::vars().declare_public(QStringLiteral("lc_name"), Value::text(QStringLiteral("тест")));
        // The previewer's settings and text tables go to a folder of their own.
        core::vars().declare_public(QStringLiteral("path_prog"), Value::text(prog_dir.path()));
        tables::session(1).create_table(dir.path() + QStringLiteral("/t_proc.dbf"), suite::t_proc_fields(),
                                        {.alias = QStringLiteral("t_proc"), .area = 0});
    }
    void TearDown() override {
        ui::forms().clear_for_tests();
        for (int id : tables::sessions()) tables::session(id).close_all();
        core::vars().clear_for_tests();
        ui::set_prompts(nullptr);
    }

    // num N(10), name C(20), amount N(12,2), flag L, d D: row i is
    // (i, "имя i", i * 10.5, i even, 1 March 2024 + i days).
    tables::Cursor& table(int n, const QString& alias = QStringLiteral("t")) {
        auto& c = tables::session(1).create_table(
            dir.path() + u'/' + alias + QStringLiteral(".dbf"),
            {{"num", 'N', 10}, {"name", 'C', 20}, {"amount", 'N', 12, 2}, {"flag", 'L'}, {"d", 'D'}},
            {.alias = alias, .area = 0});
        for (int i = 1; i <= n; ++i)
            c.append({Value::number(i, 10, 0), Value::text(QStringLiteral("имя %1").arg(i)),
                      Value::number(i * 10.5, 12, 2), Value::logical(i % 2 == 0),
                      Value::date(QDate(2024, 3, 1).addDays(i))});
        c.go_top();
        tables::session(1).select(alias);
        return c;
    }
    // A browse window (brow11) over the alias selected in session 1.
    browse::frmTest2* open_window() {
        ui::OpenOptions o;
        o.name = core::unique_name();
        auto* w = qobject_cast<browse::frmTest2*>(
            ui::forms().open(QStringLiteral("brow11"), std::vector<Value>(18, Value::logical(false)), o));
        if (w) settle(w->grdlistdocum());
        return w;
    }
    static void settle(grid::smart_grid* g) {
        for (int i = 0; i < 1000 && g->grid_model() && !g->grid_model()->complete(); ++i) QApplication::processEvents();
        QApplication::processEvents();
    }
    static reports::tarreport* builder(browse::frmTest2* w) { return qobject_cast<reports::tarreport*>(w->Tarreport1); }

    QTemporaryDir dir;
    QTemporaryDir prog_dir;
    std::shared_ptr<ui::ScriptedPrompts> prompts;
    ui::Form* owner = nullptr;
};

}  // namespace report_test
