// The table engine on 10^6 records of the flat import's layout, each figure
// printed beside the same work done by a peer in the same run:
//   append            vs sqlite3 inserting the rows in one transaction
//   filter count      vs sqlite3 count(*) ... where instr(upper(c3), ...) > 0,
//                     upper() folding Cyrillic as the engine's UPPER() does
//   order build       vs sqlite3 create index on the same column in the
//                     engine's Russian order (the first 40 keys and the last
//                     compared)
//   read all records  vs python3-dbfread
// AD_BENCH_ROWS (1000000) and AD_BENCH_DIR (a folder under /tmp) change the run.

#include "core/codepage.h"
#include "flat_table.h"
#include "sqlite_unicode.h"
#include "tables/collation.h"
#include "tables/session.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

using V = core::Value;

using flat_bench::anon_kb;
using flat_bench::rows;

// Measures the engine's append, filter, order and read against peers that work on the same rows.
// BM_Append writes the table file and the sqlite3 file that the later benchmarks open, so it has
// to run first. The engine side shares one session, where open_flat() finds or reopens the table,
// while the sqlite3 side opens a new connection for every benchmark. A differing result sets
// unlike_results, which main() turns into the exit code, and report() passes the engine's time on
// as the benchmark's own.
QString dir() {
    // Kept after the first call, so all paths of the run lie in the same folder.
    static QString d = flat_bench::bench_dir("auditdesk-bench");
    return d;
}

QString table_path() { return dir() + QStringLiteral("/flat.dbf"); }
QString sqlite_path() { return dir() + QStringLiteral("/flat.sqlite"); }

// Set when the peer's result is not the engine's: the run then fails.
bool unlike_results = false;

using flat_bench::k_fields;
using flat_bench::layout;
using flat_bench::row;

// The first column of the rows of a query, as texts.
QStringList texts(sqlite3* db, const char* sql) {
    sqlite3_stmt* st = nullptr;
    QStringList v;
    // A query that cannot be prepared yields an empty list, which then differs from the engine's
    // rows in the digest.
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK)
        while (sqlite3_step(st) == SQLITE_ROW)
            v << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    return v;
}

// The first 40 rows of an order and its last, as far as the order goes: texts
// that differ in case alone tie in the Russian order, so their keys are compared.
QString order_digest(const QStringList& rows) {
    // Hashes the collation keys instead of the texts, with the padding trimmed off first. "Альфа"
    // and "АЛЬФА" may come in either order, yet the digest stays the same.
    QCryptographicHash h(QCryptographicHash::Md5);
    for (const QString& r : rows) {
        h.addData(tables::collation_key(r.trimmed(), tables::Collation::Russian));
        // The line feed separates the keys, so that "ab","c" and "a","bc" do not hash alike.
        h.addData(QByteArrayView("\n"));
    }
    // The list ends with the last row of the order, which is not one of the leading rows: 41 texts
    // print as 40 rows. The shown ends are put in capitals so that a tie in case prints the same
    // on both sides.
    return QStringLiteral("%1 rows, first \"%2\", last \"%3\", digest %4")
        .arg(rows.size() - 1)
        .arg(rows.value(0).trimmed().toUpper(), rows.value(rows.size() - 1).trimmed().toUpper(),
             QString::fromLatin1(h.result().toHex().left(12)));
}

sqlite3* open_sqlite() {
    sqlite3* db = nullptr;
    sqlite3_open(sqlite_path().toUtf8().constData(), &db);
    return db;
}

void exec(sqlite3* db, const char* sql) { flat_bench::sqlite_exec(db, sql); }

// speedup is peer time over engine time, so 2.0 s against 0.5 s gives 4 and a figure above 1
// favours the engine. peer_name becomes part of the counter's name, as in sqlite_s.
void report(benchmark::State& state, double ours, double peer, const char* peer_name) {
    state.SetIterationTime(ours);
    state.counters["ours_s"] = ours;
    state.counters[std::string(peer_name) + "_s"] = peer;
    state.counters["speedup"] = peer / ours;
}

tables::Session& bench_session() {
    // One session for the whole program, so a table left open by one benchmark is found by the
    // next.
    static tables::Session& s = tables::new_session();
    return s;
}

