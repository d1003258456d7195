// The IFRS window's trial-balance transformation: a 10,000-account trial
// balance (ten TAB cells a line, Windows-1251) carried by account onto the 221
// rows that the account-mapping template expands into (report_tmp6), beside
// SQLite doing the same join and update (an index on the account, then
// UPDATE ... FROM, in one transaction)
// on the same two tables in the same run. Both sides' amounts of every row are
// compared; the run fails when they differ. Then every model statement of the
// window is written out and loaded as the window loads it, each beside SQLite
// storing the same lines split at TAB; each load must take under a second.
// AD_BENCH_ROWS sets the accounts of the trial balance, AD_BENCH_RUNS the runs.
#include "bench_check.h"

#include "core/codepage.h"
#include "ifrs/account_mapping.h"
#include "ifrs/reference_texts.h"
#include "ifrs/tab_text.h"
#include "ifrs/trial_balance.h"
#include "tables/cursor.h"
#include "tables/session.h"
#include "ui/prompts.h"
#include "ui/scripted_prompts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <random>
#include <sqlite3.h>
#include <vector>

namespace {

int env_int(const char* name, int fallback) {
    const int v = qEnvironmentVariableIntValue(name);
    return v > 0 ? v : fallback;
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void write_lines(const QString& path, const QStringList& lines) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) std::abort();
    for (const QString& l : lines) f.write(core::to_cp1251(l) + "\r\n");
}

// Accounts 01 to 98 and then sub-accounts, each once, with four amounts in
// cells 5, 6, 9 and 10.
QStringList trial_balance(int accounts) {
    std::mt19937 rng(2026);
    QStringList out{QStringLiteral("Оборотно-сальдовая ведомость"),
                    QStringLiteral("\tСчет\tНаименование\tСальдо\tДт\tКт\tОбороты\tДт\tДт\tКт")};
    auto amount = [&] { return QString::number(double(rng() % 100000000) / 100.0, 'f', 2); };
    for (int i = 0; i < accounts; ++i) {
        const QString account = i < 98 ? QStringLiteral("%1").arg(i + 1, 2, 10, QLatin1Char('0'))
                                       : QStringLiteral("%1.%2").arg(i % 98 + 1, 2, 10, QLatin1Char('0')).arg(i);
        out << QStringList{QString(), account, QStringLiteral("Счет %1").arg(account), QString(), amount(), amount(),
                           QString(), QString(), amount(), amount()}
                   .join(u'\t');
    }
    return out;
}

