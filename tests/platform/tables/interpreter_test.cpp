/*
 * Runs short scripts through split_statements and run_script over a small customer table, then
 * checks the statements cut, the rows reached, the errors reported and the cursors left open.
 * Errors reach a handler set with core::set_reporter while an ErrorScope in Reporting mode is
 * alive: a handler that returns lets the run go on to the next statement, one that throws
 * core::Abandon ends it. Handler, default folder and scan mode are set through free functions
 * rather than on the session, so the code that changes them also puts them back.
 */
#include "table_fixture.h"

#include "core/error.h"
#include "core/paths.h"
#include "core/vars.h"
#include "tables/cursor.h"
#include "tables/interpreter.h"
#include "tables/sql_executor.h"

using tables_test::TableTest;

namespace {

class InterpreterTest : public TableTest {
protected:
    void SetUp() override {
        TableTest::SetUp();
        // Odd num gets korr "60.1" and even num "51", so korr = '51' finds records 2 and 4; the
        // tests below count on these four rows.
        auto& c = s().create_table(path("customer"), {{"num", 'N', 6, 0}, {"korr", 'C', 8}, {"cname", 'C', 10}},
                                   {.alias = "customer", .area = 0});
        for (int i = 1; i <= 4; ++i)
            c.append({core::Value::number(i), core::Value::text(i % 2 ? "60.1" : "51"),
                      core::Value::text(QStringLiteral("имя%1").arg(i))});
    }
    void TearDown() override {
        // Handlers set by the tests capture their locals by reference, so the handler goes before
        // the base teardown can report anything.
        core::set_reporter({});
        TableTest::TearDown();
    }
};

TEST_F(InterpreterTest, SplitsRemarksContinuationsAndClauseLines) {
    auto st = tables::split_statements(
        "* a remark\r"
        "x = 1 && set x\r\n"
        "sele num, korr ;\n"
        "  from customer\n"
        "WHERE korr = '51' && && inside '&&' stays\n"
        "insert into customer (cname)\n"
        "select cname from customer where num = 1\n"
        "s = 'a && b'\n");
    ASSERT_EQ(st.size(), 4u);
    EXPECT_EQ(st[0].line, 2);
    EXPECT_EQ(st[0].text, "x = 1");
    EXPECT_EQ(st[1].line, 3);
    // The semicolon joins the FROM line, while WHERE joins with no semicolon because it opens a
    // clause. The && remark after it is cut, along with the quoted && inside that remark.
    EXPECT_EQ(st[1].text, "sele num, korr from customer WHERE korr = '51'");
    EXPECT_EQ(st[2].text, "insert into customer (cname) select cname from customer where num = 1");
    EXPECT_EQ(st[3].text, "s = 'a && b'");
}

TEST_F(InterpreterTest, RunsTemplateShapedTextToItsResult) {
    const QString text =
        "sele customer\r"
        " =CURSORSETPROP('Buffering', 5, 'customer')\r"
        " UPDATE customer SET korr = '62' FROM customer WHERE num = 2\r"
        "sele customer\r"
        " =TABLEUPDATE(.T.)\r"
        "lim = DATE(2024, 1, 31)\r"
        " sele a.*, b.cname AS other from customer a LEFT JOIN customer b ON a.num = b.num + 1 ;\r"
        "   into table (UNIQUE_NAME()) where a.num <= 3\r";
    // No statement here may fail; since this handler returns, one run shows the line and message
    // of each failure.
    core::set_reporter([](const core::Error& e) { ADD_FAILURE() << e.line() << ": " << e.message().toStdString(); });
    core::ErrorScope reporting(core::ErrorMode::Reporting);
    // INTO TABLE with a bare name lands in the default folder.
    const QString saved = core::default_folder();
    core::set_default_folder(path(QString()));
    auto out = tables::run_script(s(), text);
    core::set_default_folder(saved);
    ASSERT_FALSE(out.result_alias.isEmpty());
    auto& r = s().get(out.result_alias);
    EXPECT_EQ(s().selected()->alias(), r.alias());
    // The join pairs a.num with b.num + 1: record 1 has no partner but LEFT JOIN keeps it, 2 meets
    // 1 and 3 meets 2. Record 4 falls to the WHERE, which leaves three rows.
    EXPECT_EQ(r.reccount(), 3);
    r.go(2);
    // Row 2 carries the '62' written by the UPDATE earlier in the same script, and the name of its
    // partner, record 1.
    EXPECT_EQ(r.value("korr").as_string().trimmed(), "62");
    EXPECT_EQ(r.value("other").as_string().trimmed(), "имя1");
    EXPECT_EQ(core::vars().get("lim").as_qdate(), QDate(2024, 1, 31));
    EXPECT_FALSE(s().get("customer").has_pending());  // committed
}

TEST_F(InterpreterTest, ErrorsGoToTheHandlerWithLineAndText) {
    std::vector<std::pair<int, QString>> seen;
    bool go_on = true;
    core::set_reporter([&](const core::Error& e) {
        seen.emplace_back(e.line(), e.statement());
        if (!go_on) throw core::Abandon{};
    });
    const QString text =
        "a = 1\n"
        "* remark\n"
        "sele nosuch from customer into cursor r\n"
        "b = 2\n";
    core::ErrorScope reporting(core::ErrorMode::Reporting);
    tables::run_script(s(), text);  // Yes: the run goes on
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].first, 3);
    EXPECT_EQ(seen[0].second, "sele nosuch from customer into cursor r");
    EXPECT_EQ(core::vars().get("b").as_double(), 2);

    go_on = false;
    // The first run left b at 2; only after this reset does a 0 at the end prove that the last
    // statement was not reached.
    core::vars().set("b", core::Value::number(0));
    EXPECT_THROW(tables::run_script(s(), text), core::Abandon);  // No: abandoned
    EXPECT_EQ(core::vars().get("b").as_double(), 0);

    // An abandoned run closes the cursors it made, in every session it went to,
    // and keeps what was open before it.
    tables::Session& other = tables::new_session();
    // The second session needs its own customer for p2 to be selected from, and this alias must
    // outlive the abandoned run.
    other.use(path("customer.dbf"), {.alias = "customer", .again = true, .area = 0});
    const QString two_sessions = QStringLiteral(
                                     "sele * from customer into cursor p1\n"
                                     "SET DATASESSION TO %1\n"
                                     "sele * from customer into cursor p2\n"
                                     "sele nosuch from customer into cursor p3\n")
                                     .arg(other.id());
    EXPECT_THROW(tables::run_script(s(), two_sessions), core::Abandon);
    // The script switched sessions before it failed, so the first one is made current again before
    // the other is released.
    s().make_current();
    EXPECT_FALSE(s().used("p1"));
    EXPECT_FALSE(other.used("p2"));
    EXPECT_TRUE(s().used("customer"));
    EXPECT_TRUE(other.used("customer"));
    tables::release_session(other.id());
}

