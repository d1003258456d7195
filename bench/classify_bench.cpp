// A classification write (the grid's pupdate2) over a journal of 10^6 rows
// in view with its mother table of the same size, beside sqlite3 doing the
// same change on the same data in the same run:
//   ours     pupdate2 on the journal's C(200) column: every row in view and,
//            joined on num, every mother row, both committed to their .dbf
//   sqlite3  BEGIN; UPDATE t SET klass = ...; UPDATE m SET klass = t.klass
//            FROM t WHERE m.num = t.num; COMMIT (an index on num of each)
// Twice: all rows in view, then a grid filter that keeps half of them. The
// journal is Windows-1251 with Cyrillic texts; the mother table holds the
// same nums in reverse record order. Each run times ours and then sqlite3,
// and the ratio is that run's own. Both print the rows they changed (journal
// plus mother table); the program exits 1 when they differ in any run, or
// when the sums of num over the rows carrying the value differ.
//   ./build/classify_bench [runs]   AD_RUNS (3), AD_BENCH_ROWS (10^6),
//   AD_BENCH_DIR (the folder of the tables)

#include "grid_bench_support.h"

#include "grid/grid_model.h"
#include "grid/grid_window.h"
#include "grid/smart_grid.h"
#include "tables/cursor.h"
#include "tables/session.h"
#include "ui/prompts.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using grid_bench::settle;
using grid_bench::YesPrompts;

void exec(sqlite3* db, const QString& sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK) {
        std::fprintf(stderr, "sqlite3: %s\n", err ? err : "?");
        sqlite3_free(err);
        std::exit(2);
    }
}

struct range {
    std::vector<double> all;
    double lo() const { return *std::min_element(all.begin(), all.end()); }
    double hi() const { return *std::max_element(all.begin(), all.end()); }
};

