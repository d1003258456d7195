// Appending a 95 MB TAB-delimited export (1,000,000 lines of ten cells) to a
// table of the flat import's layout, beside sqlite3's .import of the same
// file into a table of ten text columns, in the same run.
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

namespace {

constexpr int lines = 1000000;

QTemporaryDir& dir() {
    static QTemporaryDir d;
    return d;
}
QString in_dir(const QString& name) { return dir().path() + QLatin1Char('/') + name; }

int longest_cell = 0;

// Cells as an accounting export writes them: date, document, two accounts,
// two amounts, counterparty, tax number, purpose, person.
const QString& data_file() {
    static QString path;
    if (!path.isEmpty()) return path;
    path = in_dir("export.txt");
    const QStringList names = {"ООО Ромашка", "АО Вектор", "ИП Сидоров", "ЗАО Звезда", "ООО Альфа-М"};
    const QStringList purposes = {"Оплата счета", "Возврат займа", "Аренда", "Поставка", "Услуги связи"};
    const QStringList people = {"Иванов", "Петрова", "Сидоров", "Ёлкин"};
    const QStringList accounts = {"60.01", "62.02", "51", "76.09", "90.01", "41.01"};
    std::mt19937 rng(12345);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) std::abort();
    QByteArray buf;
    for (int i = 0; i < lines; ++i) {
        const QString cells[10] = {
            QStringLiteral("%1.%2.2024").arg(1 + int(rng() % 28), 2, 10, QLatin1Char('0')).arg(1 + int(rng() % 12), 2, 10, QLatin1Char('0')),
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
            longest_cell = std::max(longest_cell, int(cells[c].size()));
        }
        buf += "\r\n";
        if (buf.size() > (1 << 20)) {
            f.write(buf);
            buf.clear();
        }
    }
    f.write(buf);
    return path;
}

// The flat import's TAB-mode table: the cells, then the audit columns.
tables::FieldList flat_layout() {
    tables::FieldList fl;
    for (int i = 1; i <= 10; ++i) fl.push_back({QStringLiteral("pole%1").arg(i), 'C', longest_cell});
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

double best_engine = 0, best_sqlite = 0;

void record(double& best, double secs) {
    if (best == 0 || secs < best) best = secs;
}

void BM_AppendDelimited(benchmark::State& state) {
    const QString src = data_file();
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        auto t = tables::DbfFile::create(in_dir("flat.dbf"), flat_layout());
        const auto r = tables::append_delimited(*t, src);
        const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (r.rows != lines) state.SkipWithError("rows lost");
        record(best_engine, secs);
        state.SetIterationTime(secs);
    }
}

void BM_Sqlite3Import(benchmark::State& state) {
    const QString src = data_file();
    const QString script = in_dir("import.sql");
    {
        QFile f(script);
        if (!f.open(QIODevice::WriteOnly)) std::abort();
        f.write("PRAGMA journal_mode=OFF;\nPRAGMA synchronous=OFF;\n"
                "CREATE TABLE t(c1 TEXT, c2 TEXT, c3 TEXT, c4 TEXT, c5 TEXT, c6 TEXT, c7 TEXT, c8 TEXT, c9 TEXT, c10 TEXT);\n"
                ".mode tabs\n.import '" + src.toUtf8() + "' t\n");
    }
    const QByteArray db = in_dir("peer.db").toUtf8();
    const QByteArray cmd = "sqlite3 '" + db + "' < '" + script.toUtf8() + "' > /dev/null";
    for (auto _ : state) {
        std::remove(db.constData());
        const auto t0 = std::chrono::steady_clock::now();
        if (std::system(cmd.constData()) != 0) state.SkipWithError("sqlite3 failed");
        const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        record(best_sqlite, secs);
        state.SetIterationTime(secs);
    }
}

BENCHMARK(BM_AppendDelimited)->Iterations(1)->Repetitions(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite3Import)->Iterations(1)->Repetitions(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (best_engine > 0 && best_sqlite > 0) {
        std::printf("\nappend from %.1f MB of TAB-delimited text, %d lines (best of runs):\n",
                    double(QFile(data_file()).size()) / 1e6, lines);
        std::printf("  engine %.3f s, sqlite3 .import %.3f s, ratio engine/sqlite3 %.2f (goal: below 1)\n",
                    best_engine, best_sqlite, best_engine / best_sqlite);
    }
    return 0;
}
