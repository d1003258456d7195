// SQL over a table of the flat import layout, beside sqlite3 doing the same
// on a native table of the same data in the same run. Both row counts are
// printed; the run fails when they differ.

#include "core/value.h"
#include "tables/cursor.h"
#include "tables/session.h"
#include "tables/sql_executor.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <sqlite3.h>

#include <cstdio>

namespace {

// Fills an engine table and an in-memory sqlite3 table with the same generated rows, then times
// like statements on both sides: a grouping, a filter and a joined update. The native_ helpers run
// the sqlite3 side, and two lambdas in main() time the engine's side and compare the counts.
// Loading is not timed. The printed goals are for the reader, while the exit code depends on the
// row counts alone.
double native_seconds(sqlite3* db, const char* sql) {
    QElapsedTimer t;
    t.start();
    char* err = nullptr;
    // An error is printed and the time is still returned; the row count taken afterwards is what
    // shows that the statement did not do its work.
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) std::fprintf(stderr, "%s\n", err);
    return t.nsecsElapsed() / 1e9;
}

qint64 native_count(sqlite3* db, const char* sql) {
    sqlite3_stmt* st = nullptr;
    // Stays -1 when the statement cannot be prepared or gives no row, so a failure is not mistaken
    // for an empty table.
    qint64 n = -1;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        n = sqlite3_column_int64(st, 0);
    // Also reached after a failed prepare, where st is null; sqlite3 takes that as nothing to do.
    sqlite3_finalize(st);
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The first argument sets the number of rows; without one it is a million.
    const qint64 n = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1000000;
    QTemporaryDir dir;
    auto& s = tables::session(1);
    // The alias is the name by which the SQL texts below find this table.
    auto& c = s.create_table(dir.path() + "/flat.dbf",
                             {{"num", 'N', 10, 0}, {"c3", 'C', 40}, {"c4", 'C', 20}, {"c6", 'N', 15, 2}},
                             {.alias = "flat", .area = 0});
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    sqlite3_exec(db, "CREATE TABLE flat(num REAL, c3 TEXT, c4 TEXT, c6 REAL)", nullptr, nullptr, nullptr);
    // One transaction round the whole load; otherwise sqlite3 would commit after every row.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO flat VALUES (?,?,?,?)", -1, &ins, nullptr);
    {
        // The appender lives in this block, so it is flushed and gone before the first statement
        // reads the table.
        tables::Cursor::Appender app(c);
        for (qint64 i = 1; i <= n; ++i) {
            // The remainders fix the size of the results: 5000 different c3, 97 different c4 and
            // so 97 groups, and c6 from 0.00 to 99.99.
            QString c3 = QStringLiteral("Контрагент %1").arg(i % 5000);
            QString c4 = QStringLiteral("счёт %1").arg(i % 97);
            double c6 = (i % 10000) / 100.0;
            app.add({core::Value::number(i), core::Value::text(c3), core::Value::text(c4), core::Value::number(c6)});
            // Padded to the field widths 40 and 20, so sqlite3 stores and compares texts as long
            // as those of the engine's fixed-width columns.
            QByteArray u3 = c3.leftJustified(40).toUtf8(), u4 = c4.leftJustified(20).toUtf8();
            sqlite3_bind_double(ins, 1, i);
            // SQLITE_TRANSIENT makes sqlite3 take its own copy, as u3 and u4 end with this turn of
            // the loop.
            sqlite3_bind_text(ins, 2, u3.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(ins, 3, u4.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_double(ins, 4, c6);
            sqlite3_step(ins);
            // A statement that has been stepped must be reset before it can be bound again for the
            // next row.
            sqlite3_reset(ins);
        }
        app.flush();
    }
    // An open statement would keep sqlite3_close() at the end from closing the connection.
    sqlite3_finalize(ins);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);

    // Covers the whole call, the reading of the SQL text included, as native_seconds() does for
    // sqlite3.
    auto ours = [&](const QString& sql) {
        QElapsedTimer t;
        t.start();
        tables::sql::run(s, sql);
        return t.nsecsElapsed() / 1e9;
    };
    bool unlike = false;
    // Prints both counts and remembers a difference, so the later cases still run and print before
    // the program fails.
    auto rows = [&](const char* name, qint64 a, qint64 b) {
        std::printf("%-12s rows: ours %lld, sqlite3 %lld\n", name, (long long)a, (long long)b);
        if (a != b) unlike = true;
    };
    // One statement in both dialects. ours leaves its result in the cursor named by alias and peer
    // in a table that count reads, so both sides pay for storing the result. limit is the printed
    // goal for the ratio.
    struct Case {
        const char* name;
        QString ours;
        const char* peer;
        const char* alias;
        const char* count;
        double limit;
    } cases[] = {
        {"group by c4", "SELECT c4, COUNT(*), SUM(c6) FROM flat GROUP BY c4 INTO CURSOR g",
         "CREATE TABLE g1 AS SELECT c4, COUNT(*), SUM(c6) FROM flat GROUP BY c4", "g", "SELECT count(*) FROM g1", 1.5},
        {"where 10%", "SELECT * FROM flat WHERE c6 < 10 INTO CURSOR w",
         "CREATE TABLE w1 AS SELECT * FROM flat WHERE c6 < 10", "w", "SELECT count(*) FROM w1", 1.5},
    };
    // The filter keeps c6 below 10, which is i % 10000 below 1000: a tenth of the table, or
    // 100,000 rows of a million.
    for (const Case& k : cases) {
        double a = ours(k.ours);
        double b = native_seconds(db, k.peer);
        std::printf("%-12s ours %.3f s  sqlite3 %.3f s  ratio %.2f (goal <= %.1f)\n", k.name, a, b, a / b, k.limit);
        // A missing result cursor counts as -1.
        tables::Cursor* r = s.cursor(QLatin1String(k.alias));
        rows(k.name, r ? r->reccount() : -1, native_count(db, k.count));
    }

    // UPDATE ... FROM joined on num over 100,000 rows.
    const qint64 m = std::min<qint64>(n, 100000);
    auto& src = s.create_cursor("src", {{"num", 'N', 10, 0}, {"c6", 'N', 15, 2}});
    {
        tables::Cursor::Appender app(src);
        // Puts the join keys out of order. With m = 100000, which shares no factor with 7, each
        // number from 1 to m comes up once: i = 1 gives 8, i = 14286 gives 3.
        for (qint64 i = 1; i <= m; ++i) app.add({core::Value::number(i * 7 % m + 1), core::Value::number(1.25)});
        app.flush();
    }
    auto& tgt = s.create_cursor("tgt", {{"num", 'N', 10, 0}, {"c6", 'N', 15, 2}});
    {
        tables::Cursor::Appender app(tgt);
        // The target starts at 0, so a value of 1.25 afterwards can have come from the update
        // alone.
        for (qint64 i = 1; i <= m; ++i) app.add({core::Value::number(i), core::Value::number(0)});
        app.flush();
    }
    sqlite3_exec(db, "CREATE TABLE src(num REAL, c6 REAL); CREATE TABLE tgt(num REAL, c6 REAL);", nullptr, nullptr,
                 nullptr);
    // The recursive query counts i upwards and applies the same formula, so sqlite3 gets its keys
    // in the same shuffled order.
    sqlite3_exec(db,
                 "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM k WHERE i < 100000) "
                 "INSERT INTO src SELECT i * 7 % 100000 + 1, 1.25 FROM k;"
                 "INSERT INTO tgt SELECT num, 0 FROM src;",
                 nullptr, nullptr, nullptr);
    double a = ours("UPDATE tgt SET c6 = b.c6 FROM tgt, src b WHERE tgt.num = b.num");
    double b = native_seconds(db, "UPDATE tgt SET c6 = src.c6 FROM src WHERE tgt.num = src.num");
    std::printf("%-12s ours %.3f s  sqlite3 %.3f s  ratio %.2f (goal <= 2.0)\n", "update from", a, b, a / b);
    // Counts the rows the update reached. 1.25 has an exact binary form, so testing it for
    // equality is sound on both sides.
    rows("update from", tgt.count(QStringLiteral("c6 = 1.25")),
         native_count(db, "SELECT count(*) FROM tgt WHERE c6 = 1.25"));
    sqlite3_close(db);
    if (unlike) {
        std::fprintf(stderr, "sql_select_bench: sqlite3 did not reach the engine's result\n");
        return 1;
    }
    return 0;
}
