// The cell editors' table text search over 10^6 records of an accounting
// register (num N10, data D, schet C20, kontr C60, soderj C200, summa
// N(15,2), doc C20, prim M), for the Cyrillic word "ромашка", which one
// record in a hundred holds in one of its text fields (lower, upper or mixed
// case; every twentieth record of those in the memo), beside sqlite3 doing
// the same in the same run:
//   ours    every searchable field of every record, trimmed and in upper
//           case, LIKE '%РОМАШКА%' (the numbers and dates too), and the
//           records found written into a new result table
//   sqlite3 create table r as select * from t where instr(upper(trim(c)),
//           'РОМАШКА') > 0 over the same text columns, or-ed, on an on-disk
//           database of the same rows, with an upper() that folds Cyrillic
// Both row counts are printed; the run fails when they differ. Each figure
// is the range of AD_BENCH_RUNS (5) runs after a warm-up; AD_BENCH_ROWS
// (1000000) and AD_BENCH_DIR (a folder under /tmp) change the run. The
// tables are made once and reused while their row count fits.

#include "flat_table.h"
#include "sqlite_unicode.h"

#include "core/codepage.h"
#include "core/unique_name.h"
#include "editor/table_search.h"
#include "tables/dbf_file.h"
#include "tables/row_scan.h"
#include "tables/session.h"

#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using core::Value;

int runs() {
    static int n = qEnvironmentVariableIsSet("AD_BENCH_RUNS") ? qEnvironmentVariableIntValue("AD_BENCH_RUNS") : 5;
    return std::max(1, n);
}

QString dir() {
    static QString d = flat_bench::bench_dir("auditdesk-editor-search-bench");
    return d;
}
QString table_path() { return dir() + QStringLiteral("/register.dbf"); }
QString sqlite_path() { return dir() + QStringLiteral("/register.sqlite"); }

// AD_BENCH_WORD searches for another text ("" finds every record).
const QString k_word =
    qEnvironmentVariableIsSet("AD_BENCH_WORD") ? qEnvironmentVariable("AD_BENCH_WORD") : QStringLiteral("ромашка");

// Record i of the register.
struct Row {
    qint64 num;
    QDate data;
    QString schet, kontr, soderj;
    double summa;
    QString doc, prim;
};

Row row(qint64 i) {
    static const char* kontr[] = {"ООО Альфа", "ЗАО Вектор", "ИП Сидоров", "ОАО Север", "ООО Луч", "АО Звезда"};
    static const char* soderj[] = {"оплата по договору поставки", "поступление товаров и услуг",
                                   "аванс поставщику по счету",   "НДС по приобретенным ценностям",
                                   "акт сверки взаиморасчетов",   "списание материалов в производство"};
    static const char* schet[] = {"60.01", "62.01", "51", "19.03", "10.01", "20.01"};
    static const char* forms[] = {"ромашка", "РОМАШКА", "Ромашка"};
    Row r;
    r.num = i + 1;
    r.data = QDate(2023, 1, 1).addDays(i % 365);
    r.schet = QString::fromUtf8(schet[i % 6]);
    r.kontr = QString::fromUtf8(kontr[(i / 7) % 6]);
    r.soderj = QString::fromUtf8(soderj[(i / 3) % 6]) + QStringLiteral(" №%1 от %2").arg(i % 997).arg(i % 28 + 1);
    r.summa = double(i % 100000) + 0.25;
    r.doc = QStringLiteral("Д-%1").arg(i % 10000);
    if (i % 20 == 0) r.prim = QStringLiteral("примечание к записи %1").arg(i);
    if (i % 100 == 7) {
        const QString w = QString::fromUtf8(forms[(i / 100) % 3]);
        switch ((i / 100) % 20) {
            case 0: r.prim = QStringLiteral("сверено с ") + w; break;
            case 1:
            case 2:
            case 3: r.kontr = QStringLiteral("ООО ") + w; break;
            default: r.soderj = QStringLiteral("оплата ") + w + QStringLiteral(" по счету ") + QString::number(i);
        }
    }
    return r;
}

