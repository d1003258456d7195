// Drill-down selections on a 1,000,000-record table, beside sqlite3 doing the
// same work on the same rows in the same run:
//  - a value selection of 10 % of the rows into a result table and its
//    result window (the rows counted), beside CREATE TABLE ... AS SELECT;
//  - a grouping by one text column with count and sum, beside GROUP BY
//    (groups and the sum of sums printed).
// Each side runs three times; the figures are the range of the runs.
//
//   ./build/query_bench          AD_BENCH_ROWS (default 10^6)
#include "bench_check.h"

#include "browse/browse_windows.h"
#include "core/conv.h"
#include "core/vars.h"
#include "grid/grid_model.h"
#include "grid/smart_grid.h"
#include "query/selection.h"
#include "tables/cursor.h"
#include "tables/session.h"
#include "ui/forms.h"
#include "ui/prompts.h"

#include <QApplication>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

class Quiet : public ui::Prompts {
public:
    ui::Answer message(const ui::Message&) override { return ui::Answer::Yes; }
    void wait(const QString&, double) override {}
    void wait_clear() override {}
    void status(const QString&) override {}
    void status_visible(bool) override {}
    void run_modal(QWidget*) override {}
};

class Owner : public ui::Form {
public:
    Owner() : ui::Form(QStringLiteral("auditmain_bench")) {}
};

double secs_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

QString range(const std::vector<double>& v) {
    if (v.empty()) return QStringLiteral("-");
    return QStringLiteral("%1 to %2 s")
        .arg(*std::min_element(v.begin(), v.end()), 0, 'f', 3)
        .arg(*std::max_element(v.begin(), v.end()), 0, 'f', 3);
}

