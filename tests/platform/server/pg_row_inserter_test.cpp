// Grouped inserts against the real server: a refused group is sent again row
// by row, so good rows around a bad one are stored and each bad one is told.

#include "pg_server.h"

#include "server/row_inserter.h"

#include <gtest/gtest.h>

using namespace server;
using core::Value;

TEST(PgRowInserter, StoresGoodRowsAroundFailingOnesAndTellsEachFailure) {
    REQUIRE_PG_SERVER(s);
    Connection c;
    ASSERT_TRUE(c.connect(s.dsn));
    const QString t = pgtest::table_name();
    ASSERT_TRUE(c.create_table(s.database, t,
                               {{"num", ColumnType::Numeric, 10, 0, false}, {"column1", ColumnType::Char, 5}},
                               "num"));
    RowInserter ins(c, t, {"num", "column1"}, 10);
    ASSERT_TRUE(ins.valid()) << ins.last_error().server_text.toStdString();
    EXPECT_EQ(ins.rows_per_statement(), 10);
    std::vector<std::pair<qint64, QString>> failures;
    ins.on_failure([&](qint64 tag, const ServerError& e) { failures.push_back({tag, e.sqlstate}); });
    // 25 rows: 13 repeats the key of 12, 21 is too long for its column, 24 is in the last short group.
    for (int n = 1; n <= 25; ++n) {
        const double key = n == 13 ? 12 : n;
        const QString cell = n == 21 || n == 24 ? QStringLiteral("toolong") : QStringLiteral("ok%1").arg(n);
        ins.add({Value::number(key), Value::text(cell)}, n);
    }
    ins.flush();
    EXPECT_EQ(ins.inserted(), 22);
    EXPECT_EQ(ins.failed(), 3);
    const std::vector<std::pair<qint64, QString>> want = {{13, "23505"}, {21, "22001"}, {24, "22001"}};
    EXPECT_EQ(failures, want);

    Rows back;
    ASSERT_TRUE(c.execute("select num, column1 from " + c.dialect().dbo_table(t) + " order by num", &back));
    ASSERT_EQ(back.rows.size(), 22u);
    EXPECT_EQ(back.rows[11][1].as_string(), "ok12 ");  // the first of the two rows with key 12
    EXPECT_EQ(back.rows.back()[0].as_double(), 25);
    ASSERT_TRUE(c.execute("drop table " + c.dialect().dbo_table(t)));
}
