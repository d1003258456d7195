// The report builder of the browse windows: the definition it writes from
// what the grid shows, plan2 and the hand-off to the previewer, what a report
// leaves behind (nothing), and the design variant with its "save as".
#include "report_fixture.h"

#include <algorithm>
#include <cstring>

#include "core/codepage.h"
#include "core/error.h"
#include "report/designer_window.h"
#include "report/preview_window.h"
#include "grid/grid_window.h"
#include "grid/itog_grid.h"
#include "support/esc_at_poll.h"
#include "tables/row_set.h"

#include <QTableView>
#include <QTableWidget>

using namespace report_test;

namespace {

// The readers take a field by its name and convert it to the type the checks compare. text() trims
// nothing itself, so the checks on PLATFORM and UNIQUEID trim, while those on EXPR compare the
// text as it stands.
double num(const Record& r, const char* f) { return r.value(QLatin1String(f)).as_double(); }
QString text(const Record& r, const char* f) { return r.value(QLatin1String(f)).as_string(); }
bool flag(const Record& r, const char* f) { return r.value(QLatin1String(f)).as_bool(); }

// Writes the definition as one line of type/code pairs in file order, so a single comparison
// checks the number, kinds and order of the records: "9/1 6/0" is a record with OBJTYPE 9 and
// OBJCODE 1, then one with 6 and 0.
QString kinds(const std::vector<Record>& recs) {
    QStringList out;
    for (const Record& r : recs) out << QStringLiteral("%1/%2").arg(num(r, "OBJTYPE")).arg(num(r, "OBJCODE"));
    return out.join(u' ');
}

// The records of one kind (OBJTYPE) inside the band with OBJCODE `band`.
std::vector<Record> in_band(const std::vector<Record>& recs, int band, int type) {
    std::vector<Record> out;
    // A record belongs to the last band record above it, so the scan depends on file order. Before
    // the first band no band is current, and -1 keeps the report's header record out of the bands
    // asked for.
    int at = -1;
    for (const Record& r : recs) {
        // The current band changes before the test below, so a band record counts as part of its
        // own band. Asking for frx_band therefore gives the band record itself, from which its
        // height is read.
        if (int(num(r, "OBJTYPE")) == report::frx_band) at = int(num(r, "OBJCODE"));
        if (at == band && int(num(r, "OBJTYPE")) == type) out.push_back(r);
    }
    return out;
}

// Runs the expression after the report is over, when plan2 is closed again. It therefore serves
// the title, the captions and the totals, which still give their value then; a cell such as
// plan2.amount is compared as text.
QString evaluated(const Record& r) { return tables::evaluate(text(r, "EXPR"), &tables::session(1)).as_string(); }

}  // namespace

// The scale is 10000 units to 96 pixels. Three pixels make 312.5 and give 312; minus three give
// -312, not the -313 that rounding down would give. The whole-number positions in the tests below
// depend on this cut.
TEST(Pixel2frx, CutsTowardsZero) {
    const std::pair<double, qint64> cases[] = {{1, 104}, {2, 208}, {3, 312},   {-3, -312},
                                               {4, 416}, {6, 625}, {30, 3125}, {96, 10000}};
    for (auto [px, units] : cases) EXPECT_EQ(reports::tarreport::pixel2frx(px), units) << px;
}

