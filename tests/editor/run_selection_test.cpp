#include "run_tools_fixture.h"

#include "ui/guard.h"

#include <QFile>

using core::Value;
using run_tools_test::RunToolsTest;

namespace {

class RunSelectionTest : public RunToolsTest {
protected:
    QList<ui::Form*> results() const { return ui::forms().find_by_class(QStringLiteral("brow11")); }
};

TEST_F(RunSelectionTest, QueryResultOpensMaximisedWithTagAndLogRow) {
    // A table file named in FROM that no alias holds: the run opens it, and closes it again.
    tables::Session& s = tables::session(1);
    auto& other = s.create_table(work + QStringLiteral("other.dbf"), {{"num", 'N', 4, 0}, {"x", 'C', 3}},
                                 {.alias = "other", .area = 0});
    for (int i = 3; i >= 1; --i) other.append({Value::number(i), Value::text("x")});
    s.close(QStringLiteral("other"));

    const QString text = QStringLiteral(
        "sele c.num, c.cname from customer c, other o where c.num = o.num and "
        "c.korr = '60.1' into cursor res");
    select_all(text);
    core::set_reporter([](const core::Error& e) { ADD_FAILURE() << e.message().toStdString(); });
    editor::run_selected_query(host);

    ASSERT_EQ(results().size(), 1);
    ui::Form* w = results().front();
    EXPECT_TRUE(w->windowState() & Qt::WindowMaximized);
    EXPECT_EQ(w->data_session(), 1);
    tables::Cursor& res = s.get(QStringLiteral("res"));
    EXPECT_EQ(res.reccount(), 2);
    EXPECT_EQ(res.order_tag().toLower(), "num");
    EXPECT_EQ(core::vars().text("lc_name"), "RES");
    EXPECT_EQ(core::vars().text("a6"), "RES");
    EXPECT_EQ(core::vars().get("indexarr").as_double(), 2);
    EXPECT_EQ(core::vars().get("f_otchetsk").as_array()->at(2).as_string(), "CNAME");
    EXPECT_EQ(core::vars().text("c_form"), ed->name());

    // Only what the run opened is closed: the grid's table and the log stay.
    EXPECT_FALSE(s.used(QStringLiteral("other")));
    EXPECT_TRUE(s.used(QStringLiteral("customer")));
    EXPECT_TRUE(s.used(QStringLiteral("t_proc")));

    // The result window logs its own opening first.
    const auto rows = log_rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_TRUE(rows[0]["proc"].startsWith(QStringLiteral("начало процедуры")));
    EXPECT_EQ(rows[1]["alias"], "RES");
    EXPECT_EQ(rows[1]["proc"], text);  // as typed, without any progress call
    EXPECT_EQ(rows[1]["cod"], "5_");
    EXPECT_EQ(rows[1]["fullpath"], QStringLiteral("активно Содержание\\Раздел"));
    EXPECT_EQ(rows[1]["form"], ed->name() + QStringLiteral(" к"));
    EXPECT_TRUE(rows[1]["razd"].isEmpty());

    // The engine's progress of the scan is drawn by the main window's ponstatus1.
    bool drawn = false;
    for (const auto& r : statuses()) drawn = drawn || r.text.contains(QStringLiteral("работа с файлом "));
    EXPECT_TRUE(drawn);
}

TEST_F(RunSelectionTest, NoResultAndResultsWithoutNumOrInAnotherSession) {
    // An UPDATE makes no table: no window, an empty alias in the log.
    select_all(QStringLiteral("UPDATE customer SET korr = '70' WHERE num = 1"));
    editor::run_selected_query(host);
    EXPECT_TRUE(results().isEmpty());
    ASSERT_EQ(log_rows().size(), 1u);
    EXPECT_TRUE(log_rows()[0]["alias"].isEmpty());

    // A result without num gets no tag and no error.
    core::set_reporter([](const core::Error& e) { ADD_FAILURE() << e.message().toStdString(); });
    select_all(QStringLiteral("sele cname from customer into cursor names"));
    editor::run_selected_query(host);
    ASSERT_EQ(results().size(), 1);
    EXPECT_TRUE(tables::session(1).get(QStringLiteral("names")).order_tag().isEmpty());

    // The editor's own session runs the query, whatever session the main
    // window works in; the window shows the result there.
    tables::Session& other = tables::new_session();
    other.create_table(work + QStringLiteral("pay.dbf"), {{"num", 'N', 4, 0}}, {.alias = "pay", .area = 0})
        .append({Value::number(7)});
    tables::Cursor& other_log =
        other.use(work + QStringLiteral("t_proc.dbf"), {.alias = "t_proc", .again = true, .area = 0});
    ed->set("PageN", Value::number(other.id()));
    select_all(QStringLiteral("sele * from pay into cursor paid"));
    editor::run_selected_query(host);
    ASSERT_EQ(results().size(), 2);
    EXPECT_EQ(results().back()->data_session(), other.id());
    EXPECT_TRUE(other.used(QStringLiteral("paid")));
    EXPECT_TRUE(other.used(QStringLiteral("pay")));  // open before the run
    EXPECT_FALSE(tables::session(1).used(QStringLiteral("paid")));
    other_log.go_bottom();
    EXPECT_EQ(other_log.value("alias").as_string().trimmed().toLower(), "paid");
    tables::release_session(other.id());
}

TEST_F(RunSelectionTest, ProgramRunsInTheEditorSessionAndLogs) {
    select_all(
        QStringLiteral("  =CURSORSETPROP('Buffering', 5, 'customer')\r"
                       " UPDATE customer SET korr = '99' WHERE num = 1\r"
                       "=TABLEUPDATE(.T.)  "));
    editor::run_selected_program(host);
    tables::Cursor& c = tables::session(1).get(QStringLiteral("customer"));
    c.go(1);
    EXPECT_EQ(c.value("korr").as_string().trimmed(), "99");
    EXPECT_FALSE(c.has_pending());
    auto rows = log_rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["alias"], QStringLiteral("Журнал проводок"));
    EXPECT_TRUE(rows[0]["proc"].startsWith(QStringLiteral("сформирована процедура =CURSORSETPROP")));
    EXPECT_TRUE(rows[0]["proc"].endsWith(QStringLiteral("TABLEUPDATE(.T.)")));
    EXPECT_EQ(rows[0]["razd"], "0");
    EXPECT_EQ(rows[0]["cod"], "5_");
    EXPECT_EQ(prompts->current_wait(), QStringLiteral("зафиксировано в реестре"));

