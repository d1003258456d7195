// Memory on the grid road of a 1,000,000-line export: the flat import through
// the import window, then on its table the road's heavy steps: a
// contains-filter (the visible-row set), the totals of every column under
// that filter kept on the table, a header sort (the order build and the rows
// it shows), the value selection of the same word into a result table keyed
// by num, and a grouping by counterparty (about 470,000 groups) with count
// and sum. A sampler reads /proc/self/status every few milliseconds; each
// step prints its highest anonymous memory (goal: under 300 MB), the mapped
// file pages beside it (the table's pages belong to the page cache) and the
// rows it made. The steps' rows are checked against each other (the filter,
// the totals and the selection keep the same rows; the groups count every
// row); the run exits 1 when they differ or the goal is missed.
//
//   ./build/road_memory_bench        AD_BENCH_ROWS (10^6 lines), AD_BENCH_DIR
#include "bench_check.h"
#include "import_bench.h"
#include "memory_sampler.h"

#include "core/codepage.h"
#include "suite/brow41n.h"
#include "tables/cursor.h"
#include "tables/dbf_file.h"
#include "tables/row_set.h"
#include "tables/session.h"
#include "tables/sql_executor.h"

#include <QApplication>
#include <QFile>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <thread>

namespace {

int lines() { return import_bench::records(1000000); }

// Ten TAB cells a line: date, document number, two accounts, amount,
// counterparty (drawn from 570,000, so that 10^6 lines hold about 471,000 of
// them; one in ten holding the searched word), purpose, and three short cells.
QString data_file(int n) {
    const QString path = import_bench::in_dir(QStringLiteral("roadm%1.txt").arg(n));
    if (QFile::exists(path)) return path;
    std::mt19937 rng(11);
    const QStringList accounts = {"60.01", "62.02", "51", "76.09", "90.01", "41.01"};
    import_bench::ExportWriter out(path);
    for (int i = 0; i < n; ++i) {
        const int who = int(rng() % 570000);
        const QString name =
            (who % 10 == 0 ? QStringLiteral("ООО Ромашка-%1") : QStringLiteral("АО Вектор-%1")).arg(who);
        const QString line = QStringLiteral("%1.%2.2024\tПП-%3\t%4\t%5\t%6\t%7\tоплата по договору %8\t%9\tшт\t%10\r\n")
                                 .arg(1 + int(rng() % 28), 2, 10, QLatin1Char('0'))
                                 .arg(1 + int(rng() % 12), 2, 10, QLatin1Char('0'))
                                 .arg(i)
                                 .arg(accounts[int(rng() % accounts.size())], accounts[int(rng() % accounts.size())])
                                 .arg(QString::number(double(rng() % 10000000) / 100.0, 'f', 2).replace('.', ','))
                                 .arg(name)
                                 .arg(int(rng() % 200000))
                                 .arg(int(rng() % 100))
                                 .arg(int(rng() % 1000));
        out.add_line(line);
    }
    return path;
}

using Sampler = bench::MemorySampler;

bool over = false;

void report(Sampler& s, const char* step, qint64 rows) {
    s.take();
    const double a = s.anon.load();
    over = over || a >= 300;
    std::printf("%-31s anonymous peak %7.1f MB, mapped file pages %7.1f MB, rows %lld\n", step, a, s.file.load(),
                static_cast<long long>(rows));
    std::fflush(stdout);
    s.reset();
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString src = data_file(lines());
    Sampler s;
    s.reset();

    // The steps run on the table the import showed, while its viewer is open.
    qint64 rows = 0;
    bool made = false;
    auto road = [&]() -> qint64 {
        auto* v = qobject_cast<suite::brow41n*>(ui::forms().find_by_class("brow41n").value(0));
        if (!v || !v->cursor()) return 0;
        tables::Cursor& c = *v->cursor();
        made = true;
        report(s, "import", c.reccount());
        const QString filter = c.filter_text();
        const QString word = QStringLiteral("'РОМАШКА' $ UPPER(pole6)");
        c.set_filter(word);
        qint64 kept = -1;
        {
            tables::RowSet set(c);
            set.recno_at(39);
            kept = set.size();
            report(s, "filter (visible rows)", kept);
        }
        {
            // The totals row's "all columns" under the kept filter: a count
            // of every column, the sums of the number columns, gathered by
            // the filter's own pass.
            std::vector<int> sums, counted;
            for (int k = 0; k < c.field_count(); ++k) {
                counted.push_back(k);
                if (c.field_type(k) == 'N') sums.push_back(k);
            }
            tables::RowSet set(c, tables::RowSet::Gather{sums, counted});
            const tables::RowSet::Totals t = set.totals(sums, counted);
            report(s, "totals under the kept filter", t.rows);
            if (t.rows != kept) bench_check::fail(QStringLiteral("the totals counted other rows than the filter"));
        }
        c.set_filter(filter);
        {
            c.index_on(QStringLiteral("PADR(pole6, 30)"), QStringLiteral("SColumn6"));
            tables::RowSet set(c);
            set.recno_at(39);
            report(s, "sort (order and rows)", set.size());
            c.set_order(QString());
        }
        tables::Session& session = *c.session();
        {
            // The value selection as the query menu runs it: the rows into a
            // result table, keyed by num.
            tables::sql::run(session, QStringLiteral("SELECT * FROM %1 WHERE UPPER(pole6) LIKE '%РОМАШКА%' "
                                                     "INTO CURSOR sel READWRITE")
                                          .arg(c.alias()));
            tables::Cursor* r = session.cursor(QStringLiteral("sel"));
            if (r && r->field_index(QStringLiteral("num")) >= 0)
                r->index_on(QStringLiteral("num"), QStringLiteral("num"));
            const qint64 n = r ? r->reccount() : -1;
            report(s, "value selection (result table)", n);
            if (n != kept) bench_check::fail(QStringLiteral("the selection kept other rows than the filter"));
            if (r) session.close(QStringLiteral("sel"));
        }
        tables::sql::run(session, QStringLiteral("SELECT RECNO() AS num, COUNT(*) AS dups, pole6, "
                                                 "SUM(VAL(pole5)) AS summa FROM %1 GROUP BY pole6 INTO CURSOR grp")
                                      .arg(c.alias()));
        tables::Cursor* g = session.cursor(QStringLiteral("grp"));
        report(s, "grouping (count and sum)", g ? g->reccount() : -1);
        if (g) {
            tables::RowSet all(*g);
            const double counted = all.totals({g->field_index(QStringLiteral("dups"))}).sums[0];
            std::printf("grouping: %lld groups of %.0f rows\n", static_cast<long long>(g->reccount()), counted);
            if (qint64(counted) != c.reccount()) bench_check::fail(QStringLiteral("the groups do not count every row"));
        }
        return c.reccount();
    };
    const double secs = import_bench::run(src, import_bench::flat, road, rows);
    std::printf("flat import of %d lines: %.2f s, %lld rows\n", lines(), secs, static_cast<long long>(rows));
    if (!made) {
        std::fprintf(stderr, "road_memory_bench: the import showed no table\n");
        return 1;
    }
    std::printf("goal: anonymous memory under 300 MB at every step: %s\n", over ? "missed" : "met");
    if (over) bench_check::fail(QStringLiteral("anonymous memory reached 300 MB"));
    return bench_check::verdict("road_memory_bench");
}