tables::FieldList layout() {
    return {{"num", 'N', 10},     {"data", 'D'},         {"schet", 'C', 20}, {"kontr", 'C', 60},
            {"soderj", 'C', 200}, {"summa", 'N', 15, 2}, {"doc", 'C', 20},   {"prim", 'M'}};
}

qint64 records() { return flat_bench::rows(); }

void make_table() {
    if (QFile::exists(table_path())) {
        auto f = tables::DbfFile::open(table_path(), tables::DbfFile::Mode::ReadOnly);
        if (f->record_count() == records()) return;
    }
    std::fprintf(stderr, "making %lld records in %s\n", static_cast<long long>(records()), qPrintable(table_path()));
    tables::Session& s = tables::new_session();
    {
        auto& c = s.create_table(table_path(), layout(), {.alias = "reg", .area = 0});
        tables::Cursor::Appender app(c);
        std::vector<Value> v(8);
        for (qint64 i = 0; i < records(); ++i) {
            const Row r = row(i);
            v = {Value::number(double(r.num), 10, 0),
                 Value::date(r.data),
                 Value::text(r.schet),
                 Value::text(r.kontr),
                 Value::text(r.soderj),
                 Value::number(r.summa, 15, 2),
                 Value::text(r.doc),
                 Value::memo(r.prim)};
            app.add(v);
        }
    }
    tables::release_session(s.id());
}

void exec(sqlite3* db, const char* sql) { flat_bench::sqlite_exec(db, sql); }

qint64 sqlite_count(sqlite3* db, const char* sql) {
    sqlite3_stmt* st = nullptr;
    qint64 n = -1;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        n = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return n;
}

sqlite3* peer() {
    static sqlite3* db = [] {
        sqlite3* d = nullptr;
        sqlite3_open(sqlite_path().toUtf8().constData(), &d);
        if (sqlite_count(d, "select count(*) from t") != records()) {
            sqlite3_close(d);
            QFile::remove(sqlite_path());
            std::fprintf(stderr, "making %lld rows in %s\n", static_cast<long long>(records()),
                         qPrintable(sqlite_path()));
            sqlite3_open(sqlite_path().toUtf8().constData(), &d);
            exec(d, "pragma journal_mode=off");
            exec(d, "pragma synchronous=off");
            exec(d, "create table t (num, data, schet, kontr, soderj, summa, doc, prim)");
            exec(d, "begin");
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(d, "insert into t values (?,?,?,?,?,?,?,?)", -1, &st, nullptr);
            for (qint64 i = 0; i < records(); ++i) {
                const Row r = row(i);
                sqlite3_bind_int64(st, 1, r.num);
                const QByteArray texts[] = {r.data.toString(QStringLiteral("dd.MM.yyyy")).toUtf8(),
                                            r.schet.toUtf8(),
                                            r.kontr.toUtf8(),
                                            r.soderj.toUtf8(),
                                            r.doc.toUtf8(),
                                            r.prim.toUtf8()};
                const int at[] = {2, 3, 4, 5, 7, 8};
                for (int k = 0; k < 6; ++k)
                    sqlite3_bind_text(st, at[k], texts[k].constData(), int(texts[k].size()), SQLITE_TRANSIENT);
                sqlite3_bind_double(st, 6, r.summa);
                sqlite3_step(st);
                sqlite3_reset(st);
            }
            sqlite3_finalize(st);
            exec(d, "commit");
        }
        exec(d, "pragma journal_mode=off");
        exec(d, "pragma synchronous=off");
        register_unicode_upper(d);
        return d;
    }();
    return db;
}

