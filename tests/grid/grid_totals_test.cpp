// The totals row: sums and counts under the column conditions, the
// fallback when the condition is not valid, and its following of the
// grid's column moves, widths and scrolling.
#include "grid_fixture.h"

#include "core/cancel.h"
#include "grid/itog_grid.h"

#include <QScrollBar>
#include <QTimer>

using core::Value;
using grid_test::GridTest;

TEST_F(GridTest, TotalsSumNumbersAndCountTextsUnderTheColumnConditions) {
    table(10);  // amount = 1.25 * i
    auto* w = open();
    grid::smart_grid* g = grid_of(w);
    const int height_before = g->Height();
    g->setaggregatecolumn(g->Columns(2), true);
    grid::itog_grid* t = g->totals_grid();
    ASSERT_TRUE(t);
    EXPECT_EQ(t->objectName(), "grdlistdocum_grdAgr");
    EXPECT_TRUE(t->isVisible());
    EXPECT_EQ(t->total(2), "68.75");
    EXPECT_EQ(g->Aggregate, "SUM(t.amount) AS SColumn2");
    EXPECT_EQ(g->Height(), height_before);  // the hosts keep the grid's height
    EXPECT_EQ(t->y(), g->y() + g->Height() + 2);
    // The totals cursor holds the values too.
    tables::Cursor* tc = tables::session(1).cursor(g->Name_Summ_Grid);
    ASSERT_TRUE(tc);
    EXPECT_DOUBLE_EQ(tc->value("SColumn2").as_double(), 68.75);
    // Text and date columns count; memo and logical ones get no total.
    for (int i : {1, 3, 4, 5}) g->setaggregatecolumn(g->Columns(i), true);
    EXPECT_EQ(t->total(1), "10");
    EXPECT_EQ(t->total(3), "10");
    EXPECT_EQ(t->total(4), "");
    EXPECT_EQ(t->total(5), "");
    EXPECT_FALSE(g->Columns(4)->ViewColumnAggregate);
    EXPECT_EQ(g->Columns(5)->Aggregate, "");
    // A recount after a new condition gives the filtered rows; the grid's
    // own record filter plays no part.
    g->Columns(2)->Filtr_Value = QStringLiteral("amount > 10");
    g->Columns(1)->Filtr_Value = QStringLiteral("name = 'Лютик'");
    g->cursor()->set_filter(QStringLiteral("amount < 3"));
    g->setaggregatecolumn(g->Columns(2), true);
    EXPECT_EQ(g->Total_Filtr, "name = 'Лютик' AND amount > 10");
    EXPECT_EQ(t->total(2), "11.25");  // row 9 only
    EXPECT_EQ(t->total(1), "1");
    EXPECT_EQ(g->cursor()->filter_text(), "amount < 3");
    // The outer filter joins in.
    g->Outer_Filter = QStringLiteral("amount > 100");
    g->setaggregatecolumn(g->Columns(2), true);
    EXPECT_EQ(t->total(2), "0.00");
    // An OR in a column condition stays under the outer filter: row 1 is outside it.
    g->Columns(1)->Filtr_Value.clear();
    g->Columns(2)->Filtr_Value = QStringLiteral("amount < 2 OR amount > 12");
    g->Outer_Filter = QStringLiteral("amount > 5");
    g->setaggregatecolumn(g->Columns(2), true);
    EXPECT_EQ(t->total(2), "12.50");  // row 10 only
    g->Outer_Filter.clear();
    // Hiding every total removes the row and gives the grid its height back.
    g->clearaggregate();
    EXPECT_EQ(g->totals_grid(), nullptr);
    EXPECT_EQ(g->Height(), height_before);
    EXPECT_FALSE(g->Columns(2)->ViewColumnAggregate);
}

TEST_F(GridTest, AnInvalidConditionCountsAllRowsAndSaysSo) {
    table(4);
    auto* w = open();
    grid::smart_grid* g = grid_of(w);
    g->Columns(2)->Filtr_Value = QStringLiteral("amount +");  // not an expression
    g->setaggregatecolumn(g->Columns(2), true);
    ASSERT_TRUE(g->totals_grid());
    EXPECT_EQ(g->totals_grid()->total(2), "12.50");
    EXPECT_FALSE(g->totals_grid()->toolTip().isEmpty());
    bool said = false;
    for (const auto& r : prompts->records())
        said |= r.kind == ui::ScriptedPrompts::Record::Wait && r.text.contains(QStringLiteral("без фильтра"));
    EXPECT_TRUE(said);
    g->Columns(2)->Filtr_Value = QStringLiteral("amount");  // not logical
    g->setaggregatecolumn(g->Columns(2), true);
    EXPECT_EQ(g->totals_grid()->total(2), "12.50");
    g->Columns(2)->Filtr_Value = QStringLiteral("amount > 2");
    g->setaggregatecolumn(g->Columns(2), true);
    EXPECT_EQ(g->totals_grid()->total(2), "11.25");
    EXPECT_TRUE(g->totals_grid()->toolTip().isEmpty());
}

