/*
 * Builds the input of the report tests: definition records, the file written from them, and the
 * table their expressions read. grid_report() lists the records in order, a band's objects after
 * the band itself. Its expressions name plan2 and repFooter, so make_plan2() comes before a run,
 * and a test that wants the footer text declares repFooter itself. Tests also pick records by
 * position, so an inserted or moved record shifts what they find.
 */
#pragma once
// A grid report definition as the report builder writes one: three columns
// 100 pixels wide, header 30 and rows 20 pixels high, landscape A4; and a
// report table plan2 of n rows (name C, summa N(12,2), flag L).

#include "core/vars.h"
#include "report/definition.h"
#include "tables/cursor.h"
#include "tables/literal.h"
#include "tables/session.h"

#include <QString>
#include <vector>

namespace report_fixture {

// Pixels at 96 an inch become units of 1/10000 inch, cut to a whole number: px(30) is 3125,
// px(100) is 10416. Cuts add up: three times px(100) is 31248, while px(300) is 31250.
inline int px(int pixels) { return static_cast<int>(pixels * 100.0 / 96.0 * 100.0); }

inline report::FrxRecord record(int objtype, int objcode) {
    report::FrxRecord r;
    r.objtype = objtype;
    r.objcode = objcode;
    return r;
}

inline report::FrxRecord band(int code, double height) {
    auto r = record(report::frx_band, code);
    r.height = height;
    return r;
}

inline report::FrxRecord line(double vpos, double hpos, double height, double width, bool horizontal) {
    auto r = record(report::frx_line, 0);
    r.vpos = vpos, r.hpos = hpos, r.height = height, r.width = width;
    // A line keeps its direction in offset, where field() keeps the text's alignment.
    r.offset = horizontal ? 1 : 0;
    r.pensize = 1;
    r.penpat = 8;
    return r;
}

inline report::FrxRecord box(double vpos, double hpos, double height, double width) {
    auto r = record(report::frx_box, report::frx_box_objcode);
    r.vpos = vpos, r.hpos = hpos, r.height = height, r.width = width;
    r.pensize = 1;
    r.penpat = 8;
    return r;
}

inline report::FrxRecord field(double vpos, double hpos, double height, double width, const QString& expr,
                               int align = 0, const QString& face = QStringLiteral("Arial"), int size = 9) {
    auto r = record(report::frx_field, 0);
    r.vpos = vpos, r.hpos = hpos, r.height = height, r.width = width;
    r.expr = expr;
    r.fontface = face;
    r.fontsize = size;
    r.offset = align;
    r.mode = 1;
    return r;
}

constexpr double tableleft = 250;

// The grid report's records, band by band.
inline std::vector<report::FrxRecord> grid_report(
    const QString& title = tables::literal(QStringLiteral("Обороты \"A\""))) {
    using namespace report;
    const int w = px(300), h = px(30);
    std::vector<FrxRecord> out;
    auto header = record(frx_header, frx_header_objcode);
    header.expr = QStringLiteral("ORIENTATION=2\r\nPAPERSIZE=9\r\nCOPIES=1\r\n");
    header.fontface = QStringLiteral("Courier New");
    out.push_back(header);
    out.push_back(band(band_title, 6980));
    // title is an expression, so plain text has to come quoted, as tables::literal() gives it.
    auto t = field(6833.333, tableleft, 6145.833, w, title, 0, QStringLiteral("Arial"), 9);
    t.fontstyle = 1;
    t.resoid = 204;
    out.push_back(t);
    out.push_back(band(band_page_header, h + 416));
    // Positions count the bands above and a gap of 2083.333 after each: this band starts at 6980 +
    // 2083.333 = 9063.333, within a unit of this rule. A changed band height means moving
    // everything below it.
    out.push_back(line(9062.5, tableleft, 104.167, w, true));
    out.push_back(line(9062.5 + 208, tableleft, 104.167, w, true));
    const double t0 = 9062.5 + 208;
    const QStringList captions = {QStringLiteral("\"NAME\""), QStringLiteral("\"SUMMA\""), QStringLiteral("\"FLAG\"")};
    double x = tableleft;
    // Three columns need four vertical rules: this one, then one after each caption.
    out.push_back(line(t0, x, h, 104.167, false));
    for (const QString& c : captions) {
        out.push_back(field(t0, x + 208, h, px(96), c));
        x += px(100);
        out.push_back(line(t0, x, h, 104.167, false));
    }
    out.push_back(line(9062.5 + h + 208, tableleft, 104.167, w, true));
    out.push_back(line(9062.5 + h + 416, tableleft, 104.167, w, true));
    out.push_back(band(band_detail, px(20)));
    // y is 6980 + 7916 = 14896. A box is 2187 high and a row 2083, so a box reaches a pixel into
    // the next row and leaves no gap between their borders.
    const double y = 6980 + px(30 + 46), r = px(21);
    const QStringList cells = {QStringLiteral("plan2.name"), QStringLiteral("plan2.summa"),
                               QStringLiteral("IIF(plan2.flag,\"+\",\"-\")")};
    x = tableleft;
    for (int i = 0; i < 3; ++i) {
        // The extra unit carries the box just past the next one's left edge, so neighbours share a
        // border.
        out.push_back(box(y, x, r, px(100) + 1));
        out.push_back(field(y + 208, x + 208, r, px(97), cells[i], i == 1 ? 1 : 0));
        x += px(100);
    }
    out.push_back(band(band_page_footer, 0));
    out.push_back(band(band_summary, 8125));
    // The footer is recorded before the time but stands lower, v + 2708 against v + 625; the
    // rendered objects keep the record order.
    const double v = 6980 + px(30 + 20 + 85);
    auto footer =
        field(v + 2708, tableleft, 3125, w, QStringLiteral("ALLTRIM(repFooter)"), 0, QStringLiteral("Courier New"), 8);
    footer.stretch = true;
    out.push_back(footer);
    auto time =
        field(v + 625, tableleft, 3125, w, QStringLiteral("ttoc(DATETIME())"), 0, QStringLiteral("Courier New"), 7);
    time.stretch = true;
    out.push_back(time);
    return out;
}

inline void write_definition(const QString& path, std::vector<report::FrxRecord> records) {
    report::Definition d;
    d.set_records(std::move(records));
    d.write(path);
}

// plan2 with n rows: name "row k", summa k + 0.5, flag true for even k.
inline tables::Cursor& make_plan2(tables::Session& s, int n) {
    auto& c = s.create_cursor(QStringLiteral("plan2"), {{QStringLiteral("name"), 'C', 20},
                                                        {QStringLiteral("summa"), 'N', 12, 2},
                                                        {QStringLiteral("flag"), 'L'},
                                                        {QStringLiteral("primech"), 'M'}});
    {
        // The block ends the appender's life before go_top() moves the cursor. With n = 0 nothing
        // is added and the table stays empty.
        tables::Cursor::Appender app(c);
        for (int k = 1; k <= n; ++k)
            app.add({core::Value::text(QStringLiteral("row %1").arg(k)), core::Value::number(k + 0.5, 12, 2),
                     core::Value::logical(k % 2 == 0), core::Value::memo(QStringLiteral("row %1 text").arg(k))});
    }
    c.go_top();
    return c;
}

}  // namespace report_fixture
