// The smart grid's scans on 10^6 records of the flat import's layout, each
// beside sqlite3 doing the same work on the same rows in the same run:
//   contains count  the visible-row set under LIKE([*РОМАШКА*], UPPER(ALLTRIM(pole3)))
//                   (and the ATC and $ forms) vs sqlite3 count(*) ... where
//                   instr(upper(c3), 'РОМАШКА') > 0 with a Unicode upper()
//   header sort     the order on PADR(pole1, 30), the set under it and its first
//                   40 rows vs sqlite3 select c1 ... order by c1 collate russian
//                   limit 40 (the engine's Russian order, case folded)
//   totals          the set of all rows and the sums and counts of num,
//                   oborus_d, oborus_k vs sqlite3 sum()/count() of the same columns
// Each figure is the range of AD_BENCH_RUNS (5) runs after one warm-up; the
// summary at the end gives the ratios (sqlite3 time / ours), the scan rate of
// one thread and of all, and the bytes a filter and an order hold per record.
// AD_BENCH_ROWS (1000000) and AD_BENCH_DIR (a folder under /tmp) change the
// run; the tables are made once and reused while their row count fits.
// The machine may be shared: the load average is printed beside the figures.
// Both sides' results are printed; the run fails when they differ.

#include "bench_check.h"
#include "flat_table.h"
#include "sqlite_unicode.h"

#include "tables/row_scan.h"
#include "tables/row_set.h"
#include "tables/session.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

using flat_bench::k_fields;
using flat_bench::V;

using flat_bench::rows;
using flat_bench::rss_kb;

// Read from the environment once and then kept. A value that isn't a number reads as 0, and 0 or a
// negative count becomes one run, so the ranges in compare() hold at least one sample.
int runs() {
    static int n = qEnvironmentVariableIsSet("AD_BENCH_RUNS") ? qEnvironmentVariableIntValue("AD_BENCH_RUNS") : 5;
    return std::max(1, n);
}

// The static keeps the folder for the whole run, so the environment is read and the folder made on
// the first call; both table paths rest on it.
QString dir() {
    static QString d = flat_bench::bench_dir("auditdesk-grid-bench");
    return d;
}
QString table_path() { return dir() + QStringLiteral("/flat.dbf"); }
QString sqlite_path() { return dir() + QStringLiteral("/flat.sqlite"); }

QString load_average() {
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("?");
    return QString::fromLatin1(f.readAll()).section(QLatin1Char(' '), 0, 2);
}

void exec(sqlite3* db, const char* sql) { flat_bench::sqlite_exec(db, sql); }

// Answers -1 when the statement doesn't prepare or gives no row. No real count equals -1, so
// peer() treats a database without table t like one of the wrong size. Finalizing a null statement
// does nothing, which covers a failed prepare.
qint64 sqlite_count(sqlite3* db, const char* sql) {
    sqlite3_stmt* st = nullptr;
    qint64 n = -1;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        n = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return n;
}

// One session for the process: the cursor flat() opens in it is found again by the later
// benchmarks.
tables::Session& bench_session() {
    static tables::Session& s = tables::new_session();
    return s;
}

// The table and its sqlite3 copy, made when missing or of another size.
tables::Cursor& flat() {
    tables::Session& s = bench_session();
    // Later benchmarks come back here with the table already open, so the size check below is made
    // just on the first call.
    if (tables::Cursor* c = s.cursor("flat")) return *c;
    if (QFile::exists(table_path())) {
        auto& c = s.use(table_path(), {.alias = "flat", .again = false, .area = 0});
        if (c.reccount() == rows()) return c;
        // The alias and the file must be free before create_table takes both again.
        s.close("flat");
    }
    fprintf(stderr, "making %lld records in %s\n", static_cast<long long>(rows()), qPrintable(table_path()));
    {
        auto& c = s.create_table(table_path(), flat_bench::layout(), {.alias = "flat", .again = false, .area = 0});
        // The inner block ends the appender's life before the table is closed below; closing first
        // would leave it working on a closed cursor.
        tables::Cursor::Appender app(c);
        std::vector<V> v;
        for (qint64 i = 0; i < rows(); ++i) {
            flat_bench::row(i, v);
            app.add(v);
        }
    }
    s.close("flat");
    // A new table is opened again by the same call as a reused one, so the scans start from the
    // same kind of cursor in both cases.
    return s.use(table_path(), {.alias = "flat", .again = false, .area = 0});
}

