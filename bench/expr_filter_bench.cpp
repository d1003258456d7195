// The grid's contains-filter counted over 10^6 records of 245-character
// texts, by the expression evaluator and, as the peer, by sqlite3 on the same
// texts in memory, its upper() folding Cyrillic as the engine's UPPER() does.
// Both counts are printed; the run fails when they differ.

#include "core/codepage.h"
#include "sqlite_unicode.h"
#include "tables/expr.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <vector>

namespace {

constexpr int k_rows = 1000000;
// -1 marks a side that has not run, so a run limited to some of the benchmarks is not taken for a
// difference.
qint64 engine_rows = -1, sqlite_rows = -1;
bool unlike_results = false;

// The stars on both sides make LIKE a contains test; UPPER is needed because the rows hold the
// word in lower case.
const QString k_filter = QStringLiteral("LIKE([*РОМАШКА*], UPPER(ALLTRIM(pole3)))");

// Built on the first call and unchanged after it, so views into the rows stay valid and each
// benchmark reads the same texts.
const std::vector<QByteArray>& rows() {
    static const std::vector<QByteArray> r = [] {
        std::vector<QByteArray> out;
        out.reserve(k_rows);
        const QString words[] = {QStringLiteral("ООО "),    QStringLiteral("поставка "), QStringLiteral("услуги "),
                                 QStringLiteral("оплата "), QStringLiteral("счет "),     QStringLiteral("договор "),
                                 QStringLiteral("ЗАО "),    QStringLiteral("товар ")};
        unsigned seed = 1;
        for (int i = 0; i < k_rows; ++i) {
            QString t;
            for (int k = 0; k < 12; ++k) {
                // A fixed seed and wrapping unsigned arithmetic give the same texts in each run.
                // The index comes from the higher bits, as the lowest bits of such a generator
                // repeat quickly. First step: seed 1 becomes 1103527590, shifted right by 16 it is
                // 16838, modulo 8 it is 6, "ЗАО ".
                seed = seed * 1103515245 + 12345;
                t += words[(seed >> 16) % 8];
            }
            // Rows 0, 100, 200 and so on get the word, which no entry of words contains: 10,000
            // matches in the million rows.
            if (i % 100 == 0) t += QStringLiteral("ромашка ");
            out.push_back(core::to_cp1251(t.leftJustified(245, u' ')));
        }
        return out;
    }();
    return r;
}

// Records held in memory as a table file holds them.
class Rows : public tables::RecordSource {
public:
    explicit Rows(bool lend) : lend_(lend) {}
    // 0-based and set by the caller's loop; the field readers index rows() with it unchecked, so
    // it must be below k_rows when they are called.
    qint64 pos = 0;
    QString alias() const override { return QStringLiteral("FLAT"); }
    int field_count() const override { return 1; }
    int field_index(const QString& n) const override { return n.compare(u"pole3", Qt::CaseInsensitive) == 0 ? 0 : -1; }
    QString field_name(int) const override { return QStringLiteral("POLE3"); }
    char field_type(int) const override { return 'C'; }
    int field_width(int) const override { return 245; }
    int field_decimals(int) const override { return 0; }
    core::Value field_value(int) const override { return core::Value::text(core::from_cp1251(rows()[size_t(pos)])); }
    // With lend_ false no bytes are given and the text is to be had only through field_value,
    // which decodes cp1251 on each call.
    bool field_bytes(int, QByteArrayView& out) const override {
        if (!lend_) return false;
        out = rows()[size_t(pos)];
        return true;
    }
    qint64 recno() const override { return pos + 1; }
    qint64 reccount() const override { return k_rows; }
    bool eof() const override { return false; }
    bool bof() const override { return false; }
    bool deleted() const override { return false; }
    bool found() const override { return false; }
    QString dbf_path() const override { return {}; }
    QString filter_text() const override { return {}; }
    QString order_tag() const override { return {}; }
    QString order_key() const override { return {}; }
    QString relation_text(int) const override { return {}; }
    QString relation_target(int) const override { return {}; }
    quint64 layout_stamp() const override { return 1; }

private:
    bool lend_;
};

void count_with(benchmark::State& state, bool lend) {
    // Builds the texts before the timed loop, so their cost stays out of the first measurement.
    rows();
    Rows src(lend);
    tables::Expr e = tables::Expr::parse(k_filter);
    qint64 n = 0;
    for (auto _ : state) {
        n = 0;
        for (src.pos = 0; src.pos < k_rows; ++src.pos) n += e.test(nullptr, &src);
        benchmark::DoNotOptimize(n);
    }
    state.counters["matches"] = double(n);
    // The engine benchmark that runs second compares its count with the one the first left in
    // engine_rows.
    if (engine_rows >= 0 && engine_rows != n) unlike_results = true;  // bytes and decoded paths differ
    engine_rows = n;
}

void BM_filter_engine_bytes(benchmark::State& state) { count_with(state, true); }
void BM_filter_engine_decoded(benchmark::State& state) { count_with(state, false); }

void BM_filter_sqlite_peer(benchmark::State& state) {
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    // The built-in upper() folds ASCII only: without this the lower-case word would stay as it is
    // and the count would be 0.
    register_unicode_upper(db);
    // One transaction spans all the inserts, sparing a commit for each row.
    sqlite3_exec(db, "create table t(c1 text, c2 text, c3 text); begin", nullptr, nullptr, nullptr);
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(db, "insert into t values('x', 'y', ?)", -1, &ins, nullptr);
    for (const QByteArray& r : rows()) {
        QByteArray utf8 = core::from_cp1251(r).toUtf8();
        // SQLITE_TRANSIENT has sqlite copy the bytes, as utf8 is destroyed at the end of each
        // turn.
        sqlite3_bind_text(ins, 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        sqlite3_step(ins);
        // A stepped statement must be reset before it can be bound again.
        sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
    sqlite3_stmt* q = nullptr;
    // No trim is needed here: trailing spaces cannot change whether the word is found.
    sqlite3_prepare_v2(db, "select count(*) from t where instr(upper(c3),'РОМАШКА')>0", -1, &q, nullptr);
    for (auto _ : state) {
        // One step scans the whole table and yields the single count row, which must be read
        // before the reset; the reset makes the next iteration count afresh.
        sqlite3_step(q);
        sqlite_rows = sqlite3_column_int64(q, 0);
        benchmark::DoNotOptimize(sqlite_rows);
        sqlite3_reset(q);
    }
    state.counters["matches"] = double(sqlite_rows);
    sqlite3_finalize(q);
    sqlite3_close(db);
}

}  // namespace

BENCHMARK(BM_filter_engine_bytes)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_filter_engine_decoded)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_filter_sqlite_peer)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("filter count: engine %lld rows, sqlite3 %lld rows\n", (long long)engine_rows, (long long)sqlite_rows);
    // The sides are compared only when both have run; a difference between the two engine paths
    // fails the run by itself.
    if (unlike_results || (engine_rows >= 0 && sqlite_rows >= 0 && engine_rows != sqlite_rows)) {
        std::fprintf(stderr, "expr_filter_bench: sqlite3 did not reach the engine's result\n");
        return 1;
    }
    return 0;
}