QString name_of(int i) { return QStringLiteral("группа %1").arg(i % 10); }

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ui::set_prompts(std::make_shared<Quiet>());
    int rows = 1000000;
    if (const QString n = qEnvironmentVariable("AD_BENCH_ROWS"); !n.isEmpty()) rows = n.toInt();
    QTemporaryDir dir;
    browse::register_browse_forms();
    ui::forms().register_form(QStringLiteral("auditmain_bench"), [] { return new Owner; });
    ui::OpenOptions oo;
    oo.name = QStringLiteral("auditmain");
    oo.show = false;
    ui::forms().open(QStringLiteral("auditmain_bench"), {}, oo);
    core::vars().declare_public(QStringLiteral("a1"), core::Value::text(QStringLiteral("auditmain")));
    core::vars().declare_public(QStringLiteral("a2"), core::Value::number(1));
    for (const char* n : {"a3", "a4", "a6", "a7", "a11", "a12", "a13"}) core::vars().declare_public(QLatin1String(n));
    core::vars().declare_public(QStringLiteral("a5"), core::Value::text(QStringLiteral("big")));
    core::vars().declare_public(QStringLiteral("lc_name"), core::Value::text(QStringLiteral("big")));

    tables::Session& s = tables::session(1);
    {
        tables::Cursor& c =
            s.create_table(dir.path() + "/big.dbf", {{"num", 'N', 10}, {"name", 'C', 20}, {"amount", 'N', 12, 2}},
                           {.alias = "big", .area = 0});
        tables::Cursor::Appender a(c);
        for (int i = 1; i <= rows; ++i)
            a.add({core::Value::number(i, 10, 0), core::Value::text(name_of(i)), core::Value::number(i % 10, 12, 2)});
        a.flush();
        c.go_top();
    }
    s.select(QStringLiteral("big"));
    ui::OpenOptions bo;
    bo.name = QStringLiteral("bigwin");
    auto* top = qobject_cast<browse::frmTest2*>(ui::forms().open(QStringLiteral("brow11"), {}, bo));
    if (!top) return 2;
    grid::smart_grid* g = top->grdlistdocum();
    grid::SColumn* amount = nullptr;
    grid::SColumn* name = nullptr;
    for (grid::SColumn* c : g->columns()) {
        if (c->Caption_Original().compare(QStringLiteral("amount"), Qt::CaseInsensitive) == 0) amount = c;
        if (c->Caption_Original().compare(QStringLiteral("name"), Qt::CaseInsensitive) == 0) name = c;
    }

    std::vector<double> t_sel, t_screen, t_grp, t_sq_sel, t_sq_grp;
    qint64 n_sel = -1, n_sq_sel = -1, n_grp = -1, n_sq_grp = -1;
    double sum_grp = 0, sum_sq_grp = 0;
    for (int k = 0; k < 3; ++k) {
        auto t0 = std::chrono::steady_clock::now();
        browse::frmTest2* w = query::selectquery3(*g, amount, core::Value::number(3, 12, 2));
        t_sel.push_back(secs_since(t0));
        if (!w) return 3;
        // The first screen: the result grid's first rows drawn.
        t0 = std::chrono::steady_clock::now();
        w->grdlistdocum()->grid_model()->data(w->grdlistdocum()->grid_model()->index(0, 0), Qt::DisplayRole);
        QApplication::processEvents();
        t_screen.push_back(secs_since(t0));
        n_sel = s.get(w->cselect).reccount();
        w->Release();
        QApplication::processEvents();

        t0 = std::chrono::steady_clock::now();
        browse::frmTest2* gw = query::selectquery4(
            *g, name, core::Value(),
            query::grouping{.mode = 4, .sums = "SUM(amount) AS amount", .group = "name", .columns = "name"});
        t_grp.push_back(secs_since(t0));
        if (!gw) return 4;
        tables::Cursor& r = s.get(gw->cselect);
        n_grp = r.reccount();
        sum_grp = 0;
        for (r.go_top(); !r.eof(); r.skip(1)) sum_grp += r.value(QStringLiteral("amount")).as_double();
        gw->Release();
        QApplication::processEvents();
    }

    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    auto exec = [&](const char* sql) { sqlite3_exec(db, sql, nullptr, nullptr, nullptr); };
    exec("create table t (num integer, name text, amount real)");
    exec("begin");
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(db, "insert into t values (?,?,?)", -1, &ins, nullptr);
    for (int i = 1; i <= rows; ++i) {
        const QByteArray nm = name_of(i).toUtf8();
        sqlite3_bind_int(ins, 1, i);
        sqlite3_bind_text(ins, 2, nm.constData(), int(nm.size()), SQLITE_TRANSIENT);
        sqlite3_bind_double(ins, 3, i % 10);
        sqlite3_step(ins);
        sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    exec("commit");
    auto count = [&](const char* sql) {
        sqlite3_stmt* q = nullptr;
        qint64 n = -1;
        sqlite3_prepare_v2(db, sql, -1, &q, nullptr);
        if (sqlite3_step(q) == SQLITE_ROW) n = sqlite3_column_int64(q, 0);
        sqlite3_finalize(q);
        return n;
    };
    for (int k = 0; k < 3; ++k) {
        exec("drop table if exists r; drop table if exists g");
        auto t0 = std::chrono::steady_clock::now();
        exec("create table r as select * from t where amount = 3");
        t_sq_sel.push_back(secs_since(t0));
        t0 = std::chrono::steady_clock::now();
        exec("create table g as select name, count(*) as dups, sum(amount) as amount from t group by name");
        t_sq_grp.push_back(secs_since(t0));
    }
    n_sq_sel = count("select count(*) from r");
    n_sq_grp = count("select count(*) from g");
    sqlite3_stmt* q = nullptr;
    sqlite3_prepare_v2(db, "select sum(amount) from g", -1, &q, nullptr);
    if (sqlite3_step(q) == SQLITE_ROW) sum_sq_grp = sqlite3_column_double(q, 0);
    sqlite3_finalize(q);
    sqlite3_close(db);

    std::printf(
        "value selection of %d rows: ours %s (%lld rows; first screen %s), sqlite3 CREATE TABLE AS SELECT %s (%lld "
        "rows)\n",
        rows, qPrintable(range(t_sel)), n_sel, qPrintable(range(t_screen)), qPrintable(range(t_sq_sel)), n_sq_sel);
    std::printf(
        "grouping by a text column with count and sum: ours %s (%lld groups, sum %.2f), sqlite3 GROUP BY %s (%lld "
        "groups, sum %.2f)\n",
        qPrintable(range(t_grp)), n_grp, sum_grp, qPrintable(range(t_sq_grp)), n_sq_grp, sum_sq_grp);
    // Each repetition's own ratio: ours' k-th run beside sqlite3's k-th.
    std::printf("ratio ours / sqlite3 of each repetition: value selection %.2f to %.2f, grouping %.2f to %.2f\n",
                bench_check::ratios(t_sel, t_sq_sel).lo, bench_check::ratios(t_sel, t_sq_sel).hi,
                bench_check::ratios(t_grp, t_sq_grp).lo, bench_check::ratios(t_grp, t_sq_grp).hi);
    const bool same = n_sel == n_sq_sel && n_grp == n_sq_grp && qAbs(sum_grp - sum_sq_grp) < 0.005;
    if (!same) std::fprintf(stderr, "the results differ\n");
    top->Release();
    tables::session(1).close_all();
    return same ? 0 : 1;
}
