/*
 * Checks how report definitions kept in DBF tables are read, grouped into bands and written back,
 * and how the printer lines and style texts are parsed. Definitions are made by the shared report
 * fixture in a temporary folder, so what is read can be compared with the records that went in.
 * The parsing tests need no file and hand strings straight to the functions. A missing or foreign
 * table ends in core::Error, while malformed style text gives empty results.
 */
#include "platform/report/report_fixture.h"
#include "report/definition.h"
#include "report/frx_style.h"

#include "core/error.h"
#include "tables/dbf_file.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace report;

TEST(Definition, AThreeColumnGridReportReadsBackAsWritten) {
    QTemporaryDir dir;
    const QString path = dir.filePath("_rep.frx");
    const auto written = report_fixture::grid_report();
    report_fixture::write_definition(path, written);

    // The file carries the 75 fields in their order.
    auto file = tables::DbfFile::open(path, tables::DbfFile::Mode::ReadOnly);
    ASSERT_EQ(file->field_count(), 75);
    EXPECT_EQ(file->field(30).name, "FONTFACE");

    const Definition d = Definition::read(path);
    ASSERT_EQ(d.records().size(), written.size());
    // The index counts from 0 and recno from 1, so the third record has index 2 and recno 3.
    const FrxRecord& title = d.records()[2];
    EXPECT_EQ(title.recno, 3);
    EXPECT_EQ(title.objtype, frx_field);
    EXPECT_EQ(title.expr, written[2].expr);
    EXPECT_DOUBLE_EQ(title.vpos, 6833.333);
    EXPECT_EQ(title.fontface, "Arial");
    EXPECT_EQ(title.fontstyle, 1);
    EXPECT_EQ(title.resoid, 204);
    EXPECT_EQ(d.records().back().expr, "ttoc(DATETIME())");
    EXPECT_TRUE(d.records().back().stretch);
    EXPECT_EQ(d.records()[5].offset, 1);  // a horizontal rule

    const PaperSetup paper = d.paper();
    EXPECT_EQ(paper.orientation, 2);
    EXPECT_EQ(paper.papersize, 9);
    EXPECT_EQ(paper.copies, 1);
    // 297 mm come to 11225.2 units and 210 mm to 7937.0, so a tolerance of 1 covers rounding to
    // whole units. The long side is the width because the orientation is 2.
    const QSizeF page = d.page_size();  // landscape A4 in 1/960 inch
    EXPECT_NEAR(page.width(), 297 / 25.4 * 960, 1);
    EXPECT_NEAR(page.height(), 210 / 25.4 * 960, 1);

    // Each object falls in the band whose range holds it; the rules drawn on
    // the page header's top edge belong to the page header.
    const auto bands = d.bands();
    ASSERT_EQ(bands.size(), 5u);
    // A band holds indexes into records(), so each type is looked up there. Comparing the types as
    // a list also fixes the order of objects within the band.
    auto kinds = [&](const FrxBandDef& b) {
        std::vector<int> k;
        for (int i : b.objects) k.push_back(d.records()[static_cast<size_t>(i)].objtype);
        return k;
    };
    EXPECT_EQ(bands[0].objcode, band_title);
    EXPECT_EQ(kinds(bands[0]), std::vector<int>({frx_field}));
    EXPECT_EQ(bands[1].objcode, band_page_header);
    EXPECT_EQ(bands[1].objects.size(), 11u);  // 4 horizontal, 4 vertical rules, 3 captions
    // Three columns, each a box followed by its field.
    EXPECT_EQ(kinds(bands[2]), std::vector<int>({frx_box, frx_field, frx_box, frx_field, frx_box, frx_field}));
    // A band with nothing in it is still listed, which keeps the bands after it at their indexes.
    EXPECT_TRUE(bands[3].objects.empty());
    EXPECT_EQ(kinds(bands[4]), std::vector<int>({frx_field, frx_field}));
}

TEST(Definition, SaveAsKeepsWhatWasEditedAndTheFieldsNobodyNamed) {
    QTemporaryDir dir;
    auto records = report_fixture::grid_report();
    records[2].values.clear();
    report_fixture::write_definition(dir.filePath("a.frx"), records);
    Definition d = Definition::read(dir.filePath("a.frx"));
    d.records()[2].expr = QStringLiteral("\"New title\"");
    d.records()[2].hpos = 500;
    // Written to a second path, so what is read back comes from this write and not from the table
    // opened first.
    d.write(dir.filePath("b.frx"));
    const Definition back = Definition::read(dir.filePath("b.frx"));
    EXPECT_EQ(back.records()[2].expr, "\"New title\"");
    EXPECT_DOUBLE_EQ(back.records()[2].hpos, 500);
    // The orientation was not edited; finding it again shows that untouched data went along with
    // the edits.
    EXPECT_EQ(back.paper().orientation, 2);
    EXPECT_EQ(back.records().size(), d.records().size());
}