TEST_F(ReportTest, TheDefinitionFollowsTheColumnsOnScreen) {
    table(3);
    auto* w = open_window();
    ASSERT_TRUE(w && builder(w));
    grid::smart_grid* g = w->grdlistdocum();
    // Shown: amount (moved to the front), name, flag, d; num hidden.
    g->Columns(1)->set_Visible(false);
    // Columns keep their number when they move: Columns(3) is still amount after it has gone to
    // the front, so the widths and settings below reach the right columns.
    g->Columns(3)->set_ColumnOrder(1);
    // The widths add up to 90 + 120 + 40 + 80 = 330 pixels, which convert to exactly 34375 units,
    // while 40 and 80 on their own leave a fraction that is cut off.
    g->Columns(3)->set_Width(90);
    g->Columns(2)->set_Width(120);
    g->Columns(4)->set_Width(40);
    g->Columns(5)->set_Width(80);
    g->set_RowHeight(17);
    g->Columns(3)->Alignment = 1;
    g->Columns(2)->FontBold = true;
    // One header gets an alignment of its own: the 4 has to come out as OFFSET 0, while the other
    // three captions have OFFSET 2.
    g->Columns(2)->SHeader1->Alignment = 4;
    g->Columns(2)->Caption_Original_Assign(QStringLiteral("Имя \"клиента\""));
    // Quotation marks, apostrophes and brackets stand in one title, and the caption has blanks
    // around it. The report must give the text back exactly, without the outer blanks, so the
    // expression is evaluated below instead of being compared as text.
    const QString title = QStringLiteral("Касса \"главная\" 'за' [год]");
    w->set_caption(QStringLiteral("  ") + title + QStringLiteral(" "));
    g->doreport(0);

    ASSERT_EQ(seen().runs, 1);
    const std::vector<Record>& d = seen().definition;
    // After the band record come the two upper rules and the left edge, then for each column its
    // caption and the vertical line at its right, and last the two lower rules. That makes 3 + 4 +
    // 2 = 9 lines, and the indexes into rules further down rest on this order.
    QString header_band = QStringLiteral("9/1 6/0 6/0 6/0");
    for (int i = 0; i < 4; ++i) header_band += QStringLiteral(" 8/0 6/0");
    // The detail band alternates a frame (7/4) with its field (8/0), one pair per shown column.
    // The band 9/7 after it is empty, and the summary 9/8 holds two fields.
    QString detail_band = QStringLiteral("9/4");
    for (int i = 0; i < 4; ++i) detail_band += QStringLiteral(" 7/4 8/0");
    EXPECT_EQ(kinds(d), QStringLiteral("1/53 9/0 8/0 ") + header_band + QStringLiteral(" 6/0 6/0 ") + detail_band +
                            QStringLiteral(" 9/7 9/8 8/0 8/0"));
    // Every record names its platform and its own unique id.
    QSet<QString> ids;
    for (const Record& r : d) {
        EXPECT_EQ(text(r, "PLATFORM").trimmed(), "WINDOWS");
        ids.insert(text(r, "UNIQUEID").trimmed());
    }
    // A set drops repeats, so equal sizes prove that no two records share an id.
    EXPECT_EQ(ids.size(), qsizetype(d.size()));

    const Record& head = d[0];
    EXPECT_EQ(text(head, "EXPR"), "ORIENTATION=2\r\nPAPERSIZE=9\r\nCOPIES=1\r\n");
    EXPECT_EQ(text(head, "UNIQUEID").trimmed(), builder(w)->uniqueid);
    EXPECT_EQ(num(head, "VPOS"), 1);
    EXPECT_EQ(num(head, "WIDTH"), -1);
    EXPECT_EQ(text(head, "FONTFACE"), "Courier New");
    EXPECT_EQ(num(head, "FONTSIZE"), 10);
    EXPECT_EQ(num(head, "RULER"), 3);
    EXPECT_EQ(num(head, "GRIDV"), 12);
    EXPECT_TRUE(flag(head, "GRID"));

    const double W = 34375;  // 330 pixels
    const Record& t = d[2];
    EXPECT_EQ(evaluated(t), title) << text(t, "EXPR").toStdString();
    // Values with a third of a unit are compared within a thousandth. Whole units, and halves such
    // as 9270.5 further down, are exact in a double and are compared for equality.
    EXPECT_NEAR(num(t, "VPOS"), 6833.333, 1e-3);
    EXPECT_EQ(num(t, "HPOS"), 250);
    EXPECT_NEAR(num(t, "HEIGHT"), 6145.833, 1e-3);
    EXPECT_EQ(num(t, "WIDTH"), W);
    EXPECT_EQ(text(t, "FONTFACE"), "Arial");
    EXPECT_EQ(num(t, "FONTSIZE"), 9);
    EXPECT_EQ(num(t, "FONTSTYLE"), 1);
    EXPECT_EQ(num(t, "RESOID"), 204);
    EXPECT_EQ(text(t, "FILLCHAR"), "C");

    // Page header: 3125 + 416 high; the captions between double rules.
    EXPECT_EQ(num(d[3], "HEIGHT"), 3541);
    const auto captions = in_band(d, report::band_page_header, report::frx_field);
    ASSERT_EQ(captions.size(), 4u);
    const QString names[] = {QStringLiteral("AMOUNT"), QStringLiteral("Имя \"клиента\""), QStringLiteral("FLAG"),
                             QStringLiteral("D")};
    // A caption starts two pixels (208 units) right of its column's edge and is four pixels
    // narrower than the column: the first stands at 250 + 208 = 458 and has 90 - 4 = 86 pixels,
    // which make 8958.33 and are cut to 8958.
    const double caption_left[] = {458, 9833, 22333, 26499}, caption_width[] = {8958, 12083, 3750, 7916};
    const int caption_offset[] = {2, 0, 2, 2};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(evaluated(captions[i]), names[i]);
        EXPECT_EQ(num(captions[i], "VPOS"), 9270.5);
        EXPECT_EQ(num(captions[i], "HPOS"), caption_left[i]);
        EXPECT_EQ(num(captions[i], "WIDTH"), caption_width[i]);
        EXPECT_EQ(num(captions[i], "HEIGHT"), 3125);
        EXPECT_EQ(num(captions[i], "OFFSET"), caption_offset[i]);
        EXPECT_EQ(num(captions[i], "RESOID"), 1);
        EXPECT_TRUE(flag(captions[i], "SUPOVFLOW"));
    }
    const auto rules = in_band(d, report::band_page_header, report::frx_line);
    ASSERT_EQ(rules.size(), 9u);
    // The rules of a pair lie two pixels (208 units) apart. The captions fill the 30 pixels
    // between the inner two, 9270.5 + 3125 = 12395.5, and the last rule follows at 12603.5.
    const double rule_top[] = {9062.5, 9270.5}, rule_bottom[] = {12395.5, 12603.5};
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(num(rules[i], "VPOS"), rule_top[i]);
        EXPECT_EQ(num(rules[7 + i], "VPOS"), rule_bottom[i]);
        // Indexes 0 and 1 are the upper pair and 7 and 8 the lower one; 2 to 6 are the vertical
        // lines checked next.
        for (size_t k : {i, 7 + i}) {
            EXPECT_EQ(num(rules[k], "OFFSET"), 1);
            EXPECT_EQ(num(rules[k], "WIDTH"), W);
            EXPECT_NEAR(num(rules[k], "HEIGHT"), 104.167, 1e-3);
        }
    }
    // An edge is the one before plus the converted width of the column, cut per column: 250 + 9375
    // = 9625, + 12500 = 22125, + 4166 = 26291, + 8333 = 34624. The last edge is thus one unit
    // short of 250 + 34375, where the horizontal rules end.
    const double vertical_left[] = {250, 9625, 22125, 26291, 34624};
    for (size_t i = 0; i < 5; ++i) {
        const Record& v = rules[2 + i];
        // In these line records OFFSET gives the direction, 0 for vertical and 1 for horizontal,
        // whereas in the fields it follows the alignment.
        EXPECT_EQ(num(v, "OFFSET"), 0);
        EXPECT_EQ(num(v, "HPOS"), vertical_left[i]);
        EXPECT_EQ(num(v, "HEIGHT"), 3125);
        EXPECT_EQ(num(v, "PENPAT"), 8);
        EXPECT_EQ(num(v, "PENRED"), -1);
    }

    // Detail: one framed cell per shown column; the logical one prints + or -.
    const auto boxes = in_band(d, report::band_detail, report::frx_box);
    const auto cells = in_band(d, report::band_detail, report::frx_field);
    ASSERT_EQ(boxes.size(), 4u);
    ASSERT_EQ(cells.size(), 4u);
    // The band has the grid's row height of 17 pixels, 1770.83 cut to 1770. Its frames are one
    // pixel higher, 18 pixels or 1875 units, so a frame reaches into the next row and leaves no
    // gap.
    EXPECT_EQ(num(in_band(d, report::band_detail, report::frx_band)[0], "HEIGHT"), 1770);
    // A frame is one unit wider than its converted column, 9375 + 1 for the first, so it overlaps
    // the left edge of the next one.
    const double box_width[] = {9376, 12501, 4167, 8334};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(num(boxes[i], "VPOS"), 14896);
        EXPECT_EQ(num(boxes[i], "HEIGHT"), 1875);
        EXPECT_EQ(num(boxes[i], "HPOS"), vertical_left[i]);
        EXPECT_EQ(num(boxes[i], "WIDTH"), box_width[i]);
        // The text starts two pixels (208 units) below and to the right of its frame's corner:
        // 14896 + 208 = 15104.
        EXPECT_EQ(num(cells[i], "VPOS"), 15104);
        EXPECT_EQ(num(cells[i], "HPOS"), caption_left[i]);
    }
    EXPECT_EQ(text(cells[0], "EXPR").toLower(), "plan2.amount");
    EXPECT_EQ(num(cells[0], "OFFSET"), 1);
    EXPECT_EQ(num(cells[1], "FONTSTYLE"), 1);
    EXPECT_EQ(num(cells[1], "FONTSIZE"), 8);
    EXPECT_EQ(text(cells[1], "FONTFACE"), "Arial");
    // A detail cell gives up three pixels of the column's width, one fewer than a caption: 87
    // pixels make 9062.5, cut to 9062.
    EXPECT_EQ(num(cells[0], "WIDTH"), 9062);
    EXPECT_EQ(seen().cells, QStringList({"10.50", "имя 1", "-", "02.03.2024"}));

    // Summary without a totals row: the time of printing above the footer text.
    const auto tail = in_band(d, report::band_summary, report::frx_field);
    ASSERT_EQ(tail.size(), 2u);
    EXPECT_EQ(text(tail[0], "EXPR"), "ALLTRIM(repFooter)");
    // Both fields are measured from the same height: the time lies six pixels below it (625) and
    // the footer text 26 pixels (2708). The footer comes first in the file although it prints
    // lower.
    EXPECT_EQ(num(tail[0], "VPOS"), 20730 + 2708);
    EXPECT_EQ(text(tail[1], "EXPR"), "ttoc(DATETIME())");
    EXPECT_EQ(num(tail[1], "VPOS"), 20730 + 625);
    EXPECT_EQ(num(tail[1], "FONTSIZE"), 7);
    EXPECT_FALSE(flag(tail[1], "TOP"));
    EXPECT_TRUE(flag(tail[0], "STRETCH"));
}

