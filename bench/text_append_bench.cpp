// Appending a 95 MB TAB-delimited export (1,000,000 lines of ten cells) to a
// table, beside sqlite3's .import of the same file into a table of ten text
// columns, in the same run. Two layouts of the table: the flat import's own
// (ten 245-character cells, 2.6 GB at a million lines) and one whose cells are
// as wide as the longest cell of the file (about 13 characters).
#include "bench_check.h"

#include "core/codepage.h"
#include "tables/dbf_file.h"
#include "tables/text_transfer.h"

#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

// Both the number of lines generated and the row count each append has to reach. Document numbers
// have six digits and come from i, so they stay distinct up to exactly this many lines.
constexpr int lines = 1000000;

// Created at the first call and deleted with its contents when the process's statics are
// destroyed, so the export, the tables and sqlite3's database all go with it.
QTemporaryDir& dir() {
    static QTemporaryDir d;
    return d;
}
QString in_dir(const QString& name) { return dir().path() + QLatin1Char('/') + name; }

// Set by data_file() as it generates the cells and 0 before that, so read it only after a call to
// data_file(). With the lists there it ends at 13, from "Возврат займа".
int longest_cell = 0;

// Cells as an accounting export writes them: date, document, two accounts,
// two amounts, counterparty, tax number, purpose, person.
const QString& data_file() {
    // A non-empty path marks the file as already made: the first caller pays for generating it,
    // later ones get the same file back at once.
    static QString path;
    if (!path.isEmpty()) return path;
    path = in_dir("export.txt");
    const QStringList names = {"ООО Ромашка", "АО Вектор", "ИП Сидоров", "ЗАО Звезда", "ООО Альфа-М"};
    const QStringList purposes = {"Оплата счета", "Возврат займа", "Аренда", "Поставка", "Услуги связи"};
    const QStringList people = {"Иванов", "Петрова", "Сидоров", "Ёлкин"};
    const QStringList accounts = {"60.01", "62.02", "51", "76.09", "90.01", "41.01"};
    // The fixed seed, with plain remainders instead of library distributions, gives the same draws
    // in every run of the program.
    std::mt19937 rng(12345);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) std::abort();
    QByteArray buf;
    for (int i = 0; i < lines; ++i) {
        // A braced list is evaluated left to right, so reordering the cells also changes which
        // random draw each one gets.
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
        for (int c = 0; c < 10; ++c) {
            if (c) buf += '\t';
            buf += core::to_cp1251(cells[c]);
            // Counted in characters of the QString. Windows-1251 stores each of these in one byte,
            // so the figure also serves as a field width.
            longest_cell = std::max(longest_cell, int(cells[c].size()));
        }
        buf += "\r\n";
        // Written out whenever it passes 1 MiB, which keeps the memory small however many lines
        // there are.
        if (buf.size() > (1 << 20)) {
            f.write(buf);
            buf.clear();
        }
    }
    // The tail that never reached the limit. f closes on return, so the file is complete before
    // anyone reads it.
    f.write(buf);
    return path;
}

constexpr int import_cell = 245;  // the width the flat import gives every cell

// The flat import's TAB-mode table: the cells, then the audit columns.
tables::FieldList flat_layout(int cell) {
    // At 245 characters the ten cells take 2,450 bytes of a record; at 13 they take 130. The audit
    // columns add 186 bytes plus the four memo fields in either layout, so the cell width accounts
    // for the whole difference in file size.
    tables::FieldList fl;
    for (int i = 1; i <= 10; ++i) fl.push_back({QStringLiteral("pole%1").arg(i), 'C', cell});
    fl.push_back({"mtext2", 'M'});
    fl.push_back({"num", 'N', 20});
    fl.push_back({"parent", 'C', 15});
    fl.push_back({"proc", 'C', 100});
    fl.push_back({"primo", 'M'});
    fl.push_back({"da", 'N', 1});
    fl.push_back({"net", 'N', 1});
    fl.push_back({"otvet", 'M'});
    fl.push_back({"inoe", 'M'});
    fl.push_back({"oborus_d2", 'N', 20, 2});
    fl.push_back({"oborus_k2", 'N', 20, 2});
    fl.push_back({"vib", 'N', 1});
    fl.push_back({"doc", 'C', 8});
    return fl;
}

// Every run's time, to print the range of the runs.
struct Runs {
    std::vector<double> secs;
    // -1 until a run has finished, which tells "did not run" from "stored nothing". Like bytes, it
    // keeps the last run's value, while secs gathers all of them.
    qint64 rows = -1;
    qint64 bytes = 0;
};
Runs narrow_runs, import_runs, sqlite_runs;

// cell 0: as wide as the longest cell of the file.
void append_with(benchmark::State& state, int cell, Runs& runs) {
    // Has to come before the width is chosen, since generating the file is what sets longest_cell.
    // It also keeps the generation out of the timed part.
    const QString src = data_file();
    if (cell == 0) cell = std::max(longest_cell, 1);
    for (auto _ : state) {
        const QString path = in_dir("flat.dbf");
        const auto t0 = std::chrono::steady_clock::now();
        qint64 stored = 0;
        {
            // The inner scope ends before the clock is read, so the work of destroying t counts in
            // the time and is done before the file's size is taken.
            auto t = tables::DbfFile::create(path, flat_layout(cell));
            stored = tables::append_delimited(*t, src).rows;
        }
        const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        runs.secs.push_back(secs);
        runs.rows = stored;
        runs.bytes = QFile(path).size();
        if (stored != lines) {
            state.SkipWithError("rows lost");
            bench_check::fail(QStringLiteral("rows lost: %1 of %2").arg(stored).arg(lines));
        }
        // With UseManualTime the library reports this figure, so measuring the size and removing
        // the file cost nothing in the result.
        state.SetIterationTime(secs);
        // Each run creates its table anew, and no more than one of these large files lies on the
        // disk at a time.
        QFile::remove(path);
    }
}