    // Russian wording first: the first line is a remark, the next ones run.
    core::set_reporter([](const core::Error& e) { ADD_FAILURE() << e.message().toStdString(); });
    core::vars().declare_public(QStringLiteral("ran"), Value::number(0));
    select_all(QStringLiteral("Проверка остатков\rran = 1"));
    editor::run_selected_program(host);
    EXPECT_EQ(core::vars().get("ran").as_double(), 1);
    core::vars().release(QStringLiteral("ran"));

    // An empty program runs, and is logged.
    ed->box->set_text(QString());
    editor::run_selected_program(host);
    EXPECT_EQ(log_rows().back()["proc"], QStringLiteral("сформирована процедура"));
}

TEST_F(RunSelectionTest, FailingStatementAsksAndYesGoesOnWhileNoAbandons) {
    shell::install_error_handler();
    const QString text = QStringLiteral("a1x = 1\rsele nosuch from customer into cursor r\ra2x = 2");
    core::vars().declare_public(QStringLiteral("a2x"), Value::number(0));

    prompts->expect(QStringLiteral("Ошибка"), ui::Answer::Yes);
    select_all(text);
    editor::run_selected_program(host);
    EXPECT_TRUE(prompts->all_answered());
    EXPECT_EQ(core::vars().get("a2x").as_double(), 2);
    EXPECT_EQ(log_rows().size(), 1u);
    EXPECT_TRUE(QFile::exists(prog + QStringLiteral("ERROR.HST")));

    core::vars().set(QStringLiteral("a2x"), Value::number(0));
    prompts->expect(QStringLiteral("Ошибка"), ui::Answer::No);
    EXPECT_FALSE(ui::guarded([&] { editor::run_selected_query(host); }));
    EXPECT_TRUE(prompts->all_answered());
    EXPECT_EQ(core::vars().get("a2x").as_double(), 0);  // the rest is skipped
    EXPECT_EQ(log_rows().size(), 1u);  // and nothing logged
    EXPECT_TRUE(results().isEmpty());
    for (const char* n : {"a1x", "a2x"}) core::vars().release(QLatin1String(n));
}

}  // namespace

namespace {

// A run abandoned after an earlier statement made a cursor closes that cursor
// too: no stray work table stays open in the session.
TEST_F(RunSelectionTest, AnAbandonedRunLeavesNoCursorOfItsOwn) {
    shell::install_error_handler();
    tables::Session& s = tables::session(1);
    const QString text = QStringLiteral(
        "sele * from customer into cursor part1\r"
        "sele nosuch from part1 into cursor part2");
    prompts->expect(QStringLiteral("Ошибка"), ui::Answer::No);
    select_all(text);
    EXPECT_FALSE(ui::guarded([&] { editor::run_selected_query(host); }));
    EXPECT_TRUE(prompts->all_answered());
    EXPECT_FALSE(s.used(QStringLiteral("part1")));
    EXPECT_FALSE(s.used(QStringLiteral("part2")));
    EXPECT_TRUE(s.used(QStringLiteral("customer")));  // what was open before stays
    EXPECT_TRUE(results().isEmpty());
}

}  // namespace