TEST_F(ReportTest, ATotalsRowGivesOneFramedCellPerShownTotalsColumn) {
    table(4);
    auto* w = open_window();
    ASSERT_TRUE(w);
    grid::smart_grid* g = w->grdlistdocum();
    g->showhidecolumn(g->Columns(1));
    g->setaggregatecolumn(g->Columns(3), true);
    ASSERT_TRUE(g->totals_grid());
    g->doreport(0);
    ASSERT_EQ(seen().runs, 1);
    const auto boxes = in_band(seen().definition, report::band_summary, report::frx_box);
    // Four of the five columns are shown, and each gets a frame even without a total. The three
    // fields are the one total, then the footer text and the time of printing.
    EXPECT_EQ(boxes.size(), 4u);
    // The shown total is printed in its cell, as it stands on screen.
    const auto fields = in_band(seen().definition, report::band_summary, report::frx_field);
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(evaluated(fields[0]), g->totals_grid()->total(3));
    EXPECT_EQ(num(fields[0], "OFFSET"), 1);
    // S is the height of the totals row plus one pixel. The footer has to move down by just this
    // much, from 2708 below the start of the summary to S + 2708.
    const double S = double(reports::tarreport::pixel2frx(g->totals_grid()->rowHeight(0) + 1));
    EXPECT_EQ(num(fields[1], "VPOS"), num(boxes[0], "VPOS") + S + 2708);
}

