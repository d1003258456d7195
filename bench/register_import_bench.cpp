// The accounting register import to a local table of a 200,000-record
// register export (each record a dated start line and a continuation line),
// beside the flat import of the same bytes in the same run, both through the
// import window as the user runs them. Prints the range of both times and of
// each run's own ratio (goal: at most 3), and the peak memory after a
// half-size and a full-size run, which shows whether memory grows with the
// file. Both sides' record counts are printed; the run fails when they
// differ or rows were lost.
#include "bench_check.h"
#include "import_bench.h"

#include "core/codepage.h"
#include "suite/brow41.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sys/resource.h>

namespace {

int records() { return import_bench::records(200000); }
using import_bench::in_dir;

QString data_file(int n) {
    const QString path = in_dir(QStringLiteral("work/register%1.txt").arg(n));
    if (QFile::exists(path)) return path;
    QDir().mkpath(in_dir("work"));
    const QStringList docs = {"Поступление товаров", "Оплата поставщику", "Реализация", "Возврат займа"};
    const QStringList names = {"ООО Ромашка", "АО Вектор", "ИП Сидоров", "ЗАО Звезда"};
    const QStringList accounts = {"60.01", "62.02", "51", "76.09", "90.01", "41.01"};
    std::mt19937 rng(7);
    import_bench::ExportWriter out(path);
    for (int i = 0; i < n; ++i) {
        const QString line = QStringLiteral("%1.%2.2024\tПП-%3\t%4\t%5\t%6\t%7\r\n\t%8\tшт\t%9\r\n")
                                 .arg(1 + int(rng() % 28), 2, 10, QLatin1Char('0'))
                                 .arg(1 + int(rng() % 12), 2, 10, QLatin1Char('0'))
                                 .arg(i, 6, 10, QLatin1Char('0'))
                                 .arg(docs[int(rng() % docs.size())], accounts[int(rng() % accounts.size())],
                                      accounts[int(rng() % accounts.size())])
                                 .arg(QString::number(double(rng() % 10000000) / 100.0, 'f', 2).replace('.', ','))
                                 .arg(names[int(rng() % names.size())])
                                 .arg(QString::number(double(rng() % 100000) / 100.0, 'f', 2).replace('.', ','));
        out.add_line(line);
    }
    return path;
}

// One import through the window; its time in seconds and the rows it made.
double run(bool reg, int n, qint64& rows) {
    if (!reg) return import_bench::run(data_file(n), import_bench::flat, import_bench::brow41n_rows, rows);
    return import_bench::run(
        data_file(n),
        [](textimport::Importexp& w, ui::ScriptedPrompts& p) {
            w.Combo1->setCurrentIndex(4);
            w.Combo1_click();
            w.TXTDate1->setDate(QDate(2024, 1, 1));
            w.TXTDate2->setDate(QDate(2024, 12, 31));
            p.expect("полнотекстный поиск", ui::Answer::Yes);
        },
        [] {
            auto* b = qobject_cast<suite::brow41*>(ui::forms().find_by_class("brow41").value(0));
            tables::Cursor* c = b ? tables::session(1).cursor(b->shown_alias()) : nullptr;
            return c ? c->reccount() : qint64(0);
        },
        rows);
}

std::vector<double> t_flat, t_register;
double rss_half = 0;

void BM_RegisterImportBesideFlatImport(benchmark::State& state) {
    const int n = records();
    for (auto _ : state) {
        qint64 flat_rows = 0, reg_rows = 0;
        const double flat = run(false, n, flat_rows);
        const double reg = run(true, n, reg_rows);
        // The flat import makes a row of each of the 2 lines of a record.
        bench_check::same(QStringLiteral("records (register / flat rows / 2)"), reg_rows, flat_rows / 2);
        if (reg_rows != n || flat_rows != 2 * qint64(n))
            bench_check::fail(QStringLiteral("rows lost: register %1 of %2, flat %3 of %4")
                                  .arg(reg_rows)
                                  .arg(n)
                                  .arg(flat_rows)
                                  .arg(2 * qint64(n)));
        t_flat.push_back(flat);
        t_register.push_back(reg);
        state.SetIterationTime(reg);
        state.counters["flat_ms"] = flat * 1000;
        state.counters["ratio"] = flat > 0 ? reg / flat : 0;
    }
}

BENCHMARK(BM_RegisterImportBesideFlatImport)
    ->Iterations(1)
    ->Repetitions(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

using import_bench::peak_mb;

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Memory: a half-size register import first, then the full runs.
    qint64 rows = 0;
    run(true, records() / 2, rows);
    rss_half = peak_mb();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!t_flat.empty() && !t_register.empty()) {
        const auto a = bench_check::range(t_register), b = bench_check::range(t_flat),
                   r = bench_check::ratios(t_register, t_flat);
        std::printf("\nregister import of %d records (%.1f MB, two lines a record), %zu runs:\n", records(),
                    double(QFile(data_file(records())).size()) / 1e6, t_register.size());
        std::printf("  register %.3f to %.3f s, flat import of the same bytes %.3f to %.3f s\n", a.lo, a.hi, b.lo,
                    b.hi);
        std::printf("  ratio register / flat of each run %.2f to %.2f (goal: at most 3)\n", r.lo, r.hi);
    }
    std::printf("  peak memory after %d records %.1f MB, after all runs of %d records %.1f MB\n", records() / 2,
                rss_half, records(), peak_mb());
    return bench_check::verdict("register_import_bench");
}