struct Range {
    double lo = 1e300, hi = 0;
    void add(double v) {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    QString text(int prec = 3) const {
        return lo == hi
                   ? QString::number(lo, 'f', prec)
                   : QStringLiteral("%1 to %2").arg(QString::number(lo, 'f', prec), QString::number(hi, 'f', prec));
    }
};

qint64 ours_rows = -1, peer_rows = -1;
Range ours_time, peer_time, ratio, scan_time;
QString threads_note;
bool measuring = false;  // the warm-up run is not counted

// The search as the editors' tool runs it: the file opened for reading, the
// records found, the result table written (and removed again here).
double ours() {
    QElapsedTimer t;
    t.start();
    auto f = tables::DbfFile::open(table_path(), tables::DbfFile::Mode::ReadOnly);
    const QString text = editor::search_text_of(k_word);
    const std::vector<qint64> hits = editor::matching_records(*f, editor::TextPattern(text), true);
    if (measuring) scan_time.add(t.nsecsElapsed() / 1e9);
    tables::Session& s = tables::new_session();
    const QString name = core::unique_name();
    const QString out = dir() + u'/' + name + QStringLiteral(".dbf");
    ours_rows = editor::write_search_result(s, name, out, *f, hits, text);
    tables::release_session(s.id());
    const double secs = t.nsecsElapsed() / 1e9;
    QFile::remove(out);
    QFile::remove(dir() + u'/' + name + QStringLiteral(".fpt"));
    return secs;
}

double theirs() {
    sqlite3* db = peer();
    exec(db, "drop table if exists r");
    QElapsedTimer t;
    t.start();
    QString sql = QStringLiteral("create table r as select * from t where ");
    const QString word = core::upper(k_word.trimmed()).replace(u'\'', QStringLiteral("''"));
    const char* cols[] = {"schet", "kontr", "soderj", "doc", "prim"};
    for (int k = 0; k < 5; ++k)
        sql += QStringLiteral("%1instr(upper(trim(%2)),'%3')>0")
                   .arg(k ? QStringLiteral(" or ") : QString(), QLatin1String(cols[k]), word);
    exec(db, sql.toUtf8().constData());
    const double secs = t.nsecsElapsed() / 1e9;
    peer_rows = sqlite_count(db, "select count(*) from r");
    exec(db, "drop table r");
    return secs;
}

void BM_TableTextSearch(benchmark::State& state) {
    for (auto _ : state) {
        make_table();
        peer();
        ours();
        theirs();
        measuring = true;
        for (int i = 0; i < runs(); ++i) {
            const double a = ours(), b = theirs();
            ours_time.add(a);
            peer_time.add(b);
            ratio.add(b / a);
        }
        state.SetIterationTime(ours_time.lo);
        state.counters["ours_min_s"] = ours_time.lo;
        state.counters["ours_max_s"] = ours_time.hi;
        state.counters["sqlite_min_s"] = peer_time.lo;
        state.counters["sqlite_max_s"] = peer_time.hi;
        state.counters["rows"] = double(ours_rows);
    }
    threads_note = QStringLiteral("%1 scan threads").arg(tables::scan_threads());
}

}  // namespace

BENCHMARK(BM_TableTextSearch)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    QFile load(QStringLiteral("/proc/loadavg"));
    const QString avg =
        load.open(QIODevice::ReadOnly) ? QString::fromLatin1(load.readAll()).section(u' ', 0, 2) : QStringLiteral("?");
    std::printf("\ntable text search for \"%s\" over %lld records, %d runs (load average %s, %s)\n", qPrintable(k_word),
                static_cast<long long>(records()), runs(), qPrintable(avg), qPrintable(threads_note));
    std::printf("  ours (search and result table): %s s (the search alone %s s), %lld rows\n",
                qPrintable(ours_time.text()), qPrintable(scan_time.text()), static_cast<long long>(ours_rows));
    std::printf("  sqlite3 create table ... instr(upper(...)): %s s, %lld rows\n", qPrintable(peer_time.text()),
                static_cast<long long>(peer_rows));
    std::printf("  sqlite3 / ours: %s\n", qPrintable(ratio.text(2)));
    if (ours_rows != peer_rows) {
        std::fprintf(stderr, "editor_search_bench: sqlite3 did not reach the engine's result\n");
        return 1;
    }
    return 0;
}