TEST_F(ReportTest, Plan2HoldsTheRowsInViewAndTheGridKeepsItsOwnSettings) {
    auto& c = tables::session(1).create_table(
        dir.path() + QStringLiteral("/all.dbf"),
        {{"c", 'C', 10}, {"n", 'N', 12, 2}, {"d", 'D'}, {"t", 'T'}, {"l", 'L'}, {"m", 'M'}, {"i", 'I'}, {"y", 'Y'}},
        {.alias = QStringLiteral("all"), .area = 0});
    const QDateTime stamp(QDate(2024, 3, 15), QTime(10, 20, 30));
    c.append({Value::text(QStringLiteral("  abc  ")), Value::number(12.5, 12, 2), Value::date(stamp.date()),
              Value::datetime(stamp), Value::logical(true), Value::memo(QStringLiteral("memo one")), Value::integer(7),
              Value::currency(1.5)});
    // Its n of -3 fails the filter n > 0 set below, so this row must be missing from plan2.
    c.append({Value::text(QStringLiteral("x")), Value::number(-3, 12, 2), Value::empty_date(), Value::empty_datetime(),
              Value::logical(false), Value::memo(QString()), Value::integer(0), Value::currency(0)});
    // The last two rows give values for c and n alone, so the row text is also tested on fields
    // that were left blank.
    c.append({Value::text(QStringLiteral("zz")), Value::number(100, 12, 2)});
    c.append({Value::text(QStringLiteral("yy")), Value::number(50, 12, 2)});
    c.go_top();
    tables::session(1).select(QStringLiteral("all"));
    auto* w = open_window();
    ASSERT_TRUE(w);
    grid::smart_grid* g = w->grdlistdocum();
    g->setvaluefilter2(g->Columns(2), Value::number(0), QStringLiteral(">"));
    g->setorder(g->Columns(2)->SHeader1);
    settle(g);
    ASSERT_EQ(g->rows()->size(), 3);
    // Taken once the filter and the order are in force, because this is the state the report has
    // to bring back.
    const QString filter = c.filter_text(), order = c.order_tag();
    const qint64 recno = c.recno();
    // The date format is checked by its effect: a fixed date written before and after the report
    // must look the same.
    const QString date_format = core::dtoc(Value::date(QDate(2024, 1, 2)));
    const core::ErrorMode mode = core::error_mode();
    g->doreport(0);

    ASSERT_EQ(seen().runs, 1);
    const HandOff& h = seen();
    EXPECT_EQ(h.fform, owner);
    EXPECT_EQ(h.ccodepage, "CP1251");
    EXPECT_EQ(h.ctitle, "Предварительный просмотр отчета");
    EXPECT_EQ(h.reports, QStringList{builder(w)->report_path()});
    EXPECT_EQ(h.session, w->data_session());
    EXPECT_EQ(h.selected.toLower(), "plan2");
    // plan2 has the table's eight fields in their order and then two more, primech and m_memo,
    // which both hold the whole row as text.
    EXPECT_EQ(h.plan2_fields, QStringList({"c", "n", "d", "t", "l", "m", "i", "y", "primech", "m_memo"}));
    // The rows in view, in the grid's order.
    QStringList shown;
    for (const Record& r : h.plan2) shown << text(r, "C").trimmed();
    // Sorted by n, 12.5 then 50 then 100, which is not the order in the file: there zz stands
    // before yy.
    EXPECT_EQ(shown, QStringList({"abc", "yy", "zz"}));
    EXPECT_EQ(text(h.plan2[0], "PRIMECH"), "abc 12.50 15.03.2024 15.03.2024 10:20:30 + memo one 7 1.5000 ");
    EXPECT_EQ(text(h.plan2[0], "M_MEMO"), text(h.plan2[0], "PRIMECH"));
    // A field adds its text and one blank, even when it is empty. For yy the blank date and time
    // add two blanks after the one that ends 50.00, the logical gives a minus, the memo one more
    // blank, and the last two fields 0 and 0.0000.
    EXPECT_EQ(text(h.plan2[1], "PRIMECH"), "yy 50.00   -  0 0.0000 ");

    // Afterwards: the grid's table as it was, plan2 and the files gone, errors reported again.
    EXPECT_EQ(c.filter_text(), filter);
    EXPECT_EQ(c.order_tag(), order);
    EXPECT_EQ(c.recno(), recno);
    EXPECT_EQ(core::dtoc(Value::date(QDate(2024, 1, 2))), date_format);
    EXPECT_EQ(core::error_mode(), mode);
    EXPECT_FALSE(tables::session(1).used(QStringLiteral("plan2")));
    EXPECT_FALSE(QFile::exists(builder(w)->reportfile));
    EXPECT_FALSE(QFile::exists(builder(w)->reportmemo));
    EXPECT_EQ(g->rows()->size(), 3);
    EXPECT_TRUE(prompts->failures().isEmpty()) << prompts->failures().join(u'\n').toStdString();
}

