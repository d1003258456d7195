// The grid's bulk edits on 10^6 records, each beside sqlite3 doing the same
// work on the same rows in the same run:
//   mark all   every row in view marked (string and marks cursor) vs sqlite3
//              CREATE TABLE ... AS SELECT rowid, num FROM t
//   fill all   one column of every row in view set, committed, and carried by
//              num into the source table vs sqlite3 UPDATE t SET ...; UPDATE m
//              SET ... FROM t WHERE m.num = t.num (one transaction)
//   copy       100000 rows in view to the clipboard text vs sqlite3 CREATE
//              TABLE ... AS SELECT * FROM t WHERE num <= 100000
// Each figure is the range of AD_BENCH_RUNS (3) runs, the ratio that of each
// run's own pair; both sides print the rows they reached, and the run fails
// when they differ in any run. AD_BENCH_ROWS
// (1000000) changes the size; AD_BENCH_ONLY=mark stops after the marking.

#include "grid_bench_support.h"

#include "grid/grid_model.h"
#include "grid/grid_window.h"
#include "grid/smart_grid.h"
#include "tables/cursor.h"
#include "tables/session.h"
#include "ui/prompts.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using grid_bench::settle;
using grid_bench::YesPrompts;

qint64 env(const char* name, qint64 def) {
    return qEnvironmentVariableIsSet(name) ? qEnvironmentVariableIntValue(name) : def;
}

void exec(sqlite3* db, const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::fprintf(stderr, "sqlite3: %s\n", err ? err : "?");
        sqlite3_free(err);
    }
}

qint64 scalar(sqlite3* db, const char* sql) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    qint64 v = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
    sqlite3_finalize(st);
    return v;
}

struct range {
    double lo = 1e18, hi = 0;
    std::vector<double> all;
    void add(double ms) {
        lo = std::min(lo, ms);
        hi = std::max(hi, ms);
        all.push_back(ms);
    }
};

bool mismatch = false;

