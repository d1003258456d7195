// The server write-back against the test server: exactly the rows in view are
// sent, one statement per row; a failing row stops the write-back and leaves
// its statement in a file; no connection stops at once.
#include "browse_fixture.h"

#include "../platform/server/pg_server.h"

#include "core/codepage.h"
#include "core/error.h"
#include "core/paths.h"
#include "server/connection.h"
#include "server/connection_string.h"
#include "tables/row_set.h"

#include <QFile>

using namespace browse_test;
using browse::frmTest2;

namespace {

// Creates a server table under a name from table_name and fills it with rows 1 to 3, each holding
// the name old and the amount 0, so a row the write-back reached differs from one it did not.
// Three tests drive the prompts of a browse window opened over a local table; the last one calls
// the write-back function itself. What reached the server is then read back over the fixture's own
// connection and compared as text.
class ServerWriteBack : public BrowseTest {
protected:
    void SetUp() override {
        BrowseTest::SetUp();
        pg = pgtest::server();
        // Without a server the setup ends here with db unconnected; TearDown tests the same flag
        // before it sends its drop.
        if (!pg.present) return;
        ASSERT_TRUE(db.connect(pg.dsn));
        // The password is handed over apart from the connection string, because connection()
        // strips it from the string the windows receive.
        browse::set_server_password(pg.password);
        name = pgtest::table_name(QStringLiteral("wb"));
        ASSERT_TRUE(db.execute(QStringLiteral("create table dbo.%1 (num numeric(10,0) not null primary key, "
                                              "name varchar(8), amount numeric(12,2))")
                                   .arg(name)))
            << db.last_error().server_text.toStdString();
        for (int i = 1; i <= 3; ++i)
            ASSERT_TRUE(db.execute(QStringLiteral("insert into dbo.%1 values (%2, 'old', 0)").arg(name).arg(i)));
        owner->setProperty("tmpworkdir", core::quote_folder(dir.path()));
    }
    void TearDown() override {
        // The drop needs the connection and so comes before disconnect; "if exists" covers a setup
        // that failed before the table was made.
        if (pg.present) db.execute(QStringLiteral("drop table if exists dbo.%1").arg(name));
        db.disconnect();
        BrowseTest::TearDown();
    }
    // Turns each row into text such as "1|old|0". The order by matters: without it the server may
    // return the rows in another order, and the list comparisons would fail at random.
    QStringList server_rows() {
        server::Rows r;
        EXPECT_TRUE(db.execute(QStringLiteral("select num, name, amount from dbo.%1 order by num").arg(name), &r));
        QStringList out;
        for (const auto& row : r.rows)
            out << QStringLiteral("%1|%2|%3")
                       .arg(core::transform(row[0]).trimmed(), row[1].as_string().trimmed(),
                            core::transform(row[2]).trimmed());
        return out;
    }
    // Counts the wait messages with exactly this text. The write-back shows one for each row it
    // tries to send, so the count also tells how many rows were attempted.
    int waits(const QString& text) const {
        int n = 0;
        for (const auto& r : prompts->records())
            if (r.kind == ui::ScriptedPrompts::Record::Wait && r.text == text) ++n;
        return n;
    }
    QString connection() const { return server::strip_password(pg.dsn); }

    pgtest::Server pg;
    server::Connection db;
    QString name;
};

}  // namespace

TEST_F(ServerWriteBack, SendsExactlyTheRowsInViewWithAndWithoutAFilter) {
    REQUIRE_PG_SERVER(s);
    table(QStringLiteral("shown"), 3, QStringLiteral("*"), false, false);
    tables::session(1).select(QStringLiteral("shown"));
    auto* w =
        open<browse::brow11>(QStringLiteral("brow11"),
                             brow11_args(Value::text(connection()), Value::text("dbo." + name), Value::logical(false)));
    ASSERT_TRUE(w);
    ASSERT_TRUE(w->server_target());
    EXPECT_EQ(w->grdlistdocum()->arrpolestring.toLower(),
              QStringLiteral(
                  "update dbo.%1 set num=?shown.num,name=?shown.name,amount=?shown.amount where dbo.%1.num=?shown.num")
                  .arg(name));
    // The local amounts are 10, 20 and 30, so this leaves rows 2 and 3 in view, and row 1 must
    // keep its old values on the server.
    w->grdlistdocum()->Total_Filtr = QStringLiteral("amount > 10");
    w->Command5_click();
    ASSERT_TRUE(w->writeback_prompt_shown());
    w->Command3_click();
    EXPECT_EQ(server_rows(), (QStringList{"1|old|0", "2|имя 2*|20", "3|имя 3*|30"}));
    EXPECT_EQ(waits(QStringLiteral("Изменения вносятся")), 2);
    ASSERT_EQ(boxes_titled(QStringLiteral("Работа с сервером")).size(), 1u);
    EXPECT_EQ(boxes_titled(QStringLiteral("Работа с сервером"))[0].text, "Данные с сервером синхронизированы");
    EXPECT_FALSE(w->writeback_prompt_shown());

    // The same window writes again without a filter: now row 1 goes too, while rows 2 and 3
    // receive the values they already have.
    w->grdlistdocum()->Total_Filtr.clear();
    w->Command5_click();
    w->Command3_click();
    EXPECT_EQ(server_rows(), (QStringList{"1|имя 1*|10", "2|имя 2*|20", "3|имя 3*|30"}));
    EXPECT_TRUE(boxes_titled(QStringLiteral("Ошибка SQL")).empty());
}