TEST_F(GridTest, SwitchingTheLastTotalOffRemovesTheRow) {
    table(3);
    auto* w = open();
    grid::smart_grid* g = grid_of(w);
    g->setaggregatecolumn(g->Columns(2));
    ASSERT_TRUE(g->totals_grid());
    g->setaggregatecolumn(g->Columns(2));  // shown and not kept: off
    EXPECT_EQ(g->totals_grid(), nullptr);
    // A column whose total does not fit its type alone: no row at all.
    g->setaggregatecolumn(g->Columns(5), true);
    EXPECT_EQ(g->totals_grid(), nullptr);
    // All columns at once: the ones that can total.
    g->setaggregatecolumnall(nullptr, true);
    ASSERT_TRUE(g->totals_grid());
    EXPECT_TRUE(g->Columns(1)->ViewColumnAggregate);
    EXPECT_TRUE(g->Columns(3)->ViewColumnAggregate);
    EXPECT_FALSE(g->Columns(4)->ViewColumnAggregate);
    EXPECT_EQ(g->totals_grid()->total(2), "7.50");
}

TEST_F(GridTest, TotalsFollowColumnMovesWidthsAndScrolling) {
    table(3);
    auto* w = open(QStringLiteral("t"), QSize(500, 400));
    grid::smart_grid* g = grid_of(w);
    for (grid::SColumn* c : g->columns()) c->set_Width(150);
    g->setaggregatecolumn(g->Columns(2), true);
    grid::itog_grid* t = g->totals_grid();
    ASSERT_TRUE(t);
    QHeaderView* th = t->horizontalHeader();
    EXPECT_EQ(th->sectionSize(1), 150);
    // A drag of column 2 to the front: the totals column goes with it.
    g->horizontalHeader()->moveSection(1, 0);
    EXPECT_EQ(th->visualIndex(1), 0);
    EXPECT_EQ(th->visualIndex(0), 1);
    // The user widens the front column: the totals column in that place follows.
    g->horizontalHeader()->resizeSection(1, 210);
    EXPECT_EQ(th->sectionSize(1), 210);
    // Scrolling sideways moves the totals by as many columns.
    g->horizontalScrollBar()->setValue(2);
    QApplication::processEvents();
    EXPECT_EQ(t->horizontalScrollBar()->value(), g->horizontalScrollBar()->value());
    EXPECT_EQ(t->first_visible_column(), g->LeftColumn());
    // The active column's totals cell is highlighted.
    g->setCurrentIndex(g->grid_model()->index(0, 2));
    EXPECT_EQ(t->column_color(3), QColor(160, 255, 255));
    EXPECT_EQ(t->column_color(2), QColor(255, 255, 255));
    g->setCurrentIndex(g->grid_model()->index(0, 1));
    EXPECT_EQ(t->column_color(2), QColor(160, 255, 255));
    EXPECT_EQ(t->column_color(3), QColor(255, 255, 255));
}

TEST_F(GridTest, ClosingTheWindowTakesTheTotalsCursorAndLeavesTheTable) {
    table(3);
    auto* w = open();
    grid::smart_grid* g = grid_of(w);
    w->close();  // no totals were shown: nothing else may close
    QApplication::processEvents();
    EXPECT_TRUE(tables::session(1).used("t"));
    w = open();
    g = grid_of(w);
    g->setaggregatecolumn(g->Columns(2), true);
    const QString totals = g->Name_Summ_Grid;
    ASSERT_TRUE(tables::session(1).used(totals));
    w->close();
    QApplication::processEvents();
    EXPECT_FALSE(tables::session(1).used(totals));
    EXPECT_TRUE(tables::session(1).used("t"));
}

namespace {
// Presses Esc when the recount's wait message shows.
class EscOnRecount : public ui::ScriptedPrompts {
public:
    void wait(const QString& text, double timeout_s) override {
        ui::ScriptedPrompts::wait(text, timeout_s);
        if (text == QStringLiteral("ждите, идет пересчет итоговых значений")) core::request_cancel();
    }
};
}  // namespace

