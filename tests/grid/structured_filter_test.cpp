// The structured column filter: its seven modes on each type, the header
// colours that mark it, and the joining of all columns' conditions.
#include "filter_fixture.h"
#include "grid_fixture.h"

#include "grid/scolumn.h"
#include "grid/structured_filter.h"

using grid::structured_condition;
using grid::structured_field;
using grid::structured_filter;
using grid_test::FilterTable;
using grid_test::GridTest;

namespace {

// One case of the table below: the field description and the filter settings go in, and rows holds
// the numbers of the table rows the condition must keep. An empty rows without no_condition still
// expects a condition, one that matches nothing, as "стол стул" joined by AND does.
struct Case {
    const char* field;
    char type;
    int width, decimals;
    int mode;
    const char* from;
    const char* to;
    // 1 joins the words of from by AND, 2 by OR.
    int join;
    std::vector<int> rows;  // empty with no_condition: the filter gives none
    bool no_condition = false;
};

}  // namespace

TEST_F(FilterTable, StructuredModesKeepTheRowsTheyName) {
    // Modes 2 and 3 split the twelve rows between them: 3 keeps row 6, 2 the other eleven. A range
    // bound of 0 still counts when the other bound is not zero, and "2,5" is read with a decimal
    // comma.
    const std::vector<Case> cases = {
        {"name", 'C', 30, 0, 1, "стол", "", 1, {}, true},
        {"name", 'C', 30, 0, 2, "", "", 1, {1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12}},
        {"name", 'C', 30, 0, 3, "", "", 1, {6}},
        {"name", 'C', 30, 0, 4, "ооо", "", 1, {4}},
        {"name", 'C', 30, 0, 4, "стол", "", 1, {1}},  // whole words: not "Столб"
        {"name", 'C', 30, 0, 4, "стол стул", "", 2, {1, 2}},  // OR
        {"name", 'C', 30, 0, 4, "стол стул", "", 1, {}},  // AND
        {"name", 'C', 30, 0, 4, "[о'брайен]", "", 1, {7}},  // brackets become blanks; quotes stay literal
        {"name", 'C', 30, 0, 5, "сто*", "", 1, {1, 3}},
        {"name", 'C', 30, 0, 5, "ом", "", 1, {4}},
        {"name", 'C', 30, 0, 5, "*", "", 1, {}, true},
        {"name", 'C', 30, 0, 6, "ст", "", 1, {4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {"name", 'C', 30, 0, 7, "", "", 1, {}, true},
        {"amount", 'N', 12, 2, 4, "10", "", 1, {1}},
        {"amount", 'N', 12, 2, 4, "0", "", 1, {}, true},
        {"amount", 'N', 12, 2, 5, "5", "", 1, {2, 4, 6, 7, 11}},  // contained in the number's text
        {"amount", 'N', 12, 2, 7, "10", "25", 1, {1, 2, 3, 7}},
        {"amount", 'N', 12, 2, 7, "0", "2,5", 1, {5, 6, 10, 11}},
        {"day", 'D', 8, 0, 4, "15.06.2015", "", 1, {4}},
        {"day", 'D', 8, 0, 7, "01.01.2020", "31.03.2020", 1, {1, 2, 11, 12}},
        {"day", 'D', 8, 0, 5, "2015", "", 1, {4, 7, 9}},
        {"stamp", 'T', 8, 0, 4, "15.01.2020 10:30:00", "", 1, {1}},
        {"flag", 'L', 1, 0, 4, "T", "", 1, {}, true},
    };
    for (const Case& k : cases) {
        structured_filter f{k.mode, QString::fromUtf8(k.from), QString::fromUtf8(k.to), k.join, true};
        const QString cond = structured_condition(f, structured_field{k.field, k.type, k.width, k.decimals});
        // All cases share the same assertion lines, so the trace is what tells which case and
        // which condition text failed.
        SCOPED_TRACE(std::string(k.field) + " mode " + std::to_string(k.mode) + " " + k.from + " -> " +
                     cond.toStdString());
        if (k.no_condition) {
            EXPECT_TRUE(cond.isEmpty());
            continue;
        }
        // An empty condition must not reach rows(), which needs something to evaluate.
        ASSERT_FALSE(cond.isEmpty());
        EXPECT_EQ(rows(cond), k.rows);
        // A condition of words joined by OR carries its own brackets. It is later joined to other
        // columns by "and", which binds tighter: without brackets, a or b and c would keep every
        // row where a holds.
        if (k.join != 1) {
            EXPECT_TRUE(cond.startsWith('(') && cond.endsWith(')'));
        }
    }
}

TEST(StructuredFilter, HeaderLooksFilteredOnlyWhenTheFilterSaysSomething) {
    struct Look {
        int mode;
        const char* from;
        const char* to;
        char type;
        bool filtered;
    };
    // Modes 2 and 3 need no value, and mode 1 ignores the ones it has. For a number, "0" counts as
    // blank in mode 4 but is a text to look for in mode 5. In mode 7 one bound is enough, and a
    // text that is no date leaves a date column unfiltered.
    const Look looks[] = {{1, "x", "y", 'C', false},        {2, "", "", 'C', true},    {3, "", "", 'N', true},
                          {4, "", "", 'C', false},          {4, "a", "", 'C', true},   {7, "", "", 'C', false},
                          {7, "", "b", 'C', true},          {4, "0", "", 'N', false},  {4, "3", "", 'N', true},
                          {5, "0", "", 'N', true},          {7, "0", "0", 'N', false}, {4, "xx", "", 'D', false},
                          {4, "01.02.2020", "", 'D', true}, {4, "x", "", 'L', false}};
    for (const Look& l : looks) {
        structured_filter f{l.mode, QString::fromUtf8(l.from), QString::fromUtf8(l.to), 1, true};
        EXPECT_EQ(grid::structured_filtered_look(f, l.type), l.filtered) << l.mode << " " << l.from << " " << l.type;
    }
    EXPECT_FALSE(grid::structured_filtered_look(structured_filter{}, 'C'));  // never written
}

TEST_F(GridTest, StructuredFiltersOfAllColumnsJoinAndPaintTheirHeaders) {
    table(4);
    auto* g = grid_of(open());
    EXPECT_EQ(g->filter_get(), "");  // never set
    EXPECT_EQ(g->column_fieldtype(g->Columns(2)), 'N');
    g->column_filter_set(g->Columns(1), 4, "Лютик", "");
    EXPECT_EQ(g->Columns(1)->SHeader1->BackColor(), QColor(100, 128, 192));
    EXPECT_EQ(g->Columns(1)->SHeader1->ForeColor(), QColor(255, 255, 255));
    // Join 2 makes "1 5" a bracketed OR group, which is why the joined text must contain " and (".
    g->column_filter_set(g->Columns(2), 5, "1 5", "", core::Value::number(2));
    const QString all = g->filter_get();
    EXPECT_TRUE(all.contains(" and (")) << all.toStdString();
    // This is a second call to filter_get: the text is built anew and not added to, so the first
    // column's value, now in capitals, still occurs once.
    EXPECT_EQ(g->filter_get().count("ЛЮТИК"), 1);
    // The structured filter stays out of the grid's own filter.
    EXPECT_TRUE(g->Total_Filtr.isEmpty());
    g->PrimFilter = QStringLiteral("t.amount>0");
    EXPECT_TRUE(g->filter_get().startsWith("t.amount>0 and "));
    // Clearing drops the column conditions and their header colours but leaves PrimFilter, which
    // is then the whole result.
    g->filter_clear();
    EXPECT_EQ(g->filter_get(), "t.amount>0");
    EXPECT_EQ(g->Columns(1)->SHeader1->BackColor(), QColor(212, 208, 200));
    g->column_filter_set(g->Columns(2), 4, "0", "");  // no condition, default colours
    EXPECT_EQ(g->Columns(2)->SHeader1->BackColor(), QColor(212, 208, 200));
}
