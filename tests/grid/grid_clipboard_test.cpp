// The clipboard copies, byte for byte: header line, brackets and points,
// memo blank, line breaks inside cells, totals row; the rows of each mode and
// the column copy in num order.

#include "grid/clipboard_text.h"
#include "grid_fixture.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {

using core::Value;
using grid_test::GridTest;
using ui::Answer;

// Opens a small table in a grid and compares the clipboard text with exact strings, tabs and line
// ends included.
class ClipboardTest : public GridTest {
protected:
    // The records hold num 3, 1 and 2 in that order, so record order and num order give different
    // texts and a copy in the wrong order shows up.
    tables::Cursor& make() {
        auto& c = tables::session(1).create_table(
            path("t"),
            {{"num", 'N', 5}, {"name", 'C', 20}, {"amount", 'N', 10, 2}, {"dt", 'D'}, {"note", 'M'}, {"flag", 'L'}},
            {.alias = "t", .area = 0});
        c.append({Value::number(3, 5, 0), Value::text("1,5"), Value::number(1.25, 10, 2),
                  Value::date(QDate(2024, 1, 2)), Value::memo("line1\r\nline2"), Value::logical(true)});
        // Covers the empty cells: no date and an empty memo.
        c.append({Value::number(1, 5, 0), Value::text("оплата, аванс"), Value::number(2.5, 10, 2), Value::empty_date(),
                  Value::memo(""), Value::logical(false)});
        c.append({Value::number(2, 5, 0), Value::text("  "), Value::number(-3.75, 10, 2),
                  Value::date(QDate(2025, 12, 31)), Value::memo(QString(300, u'ж')), Value::logical(false)});
        c.go_top();
        return c;
    }
    grid::smart_grid* shown() {
        auto* w = open("t");
        if (!w) return nullptr;
        grid::smart_grid* g = grid_of(w);
        // Set before the grid settles, for the test that marks rows.
        g->IsMultiSelect = true;
        settle(g);
        return g;
    }
    static QString clip() { return QGuiApplication::clipboard()->text(); }
    static const QString header;
    // Takes the record number, not num: row(1) is the record with num 3. In text a comma becomes a
    // point and brackets go around it, but a blank text stays empty. A memo starts with one blank,
    // and its line break turns into two.
    QString row(int n) const {
        switch (n) {
            case 1: return "3\t[1.5]\t1.25\t02.01.2024\t line1  line2\tT\r\n";
            case 2: return "1\t[оплата. аванс]\t2.50\t\t \tF\r\n";
            default: return "2\t\t-3.75\t31.12.2025\t " + QString(300, u'ж') + "\tF\r\n";
        }
    }
};
const QString ClipboardTest::header = "NUM\tNAME\tAMOUNT\tDT\tNOTE\tFLAG\r\n";

// Mode 1 copies the rows in view, mode 2 the marked rows and mode 3 the current one. The last line
// sums the number fields and leaves the others empty.
TEST_F(ClipboardTest, EachModeByteForByte) {
    tables::Cursor& c = make();
    c.index_on("num", "num");  // shown in num order; copied in record order
    grid::smart_grid* g = shown();
    ASSERT_TRUE(g);
    // Makes record 2 current. Mode 3 copies this record, and after mode 1 the pointer must be back
    // on it.
    g->go_record(2);
    QGuiApplication::clipboard()->setText("before");

    g->copydatatoclipboard(1);
    // The totals are 3 + 1 + 2 = 6 and 1.25 + 2.50 - 3.75 = 0.00.
    EXPECT_EQ(clip(), header + row(1) + row(2) + row(3) + "6\t\t0.00\t\t\t\r\n");
    EXPECT_TRUE(prompts->boxes().back().text.endsWith("записей: 3"));
    EXPECT_EQ(c.recno(), 2);
    EXPECT_EQ(c.order_tag().toLower(), "num");

    g->copydatatoclipboard(3);
    EXPECT_EQ(clip(), header + row(2) + "1\t\t2.50\t\t\t\r\n");
    EXPECT_TRUE(prompts->boxes().back().text.endsWith("записей: 1"));

    // Marked rows, also those the filter hides.
    g->selectrecord(1);
    // Marks go by record number, so records 1 and 3 give num 3 + 2 = 5 and 1.25 - 3.75 = -2.50.
    g->selectrecord(3);
    c.set_filter("num = 1");
    g->reset_rows();
    settle(g);
    g->copydatatoclipboard(2);
    EXPECT_EQ(clip(), header + row(1) + row(3) + "5\t\t-2.50\t\t\t\r\n");
    EXPECT_EQ(c.filter_text(), "num = 1");

    // Mode 1 under the filter: one row.
    g->copydatatoclipboard(1);
    EXPECT_EQ(clip(), header + row(2) + "1\t\t2.50\t\t\t\r\n");
}