TEST_F(ServerWriteBack, AFailingRowStopsTheWriteBackAndLeavesItsStatementInAFile) {
    REQUIRE_PG_SERVER(s);
    tables::Cursor& c = table(QStringLiteral("shown"), 3, QStringLiteral("*"), false, false);
    // The server column is varchar(8) and this text has 15 characters, so the update of row 2 is
    // refused while rows 1 and 3 would be accepted.
    c.go(2);
    c.replace(QStringLiteral("name"), Value::text(QStringLiteral("слишком длинное")));
    c.go_top();
    // Opened without arguments, brow4 takes its server table from a11 and its connection string
    // from a12, so both are set before the window opens.
    core::vars().set(QStringLiteral("a11"), Value::text("dbo." + name));
    core::vars().set(QStringLiteral("a12"), Value::text(connection()));
    tables::session(1).select(QStringLiteral("shown"));
    auto* w = open<browse::brow4>(QStringLiteral("brow4"));
    ASSERT_TRUE(w);
    ASSERT_TRUE(w->server_target());
    w->cmdClose_click();
    w->Command1_click();
    ASSERT_TRUE(w->writeback_prompt_shown());
    QPointer<frmTest2> alive(w);
    w->Command3_click();
    QApplication::processEvents();
    ASSERT_TRUE(alive) << "a failing row keeps the window open although it was asked to close";
    EXPECT_TRUE(w->lexit);
    EXPECT_TRUE(w->writeback_prompt_shown());
    // Nothing is rolled back: row 1 stays written, row 2 failed and row 3 was not sent.
    EXPECT_EQ(server_rows(), (QStringList{"1|имя 1*|10", "2|old|0", "3|old|0"}));
    const auto errors = boxes_titled(QStringLiteral("Ошибка SQL"));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].text.startsWith("ошибка выборки")) << errors[0].text.toStdString();
    ASSERT_FALSE(w->statement_file.isEmpty());
    EXPECT_TRUE(w->statement_file.startsWith(dir.path()));
    QFile f(w->statement_file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const server::Dialect d = db.dialect();
    // The file holds the statement with its parameter names, not the row's values, in code page
    // 1251 and ended by CR LF.
    EXPECT_EQ(f.readAll(), core::to_cp1251(d.update_by_num(
                               "dbo." + name, QStringLiteral("SHOWN"),
                               {QStringLiteral("NUM"), QStringLiteral("NAME"), QStringLiteral("AMOUNT")})) +
                               "\r\n");
    EXPECT_TRUE(boxes_titled(QStringLiteral("Работа с сервером")).empty());
}

TEST_F(ServerWriteBack, NoConnectionStopsAtOnce) {
    REQUIRE_PG_SERVER(s);
    table(QStringLiteral("shown"), 2, QStringLiteral("*"), false, false);
    tables::session(1).select(QStringLiteral("shown"));
    // Only the port is changed, to one where no server is expected to listen, so the failure comes
    // from connecting and not from the table or the statement.
    const QString bad = server::with_connection_value(connection(), "port", "1");
    auto* w = open<browse::brow11>(QStringLiteral("brow11"),
                                   brow11_args(Value::text(bad), Value::text("dbo." + name), Value::logical(false)));
    ASSERT_TRUE(w);
    w->Command5_click();
    w->Command3_click();
    EXPECT_EQ(waits(QStringLiteral("Нет соединения")), 1);
    EXPECT_EQ(boxes_titled(QStringLiteral("Ошибка SQL")).size(), 1u);
    EXPECT_EQ(waits(QStringLiteral("Изменения вносятся")), 0);
    EXPECT_TRUE(w->writeback_prompt_shown());
    EXPECT_EQ(server_rows(), (QStringList{"1|old|0", "2|old|0", "3|old|0"}));
}

TEST_F(ServerWriteBack, EscStopsWithTheRowsBeforeItWritten) {
    REQUIRE_PG_SERVER(s);
    // Adds 17 rows to the three of the setup, so all 20 local rows have a partner on the server.
    ASSERT_TRUE(
        db.execute(QStringLiteral("insert into dbo.%1 select g, 'old', 0 from generate_series(4, 20) g").arg(name)));
    tables::Cursor& c = table(QStringLiteral("shown"), 20, QStringLiteral("*"), false, false);
    tables::RowSet rows(c);
    const std::vector<qint64> view = browse::rows_in_view(c, rows, {});
    // Esc is seen when row 16 is reached.
    auto esc = [](qint64 k, qint64) {
        // The row number counts from 1 and the callback runs before the row is sent, so throwing
        // at 16 leaves rows 1 to 15 written.
        if (k >= 16) throw core::Abandon{};
    };
    EXPECT_THROW(browse::server_write_back(c, rows, view, {"dbo." + name, connection(), {}}, esc), core::Abandon);
    QStringList want;
    for (int i = 1; i <= 20; ++i)
        want << (i < 16 ? QStringLiteral("%1|имя %1*|%2").arg(i).arg(i * 10) : QStringLiteral("%1|old|0").arg(i));
    EXPECT_EQ(server_rows(), want);
    EXPECT_EQ(waits(QStringLiteral("Изменения вносятся")), 15);
}
