// Grouped inserts against the real server: a refused group is sent again row
// by row, so good rows around a bad one are stored and each bad one is told.

#include "pg_server.h"

#include "server/row_inserter.h"

#include <gtest/gtest.h>

#include <optional>

using namespace server;
using core::Value;

TEST(PgRowInserter, StoresGoodRowsAroundFailingOnesAndTellsEachFailure) {
    REQUIRE_PG_SERVER(s);
    Connection c;
    ASSERT_TRUE(c.connect(s.dsn));
    const QString t = pgtest::table_name();
    ASSERT_TRUE(c.create_table(s.database, t,
                               {{"num", ColumnType::Numeric, 10, 0, false}, {"column1", ColumnType::Char, 5}}, "num"));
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

// Grouped updates, several statements to a round trip in a transaction: a
// failing row in the middle of a group is found row by row, the rows before it
// are written, and stopping there leaves it and the rows after it as they were.
TEST(PgRowSender, GroupedUpdatesStopAtTheFailingRowWithTheRowsBeforeItWritten) {
    REQUIRE_PG_SERVER(s);
    Connection c;
    ASSERT_TRUE(c.connect(s.dsn));
    const QString t = pgtest::table_name();
    const QString qt = c.dialect().dbo_table(t);
    ASSERT_TRUE(c.create_table(s.database, t,
                               {{"num", ColumnType::Numeric, 10, 0, false}, {"column1", ColumnType::Char, 5}}, "num"));
    ASSERT_TRUE(c.execute("insert into " + qt + " select g, 'old' from generate_series(1, 25) g"));
    const QString target = "dbo." + t;
    auto text = [&](int k) { return c.dialect().update_by_num_rows(target, "x", {"num", "column1"}, k); };
    auto column = [&] {
        Rows r;
        EXPECT_TRUE(c.execute("select column1 from " + qt + " order by num", &r));
        QStringList out;
        for (const auto& row : r.rows) out << row[0].as_string().trimmed();
        return out;
    };
    struct Stop {
        qint64 tag;
        QString state;
    };
    for (const int bad : {15, 0, 24}) {  // in a full group, none, in the last short group
        SCOPED_TRACE(bad);
        ASSERT_TRUE(c.execute("update " + qt + " set column1 = 'old'"));
        RowSender up(c, text, 3, 10, true);
        ASSERT_TRUE(up.valid()) << up.last_error().server_text.toStdString();
        up.on_failure([](qint64 tag, const ServerError& e) { throw Stop{tag, e.sqlstate}; });
        std::optional<Stop> stop;
        try {
            for (int n = 1; n <= 25; ++n)
                up.add({Value::integer(n),
                        Value::text(n == bad ? QStringLiteral("toolong") : QStringLiteral("n%1").arg(n)),
                        Value::integer(n)},
                       n);
            up.flush();
        } catch (const Stop& e) {
            stop = e;
        }
        QStringList want;
        for (int n = 1; n <= 25; ++n) want << (bad && n >= bad ? QStringLiteral("old") : QStringLiteral("n%1").arg(n));
        EXPECT_EQ(column(), want);
        if (bad) {
            ASSERT_TRUE(stop);
            EXPECT_EQ(stop->tag, bad);
            EXPECT_EQ(stop->state, "22001");
            EXPECT_EQ(up.inserted(), bad - 1);
        } else {
            EXPECT_FALSE(stop);
            EXPECT_EQ(up.inserted(), 25);
        }
    }
    ASSERT_TRUE(c.execute("drop table " + qt));
}