// The cells of a tab-text cursor's fields into a SQLite table of the same columns.
void copy_to_sqlite(sqlite3* db, tables::Cursor& c, const char* table) {
    QStringList cols, marks;
    for (int i = 0; i < c.field_count(); ++i) {
        cols << c.field_name(i).toLower() + QStringLiteral(" TEXT");
        marks << QStringLiteral("?");
    }
    sqlite3_exec(db, QStringLiteral("CREATE TABLE %1(%2)").arg(table, cols.join(u',')).toUtf8().constData(), nullptr,
                 nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, QStringLiteral("INSERT INTO %1 VALUES(%2)").arg(table, marks.join(u',')).toUtf8().constData(),
                       -1, &st, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    c.scan({}, [&](tables::Cursor& r) {
        for (int i = 0; i < r.field_count(); ++i) {
            const core::Value v = r.value(i);
            const QByteArray b = (v.is_text() || v.is_memo() ? v.as_string() : QString::number(v.as_double())).toUtf8();
            sqlite3_bind_text(st, i + 1, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        }
        sqlite3_step(st);
        sqlite3_reset(st);
        return true;
    });
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_finalize(st);
}

// pole2..pole9 of every row in num order, one text.
QString our_amounts(tables::Cursor& c) {
    QString out;
    c.scan({}, [&](tables::Cursor& r) {
        for (int i = 2; i <= 9; ++i) out += r.value(QStringLiteral("pole%1").arg(i)).as_string() + u'|';
        out += u'\n';
        return true;
    });
    return out;
}
QString peer_amounts(sqlite3* db) {
    QString out;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT pole2,pole3,pole4,pole5,pole6,pole7,pole8,pole9 FROM report_tmp6 "
                       "ORDER BY CAST(num AS INTEGER)",
                       -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int i = 0; i < 8; ++i)
            out += QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i))) + u'|';
        out += u'\n';
    }
    sqlite3_finalize(st);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int accounts = env_int("AD_BENCH_ROWS", 10000), runs = env_int("AD_BENCH_RUNS", 5);
    QTemporaryDir dir;
    ui::set_prompts(std::make_shared<ui::ScriptedPrompts>());
    tables::Session& s = tables::session(1);

    const QString tb_file = dir.path() + QStringLiteral("/tb.txt"), map_file = dir.path() + QStringLiteral("/map.txt");
    write_lines(tb_file, trial_balance(accounts));
    write_lines(map_file, ifrs::text_lines(QStringLiteral("account_mapping")));
    const QString tb = ifrs::tab_text_import(s, tb_file).alias;

    std::vector<double> ours, peer;
    qint64 our_changed = -1, peer_changed = -1;
    QString ours_result, peer_result;
    for (int k = 0; k < runs; ++k) {
        const QString mapping = ifrs::tab_text_import(s, map_file).alias;
        const QString target = ifrs::expand_account_mapping(s, mapping);
        if (target.isEmpty() || tb.isEmpty()) {
            bench_check::fail(QStringLiteral("no report_tmp6 or no trial balance"));
            break;
        }
        sqlite3* db = nullptr;
        sqlite3_open(":memory:", &db);
        copy_to_sqlite(db, s.get(tb), "tb");
        copy_to_sqlite(db, s.get(target), "report_tmp6");

        const auto t0 = std::chrono::steady_clock::now();
        our_changed = ifrs::carry_trial_balance(s, tb, target);
        ours.push_back(seconds_since(t0));

        const auto t1 = std::chrono::steady_clock::now();
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        // The peer's own lookup by account, as ours builds its own: an index on the trimmed account.
        sqlite3_exec(db, "CREATE INDEX tb_account ON tb(trim(pole2))", nullptr, nullptr, nullptr);
        sqlite3_exec(db,
                     "UPDATE report_tmp6 SET pole4 = tb.pole5, pole5 = tb.pole6, pole6 = tb.pole9, "
                     "pole7 = tb.pole10, pole8 = '', pole9 = '' FROM tb WHERE trim(report_tmp6.pole2) = trim(tb.pole2)",
                     nullptr, nullptr, nullptr);
        peer_changed = sqlite3_changes(db);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        peer.push_back(seconds_since(t1));
        if (k == 0) {
            ours_result = our_amounts(s.get(target));
            peer_result = peer_amounts(db);
        }
        sqlite3_close(db);
    }
    std::printf("trial balance of %d accounts onto the mapping rows, %zu runs:\n", accounts, ours.size());
    const bench_check::Range a = bench_check::range(ours), b = bench_check::range(peer),
                             r = bench_check::ratios(ours, peer);
    std::printf("  carry by account (ours)        %.4f to %.4f s\n", a.lo, a.hi);
    std::printf("  index + UPDATE ... FROM (SQLite) %.4f to %.4f s\n", b.lo, b.hi);
    std::printf("  ratio ours / SQLite of each run: %.2f to %.2f\n", r.lo, r.hi);
    bench_check::same(QStringLiteral("rows given amounts"), our_changed, peer_changed);
    bench_check::same(QStringLiteral("rows of report_tmp6 (amounts per row)"),
                      QString::number(ours_result.count(u'\n')) + QStringLiteral(" rows"),
                      QString::number(peer_result.count(u'\n')) + QStringLiteral(" rows"));
    if (ours_result != peer_result) bench_check::fail(QStringLiteral("the amounts of report_tmp6 differ"));

    // The model statements, each loaded as the window loads it.
    std::printf("model statements, written out and loaded (best of %d):\n", runs);
    QStringList names = QDir(QStringLiteral(":/ifrs/texts")).entryList({QStringLiteral("model_*.txt")});
    if (!ifrs::has_text(QStringLiteral("account_mapping"))) names.clear();
    double slowest = 0;
    for (const QString& file : names) {
        const QString name = file.chopped(4);
        const QStringList lines = ifrs::text_lines(name);
        const QString path = dir.path() + u'/' + file;
        write_lines(path, lines);
        double best_ours = 1e9, best_peer = 1e9;
        qint64 rows = 0, peer_rows = 0;
        for (int k = 0; k < runs; ++k) {
            const auto t0 = std::chrono::steady_clock::now();
            const ifrs::tab_text_result res = ifrs::tab_text_import(s, path);
            best_ours = std::min(best_ours, seconds_since(t0));
            rows = res.alias.isEmpty() ? -1 : s.get(res.alias).reccount();
            if (!res.alias.isEmpty()) s.close(res.alias);

            sqlite3* db = nullptr;
            sqlite3_open(":memory:", &db);
            const auto t1 = std::chrono::steady_clock::now();
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly)) std::abort();
            const QList<QByteArray> file_lines = f.readAll().split('\n');
            int cols = 1;
            for (const QByteArray& l : file_lines) cols = std::max(cols, int(l.count('\t')) + 1);
            QStringList defs, marks;
            for (int i = 1; i <= cols; ++i) {
                defs << QStringLiteral("pole%1 TEXT").arg(i);
                marks << QStringLiteral("?");
            }
            defs << QStringLiteral("num INTEGER");
            marks << QStringLiteral("?");
            sqlite3_exec(db, QStringLiteral("CREATE TABLE t(%1)").arg(defs.join(u',')).toUtf8().constData(), nullptr,
                         nullptr, nullptr);
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(db, QStringLiteral("INSERT INTO t VALUES(%1)").arg(marks.join(u',')).toUtf8().constData(),
                               -1, &st, nullptr);
            sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
            int n = 0;
            for (int li = 0; li + 1 < file_lines.size() || (li < file_lines.size() && !file_lines[li].isEmpty()); ++li) {
                QByteArray l = file_lines[li];
                if (l.endsWith('\r')) l.chop(1);
                const QList<QByteArray> cells = l.split('\t');
                for (int i = 0; i < cols; ++i) {
                    const QByteArray u = i < cells.size() ? core::from_cp1251(cells[i]).toUtf8() : QByteArray();
                    sqlite3_bind_text(st, i + 1, u.constData(), int(u.size()), SQLITE_TRANSIENT);
                }
                sqlite3_bind_int(st, cols + 1, ++n);
                sqlite3_step(st);
                sqlite3_reset(st);
            }
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
            sqlite3_finalize(st);
            best_peer = std::min(best_peer, seconds_since(t1));
            sqlite3_stmt* q = nullptr;
            sqlite3_prepare_v2(db, "SELECT count(*) FROM t", -1, &q, nullptr);
            if (sqlite3_step(q) == SQLITE_ROW) peer_rows = sqlite3_column_int64(q, 0);
            sqlite3_finalize(q);
            sqlite3_close(db);
        }
        slowest = std::max(slowest, best_ours);
        std::printf("  %-28s %4lld rows  ours %.4f s  SQLite %.4f s\n", qPrintable(name), rows, best_ours, best_peer);
        bench_check::same(name + QStringLiteral(" rows"), rows, peer_rows);
        if (rows != lines.size()) bench_check::fail(name + QStringLiteral(": rows lost"));
    }
    if (slowest >= 1.0) bench_check::fail(QStringLiteral("a model statement took a second or more to load"));
    ui::set_prompts(nullptr);
    return bench_check::verdict("ifrs_transformation_bench");
}
