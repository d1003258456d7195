#include "table_fixture.h"

#include "core/error.h"
#include "core/paths.h"
#include "core/vars.h"
#include "tables/cursor.h"
#include "tables/interpreter.h"

using tables_test::TableTest;

namespace {

class InterpreterTest : public TableTest {
protected:
    void SetUp() override {
        TableTest::SetUp();
        auto& c = s().create_table(path("customer"), {{"num", 'N', 6, 0}, {"korr", 'C', 8}, {"cname", 'C', 10}},
                                   {.alias = "customer", .area = 0});
        for (int i = 1; i <= 4; ++i)
            c.append({core::Value::number(i), core::Value::text(i % 2 ? "60.1" : "51"),
                      core::Value::text(QStringLiteral("имя%1").arg(i))});
    }
    void TearDown() override {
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
    EXPECT_EQ(r.reccount(), 3);
    r.go(2);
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
    core::vars().set("b", core::Value::number(0));
    EXPECT_THROW(tables::run_script(s(), text), core::Abandon);  // No: abandoned
    EXPECT_EQ(core::vars().get("b").as_double(), 0);
}

TEST_F(InterpreterTest, RelationsAndRefusedCommands) {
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
    EXPECT_EQ(failures, 5);
}

}  // namespace