TEST_F(ClipboardTest, NoMarksOrNoRowsLeaveTheClipboard) {
    tables::Cursor& c = make();
    grid::smart_grid* g = shown();
    ASSERT_TRUE(g);
    // A known text, so that a copy which should do nothing can be seen to have left it alone.
    QGuiApplication::clipboard()->setText("before");
    g->copydatatoclipboard(2);
    EXPECT_EQ(prompts->current_wait(), "Нет выделенных записей");
    c.set_filter("num > 10");
    g->reset_rows();
    settle(g);
    g->copydatatoclipboard(1);
    EXPECT_EQ(clip(), "before");
    EXPECT_TRUE(prompts->boxes().empty());
}

TEST_F(ClipboardTest, WithoutNumberFieldsNoTotalsRow) {
    auto& c = tables::session(1).create_table(path("t"), {{"name", 'C', 5}, {"dt", 'D'}}, {.alias = "t", .area = 0});
    c.append({Value::text("a"), Value::date(QDate(2024, 5, 6))});
    c.go_top();
    grid::smart_grid* g = shown();
    ASSERT_TRUE(g);
    g->copydatatoclipboard(1);
    EXPECT_EQ(clip(), "NAME\tDT\r\n[a]\t06.05.2024\r\n");
}

TEST_F(ClipboardTest, ColumnCopyInNumOrderUnderTheFilter) {
    tables::Cursor& c = make();
    // Only num and name are given, so amount comes out as 0.00. The name has 52 characters but the
    // field is 20 wide, which leaves twenty x.
    c.append({Value::number(2, 5, 0), Value::text(QString(25, u'x') + QString(25, u'y') + "zz")});
    c.set_filter("num <> 1");
    grid::smart_grid* g = shown();
    ASSERT_TRUE(g);
    // No index is set here, so the num order comes from the copy itself.
    g->txttext9(g->Columns(2)->CurrentControl(), true);
    // num 2 (record 3, then record 4), num 3 (record 1)
    EXPECT_EQ(clip(), "NAME\r\n\r\n" + QString(20, u'x') + "\r\n1,5\r\n");
    EXPECT_TRUE(prompts->boxes().back().text.endsWith("записей: 3"));
    g->txttext9(g->Columns(3)->CurrentControl(), true);
    EXPECT_EQ(clip(), "AMOUNT\r\n-3.75\r\n0.00\r\n1.25\r\n");
}

// Needs no grid, as the values come from a callback. The field is 80 wide and the value has 53
// characters, so the limit of 50 is what cuts off bbb.
TEST(ClipboardText, WideCharacterColumnsGiveTheirFirstFiftyCharacters) {
    const QString v = QString(50, u'a') + "bbb";
    EXPECT_EQ(grid::column_clipboard_text({"TXT", 'C', 80}, 1, [&](qint64) { return Value::text(v); }),
              "TXT\r\n" + QString(50, u'a') + "\r\n");
}

}  // namespace
