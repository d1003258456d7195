// The IFRS window's tab-text loader on a 100 MB TAB-separated file
// (880,000 lines of ten cells, Windows-1251): the scan over the whole file,
// then the read into ten memo fields and num, beside sqlite3's .import of the
// same file into a table of ten text columns, in the same run. Both sides'
// rows and the bytes of all cells stored are printed; the run fails when they
// differ. AD_BENCH_ROWS sets the number of lines, AD_BENCH_RUNS the runs (3).
#include "bench_check.h"

#include "core/codepage.h"
#include "ifrs/tab_text.h"
#include "tables/cursor.h"
#include "tables/session.h"
#include "ui/prompts.h"
#include "ui/scripted_prompts.h"

#include <QCoreApplication>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

// Writes one large text file and loads it several times, by the loader and then by the sqlite3
// program, within the same turn of the loop so that both meet similar machine conditions. The
// content check is made in the first run alone, outside the timings, as the file does not change.
// main() prints the ranges and ratios, and bench_check collects the failures that decide the exit
// code.
int env_int(const char* name, int fallback) {
    // Unset, unreadable, zero and negative values all end at the fallback.
    const int v = qEnvironmentVariableIntValue(name);
    return v > 0 ? v : fallback;
}

void make_file(const QString& path, int lines) {
    const QStringList names = {"ООО Ромашка", "АО Вектор", "ИП Сидоров", "ЗАО Звезда", "ООО Альфа-М"};
    const QStringList purposes = {"Оплата счета `по договору`", "Возврат займа, частично", "Аренда", "Поставка",
                                  "Услуги связи"};
    const QStringList accounts = {"60.01", "62.02", "51", "76.09", "90.01", "41.01"};
    // A fixed seed, so every start of the program works on the same file for a given number of
    // lines.
    std::mt19937 rng(2026);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) std::abort();
    // Lines gather here and go out in blocks of about a megabyte, which saves a write for every
    // line.
    QByteArray buf;
    for (int i = 0; i < lines; ++i) {
        const QString cells[10] = {
            QStringLiteral("%1.%2.2026")
                .arg(1 + int(rng() % 28), 2, 10, QLatin1Char('0'))
                .arg(1 + int(rng() % 12), 2, 10, QLatin1Char('0')),
            QStringLiteral("ПП-%1").arg(i, 7, 10, QLatin1Char('0')),
            accounts[int(rng() % accounts.size())],
            accounts[int(rng() % accounts.size())],
            QString::number(double(rng() % 10000000) / 100.0, 'f', 2).replace(u'.', u','),
            i % 7 == 0 ? QString() : QString::number(double(rng() % 1000000) / 100.0, 'f', 2),
            names[int(rng() % names.size())],
            QString::number(7700000000LL + rng() % 100000000),
            purposes[int(rng() % purposes.size())],
            QStringLiteral("Примечание к строке %1").arg(i),
        };
        for (int c = 0; c < 10; ++c) {
            // The TAB goes before every cell but the first, so a line of ten cells has nine TABs
            // even when a cell is empty.
            if (c) buf += '\t';
            buf += core::to_cp1251(cells[c]);
        }
        buf += "\r\n";
        if (buf.size() > (1 << 20)) {
            f.write(buf);
            buf.clear();
        }
    }
    // Writes what remains below the block size; without it the last lines would be missing.
    f.write(buf);
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Rows and the bytes of every cell of the cursor (one byte a character in Windows-1251).
std::pair<long long, long long> digest(tables::Cursor& c, int columns) {
    long long rows = 0, bytes = 0;
    std::vector<int> poles;
    // The field numbers are looked up once before the scan, so no name is searched for at each
    // record.
    for (int i = 1; i <= columns; ++i) poles.push_back(c.field_index(QStringLiteral("pole%1").arg(i)));
    c.scan({}, [&](tables::Cursor& r) {
        ++rows;
        for (int p : poles) bytes += r.value(p).as_string().size();
        return true;
    });
    // The pair is {rows, bytes}, in the same order as the query on the sqlite3 side returns them.
    return {rows, bytes};
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int lines = env_int("AD_BENCH_ROWS", 880000), runs = env_int("AD_BENCH_RUNS", 3);
    QTemporaryDir dir;
    const QString src = dir.path() + QStringLiteral("/export.txt");
    make_file(src, lines);
    // Megabytes of 10^6 bytes, not of 2^20.
    const double mb = double(QFile(src).size()) / 1e6;
    // Installed without any answers, so that questions go to the script and not to a user.
    ui::set_prompts(std::make_shared<ui::ScriptedPrompts>());

    const QByteArray db = (dir.path() + QStringLiteral("/peer.db")).toUtf8();
    const QString script = dir.path() + QStringLiteral("/import.sql");
    {
        QFile f(script);
        if (!f.open(QIODevice::WriteOnly)) std::abort();
        // Journal and syncing are off, so the peer is measured without the cost of protecting its
        // file. The table is created before .import, which makes sqlite3 take the first line as
        // data; with no table it would take it for column names.
        f.write(
            "PRAGMA journal_mode=OFF;\nPRAGMA synchronous=OFF;\n"
            "CREATE TABLE t(c1 TEXT, c2 TEXT, c3 TEXT, c4 TEXT, c5 TEXT, c6 TEXT, c7 TEXT, c8 TEXT, c9 TEXT, "
            "c10 TEXT);\n.mode tabs\n.import '" +
            src.toUtf8() + "' t\n");
    }
    // The commands come from the script on standard input, and the paths stand in quotes for the
    // shell.
    const QByteArray peer_cmd = "sqlite3 '" + db + "' < '" + script.toUtf8() + "' > /dev/null";

    std::vector<double> ours, peer;
    std::pair<long long, long long> our_digest{-1, -1}, peer_digest{-1, -1};
    for (int k = 0; k < runs; ++k) {
        tables::Session& s = tables::session(1);
        const auto t0 = std::chrono::steady_clock::now();
        const ifrs::tab_text_result r = ifrs::tab_text_import(s, src);
        ours.push_back(seconds_since(t0));
        // An empty alias is the loader's sign of failure, with the reason in error. There is no
        // cursor to count then, so the runs end.
        if (r.alias.isEmpty()) {
            bench_check::fail(QStringLiteral("no cursor: %1").arg(r.error));
            break;
        }
        if (k == 0) our_digest = digest(s.get(r.alias), r.columns);
        // The cursor is closed before the next run, so the loads do not pile up in the session.
        s.close(r.alias);

        // The script creates table t, which would fail on the file left by the run before.
        std::remove(db.constData());
        const auto t1 = std::chrono::steady_clock::now();
        // system() waits for the shell, so the time includes starting the sqlite3 program.
        if (std::system(peer_cmd.constData()) != 0) {
            bench_check::fail(QStringLiteral("sqlite3 failed"));
            break;
        }
        peer.push_back(seconds_since(t1));
        if (k == 0) {
            // The stored text is Windows-1251, where length() of a text would not count bytes
            // reliably; as a blob each byte counts, so "Аренда" gives 6. That matches the
            // character count taken in digest().
            const QByteArray q = "sqlite3 '" + db +
                                 "' 'select count(*), total(length(cast(c1 as blob)) + length(cast(c2 as blob)) + "
                                 "length(cast(c3 as blob)) + length(cast(c4 as blob)) + length(cast(c5 as blob)) + "
                                 "length(cast(c6 as blob)) + length(cast(c7 as blob)) + length(cast(c8 as blob)) + "
                                 "length(cast(c9 as blob)) + length(cast(c10 as blob))) from t'";
            if (FILE* p = popen(q.constData(), "r")) {
                double bytes = -1;
                // sqlite3 prints the columns with a bar between them, and total() yields a
                // floating-point number, hence the %lf. If the line cannot be read, the -1 set at
                // the start remains and the comparison fails.
                if (std::fscanf(p, "%lld|%lf", &peer_digest.first, &bytes) == 2) peer_digest.second = (long long)bytes;
                pclose(p);
            }
        }
    }

    std::printf("tab-text load of %.1f MB, %d lines of ten TAB cells, %zu runs:\n", mb, lines, ours.size());
    // Ratios are loader time over sqlite3 time, so a figure below 1 means the loader was faster.
    const bench_check::Range a = bench_check::range(ours), b = bench_check::range(peer),
                             r = bench_check::ratios(ours, peer);
    std::printf("  loader (scan + read, ten memo fields) %.3f to %.3f s\n", a.lo, a.hi);
    std::printf("  sqlite3 .import into a file database  %.3f to %.3f s\n", b.lo, b.hi);
    std::printf("  ratio loader / sqlite3 of each run: %.2f to %.2f\n", r.lo, r.hi);
    bench_check::same(QStringLiteral("rows"), our_digest.first, peer_digest.first);
    bench_check::same(QStringLiteral("bytes of all cells"), our_digest.second, peer_digest.second);
    // Equal counts do not prove a full load, as both sides could drop the same line; this holds
    // the loader to the number of lines written.
    if (our_digest.first != lines)
        bench_check::fail(QStringLiteral("rows lost: %1 of %2").arg(our_digest.first).arg(lines));
    // Takes the scripted prompts out again before the application object goes.
    ui::set_prompts(nullptr);
    return bench_check::verdict("tab_text_bench");
}
