// The flat import of a 95 MB Windows-1251 export (1,000,000 lines of ten
// TAB-separated cells) through the import window, as the user runs it:
// structure probe, table with its audit columns, every row stored, finishing
// and hand-over to the result viewer. Beside it, in the same run, sqlite3's
// ".mode tabs" ".import" of the same file converted to UTF-8 into :memory:.
// Prints the range of both times over the runs, the range of each run's own
// ratio and the import's peak memory, and checks that the table holds the
// rows sqlite3 counted and the record bytes the import wrote before its rows
// went through a writer thread (parent, a fresh unique name per row, left out
// of the checksum); the run fails when either differs.
//
//   ./build/flat_import_bench        AD_BENCH_ROWS (10^6 lines), AD_BENCH_DIR
#include "bench_check.h"
#include "import_bench.h"

#include "core/codepage.h"
#include "suite/brow41n.h"
#include "tables/dbf_file.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QFile>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sys/resource.h>

namespace {

int lines() { return import_bench::records(1000000); }
using import_bench::in_dir;

// Cells as an accounting export writes them, written as Windows-1251 and as UTF-8.
const QString& data_file() {
    static QString path;
    if (!path.isEmpty()) return path;
    path = in_dir("work/export.txt");
    QDir().mkpath(in_dir("work"));
    const QStringList names = {"ООО Ромашка", "АО Вектор", "ИП Сидоров", "ЗАО Звезда", "ООО Альфа-М"};
    const QStringList purposes = {"Оплата счета", "Возврат займа", "Аренда", "Поставка", "Услуги связи"};
    const QStringList people = {"Иванов", "Петрова", "Сидоров", "Ёлкин"};
    const QStringList accounts = {"60.01", "62.02", "51", "76.09", "90.01", "41.01"};
    std::mt19937 rng(12345);
    import_bench::ExportWriter out(path, in_dir("export-utf8.txt"));
    const int n = lines();
    for (int i = 0; i < n; ++i) {
        const QString cells[10] = {
            QStringLiteral("%1.%2.2024")
                .arg(1 + int(rng() % 28), 2, 10, QLatin1Char('0'))
                .arg(1 + int(rng() % 12), 2, 10, QLatin1Char('0')),
            QStringLiteral("ПП-%1").arg(i % 1000000, 6, 10, QLatin1Char('0')),
            accounts[int(rng() % accounts.size())],
            accounts[int(rng() % accounts.size())],
            QString::number(double(rng() % 10000000) / 100.0, 'f', 2),
            QString::number(double(rng() % 1000000) / 100.0, 'f', 2),
            names[int(rng() % names.size())],
            QString::number(7700000000LL + rng() % 100000000),
            purposes[int(rng() % purposes.size())],
            people[int(rng() % people.size())] + QStringLiteral(" И.П."),
        };
        out.add(cells, 10);
    }
    return path;
}

std::vector<double> t_import, t_sqlite;
qint64 rows_seen = 0;
QByteArray records_sum;

// Records of the 1,000,000-line export as the import wrote them with plain
// appends on the page cache (SHA-256 of the records, parent blanked).
constexpr const char* k_old_sum = "db23bffdc2a033d99c436edc3155afe3c8db140ccda3874f9bb68197d8bc2a11";

// The rows of the table brow41n shows, and (after the first run) the
// checksum of its records.
qint64 rows_and_sum() {
    auto* v = qobject_cast<suite::brow41n*>(ui::forms().find_by_class("brow41n").value(0));
    if (!v || !v->cursor()) return 0;
    tables::DbfFile& f = v->cursor()->file();
    const qint64 n = f.record_count();
    if (!records_sum.isEmpty()) return n;
    const tables::Field& parent = f.field(f.field_index(QStringLiteral("parent")));
    QCryptographicHash h(QCryptographicHash::Sha256);
    const qint64 batch = 1000;
    QByteArray buf(batch * f.record_length(), ' ');
    for (qint64 first = 1; first <= n; first += batch) {
        const qint64 got = f.read_records(first, std::min(batch, n - first + 1), buf.data());
        for (qint64 i = 0; i < got; ++i)
            std::memset(buf.data() + i * f.record_length() + parent.offset, ' ', size_t(parent.width));
        h.addData(QByteArrayView(buf.constData(), got * f.record_length()));
    }
    records_sum = h.result().toHex();
    return n;
}

double cpu_seconds(const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; }

// CPU time of this process's threads in the imports: user and kernel.
double import_user = 0, import_sys = 0, import_wall = 0;

// One import through the window; answers its time in seconds.
double run_import(benchmark::State& state) {
    data_file();
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    qint64 rows = 0;
    const double secs = import_bench::run(
        data_file(), import_bench::flat,
        [&] {
            getrusage(RUSAGE_SELF, &after);
            return rows_and_sum();
        },
        rows);
    rows_seen = rows;
    import_user += cpu_seconds(after.ru_utime) - cpu_seconds(before.ru_utime);
    import_sys += cpu_seconds(after.ru_stime) - cpu_seconds(before.ru_stime);
    import_wall += secs;
    if (lines() == 1000000 && records_sum != k_old_sum) {
        state.SkipWithError("records differ from the old writer's");
        bench_check::fail(QStringLiteral("the records differ from the old writer's"));
    }
    return secs;
}

// sqlite3's import of the same lines; answers its time, its row count in rows.
double run_sqlite(benchmark::State& state, qint64& rows) {
    data_file();
    // The table made first, so that .import stores the first line as a row, not as column names.
    const QByteArray cmd =
        "sqlite3 :memory: 'create table t (c1, c2, c3, c4, c5, c6, c7, c8, c9, c10)' '.mode tabs' \".import '" +
        in_dir("export-utf8.txt").toUtf8() + "' t\" 'select count(*) from t;' 2>/dev/null";
    rows = -1;
    const auto t0 = std::chrono::steady_clock::now();
    FILE* p = popen(cmd.constData(), "r");
    long long n = -1;
    if (!p || std::fscanf(p, "%lld", &n) != 1) state.SkipWithError("sqlite3 failed");
    if (p && pclose(p) != 0) state.SkipWithError("sqlite3 failed");
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    rows = n;
    return secs;
}

// The two side by side in each repetition, so that both meet the same load.
void BM_FlatImportBesideSqlite3(benchmark::State& state) {
    for (auto _ : state) {
        qint64 peer_rows = -1;
        const double peer = run_sqlite(state, peer_rows);
        const double ours = run_import(state);
        bench_check::same(QStringLiteral("rows stored"), rows_seen, peer_rows);
        if (rows_seen != lines()) bench_check::fail(QStringLiteral("rows lost: %1 of %2").arg(rows_seen).arg(lines()));
        t_sqlite.push_back(peer);
        t_import.push_back(ours);
        state.SetIterationTime(ours);
        state.counters["sqlite3_ms"] = peer * 1000;
        state.counters["ratio"] = peer > 0 ? ours / peer : 0;
    }
}

BENCHMARK(BM_FlatImportBesideSqlite3)->Iterations(1)->Repetitions(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!t_import.empty() && !t_sqlite.empty()) {
        const auto a = bench_check::range(t_import), b = bench_check::range(t_sqlite),
                   r = bench_check::ratios(t_import, t_sqlite);
        std::printf("\nflat import of %.1f MB, %d lines of ten TAB cells, %zu runs:\n",
                    double(QFile(data_file()).size()) / 1e6, lines(), t_import.size());
        std::printf("  import %.3f to %.3f s, sqlite3 :memory: .import (UTF-8) %.3f to %.3f s\n", a.lo, a.hi, b.lo,
                    b.hi);
        std::printf("  ratio import / sqlite3 of each run: %.2f to %.2f (goal: below 1)\n", r.lo, r.hi);
    }
    if (import_wall > 0)
        std::printf("  import CPU over the runs: user %.2f s, kernel %.2f s (%.0f%% of its CPU), wall %.2f s\n",
                    import_user, import_sys, 100.0 * import_sys / std::max(1e-9, import_user + import_sys),
                    import_wall);
    std::printf("  rows %lld, records SHA-256 %s (%s)\n", static_cast<long long>(rows_seen), records_sum.constData(),
                lines() != 1000000         ? "no reference for this size"
                : records_sum == k_old_sum ? "the same as the old writer's"
                                           : "DIFFERENT from the old writer's");
    std::printf("  peak memory of this process %.1f MB (goal: below 300)\n", import_bench::peak_mb());
    return bench_check::verdict("flat_import_bench");
}