void BM_Append(benchmark::State& state) {
    for (auto _ : state) {
        tables::Session& s = bench_session();
        // The table must be closed before its file is removed. Both old files go, so a repeated
        // run starts from nothing.
        s.close("flat");
        QFile::remove(table_path());
        QFile::remove(sqlite_path());
        // One vector serves for all records, which saves an allocation for each.
        std::vector<V> v;
        QElapsedTimer t;
        t.start();
        {
            // The engine's time takes in creating the table, generating the rows and the final
            // flush.
            auto& c = s.create_table(table_path(), layout(), {.alias = "flat", .again = false, .area = 0});
            tables::Cursor::Appender app(c);
            for (qint64 i = 0; i < rows(); ++i) {
                row(i, v);
                app.add(v);
            }
            app.flush();
        }
        const double ours = t.nsecsElapsed() / 1e9;
        const qint64 ours_n = s.cursor("flat") ? s.cursor("flat")->reccount() : -1;
        // Closed here, so the next benchmark opens the table anew from its file.
        s.close("flat");

        sqlite3* db = open_sqlite();
        // The table is created before the clock restarts; the peer's time is that of inserting the
        // rows.
        flat_bench::sqlite_create(db);
        t.restart();
        flat_bench::sqlite_insert_rows(db, rows());
        const double peer = t.nsecsElapsed() / 1e9;
        sqlite3_stmt* cnt = nullptr;
        sqlite3_prepare_v2(db, "select count(*) from t", -1, &cnt, nullptr);
        const qint64 peer_n = sqlite3_step(cnt) == SQLITE_ROW ? sqlite3_column_int64(cnt, 0) : -1;
        sqlite3_finalize(cnt);
        sqlite3_close(db);
        report(state, ours, peer, "sqlite");
        state.counters["ours_rows"] = double(ours_n);
        state.counters["sqlite_rows"] = double(peer_n);
        std::printf("append: engine %lld rows, sqlite3 %lld rows\n", (long long)ours_n, (long long)peer_n);
        // Both counts are also held against rows(), as two sides that lost the same number would
        // still agree.
        if (ours_n != peer_n || ours_n != rows()) {
            unlike_results = true;
            state.SkipWithError("the peer stored other rows");
        }
    }
}

tables::Cursor& open_flat() {
    tables::Session& s = bench_session();
    // An open table is reused as it stands, with its current record and order, so a benchmark that
    // sets an order has to take it off again.
    if (tables::Cursor* c = s.cursor("flat")) return *c;
    return s.use(table_path(), {.alias = "flat", .again = false, .area = 0});
}

void BM_FilterCount(benchmark::State& state) {
    for (auto _ : state) {
        auto& c = open_flat();
        QElapsedTimer t;
        t.start();
        // The square brackets delimit a string in the engine's language, and the stars make LIKE
        // match the word anywhere in the field. This is the counterpart of instr() > 0 in the
        // peer's query.
        const qint64 ours_n = c.count(QStringLiteral("LIKE([*РОМАШКА*], UPPER(ALLTRIM(pole3)))"));
        const double ours = t.nsecsElapsed() / 1e9;
        sqlite3* db = open_sqlite();
        // Registered on this connection before the query is prepared, so the query uses this
        // upper() and not the built-in one.
        register_unicode_upper(db);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "select count(*) from t where instr(upper(c3),'РОМАШКА')>0", -1, &st, nullptr);
        t.restart();
        // count(*) gives its one row after reading the whole table, so this single step is all the
        // work to be timed.
        sqlite3_step(st);
        const qint64 peer_n = sqlite3_column_int64(st, 0);
        const double peer = t.nsecsElapsed() / 1e9;
        sqlite3_finalize(st);
        sqlite3_close(db);
        report(state, ours, peer, "sqlite");
        state.counters["ours_rows"] = double(ours_n);
        state.counters["sqlite_rows"] = double(peer_n);
        std::printf("filter count: engine %lld rows, sqlite3 %lld rows\n", (long long)ours_n, (long long)peer_n);
        if (ours_n != peer_n) {
            unlike_results = true;
            state.SkipWithError("the peer counted other rows");
        }
    }
}

