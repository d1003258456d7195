// The fake server records what a connection sends and fails where a test says.

#include "server/connection.h"
#include "server/fake_server.h"

#include <gtest/gtest.h>

using namespace server;
using core::Value;

TEST(FakeServer, RecordsBoundRowsAndFailsTheScriptedOne) {
    FakeServer srv;
    srv.fail_prepared_run(2, ServerError{true, 2627, "23000", "Violation of PRIMARY KEY constraint", "driver"});
    Connection c(srv.backend());
    ASSERT_TRUE(c.connect("DRIVER=SQL Server;server=s;uid=u;database=d", "Pw_secret"));
    EXPECT_EQ(c.dialect().kind(), ServerKind::SqlServer);
    EXPECT_EQ(srv.connection_strings().front(), "DRIVER=SQL Server;server=s;uid=u;pwd=*********;database=d");

    Statement ins = c.prepare(c.dialect().insert("t", {"num", "column1"}));
    std::vector<bool> ok;
    for (int n = 1; n <= 3; ++n) {
        ins.bind("num", Value::number(n));
        if (n != 3) ins.bind("column1", Value::text("x"));  // row 3 forgets a cell
        ok.push_back(ins.execute());
    }
    // The failed row's values are not sent again under the next number.
    EXPECT_EQ(ok, std::vector<bool>({true, false, false}));
    ASSERT_EQ(srv.calls().size(), 2u);
    EXPECT_EQ(srv.calls()[0].sql, "insert into dbo.[t] (num,column1) values (?,?)");
    EXPECT_EQ(srv.calls()[1].params[0].as_double(), 2);
    EXPECT_TRUE(ins.last_error().server_text.contains("column1"));

    c.disconnect();
    EXPECT_FALSE(ins.bind("num", Value::number(5)).bind("column1", Value::text("y")).execute());
    EXPECT_EQ(ins.last_error().server_text, "Нет соединения");
}