TEST_F(GridTest, EscStopsTheRecountAndLeavesTheTableAsItWas) {
    auto& c = tables::session(1).create_table(path("n"), {{"who", 'C', 10, 0, true}, {"sum", 'N', 10, 2}},
                                              {.alias = "n", .area = 0});
    c.append({Value::text("a"), Value::number(1)});
    c.append({Value::null('C'), Value::number(2)});
    c.index_on("sum", "sum", true);
    c.set_filter(QStringLiteral("sum > 0"));
    auto* w = open(QStringLiteral("n"));
    grid::smart_grid* g = grid_of(w);
    // Counts of a column that holds nulls leave the nulls out.
    g->setaggregatecolumn(g->Columns(1), true);
    ASSERT_TRUE(g->totals_grid());
    EXPECT_EQ(g->totals_grid()->total(1), "1");
    g->clearaggregate();
    auto esc = std::make_shared<EscOnRecount>();
    ui::set_prompts(esc);
    core::set_cancel_handler([] { return true; });
    g->setaggregatecolumn(g->Columns(1), true);
    core::set_cancel_handler({});
    core::clear_cancel();
    EXPECT_EQ(g->totals_grid(), nullptr);  // stopped: no totals row
    EXPECT_EQ(c.filter_text(), "sum > 0");
    EXPECT_EQ(c.order_tag(), "SUM");
    EXPECT_TRUE(c.descending());
}

namespace {

// who C20 (null on every 11th), amt N10,2 (null on every 13th), dt D (null
// on every 17th); Cyrillic names in both cases; every 9th record deleted.
tables::Cursor& kept_table(const QString& file) {
    auto& c = tables::session(1).create_table(
        file, {{"who", 'C', 20, 0, true}, {"amt", 'N', 10, 2, true}, {"dt", 'D', 0, 0, true}},
        {.alias = "k", .area = 0});
    static const char* words[] = {"ООО Ромашка", "ооо ромашка", "Лютик", "ЗАО Ёлка", "romashka"};
    tables::Cursor::Appender app(c);
    for (int i = 1; i <= 3000; ++i)
        app.add({i % 11 == 0 ? Value::null('C') : Value::text(QString::fromUtf8(words[i % 5])),
                 i % 13 == 0 ? Value::null('N') : Value::number(i * 0.5, 10, 2),
                 i % 17 == 0 ? Value::null('D') : Value::date(QDate(2024, 1, 1).addDays(i % 300))});
    app.flush();
    for (int i = 4; i <= 3000; i += 9) {
        c.go(i);
        c.delete_record();
    }
    c.go_top();
    return c;
}

// COUNT(who), SUM(amt), COUNT(dt) over the records the cursor shows under
// the condition, walking it through the interpreter.
std::vector<QString> walked_totals(tables::Cursor& c, const QString& condition) {
    const QString saved = c.filter_text();
    const QString tag = c.order_tag();
    c.set_order(QString());
    c.set_filter(condition);
    double who = 0, amt = 0, dt = 0;
    for (c.go_top(); !c.eof(); c.skip()) {
        who += c.field_value(0).is_null() ? 0 : 1;
        amt += c.field_value(1).is_null() ? 0 : c.field_value(1).as_double();
        dt += c.field_value(2).is_null() ? 0 : 1;
    }
    c.set_filter(saved);
    c.set_order(tag);
    return {QString::number(who, 'f', 0), QString::number(amt, 'f', 2), QString::number(dt, 'f', 0)};
}

}  // namespace