void BM_OrderBuild(benchmark::State& state) {
    for (auto _ : state) {
        auto& c = open_flat();
        // Returns freed heap pages to the system first, so the growth measured across the build is
        // memory the order holds, not leftovers of earlier work.
        malloc_trim(0);
        const long before = anon_kb();
        QElapsedTimer t;
        t.start();
        // The clock covers the build alone; walking the order comes afterwards.
        c.index_on(QStringLiteral("LEFT(pole1, 240)"), QStringLiteral("pole1"));
        const double ours = t.nsecsElapsed() / 1e9;
        malloc_trim(0);
        const long after = anon_kb();
        QStringList ours_rows;
        c.go_top();
        // Walks the first 40 records by the new order, or fewer when the table is shorter.
        for (int i = 0; i < 40 && !c.eof(); ++i, c.skip(1)) ours_rows << c.value(QStringLiteral("pole1")).as_string();
        c.go_bottom();
        ours_rows << c.value(QStringLiteral("pole1")).as_string();
        // The order is taken off before its tag is deleted, so open_flat() hands the next
        // benchmark a table in record order.
        c.set_order(QString());
        c.delete_tag(QStringLiteral("pole1"));
        sqlite3* db = open_sqlite();
        // A collation belongs to the connection, so it is registered before any statement names
        // it.
        register_russian_collation(db);
        // An index left in the file would make the create below fail; dropping it stays outside
        // the timing.
        exec(db, "drop index if exists i1");
        t.restart();
        exec(db, "create index i1 on t(c1 collate russian)");
        const double peer = t.nsecsElapsed() / 1e9;
        QStringList peer_rows = texts(db, "select c1 from t order by c1 collate russian limit 40");
        // Reversing the order and taking one row gives the last key. value(0) yields an empty text
        // when the query returned nothing.
        peer_rows << texts(db, "select c1 from t order by c1 collate russian desc limit 1").value(0);
        exec(db, "drop index if exists i1");
        sqlite3_close(db);
        report(state, ours, peer, "sqlite");
        // anon_kb() counts kilobytes, hence the 1024: a growth of 8000 KB over 1,000,000 records
        // is 8.192 bytes a record.
        state.counters["order_bytes_per_rec"] = double(after - before) * 1024.0 / double(rows());
        const QString ours_ends = order_digest(ours_rows), peer_ends = order_digest(peer_rows);
        std::printf("order: engine %s, sqlite3 %s\n", qPrintable(ours_ends), qPrintable(peer_ends));
        if (ours_ends != peer_ends) {
            unlike_results = true;
            state.SkipWithError("the peer ordered the rows otherwise");
        }
    }
}

void BM_ReadAll(benchmark::State& state) {
    for (auto _ : state) {
        tables::Session& s = bench_session();
        // Closed first, so the opening of the table falls within the time and within the memory
        // figure.
        s.close("flat");
        malloc_trim(0);
        const long before = anon_kb();
        QElapsedTimer t;
        t.start();
        auto& c = open_flat();
        // Read before the scan starts, so open_bytes_per_rec shows what opening costs and not what
        // reading adds.
        const long opened = anon_kb();
        qint64 chars = 0, scanned = 0;
        // Every field of every record as a value, in one pass over the table.
        c.scan(QString(), [&](tables::Cursor& cur) {
            for (int k = 0; k < cur.field_count(); ++k) {
                V v = cur.value(k);
                // The sum of the text lengths gives the values a use; together with DoNotOptimize
                // below it keeps the compiler from dropping the reads.
                if (v.is_text()) chars += v.as_string().size();
            }
            ++scanned;
            return true;
        });
        const double ours = t.nsecsElapsed() / 1e9;
        // The same by GO TOP and SKIP, which read each record afresh.
        t.restart();
        // A second way through the same records, reported as skip_s; the comparison with the peer
        // uses the scan's time.
        for (c.go_top(); !c.eof(); c.skip()) {
            for (int k = 0; k < c.field_count(); ++k) {
                V v = c.value(k);
                if (v.is_text()) chars += v.as_string().size();
            }
        }
        const double skipping = t.nsecsElapsed() / 1e9;
        benchmark::DoNotOptimize(chars);

        QProcess py;
        // The script takes its own time after the imports, so the start of Python is not charged
        // to the peer. It prints the seconds and the record count with a blank between them.
        py.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys, time, dbfread\n"
                                 "t = time.perf_counter()\n"
                                 "n = 0\n"
                                 "for r in dbfread.DBF(sys.argv[1], encoding='cp1251'):\n"
                                 "    n += 1\n"
                                 "print(time.perf_counter() - t, n)\n"),
                  table_path()});
        // -1 waits without a limit, as the peer may need long for a large table.
        py.waitForFinished(-1);
        const QStringList out = QString::fromUtf8(py.readAllStandardOutput()).split(QLatin1Char(' '));
        // If Python or dbfread fails there is no output, and time and count both read as 0; the
        // count check below then reports the difference.
        const double peer = out.value(0).toDouble();
        report(state, ours, peer, "dbfread");
        state.counters["skip_s"] = skipping;
        state.counters["open_bytes_per_rec"] = double(opened - before) * 1024.0 / double(rows());
        state.counters["dbfread_rows"] = out.value(1).toDouble();
        state.counters["ours_rows"] = double(scanned);
        std::printf("read all: engine %lld records, dbfread %lld records\n", (long long)scanned,
                    (long long)out.value(1).toLongLong());
        if (out.value(1).toLongLong() != scanned) {
            unlike_results = true;
            state.SkipWithError("the peer read other records");
        }
    }
}

// The benchmarks run in the order of these lines, and the append must stay first because the
// others read its files. Each runs once.
BENCHMARK(BM_Append)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_FilterCount)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_OrderBuild)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_ReadAll)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The benchmark library reports a skipped benchmark without failing the program, so the exit
    // code is set here.
    if (unlike_results) {
        std::fprintf(stderr, "table_bench: sqlite3 did not reach the engine's result\n");
        return 1;
    }
    return 0;
}