void BM_AppendDelimited_import_layout(benchmark::State& state) { append_with(state, import_cell, import_runs); }
void BM_AppendDelimited_narrow(benchmark::State& state) { append_with(state, 0, narrow_runs); }

void BM_Sqlite3Import(benchmark::State& state) {
    const QString src = data_file();
    const QString script = in_dir("import.sql");
    const QByteArray count = "sqlite3 '" + in_dir("peer.db").toUtf8() + "' 'select count(*) from t'";
    {
        // The scope closes the script, and so flushes it, before the shell hands it to sqlite3.
        QFile f(script);
        if (!f.open(QIODevice::WriteOnly)) std::abort();
        // No rollback journal and no syncing, so the peer is timed at its lightest. The table is
        // created first because .import into a missing table would take the first line as column
        // names, leaving one row fewer.
        f.write(
            "PRAGMA journal_mode=OFF;\nPRAGMA synchronous=OFF;\n"
            "CREATE TABLE t(c1 TEXT, c2 TEXT, c3 TEXT, c4 TEXT, c5 TEXT, c6 TEXT, c7 TEXT, c8 TEXT, c9 TEXT, c10 "
            "TEXT);\n"
            ".mode tabs\n.import '" +
            src.toUtf8() + "' t\n");
    }
    const QByteArray db = in_dir("peer.db").toUtf8();
    const QByteArray cmd = "sqlite3 '" + db + "' < '" + script.toUtf8() + "' > /dev/null";
    for (auto _ : state) {
        // A database left by the previous repetition would make CREATE TABLE fail, as t would
        // already be there.
        std::remove(db.constData());
        const auto t0 = std::chrono::steady_clock::now();
        // The time includes starting the shell and the sqlite3 process, besides the import itself.
        if (std::system(cmd.constData()) != 0) state.SkipWithError("sqlite3 failed");
        const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        sqlite_runs.secs.push_back(secs);
        sqlite_runs.bytes = QFile(QString::fromUtf8(db)).size();
        // Counted by a second sqlite3 process after the clock has stopped. If it prints no number,
        // rows keeps its earlier value.
        if (FILE* p = popen(count.constData(), "r")) {
            long long n = -1;
            if (std::fscanf(p, "%lld", &n) == 1) sqlite_runs.rows = n;
            pclose(p);
        }
        state.SetIterationTime(secs);
    }
}

void print_range(const char* what, const Runs& r) {
    // Empty when --benchmark_filter left this benchmark out; there would be no minimum or maximum
    // to dereference.
    if (r.secs.empty()) return;
    const auto [lo, hi] = std::minmax_element(r.secs.begin(), r.secs.end());
    std::printf("  %-44s %.3f to %.3f s over %zu runs, %lld rows, %.0f MB\n", what, *lo, *hi, r.secs.size(),
                (long long)r.rows, double(r.bytes) / 1e6);
}

// The ratio of each repetition (ours' k-th run beside sqlite3's k-th), as a range.
void print_ratio(const char* what, const Runs& ours, const Runs& peer) {
    if (ours.secs.empty() || peer.secs.empty()) return;
    const bench_check::Range r = bench_check::ratios(ours.secs, peer.secs);
    std::printf("  ratio %s / sqlite3 of each repetition: %.2f to %.2f (goal: below 1)\n", what, r.lo, r.hi);
}

// One iteration in each of three repetitions: the function is called three times and adds one time
// per call, which is what lets print_ratio pair the k-th runs.
BENCHMARK(BM_AppendDelimited_import_layout)
    ->Iterations(1)
    ->Repetitions(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AppendDelimited_narrow)->Iterations(1)->Repetitions(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite3Import)->Iterations(1)->Repetitions(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Calling data_file() here generates the export if the filter ran no benchmark, so
    // longest_cell is set before the label below uses it.
    std::printf("\nappend from %.1f MB of TAB-delimited text, %d lines (every run):\n",
                double(QFile(data_file()).size()) / 1e6, lines);
    char narrow[64];
    std::snprintf(narrow, sizeof narrow, "engine, cells of %d characters", longest_cell);
    print_range("engine, the flat import's 245-character cells", import_runs);
    print_range(narrow, narrow_runs);
    print_range("sqlite3 .import", sqlite_runs);
    print_ratio("245-character cells", import_runs, sqlite_runs);
    print_ratio("narrow cells", narrow_runs, sqlite_runs);
    // The peer must store the rows the engine stored.
    if (!sqlite_runs.secs.empty()) {
        // Compared only when both sides ran; otherwise a filtered-out benchmark's -1 would count
        // as a difference.
        if (!import_runs.secs.empty())
            bench_check::same(QStringLiteral("rows, 245-character cells"), import_runs.rows, sqlite_runs.rows);
        if (!narrow_runs.secs.empty())
            bench_check::same(QStringLiteral("rows, narrow cells"), narrow_runs.rows, sqlite_runs.rows);
    }
    return bench_check::verdict("text_append_bench");
}