// A table past the grid's record limit: its filter is kept as a condition
// (not set on the table) and the rows come from the engine's scan of it in
// the grid's own order; plan2 holds exactly those rows, in that order.
TEST_F(ReportTest, Plan2OfALargeTableHoldsTheFilteredRowsInTheGridsOrder) {
    // One record above the limit is the smallest table that counts as large.
    const int n = int(grid::smart_grid::record_limit) + 1;
    auto& c = tables::session(1).create_table(dir.path() + QStringLiteral("/big.dbf"),
                                              {{"num", 'N', 10}, {"grp", 'N', 1}, {"val", 'N', 10}},
                                              {.alias = QStringLiteral("big"), .area = 0});
    {
        tables::Cursor::Appender app(c);
        for (int i = 1; i <= n; ++i)
            app.add({Value::number(i, 10, 0), Value::number(i % 97 == 3 ? 1 : 0, 1, 0),
                     Value::number((qint64(i) * 7919) % 100003, 10, 0)});
        app.flush();
    }
    c.go_top();
    tables::session(1).select(QStringLiteral("big"));
    auto* w = open_window();
    ASSERT_TRUE(w);
    grid::smart_grid* g = w->grdlistdocum();
    ASSERT_TRUE(g->over_record_limit());
    g->setvaluefilter2(g->Columns(2), Value::number(0), QStringLiteral(">"));
    g->setorder(g->Columns(3)->SHeader1);
    settle(g);
    ASSERT_TRUE(c.filter_text().isEmpty());  // kept, not set on the table
    g->doreport(0);

    // The rows the grid shows, worked out apart: group 1 by val.
    std::vector<std::pair<qint64, int>> expected;
    for (int i = 1; i <= n; ++i)
        if (i % 97 == 3) expected.push_back({(qint64(i) * 7919) % 100003, i});
    // Pairs compare by val and, where that is equal, by row number, so rows with the same val are
    // expected in the order they were appended.
    std::sort(expected.begin(), expected.end());
    ASSERT_EQ(seen().runs, 1);
    const std::vector<Record>& rows = seen().plan2;
    ASSERT_EQ(rows.size(), expected.size());
    for (size_t k = 0; k < rows.size(); ++k) {
        // These checks stop at the first wrong row, since one row missing or out of place would
        // make those after it fail too.
        ASSERT_EQ(int(rows[k].value("NUM").as_double()), expected[k].second) << k;
        ASSERT_EQ(rows[k].value("PRIMECH").as_string(),
                  QStringLiteral("%1 1 %2 ").arg(expected[k].second).arg(expected[k].first))
            << k;
    }
    EXPECT_TRUE(prompts->failures().isEmpty()) << prompts->failures().join(u'\n').toStdString();
}