TEST(Definition, AMissingOrForeignTableIsRefusedWithItsName) {
    QTemporaryDir dir;
    try {
        Definition::read(dir.filePath("none.frx"));
        FAIL();
    } catch (const core::Error& e) {
        EXPECT_EQ(e.number(), core::err::file_not_found);
        EXPECT_TRUE(e.message().contains("none.frx"));
    }
    // A well-formed table with one unrelated field: the refusal here is about what the table
    // holds, not about a missing file.
    tables::DbfFile::create(dir.filePath("other.dbf"), {{QStringLiteral("a"), 'C', 5}});
    EXPECT_THROW(Definition::read(dir.filePath("other.dbf")), core::Error);
}

TEST(Definition, PrinterLinesDefaultToPortraitA4) {
    EXPECT_EQ(parse_printer_lines("").orientation, 1);
    EXPECT_EQ(parse_printer_lines("").papersize, 9);
    // A key that is not looked at here, DUPLEX, may stand among the lines without disturbing the
    // others.
    const PaperSetup p = parse_printer_lines("ORIENTATION=2\r\nPAPERSIZE=8\r\nCOPIES=3\r\nDUPLEX=1\r\n");
    EXPECT_EQ(p.orientation, 2);
    EXPECT_EQ(p.papersize, 8);
    EXPECT_EQ(p.copies, 3);
}

TEST(FrxStyle, TheHandlerNodeNamesItsClassInLowerCase) {
    struct Case {
        const char* style;
        const char* cls;
        const char* expr;
    };
    // A rptctrl counts when it stands directly under the document element. Text that is empty or
    // not well-formed gives empty names instead of an error.
    const Case cases[] = {
        {R"(<reportctrls><rptctrl class="RtfHandler" expr="plan2.m_memo"/></reportctrls>)", "rtfhandler",
         "plan2.m_memo"},
        {R"(<reportctrls><other/></reportctrls>)", "", ""},
        {R"(<reportctrls><rptctrl class="rtfhandler")", "", ""},  // not XML
        {"", "", ""},
        {R"(<a><b><rptctrl class="deep"/></b></a>)", "", ""},  // not a child of the document element
    };
    for (const Case& c : cases) {
        const HandlerNode h = handler_node(QString::fromUtf8(c.style));
        EXPECT_EQ(h.class_name, c.cls) << c.style;
        EXPECT_EQ(h.expr, c.expr) << c.style;
    }
}

TEST(FrxStyle, DynamicEntriesCountEachAttributeOnItsOwn) {
    // The first entry has no script: the second entry's script is counted first.
    const QString style = QStringLiteral(
        R"(<d><e name="DYN_ROTATE" execute="90" execwhen=".T."/>)"
        R"(<e name="DYN_EvaluateContents1" execute="" execwhen="a &amp;lt; b" script="plan2.name"/></d>)");
    // Entries count from 1, and the n-th value of each attribute is looked for apart from the
    // others. So entry 1 receives the script written in entry 2, and entry 2 is left with none.
    // The kind is the name without DYN_, in upper case.
    const DynamicEntry first = dynamic_entry(style, 1);
    EXPECT_EQ(first.kind, "ROTATE");
    EXPECT_EQ(first.execute, "90");
    EXPECT_EQ(first.script, "plan2.name");
    const DynamicEntry second = dynamic_entry(style, 2);
    EXPECT_EQ(second.kind, "EVALUATECONTENTS1");
    // The condition is handed over still escaped, so the caller has to unescape it before use.
    EXPECT_EQ(second.execwhen, "a &amp;lt; b");
    EXPECT_EQ(second.script, "");
    // A number past the last entry gives an empty kind, which lets a caller count upwards until it
    // meets one.
    EXPECT_TRUE(dynamic_entry(style, 3).kind.isEmpty());
    // The ampersand first: its escape followed by "lt;" reads as a less-than sign.
    EXPECT_EQ(unescape_style_text(second.execwhen), "a < b");
    EXPECT_EQ(unescape_style_text("&quot;x&quot;&nbsp;&gt;"), "\"x\" >");
}

}  // namespace