void print(const char* what, const range& ours, qint64 our_rows, const range& peer, qint64 peer_rows) {
    if (our_rows != peer_rows) mismatch = true;
    // The ratio of each run: ours beside the sqlite3 run that followed it.
    double rlo = 1e18, rhi = 0;
    for (size_t i = 0; i < std::min(ours.all.size(), peer.all.size()); ++i) {
        rlo = std::min(rlo, ours.all[i] / peer.all[i]);
        rhi = std::max(rhi, ours.all[i] / peer.all[i]);
    }
    std::printf(
        "%-10s ours %8.1f-%8.1f ms (%lld rows)   sqlite3 %8.1f-%8.1f ms (%lld rows)   ratio of each run %.2f-%.2f\n",
        what, ours.lo, ours.hi, (long long)our_rows, peer.lo, peer.hi, (long long)peer_rows, rlo, rhi);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ui::set_prompts(std::make_shared<YesPrompts>());
    const qint64 n = env("AD_BENCH_ROWS", 1000000);
    const int runs = int(std::max<qint64>(1, env("AD_BENCH_RUNS", 3)));
    QTemporaryDir dir;
    const QString tpath = dir.path() + "/t.dbf", mpath = dir.path() + "/m.dbf";
    tables::Session& s = tables::session(1);
    const tables::FieldList fields = {{"num", 'N', 10}, {"name", 'C', 20}, {"amount", 'N', 12, 2}};
    for (const QString& p : {tpath, mpath}) {
        auto& c = s.create_table(p, fields, {.alias = p == tpath ? "t" : "m", .area = 0});
        tables::Cursor::Appender a(c);
        // The source holds the grid's rows (by num) in reverse record order.
        for (qint64 i = 1; i <= n; ++i) {
            const qint64 key = p == tpath ? i : n + 1 - i;
            a.add({core::Value::number(double(key), 10, 0), core::Value::text(QStringLiteral("r%1").arg(key % 977)),
                   core::Value::number(double(key % 10007) / 4, 12, 2)});
        }
        a.flush();
        c.go_top();
    }
    sqlite3* db = nullptr;
    sqlite3_open((dir.path() + "/peer.sqlite").toUtf8().constData(), &db);
    exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;");
    exec(db,
         "CREATE TABLE t(num INTEGER, name TEXT, amount REAL); CREATE TABLE m(num INTEGER, name TEXT, amount REAL);");
    {
        exec(db, "BEGIN");
        sqlite3_stmt* st[2];
        sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?,?,?)", -1, &st[0], nullptr);
        sqlite3_prepare_v2(db, "INSERT INTO m VALUES(?,?,?)", -1, &st[1], nullptr);
        for (qint64 i = 1; i <= n; ++i)
            for (int k = 0; k < 2; ++k) {
                const qint64 key = k == 0 ? i : n + 1 - i;
                const QByteArray name = QStringLiteral("r%1").arg(key % 977).toUtf8();
                sqlite3_bind_int64(st[k], 1, key);
                sqlite3_bind_text(st[k], 2, name.constData(), int(name.size()), SQLITE_TRANSIENT);
                sqlite3_bind_double(st[k], 3, double(key % 10007) / 4);
                sqlite3_step(st[k]);
                sqlite3_reset(st[k]);
            }
        sqlite3_finalize(st[0]);
        sqlite3_finalize(st[1]);
        exec(db, "COMMIT");
        exec(db, "CREATE INDEX m_num ON m(num)");
    }

    auto* w = new grid::grid_window;
    grid::grid_panel* panel = w->panel();
    panel->targets = {"m", mpath, "", "", dir.path()};
    panel->resize(800, 600);
    panel->show_alias("t", 1);
    grid::smart_grid* g = panel->grdlistdocum();
    g->IsMultiSelect = true;
    settle(g);

    // Mark all.
    range ours, peer;
    qint64 our_rows = 0, peer_rows = 0;
    for (int r = 0; r < runs; ++r) {
        g->SelectedRecNo.clear();
        if (s.used(g->cr_SelectedRecords)) s.close(g->cr_SelectedRecords);
        QElapsedTimer t;
        t.start();
        g->selectallrecords();
        ours.add(t.nsecsElapsed() / 1e6);
        our_rows = s.cursor(g->cr_SelectedRecords) ? s.cursor(g->cr_SelectedRecords)->reccount() : 0;
        exec(db, "DROP TABLE IF EXISTS marks");
        t.start();
        exec(db, "CREATE TABLE marks AS SELECT rowid AS recno, num FROM t");
        peer.add(t.nsecsElapsed() / 1e6);
        peer_rows = scalar(db, "SELECT count(*) FROM marks");
        if (our_rows != peer_rows) mismatch = true;
    }
    print("mark all", ours, our_rows, peer, peer_rows);
    if (qgetenv("AD_BENCH_ONLY") == "mark") {
        delete w;
        sqlite3_close(db);
        s.close_all();
        return mismatch ? 1 : 0;
    }
    g->SelectedRecNo.clear();
    if (s.used(g->cr_SelectedRecords)) s.close(g->cr_SelectedRecords);

    // Fill all with the write-back by num.
    ours = peer = range();
    tables::Cursor& t = s.get("t");
    for (int r = 0; r < runs; ++r) {
        const QString v = QStringLiteral("fill%1").arg(r);
        // The value typed into the first row, carried into its source row as
        // an edit of the cell does, so that the two agree before the fill.
        t.go(1);
        t.replace("name", core::Value::text(v));
        if (t.buffering() > 1) t.table_update();
        {
            tables::Cursor& src = s.get("m");
            src.go(src.reccount());  // num 1
            src.replace("name", core::Value::text(v));
            if (src.buffering() > 1) src.table_update();
        }
        g->go_record(1);
        QElapsedTimer e;
        e.start();
        g->txtedit34(g->Columns(2)->CurrentControl());
        ours.add(e.nsecsElapsed() / 1e6);
        tables::Cursor& m = s.get("m");
        our_rows = m.count(QStringLiteral("ALLTRIM(name) == '%1'").arg(v));
        const QByteArray up =
            QStringLiteral(
                "BEGIN; UPDATE t SET name = '%1'; UPDATE m SET name = t.name FROM t WHERE m.num = t.num; COMMIT;")
                .arg(v)
                .toUtf8();
        e.start();
        exec(db, up.constData());
        peer.add(e.nsecsElapsed() / 1e6);
        peer_rows = scalar(db, QStringLiteral("SELECT count(*) FROM m WHERE name = '%1'").arg(v).toUtf8().constData());
        if (our_rows != peer_rows) mismatch = true;
    }
    print("fill all", ours, our_rows, peer, peer_rows);

    // Copy 100000 rows.
    ours = peer = range();
    const qint64 copy_rows = std::min<qint64>(100000, n);
    t.set_filter(QStringLiteral("num <= %1").arg(copy_rows));
    g->reset_rows();
    settle(g);
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer e;
        e.start();
        g->copydatatoclipboard(1);
        ours.add(e.nsecsElapsed() / 1e6);
        our_rows = QGuiApplication::clipboard()->text().count(u'\n') - 2;  // header and totals
        exec(db, "DROP TABLE IF EXISTS c");
        e.start();
        exec(db,
             QStringLiteral("CREATE TABLE c AS SELECT * FROM t WHERE num <= %1").arg(copy_rows).toUtf8().constData());
        peer.add(e.nsecsElapsed() / 1e6);
        peer_rows = scalar(db, "SELECT count(*) FROM c");
        if (our_rows != peer_rows) mismatch = true;
    }
    print("copy", ours, our_rows, peer, peer_rows);
    delete w;
    sqlite3_close(db);
    s.close_all();
    if (mismatch) std::fprintf(stderr, "the row counts differ\n");
    return mismatch ? 1 : 0;
}