// plan2's row text is made from the bytes of the grid's records where they
// give it plainly; every other form of a value (numbers written by another
// program, a minus zero, blanks, bad dates, letters the code page has no
// byte for, blanks of other kinds) gives what row_text gives for its value.
// Both memos hold the text in one block.
TEST_F(ReportTest, Plan2RowTextsFromTheRecordBytesAreThoseOfTheValues) {
    auto& c = tables::session(1).create_table(dir.path() + QStringLiteral("/raw.dbf"),
                                              {{"c", 'C', 12},
                                               {"n", 'N', 10, 2},
                                               {"z", 'N', 6, 0},
                                               {"f", 'F', 8, 3},
                                               {"d", 'D'},
                                               {"l", 'L'},
                                               {"i", 'I'},
                                               {"b", 'N', 20, 0}},
                                              {.alias = QStringLiteral("raw"), .area = 0});
    const tables::DbfFile& f = c.file();
    const char* texts[] = {"  abc  ", "\xA0\xC0\xE1\xE2\xA0", "\t\xB8\x98 x", "", "\xC9\xF6\xF3\xEA\xE5\xED", " a  b "};
    const char* numbers[] = {"     12.50", "     -0.00", "       .50", "   0012.50", "12.5      ",
                             "          ", "  -1234.56", "**********", "   1.2E+03", "      0.00"};
    const char* wholes[] = {"    12", "    -0", "000007", "      ", "-99999", "     0"};
    const char* floats[] = {"   1.500", "  -0.125", "       0", "   2.5  ", "  12.000"};
    const char* dates[] = {"20240315", "        ", "20240230", "00000000", "2024031 ", "19991231"};
    const char logicals[] = {'T', 'y', 'F', '?', ' ', 't'};
    // The lowest 32-bit number is written as a subtraction because 2147483648 does not fit an int
    // and would take a wider type before the minus applies.
    const qint32 ints[] = {0, -1, 2147483647, -2147483647 - 1, 42};
    const char* bigs[] = {"  12345678901234567890", "     999999999999999", "    1000000000000000"};
    std::vector<QByteArray> recs;
    // The lists have 6, 10, 5 and 3 entries, so their combinations come round again after 30 rows
    // and 300 rows go through them ten times. The row number added to each fifth text makes those
    // texts differ.
    for (int k = 0; k < 300; ++k) {
        // Starting from a blank record matters because put() copies no more than the value's own
        // characters, without the closing zero. The rest of the field keeps the blank record's
        // bytes.
        QByteArray r = f.blank_record();
        auto put = [&](int field, const char* bytes, int width) {
            std::memcpy(r.data() + f.field(field).offset, bytes, size_t(std::min<qsizetype>(width, qstrlen(bytes))));
        };
        QByteArray text(texts[k % std::size(texts)]);
        if (k % 5 == 0) text += QByteArray::number(k);
        put(0, text.constData(), 12);
        put(1, numbers[k % std::size(numbers)], 10);
        put(2, wholes[k % std::size(wholes)], 6);
        put(3, floats[k % std::size(floats)], 8);
        put(4, dates[k % std::size(dates)], 8);
        r[f.field(5).offset] = logicals[k % std::size(logicals)];
        // The integer goes in as its four bytes in memory, not as digits like the N and F fields.
        std::memcpy(r.data() + f.field(6).offset, &ints[k % std::size(ints)], 4);
        const char* big = bigs[k % std::size(bigs)];
        // Takes the last 20 characters. The first entry has 22, so its copy starts at the third,
        // which is its first digit. An entry needs at least 20 characters, or the pointer would
        // lie before the string.
        put(7, big + (qstrlen(big) - 20), 20);
        recs.push_back(r);
    }
    {
        tables::Cursor::Appender app(c);
        // The records go in as bytes, because appending values would write them anew and lose the
        // unusual forms under test.
        for (const QByteArray& r : recs) app.add_records(r.constData(), 1);
    }
    c.go_top();
    tables::session(1).select(QStringLiteral("raw"));
    auto* w = open_window();
    ASSERT_TRUE(w);
    w->grdlistdocum()->doreport(0);

    ASSERT_EQ(seen().runs, 1);
    ASSERT_EQ(seen().plan2.size(), recs.size());
    // The expected size of the memo file: 512 bytes at the start, then per row 8 bytes and the
    // text, rounded up to a multiple of 64. A text of 56 bytes takes 64, one of 57 takes 128.
    // Storing the two memos of a row apart would make the file larger.
    qint64 memo = 512;
    for (size_t k = 0; k < recs.size(); ++k) {
        QString want;
        // The reference takes the long way: decode the value, then format it by the field's type
        // and decimals, with one blank after each field.
        for (int i = 0; i < f.field_count(); ++i)
            want += reports::row_text(f.decode(recs[k].constData(), i), f.field(i).type, f.field(i).decimals) + u' ';
        const Record& row = seen().plan2[k];
        ASSERT_EQ(row.value("PRIMECH").as_string(), want) << k;
        ASSERT_EQ(row.value("M_MEMO").as_string(), want) << k;
        memo += (8 + core::to_cp1251(want).size() + 63) / 64 * 64;
    }
    EXPECT_EQ(seen().plan2_memo_bytes, memo);  // one block a row
}