TEST_F(InterpreterTest, RelationsAndRefusedCommands) {
    // The same file is already open as customer, hence again = true.
    s().use(path("customer.dbf"), {.alias = "second", .again = true, .area = 0});
    tables::run_script(s(), "sele customer\nSET RELATION TO num INTO second\n");
    auto& c = s().get("customer");
    EXPECT_EQ(c.relation_target(1).toUpper(), "SECOND");
    tables::run_script(s(), "SET RELATION OFF INTO second");
    EXPECT_TRUE(c.relation_text(1).isEmpty());

    int failures = 0;
    core::set_reporter([&](const core::Error& e) {
        ++failures;
        EXPECT_EQ(e.number(), core::err::syntax);
    });
    core::ErrorScope reporting(core::ErrorMode::Reporting);
    tables::run_script(s(), "RUN rm -rf /\n! ls\nDO prog\n&cmd\nERASE customer.dbf\n");
    // One syntax error for each of the five lines: the handler returns, so a refused command
    // doesn't keep the next from being tried.
    EXPECT_EQ(failures, 5);
}

TEST_F(InterpreterTest, InsertSelectJoinsOnlyAfterTheInsertHead) {
    // The SELECT line joins INSERT INTO t (f); a later "SELECT alias" stays a statement.
    auto st = tables::split_statements(
        " Insert into customer (cname) \r"
        "select cname from customer where (num = 1)\r"
        "SELECT customer\r");
    ASSERT_EQ(st.size(), 2u);
    EXPECT_EQ(st[0].text, "Insert into customer (cname) select cname from customer where (num = 1)");
    EXPECT_EQ(st[1].text, "SELECT customer");
}