QString account(qint64 i) { return i % 2 ? QStringLiteral("51") : QStringLiteral("60.1"); }
QString line(qint64 i) { return QStringLiteral("Оплата поставщику по счёту №%1 от контрагента «Ромашка»").arg(i); }

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ui::set_prompts(std::make_shared<YesPrompts>());
    const qint64 n =
        qEnvironmentVariableIsSet("AD_BENCH_ROWS") ? qEnvironmentVariableIntValue("AD_BENCH_ROWS") : 1000000;
    const int runs = std::max(1, argc > 1                                      ? std::atoi(argv[1])
                                 : qEnvironmentVariableIntValue("AD_RUNS") > 0 ? qEnvironmentVariableIntValue("AD_RUNS")
                                                                               : 3);
    QTemporaryDir dir(
        (qEnvironmentVariableIsEmpty("AD_BENCH_DIR") ? QDir::tempPath() : qEnvironmentVariable("AD_BENCH_DIR")) +
        "/auditdesk-classify-XXXXXX");
    const QString tpath = dir.path() + "/journal.dbf", mpath = dir.path() + "/mother.dbf";
    tables::Session& s = tables::session(1);
    const tables::FieldList fields = {
        {"num", 'N', 10}, {"acc", 'C', 10}, {"klass", 'C', 200}, {"text", 'C', 80}, {"amount", 'N', 15, 2}};
    for (const QString& p : {tpath, mpath}) {
        const bool journal = p == tpath;
        auto& c = s.create_table(p, fields, {.alias = journal ? "t" : "m", .area = 0});
        tables::Cursor::Appender a(c);
        for (qint64 r = 1; r <= n; ++r) {
            const qint64 key = journal ? r : n + 1 - r;
            a.add({core::Value::number(double(key), 10, 0), core::Value::text(account(key)),
                   core::Value::text(QString()), core::Value::text(line(key)),
                   core::Value::number(double(key % 100003) / 4, 15, 2)});
        }
        a.flush();
    }
    s.close("m");  // the write opens the mother table by the window's path

    sqlite3* db = nullptr;
    sqlite3_open((dir.path() + "/peer.sqlite").toUtf8().constData(), &db);
    exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;");
    for (const char* t : {"t", "m"})
        exec(db, QStringLiteral("CREATE TABLE %1(num INTEGER, acc TEXT, klass TEXT, text TEXT, amount REAL)").arg(t));
    {
        exec(db, "BEGIN");
        sqlite3_stmt* st[2];
        sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?,?,'',?,?)", -1, &st[0], nullptr);
        sqlite3_prepare_v2(db, "INSERT INTO m VALUES(?,?,'',?,?)", -1, &st[1], nullptr);
        for (qint64 r = 1; r <= n; ++r)
            for (int k = 0; k < 2; ++k) {
                const qint64 key = k == 0 ? r : n + 1 - r;
                const QByteArray acc = account(key).toUtf8(), text = line(key).toUtf8();
                sqlite3_bind_int64(st[k], 1, key);
                sqlite3_bind_text(st[k], 2, acc.constData(), int(acc.size()), SQLITE_TRANSIENT);
                sqlite3_bind_text(st[k], 3, text.constData(), int(text.size()), SQLITE_TRANSIENT);
                sqlite3_bind_double(st[k], 4, double(key % 100003) / 4);
                sqlite3_step(st[k]);
                sqlite3_reset(st[k]);
            }
        sqlite3_finalize(st[0]);
        sqlite3_finalize(st[1]);
        exec(db, "COMMIT");
        exec(db, "CREATE INDEX t_num ON t(num); CREATE INDEX m_num ON m(num)");
    }

    auto* w = new grid::grid_window;
    grid::grid_panel* panel = w->panel();
    // The source alias is not open: the mother table is the window's path.
    panel->targets = {"journal0", "", "", mpath, dir.path()};
    panel->resize(800, 600);
    panel->show_alias("t", 1);
    grid::smart_grid* g = panel->grdlistdocum();
    settle(g);

    bool mismatch = false;
    struct pass {
        const char* what;
        QString grid_filter, sql_filter;
    };
    const std::vector<pass> passes = {
        {"all rows", "", ""},
        {"half rows", "acc = '51'", " WHERE acc = '51'"},
    };
    int value_no = 0;
    for (const pass& p : passes) {
        g->Total_Filtr = p.grid_filter;
        g->reset_rows();
        settle(g);
        range ours, peer;
        qint64 our_rows = 0, peer_rows = 0;
        double our_sum = 0, peer_sum = 0;  // of num over the rows carrying the value
        for (int r = 0; r < runs; ++r) {
            const QString v = QStringLiteral(
                                  "(7.14 а)#Поступления от продажи товаров, выполнения работ и оказания "
                                  "услуг %1")
                                  .arg(++value_no);
            QElapsedTimer e;
            e.start();
            g->pupdate2(g->Columns(3), 1, v);
            ours.all.push_back(double(e.nsecsElapsed()) / 1e6);
            const QString cond = QStringLiteral("ALLTRIM(klass) == '%1'").arg(v);
            // The sum of num over the rows that carry the value: a mother row
            // written by any other key than num changes it.
            our_sum = 0;
            const auto carried = [&](tables::Cursor& c) {
                const int f = c.field_index("num");
                c.scan(cond, [&](tables::Cursor& r) {
                    ++our_rows;
                    our_sum += r.field_value(f).as_double();
                    return true;
                });
            };
            our_rows = 0;
            carried(s.get("t"));
            {
                tables::Cursor& m = s.use(mpath, {.alias = "mc", .again = true, .area = 0});
                carried(m);
                s.close("mc");
            }
            const int before = sqlite3_total_changes(db);
            const QString sql =
                QStringLiteral(
                    "BEGIN; UPDATE t SET klass = '%1'%2; "
                    "UPDATE m SET klass = t.klass FROM t WHERE m.num = t.num%3; COMMIT;")
                    .arg(v, p.sql_filter, p.sql_filter.isEmpty() ? QString() : QStringLiteral(" AND t.acc = '51'"));
            e.start();
            exec(db, sql);
            peer.all.push_back(double(e.nsecsElapsed()) / 1e6);
            peer_rows = sqlite3_total_changes(db) - before;
            peer_sum = -1;
            {
                const QByteArray q = QStringLiteral(
                                         "SELECT (SELECT total(num) FROM t WHERE klass = '%1') + "
                                         "(SELECT total(num) FROM m WHERE klass = '%1')")
                                         .arg(v)
                                         .toUtf8();
                sqlite3_stmt* st = nullptr;
                if (sqlite3_prepare_v2(db, q.constData(), -1, &st, nullptr) == SQLITE_OK &&
                    sqlite3_step(st) == SQLITE_ROW)
                    peer_sum = sqlite3_column_double(st, 0);
                sqlite3_finalize(st);
            }
            if (our_rows != peer_rows || our_sum != peer_sum) mismatch = true;
        }
        double rlo = 1e18, rhi = 0;
        for (size_t i = 0; i < ours.all.size(); ++i) {
            rlo = std::min(rlo, ours.all[i] / peer.all[i]);
            rhi = std::max(rhi, ours.all[i] / peer.all[i]);
        }
        std::printf(
            "%-9s ours %8.1f-%8.1f ms (%lld rows, num sum %.0f)   sqlite3 %8.1f-%8.1f ms (%lld rows, num sum "
            "%.0f)   ratio of each run %.2f-%.2f\n",
            p.what, ours.lo(), ours.hi(), (long long)our_rows, our_sum, peer.lo(), peer.hi(), (long long)peer_rows,
            peer_sum, rlo, rhi);
        std::fflush(stdout);
    }
    delete w;
    sqlite3_close(db);
    s.close_all();
    if (mismatch) std::fprintf(stderr, "the rows changed differ\n");
    return mismatch ? 1 : 0;
}