TEST_F(ReportTest, TwoReportsInARowAndLeftoversOfAnInterruptedOne) {
    table(2);
    auto* w = open_window();
    ASSERT_TRUE(w);
    reports::tarreport* b = builder(w);
    EXPECT_TRUE(b->reportmemo.endsWith(QStringLiteral(".frt")));
    EXPECT_TRUE(b->reportfile.startsWith(core::temp_folder()));
    w->grdlistdocum()->doreport(0);
    const size_t first = seen().definition.size();
    EXPECT_FALSE(QFile::exists(b->reportfile));
    w->grdlistdocum()->doreport(0);
    ASSERT_EQ(seen().runs, 2);
    // The same number of records as the first time shows that the second report starts its
    // definition afresh and does not append, although both use one file name.
    EXPECT_EQ(seen().definition.size(), first);
    EXPECT_EQ(seen().reports[0], seen().reports[1]);
    EXPECT_EQ(seen().plan2.size(), 2u);

    // Files of the same name left by an interrupted report.
    auto leave = [&] {
        for (const QString& f : {b->reportfile, b->reportmemo}) {
            QFile out(f);
            // A failed ASSERT leaves the lambda alone, and the test itself goes on.
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write("left over");
        }
    };
    leave();
    // What was left in the files is no valid table, so the report has to replace them and cannot
    // build on them.
    w->grdlistdocum()->doreport(0);
    ASSERT_EQ(seen().runs, 3);
    EXPECT_EQ(seen().definition.size(), first);
    leave();
    // The names are copied because the builder should not be read once its window is released. No
    // report follows these leftovers, so it is the closing window that has to remove them.
    const QString file = b->reportfile, memo = b->reportmemo;
    w->Release();
    QApplication::processEvents();
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_FALSE(QFile::exists(memo));
}

TEST_F(ReportTest, NotAGridIsSaidAndWritesNothing) {
    table(1);
    auto* w = open_window();
    ASSERT_TRUE(w);
    reports::tarreport* b = builder(w);
    QObject not_a_grid;
    QTableView totals;
    EXPECT_FALSE(b->createreport(&not_a_grid, &totals));
    const auto boxes = prompts->boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].message.text, "Ошибка! Это не Grid!");
    EXPECT_EQ(boxes[0].message.title, "Ошибка");
    EXPECT_EQ(boxes[0].message.icon, ui::Icon::Stop);
    // The totals grid is taken over even though the call fails on its first argument.
    EXPECT_EQ(b->osumagrid, &totals);
    EXPECT_FALSE(QFile::exists(b->reportfile));
    EXPECT_EQ(seen().runs, 0);
    // The band steps write nothing without the open table.
    EXPECT_FALSE(b->addtitle());
    EXPECT_FALSE(b->addsummary());
}

TEST_F(ReportTest, EscWhileFillingPlan2StopsTheReportAndLeavesNothing) {
    table(400);
    auto* w = open_window();
    ASSERT_TRUE(w);
    reports::tarreport* b = builder(w);
    // A true result says that the action was broken off and did not run to its end. The checks
    // below then go through what a half-made report could leave: open tables, files and a wait
    // message.
    const bool stopped = test_support::stopped_at_poll(50, [&] { b->createreport(w->grdlistdocum()); });
    EXPECT_TRUE(stopped);
    EXPECT_EQ(seen().runs, 0);
    EXPECT_FALSE(tables::session(1).used(QStringLiteral("plan2")));
    EXPECT_FALSE(tables::session(1).used(b->reportname));
    EXPECT_FALSE(QFile::exists(b->reportfile));
    EXPECT_FALSE(QFile::exists(b->reportmemo));
    EXPECT_EQ(prompts->current_wait(), "");
}