// The sqlite3 side's connection, opened and filled once by the static's initializer and left open
// to the end of the process. Opening a path that doesn't exist creates an empty database, whose
// count of -1 then leads to the rebuild.
sqlite3* peer() {
    static sqlite3* db = [] {
        sqlite3* d = nullptr;
        sqlite3_open(sqlite_path().toUtf8().constData(), &d);
        if (sqlite_count(d, "select count(*) from t") != rows()) {
            // The connection has to let go of the file before it is removed, and a new one is
            // opened on the fresh file.
            sqlite3_close(d);
            QFile::remove(sqlite_path());
            fprintf(stderr, "making %lld rows in %s\n", static_cast<long long>(rows()), qPrintable(sqlite_path()));
            sqlite3_open(sqlite_path().toUtf8().constData(), &d);
            // Loading without a rollback journal or waits for the disk. Both settings come before
            // sqlite_insert_rows() begins its transaction, because sqlite3 doesn't change them
            // inside one.
            exec(d, "pragma journal_mode=off");
            exec(d, "pragma synchronous=off");
            flat_bench::sqlite_create(d);
            flat_bench::sqlite_insert_rows(d, rows());
        }
        // Functions and collations belong to the connection and aren't stored in the database
        // file, so a reused file needs them registered just as a new one does.
        register_unicode_upper(d);
        register_russian_collation(d);
        return d;
    }();
    return db;
}