// The totals under a kept condition (column conditions, the outer filter,
// the relation, memory variables) agree with the interpreter's walk over
// nulls, deleted records and Cyrillic case folding; all columns count once.
TEST_F(GridTest, TotalsUnderAKeptConditionAgreeWithTheInterpreter) {
    auto& c = kept_table(path("k"));
    c.index_on("who", "who");
    auto& p = tables::session(1).create_table(path("p"), {{"code", 'C', 20}}, {.alias = "p", .area = 0});
    p.append({Value::text(QString::fromUtf8("ооо ромашка"))});
    core::vars().set("m_lim", Value::number(600));
    auto* w = open(QStringLiteral("k"));
    grid::smart_grid* g = grid_of(w);
    struct Case {
        const char* column;  // condition kept on column 1
        const char* outer;
        bool relation;
        const char* expect;  // the whole condition, for the interpreter
    } cases[] = {
        {"LIKE([*РОМАШКА*],UPPER(who))", "", false, "LIKE([*РОМАШКА*],UPPER(who))"},
        {"LIKE([*ЁЛКА*],UPPER(who))", "amt > m_lim", false, "LIKE([*ЁЛКА*],UPPER(who)) AND amt > m_lim"},
        {"ISNULL(dt) OR amt < 100", "!ISNULL(who)", false, "(ISNULL(dt) OR amt < 100) AND !ISNULL(who)"},
        {"", "", true, "who='ооо ромашка         '"},
        {"amt > m_lim", "", true, "amt > m_lim AND who='ооо ромашка         '"},
    };
    for (const Case& k : cases) {
        g->Columns(1)->Filtr_Value = QString::fromUtf8(k.column);
        g->Outer_Filter = QString::fromUtf8(k.outer);
        if (k.relation) {
            p.set_relation("code", "k");
            p.go_top();
        } else {
            p.clear_relations();
        }
        const size_t before = prompts->records().size();
        g->setaggregatecolumnall(nullptr, true);
        int counts = 0;
        for (size_t i = before; i < prompts->records().size(); ++i)
            counts += prompts->records()[i].text == QStringLiteral("ждите, идет пересчет итоговых значений");
        EXPECT_EQ(counts, 1) << k.expect;
        ASSERT_TRUE(g->totals_grid()) << k.expect;
        const auto want = walked_totals(c, QString::fromUtf8(k.expect));
        EXPECT_EQ(g->totals_grid()->total(1), want[0]) << k.expect;
        EXPECT_EQ(g->totals_grid()->total(2), want[1]) << k.expect;
        EXPECT_EQ(g->totals_grid()->total(3), want[2]) << k.expect;
        EXPECT_EQ(c.order_tag(), "WHO");
    }
    p.clear_relations();
    core::vars().release("m_lim");
}

namespace {
// Runs f from a timer posted before the count: it fires only when the
// count lets the window's events through.
struct DuringCount {
    bool fired = false;
    explicit DuringCount(std::function<void()> f) {
        QTimer::singleShot(0, [this, f] {
            fired = true;
            f();
        });
    }
};
}  // namespace

TEST_F(GridTest, TheWindowAnswersWhileTotalsCountAndEscStopsTheCount) {
    auto& c = kept_table(path("k"));
    c.index_on("amt", "amt", true);
    c.set_filter(QStringLiteral("amt > 0"));
    auto* w = open(QStringLiteral("k"));
    grid::smart_grid* g = grid_of(w);
    g->Columns(1)->Filtr_Value = QStringLiteral("LIKE([*РОМАШКА*],UPPER(who))");
    g->go_record(10);
    const qint64 at = c.recno();
    // While the count runs the table is as the window left it and no
    // totals cursor is there yet; the row comes when the count ends.
    QString filter_seen, order_seen;
    bool totals_seen = true;
    DuringCount answer([&] {
        filter_seen = c.filter_text();
        order_seen = c.order_tag();
        totals_seen = tables::session(1).used(g->Name_Summ_Grid);
    });
    g->setaggregatecolumn(g->Columns(2), true);
    EXPECT_TRUE(answer.fired);
    EXPECT_EQ(filter_seen, "amt > 0");
    EXPECT_EQ(order_seen, "AMT");
    EXPECT_FALSE(totals_seen);
    ASSERT_TRUE(g->totals_grid());
    EXPECT_EQ(g->totals_grid()->total(2), walked_totals(c, QStringLiteral("LIKE([*РОМАШКА*],UPPER(who))"))[1]);
    // Esc pressed during the count: no totals row, no totals cursor, the
    // table's filter, order and record as they were.
    const QString before = g->Name_Summ_Grid;
    core::set_cancel_handler([] { return true; });
    DuringCount esc([] { core::request_cancel(); });
    g->setaggregatecolumn(g->Columns(2), true);
    core::set_cancel_handler({});
    core::clear_cancel();
    EXPECT_TRUE(esc.fired);
    EXPECT_EQ(g->totals_grid(), nullptr);
    EXPECT_FALSE(tables::session(1).used(before));
    EXPECT_FALSE(tables::session(1).used(g->Name_Summ_Grid));
    EXPECT_EQ(c.filter_text(), "amt > 0");
    EXPECT_EQ(c.order_tag(), "AMT");
    EXPECT_TRUE(c.descending());
    EXPECT_EQ(c.recno(), at);
}