TEST_F(ReportTest, TheDesignVariantOpensTheDesignerWhoseEditsCanBeSavedAs) {
    table(2);
    auto* w = open_window();
    ASSERT_TRUE(w);
    const QString saved = dir.path() + QStringLiteral("/kept");
    int listed = 0;
    bool plan2_open = false;
    // The windows are modal, so what the test does with them is registered first and runs inside
    // doreport(1) further down. The handlers put their findings into locals, which must outlive
    // that call and are checked after it.
    prompts->expect_modal(QStringLiteral("ReportDesigner"), [&](QWidget* widget) {
        auto* d = qobject_cast<report::DesignerWindow*>(widget);
        ASSERT_TRUE(d);
        plan2_open = tables::session(1).used(QStringLiteral("plan2"));
        listed = d->object_count();
        // The title field is the second object (after its band).
        QTableWidgetItem* expr = d->grdObjects->item(1, report::DesignerWindow::col_expr);
        ASSERT_TRUE(expr);
        EXPECT_EQ(d->grdObjects->item(1, report::DesignerWindow::col_band)->text(), report::band_name(0));
        expr->setText(QStringLiteral("\"Новый заголовок\""));
        // This is no number, so VPOS has to keep its 6833.333 in the saved file, while the valid
        // HPOS of the same row is taken over.
        d->grdObjects->item(1, report::DesignerWindow::col_vpos)->setText(QStringLiteral("не число"));
        d->grdObjects->item(1, report::DesignerWindow::col_hpos)->setText(QStringLiteral("500"));
        EXPECT_TRUE(d->modified());
        d->save_as(saved);
        EXPECT_FALSE(d->modified());
        d->close();
    });
    // The preview then shows the definition it was opened on: "save as" kept it.
    QStringList shown;
    prompts->expect_modal(QStringLiteral("PreviewWindow"), [&](QWidget* widget) {
        auto* pw = qobject_cast<report::PreviewWindow*>(widget);
        ASSERT_TRUE(pw);
        for (const report::RenderedObject& o : pw->pages().page(1).objects) shown << o.contents.trimmed();
        pw->close();
    });
    w->grdlistdocum()->doreport(1);
    EXPECT_FALSE(shown.isEmpty());
    EXPECT_FALSE(shown.contains(QStringLiteral("Новый заголовок")));
    EXPECT_TRUE(shown.contains(QStringLiteral("имя 1"))) << shown.join(u'|').toStdString();
    EXPECT_TRUE(prompts->failures().isEmpty()) << prompts->failures().join(u'\n').toStdString();
    EXPECT_TRUE(plan2_open);
    EXPECT_EQ(seen().runs, 0);  // not the preview
    const std::vector<Record> back = read_definition(saved + QStringLiteral(".frx"));
    ASSERT_EQ(int(back.size()), listed + 1);  // the header record is not listed
    // Row 1 of the designer's list is record 2 of the file, after the header (0) and the title
    // band (1).
    EXPECT_EQ(text(back[2], "EXPR"), "\"Новый заголовок\"");
    EXPECT_NEAR(num(back[2], "VPOS"), 6833.333, 1e-3);
    EXPECT_EQ(num(back[2], "HPOS"), 500);
    EXPECT_EQ(text(back[0], "EXPR"), "ORIENTATION=2\r\nPAPERSIZE=9\r\nCOPIES=1\r\n");
    // The temporary definition and plan2 went once the designer closed.
    EXPECT_FALSE(QFile::exists(builder(w)->reportfile));
    EXPECT_FALSE(tables::session(1).used(QStringLiteral("plan2")));
}

TEST_F(ReportTest, InARelatedWindowOnlyTheRowsOfTheParentsCurrentRowAreReported) {
    tables::Cursor& t = table(4);
    // The relation looks up the parent's num in the current order of t, so the index has to exist
    // and be set.
    t.index_on(QStringLiteral("num"), QStringLiteral("num"));
    t.set_order(QStringLiteral("num"));
    auto& parent = tables::session(1).create_table(dir.path() + QStringLiteral("/par.dbf"), {{"num", 'N', 10}},
                                                   {.alias = QStringLiteral("par"), .area = 0});
    parent.append({Value::number(1, 10, 0)});
    // After this append the parent stands on its last row, so the relation leads to the row of t
    // with num 3.
    parent.append({Value::number(3, 10, 0)});
    parent.set_relation(QStringLiteral("num"), QStringLiteral("t"));
    tables::session(1).select(QStringLiteral("t"));
    auto* w = open_window();
    ASSERT_TRUE(w);
    // Makes sure that the window knows of the relation; without its condition the report would
    // hold all four rows.
    ASSERT_FALSE(w->grdlistdocum()->getrelationfilter().trimmed().isEmpty());
    w->grdlistdocum()->doreport(0);
    ASSERT_EQ(seen().runs, 1);
    ASSERT_EQ(seen().plan2.size(), 1u);
    EXPECT_EQ(seen().plan2[0].value("NUM").as_double(), 3);
    // The relation's condition narrows the report but must not stay behind as a filter on t.
    EXPECT_EQ(t.filter_text(), "");
}

// "печать отчета..." in a window that has no report builder of its own (the
// grid window that shows a table's data or a query's result) reports all
// the same, with a builder the window keeps.
TEST_F(ReportTest, AGridWindowWithoutABuilderReportsAllTheSame) {
    table(3);
    grid::register_grid_window();
    auto* w = qobject_cast<grid::grid_window*>(
        ui::forms().open(QStringLiteral("grid_window"), {Value::text(QStringLiteral("t")), Value::number(1)}));
    ASSERT_TRUE(w);
    w->grdlistdocum()->doreport(0);
    EXPECT_EQ(seen().runs, 1);
    EXPECT_TRUE(prompts->boxes().empty());
    // The builder is a child of the window and goes with it. The second report has to use this one
    // again, hence the count of one at the end.
    QObject* kept = w->findChild<QObject*>(QStringLiteral("tarreport1"));
    ASSERT_TRUE(kept);
    w->grdlistdocum()->doreport(0);
    EXPECT_EQ(seen().runs, 2);
    EXPECT_EQ(w->findChildren<QObject*>(QStringLiteral("tarreport1")).size(), 1) << "one builder, kept";
}