// Lowest and highest of the values added. It starts inverted (lo huge, hi 0), so the first
// non-negative value sets both ends; text() gives one number when the ends are equal, else
// "lo–hi".
struct Range {
    double lo = 1e300, hi = 0;
    void add(double v) {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    QString text(int prec = 3) const {
        return lo == hi ? QString::number(lo, 'f', prec)
                        : QStringLiteral("%1–%2").arg(QString::number(lo, 'f', prec), QString::number(hi, 'f', prec));
    }
};

// What the summary prints.
struct Figure {
    // One row of the closing table, already formatted; rows holds both sides' results as "ours /
    // theirs".
    QString what, ours, peer, ratio, rows;
};
// Figures and notes gather while the benchmarks run and are printed by main() afterwards, apart
// from the benchmark library's own output.
std::vector<Figure>& figures() {
    static std::vector<Figure> f;
    return f;
}
std::vector<QString>& notes() {
    static std::vector<QString> n;
    return n;
}

// Runs ours and peer warm-up + runs() times; ours and peer answer their time
// and put their row count (or result) in the strings.
void compare(benchmark::State& state, const QString& what, const std::function<double(QString&)>& ours,
             const std::function<double(QString&)>& theirs) {
    Range a, b, r;
    QString ours_rows, peer_rows;
    // The warm-up pair's times are dropped, but its results still count in the comparison of every
    // run.
    ours(ours_rows);
    theirs(peer_rows);
    bool every_run_same = ours_rows == peer_rows;
    for (int i = 0; i < runs(); ++i) {
        // The sides alternate within each round, so a change in the machine's load meets both. The
        // ratio is taken per round: 0.5 s for ours and 2.0 s for sqlite3 adds 4.0, above 1 when
        // ours is faster.
        const double x = ours(ours_rows);
        const double y = theirs(peer_rows);
        a.add(x);
        b.add(y);
        r.add(y / x);
        every_run_same = every_run_same && ours_rows == peer_rows;
    }
    // same() sees the results of the last round; the flag brings in the earlier ones, so a
    // difference that vanished by the last round still fails the run.
    if (bench_check::same(what, ours_rows, peer_rows) && !every_run_same)
        bench_check::fail(what + QStringLiteral(": an earlier run reached another result"));
    // The benchmarks are registered with manual time, so this is the time the library reports: our
    // fastest run.
    state.SetIterationTime(a.lo);
    state.counters["ours_min_s"] = a.lo;
    state.counters["ours_max_s"] = a.hi;
    state.counters["sqlite_min_s"] = b.lo;
    state.counters["sqlite_max_s"] = b.hi;
    state.counters["speedup_min"] = r.lo;
    state.counters["speedup_max"] = r.hi;
    figures().push_back({what, a.text(), b.text(), r.text(1), ours_rows + QStringLiteral(" / ") + peer_rows});
}

const QString k_like = QStringLiteral("LIKE([*РОМАШКА*], UPPER(ALLTRIM(pole3)))");

// Times a filter from the making of the row set to its full count. Asking for row 39, the fortieth
// counting from 0, gives the first-screen time; size() then needs the whole set, and its time
// includes the first part. The filter is set before the clock starts and cleared at the end, so
// the next measurement sees the whole table.
double count_rows(tables::Cursor& c, const QString& filter, QString& out, double* first_screen = nullptr) {
    c.set_filter(filter);
    QElapsedTimer t;
    t.start();
    tables::RowSet set(c);
    set.recno_at(39);
    if (first_screen) *first_screen = t.nsecsElapsed() / 1e9;
    const qint64 n = set.size();
    const double s = t.nsecsElapsed() / 1e9;
    out = QString::number(n);
    c.set_filter(QString());
    return s;
}

void BM_ContainsCount(benchmark::State& state) {
    for (auto _ : state) {
        auto& c = flat();
        sqlite3* db = peer();
        Range first;
        compare(
            state, QStringLiteral("contains count, LIKE([*РОМАШКА*], UPPER(ALLTRIM(pole3)))"),
            [&](QString& out) {
                double f = 0;
                const double s = count_rows(c, k_like, out, &f);
                first.add(f);
                return s;
            },
            [&](QString& out) {
                QElapsedTimer t;
                t.start();
                // c3 is pole3, the third field of the layout. The upper() registered in peer() is
                // needed because sqlite3's built-in one folds ASCII letters alone and would miss
                // "Ромашка".
                out = QString::number(sqlite_count(db, "select count(*) from t where instr(upper(c3),'РОМАШКА')>0"));
                return t.nsecsElapsed() / 1e9;
            });
        notes().push_back(QStringLiteral("first screen (40 rows) of the contains filter: %1 s").arg(first.text(4)));
        // The grid's other forms of the same condition.
        for (const QString& f :
             {QStringLiteral("ATC('РОМАШКА', pole3) > 0"), QStringLiteral("'РОМАШКА' $ UPPER(pole3)")}) {
            Range r;
            QString n;
            // These forms have no sqlite3 run beside them; n keeps the row count of the last run,
            // to be read against the count above.
            for (int i = 0; i < runs(); ++i) r.add(count_rows(c, f, n));
            notes().push_back(QStringLiteral("%1: %2 s, %3 rows").arg(f, r.text(), n));
        }
        // One thread, then all: the scan rate.
        const double bytes = double(c.file().record_length()) * double(c.reccount());
        QString n;
        tables::set_scan_threads(1);
        Range one;
        for (int i = 0; i < std::min(runs(), 3); ++i) one.add(count_rows(c, k_like, n));
        // Back to all threads before the next measurement. Left at 1, the setting would also slow
        // the benchmarks that follow, and scan_threads() below would not give the number used for
        // the per-thread rate.
        tables::set_scan_threads(0);
        Range all;
        for (int i = 0; i < runs(); ++i) all.add(count_rows(c, k_like, n));
        const int threads = tables::scan_threads();
        // Millions of records per second for each thread: 1,000,000 records in 0.05 s on 4 threads
        // are 20 M/s together and 5 M/s per thread.
        auto rate = [&](double s, int th) { return double(c.reccount()) / s / th / 1e6; };
        const int width = c.file().field(c.field_index("pole3")).width + 1;
        // The longest time gives the lowest rate, so hi comes before lo in each pair.
        notes().push_back(
            QStringLiteral("scan rate, 1 thread: %1–%2 M records/s (%3–%4 GB/s of %5-byte records, of which "
                           "the filter reads %6 bytes)")
                .arg(rate(one.hi, 1), 0, 'f', 1)
                .arg(rate(one.lo, 1), 0, 'f', 1)
                .arg(bytes / one.hi / 1e9, 0, 'f', 2)
                .arg(bytes / one.lo / 1e9, 0, 'f', 2)
                .arg(c.file().record_length())
                .arg(width));
        // The record rate is divided by the threads, while the GB/s figure is for all of them
        // together.
        notes().push_back(
            QStringLiteral("scan rate, %1 threads: %2–%3 M records/s per thread (%4–%5 GB/s of records in all)")
                .arg(threads)
                .arg(rate(all.hi, threads), 0, 'f', 2)
                .arg(rate(all.lo, threads), 0, 'f', 2)
                .arg(bytes / all.hi / 1e9, 0, 'f', 2)
                .arg(bytes / all.lo / 1e9, 0, 'f', 2));
        // count_rows() cleared the filter and its set is gone, so one is made again to be
        // measured. size() completes it first; otherwise memory_bytes() could describe a partly
        // built set.
        c.set_filter(k_like);
        tables::RowSet set(c);
        set.size();
        notes().push_back(QStringLiteral("a filter holds %1 bytes per record (%2 of %3 rows pass)")
                              .arg(double(set.memory_bytes()) / double(c.reccount()), 0, 'f', 2)
                              .arg(set.size())
                              .arg(c.reccount()));
        c.set_filter(QString());
    }
}

// The rows a sort shows, as far as the order's key goes (30 characters, in
// the Russian order, where "Ромашка" and "РОМАШКА" tie): their count, the
// first and a digest of the keys of all.
QString first_rows(const QStringList& values) {
    // Rows that tie in the order may come out in either sequence on the two sides. Hashing the
    // case-folded keys instead of the texts makes such results equal, and the first value is shown
    // in upper case for the same reason. The line feed keeps neighbouring keys apart, so "ab", "c"
    // and "a", "bc" differ.
    QCryptographicHash h(QCryptographicHash::Md5);
    for (const QString& v : values) {
        h.addData(tables::collation_key(v.left(30).trimmed(), tables::Collation::Russian));
        h.addData(QByteArrayView("\n"));
    }
    return QStringLiteral("%1 rows, first \"%2\", digest %3")
        .arg(values.size())
        .arg(values.value(0).left(30).trimmed().toUpper(), QString::fromLatin1(h.result().toHex().left(12)));
}

void BM_HeaderSort(benchmark::State& state) {
    for (auto _ : state) {
        auto& c = flat();
        sqlite3* db = peer();
        double order_bytes = 0, set_bytes = 0;
        compare(
            state, QStringLiteral("header sort on pole1 (PADR(pole1, 30)), first 40 rows"),
            [&](QString& out) {
                // Hands free heap pages back to the system, here and before the second reading, so
                // that the growth in resident memory shows what is still held and not what was
                // freed.
                malloc_trim(0);
                const long before = rss_kb();
                QElapsedTimer t;
                t.start();
                // The clock covers building the order, making the set on it and fetching 40 values
                // of field 0, pole1. It stops before size(), which is there for the memory
                // figures.
                c.index_on(QStringLiteral("PADR(pole1, 30)"), QStringLiteral("SColumn1"));
                tables::RowSet set(c);
                QStringList shown;
                for (qint64 i = 0; i < 40; ++i) shown << set.value(i, 0).as_string();
                const double s = t.nsecsElapsed() / 1e9;
                set.size();
                malloc_trim(0);
                const long after = rss_kb();
                set_bytes = double(set.memory_bytes()) / double(c.reccount());
                // Resident growth in kB turned into bytes per record, less the set's own share:
                // 20,000 kB over 1,000,000 records is 20.48 bytes, and with 4 for the set 16.48
                // remain for the order.
                order_bytes = double(after - before) * 1024.0 / double(c.reccount()) - set_bytes;
                out = first_rows(shown);
                // The order is deselected and its tag deleted so that the next run builds it anew
                // instead of finding it ready.
                c.set_order(QString());
                c.delete_tag(QStringLiteral("SColumn1"));
                return s;
            },
            [&](QString& out) {
                QElapsedTimer t;
                t.start();
                sqlite3_stmt* st = nullptr;
                sqlite3_prepare_v2(db, "select c1 from t order by c1 collate russian limit 40", -1, &st, nullptr);
                QStringList shown;
                while (sqlite3_step(st) == SQLITE_ROW)
                    shown << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
                sqlite3_finalize(st);
                const double s = t.nsecsElapsed() / 1e9;
                // The digest is made after the clock has stopped, as on our side, so its cost
                // falls on neither.
                out = first_rows(shown);
                return s;
            });
        notes().push_back(QStringLiteral("an order holds %1 bytes per record (resident growth), the set under it %2")
                              .arg(order_bytes, 0, 'f', 1)
                              .arg(set_bytes, 0, 'f', 1));
    }
}

void BM_Totals(benchmark::State& state) {
    for (auto _ : state) {
        auto& c = flat();
        sqlite3* db = peer();
        // The sequence here fixes which sum is which in totals(): sums[0] is num, sums[1]
        // oborus_d, sums[2] oborus_k.
        const std::vector<int> fields = {c.field_index("num"), c.field_index("oborus_d"), c.field_index("oborus_k")};
        Range alone;
        compare(
            state, QStringLiteral("totals row: rows, SUM and COUNT of num, oborus_d, oborus_k"),
            [&](QString& out) {
                QElapsedTimer t;
                t.start();
                tables::RowSet set(c);
                QElapsedTimer u;
                // Completes the set before the second clock starts, so u times the totals alone
                // while t covers set and totals together.
                set.size();
                u.start();
                const auto tot = set.totals(fields);
                alone.add(u.nsecsElapsed() / 1e9);
                const double s = t.nsecsElapsed() / 1e9;
                // Fixed decimals, the same as in the sqlite3 text below, keep tiny differences
                // from the order of floating-point additions out of the comparison. num runs from
                // 1 to the row count, so 1,000,000 records give 500000500000.
                out = QStringLiteral("%1 rows, %2 / %3 / %4")
                          .arg(tot.rows)
                          .arg(tot.sums[0], 0, 'f', 0)
                          .arg(tot.sums[1], 0, 'f', 2)
                          .arg(tot.sums[2], 0, 'f', 2);
                return s;
            },
            [&](QString& out) {
                QElapsedTimer t;
                t.start();
                sqlite3_stmt* st = nullptr;
                // Columns count from c1, so num, oborus_d and oborus_k at places 7, 15 and 16 of
                // the layout are c8, c16 and c17. Each sum is followed by its count, which puts
                // the sums in result columns 1, 3 and 5.
                sqlite3_prepare_v2(
                    db, "select count(*), sum(c8), count(c8), sum(c16), count(c16), sum(c17), count(c17) from t", -1,
                    &st, nullptr);
                sqlite3_step(st);
                out = QStringLiteral("%1 rows, %2 / %3 / %4")
                          .arg(sqlite3_column_int64(st, 0))
                          .arg(sqlite3_column_double(st, 1), 0, 'f', 0)
                          .arg(sqlite3_column_double(st, 3), 0, 'f', 2)
                          .arg(sqlite3_column_double(st, 5), 0, 'f', 2);
                sqlite3_finalize(st);
                return t.nsecsElapsed() / 1e9;
            });
        notes().push_back(QStringLiteral("totals over a set already made (the grid's case): %1 s").arg(alone.text(4)));
    }
}

// One iteration each, because compare() does the repeating itself; more would add further figures
// and notes to the summary.
BENCHMARK(BM_ContainsCount)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_HeaderSort)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_Totals)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Taken before any table is made or scanned; the second reading, in the summary, includes the
    // load of the benchmarks themselves.
    const QString load_before = load_average();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printf("\n%lld records, %d scan threads, %d runs each; load average %s before, %s after (the machine is shared)\n",
           static_cast<long long>(rows()), tables::scan_threads(), runs(), qPrintable(load_before),
           qPrintable(load_average()));
    printf("| work | ours (s) | sqlite3 (s) | sqlite3 / ours | rows (ours / sqlite3) |\n|---|---|---|---|---|\n");
    for (const Figure& f : figures())
        printf("| %s | %s | %s | %s | %s |\n", qPrintable(f.what), qPrintable(f.ours), qPrintable(f.peer),
               qPrintable(f.ratio), qPrintable(f.rows));
    for (const QString& n : notes()) printf("- %s\n", qPrintable(n));
    // The verdict becomes the exit code, so results that differed in compare() fail the process
    // and not just the printout.
    return bench_check::verdict("grid_bench");
}