TEST_F(InterpreterTest, ReportsTheResultItsSessionAndWhatTheRunOpened) {
    s().create_table(path("other"), {{"num", 'N', 4, 0}}, {.alias = "other", .area = 0})
        .append({core::Value::number(2)});
    // Closed so that the queries have to open the table themselves from the default folder, which
    // puts it among the opened aliases.
    s().close("other");
    const QString saved = core::default_folder();
    core::set_default_folder(path(QString()));
    core::set_reporter([](const core::Error& e) { ADD_FAILURE() << e.message().toStdString(); });
    core::ErrorScope reporting(core::ErrorMode::Reporting);
    tables::Session& second = tables::new_session();
    auto out = tables::run_script(
        s(), QStringLiteral("sele c.* from customer c, other o where c.num = o.num into cursor first\n"
                            "SET DATASESSION TO %1\n"
                            "sele * from other into cursor last\n")
                 .arg(second.id()));
    core::set_default_folder(saved);
    EXPECT_EQ(out.result_alias.toLower(), "last");
    EXPECT_EQ(out.result_session, second.id());
    EXPECT_EQ(out.session, second.id());
    QStringList opened;
    for (const auto& o : out.opened)
        opened << QStringLiteral("%1:%2").arg(o.session == second.id()).arg(o.alias.toLower());
    opened.sort();
    // other appears twice because each session opened its own; customer is absent because it was
    // open before the run.
    EXPECT_EQ(opened, (QStringList{"0:first", "0:other", "1:last", "1:other"}));
    tables::release_session(second.id());
}

TEST_F(InterpreterTest, ScansReportTheRowsTheyRead) {
    // Through SQLite each row read is reported; the engine's own scan
    // reports whole blocks, up to the last row.
    for (bool native : {false, true}) {
        SCOPED_TRACE(native ? "native scan" : "SQLite");
        tables::sql::set_native_scans(native);
        std::vector<std::pair<QString, qint64>> seen;
        qint64 total = 0;
        {
            tables::sql::RowProgressScope progress([&](const QString& alias, qint64 recno, qint64 count) {
                seen.emplace_back(alias.toLower(), recno);
                total = count;
            });
            tables::run_script(s(), "sele * from customer where korr = '51' into cursor r");
        }
        // Put back before the ASSERT, which leaves the test at once when it fails.
        tables::sql::set_native_scans(true);
        // Rows read are counted, not rows matched: the WHERE keeps two, yet SQLite reports records
        // 1 to 4, and the native scan reports once, at record 4.
        ASSERT_EQ(seen.size(), native ? 1u : 4u);
        EXPECT_EQ(seen.front(), std::make_pair(QString("customer"), qint64(native ? 4 : 1)));
        EXPECT_EQ(seen.back().second, 4);
        EXPECT_EQ(total, 4);
        // The next turn makes a cursor of the same name.
        s().close("r");
    }
    // Gone with its scope.
    EXPECT_EQ(tables::sql::row_progress(), nullptr);

    // Esc in the callback stops the statement.
    tables::sql::RowProgressScope stop([](const QString&, qint64 recno, qint64) {
        if (recno >= 2) throw core::Abandon{};  // the native scan reports whole blocks
    });
    EXPECT_THROW(tables::run_script(s(), "sele * from customer into cursor r2"), core::Abandon);
}

}  // namespace
