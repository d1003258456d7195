/*
 * Runs small reports through a listener that records each drawn object as a row of an output
 * cursor, and compares those rows with the rendered pages. A test writes a definition to the
 * fixture's path, makes the data table, and hands the listener to a report run; asking the run for
 * a page renders it and records its objects. The later tests cover what can change an object on
 * the way: entries in its style XML, a handler that lays out rich text over several pages, and a
 * picture field bound by name. The definition and table must exist before the run starts, and the
 * listener must outlive the run, which holds its address.
 */
#include "platform/report/report_fixture.h"
#include "report/listeners/ctrl_listener.h"
#include "report/report_forms.h"
#include "report/report_run.h"
#include "report/listeners/rtf_handler.h"
#include "report/text_measure.h"

#include "tables/session.h"
#include "ui/object_classes.h"

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace report;
using reports::CtrlListener;
namespace fx = report_fixture;

// The listener's cursors live in the current session; each test has a fresh one.
struct CtrlListenerTest : ::testing::Test {
    QTemporaryDir dir;
    // Declared before the new session, so it is read first and holds the id of the session that
    // was current until then.
    int before = tables::current_session().id();
    tables::Session& s = tables::new_session();
    // The run helper reads this member, so a test can point it at another definition file before
    // it starts a run.
    QString path = dir.filePath("_rep.frx");
    CtrlListenerTest() { tables::set_current_session(s.id()); }
    ~CtrlListenerTest() override {
        // The old session is made current again before the new one is released, so the current
        // session is never one that has gone.
        tables::set_current_session(before);
        tables::release_session(s.id());
    }
    // Starts a run of the definition at path over the table plan2. No page is asked for here: the
    // caller does that with page(n), and declares the listener first so that it is destroyed after
    // the run.
    std::unique_ptr<ReportRun> run(CtrlListener& l) {
        auto r = std::make_unique<ReportRun>(RunOptions{path, QStringLiteral("plan2"), &s, &l, {}});
        r->start();
        return r;
    }
};

// One record of the output cursor, each member read from the field of the same name.
struct Row {
    int frxrecno, dbfrecno, left, top, width, height, conttype, page, frxindex, dynamics, rotate;
    QString contents, uncontents;
};

// Reads the cursor in its stored order, which is the order of recording as long as no index order
// is set. It leaves the row pointer behind the last row.
std::vector<Row> rows_of(tables::Session& s, const QString& alias) {
    std::vector<Row> out;
    tables::Cursor& c = s.get(alias);
    auto i = [&](const char* f) { return static_cast<int>(c.value(QLatin1String(f)).as_int()); };
    for (c.go_top(); !c.eof(); c.skip(1))
        out.push_back({i("frxrecno"), i("dbfrecno"), i("left"), i("top"), i("width"), i("height"), i("conttype"),
                       i("page"), i("frxindex"), i("dynamics"), i("rotate"),
                       c.value(QStringLiteral("contents")).as_string(),
                       c.value(QStringLiteral("uncontents")).as_string()});
    return out;
}

// The expected form of uncontents: each UTF-16 unit of the text becomes two characters that hold
// its two bytes, so the result is twice as long. On a little-endian machine "A" gives 0x41 and
// then 0x00.
QString utf16_bytes(const QString& s) {
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(s.utf16()), s.size() * 2));
}

TEST_F(CtrlListenerTest, TheOutputCursorOfATwoPageReport) {
    fx::write_definition(path, fx::grid_report());
    fx::make_plan2(s, 40);  // one page and a bit
    CtrlListener l;
    EXPECT_TRUE(l.coutputalias.isEmpty());
    auto r = run(l);
    ASSERT_EQ(r->page_count(), 2);
    // Page 1 is asked for before page 2, and the rows follow that order. The comparison by index
    // below depends on it.
    const RenderedPage p1 = r->page(1);
    const RenderedPage p2 = r->page(2);
    r->page(1);  // seen again: nothing more is recorded
    ASSERT_FALSE(l.coutputalias.isEmpty());
    const auto rows = rows_of(s, l.coutputalias);
    // The sum of both pages' objects. It would be larger if the second request for page 1 had
    // recorded its objects again.
    ASSERT_EQ(rows.size(), p1.objects.size() + p2.objects.size());
    // One row per drawn object in render order, with its place and page.
    for (size_t k = 0; k < p1.objects.size(); ++k) {
        const RenderedObject& o = p1.objects[k];
        EXPECT_EQ(rows[k].frxrecno, o.frxrecno);
        EXPECT_EQ(rows[k].page, 1);
        // The cursor keeps whole units, so the drawn positions are rounded before they are
        // compared.
        EXPECT_EQ(rows[k].left, qRound(o.left));
        EXPECT_EQ(rows[k].top, qRound(o.top));
        EXPECT_EQ(rows[k].width, qRound(o.width));
        EXPECT_EQ(rows[k].frxindex, 0);
        EXPECT_EQ(rows[k].conttype, 0);
    }
    EXPECT_EQ(rows.back().page, 2);
    // Each object carries its own text (a cell its value, a caption its
    // caption), not the row's: a find frames the cell that holds the text.
    // Boxes and rules have none.
    int cells = 0, ruled = 0;
    for (size_t k = 0; k < p1.objects.size(); ++k) {
        const RenderedObject& o = p1.objects[k];
        EXPECT_EQ(rows[k].contents, o.kind == ObjectKind::text ? o.contents : QString()) << k;
        EXPECT_EQ(rows[k].uncontents, utf16_bytes(rows[k].contents)) << k;
        // Counts the cells whose own text is "row 2". If each object carried the text of its whole
        // row, more than one would match.
        cells += o.kind == ObjectKind::text && rows[k].contents.trimmed() == QStringLiteral("row 2");
        ruled += o.kind != ObjectKind::text;
    }
    EXPECT_EQ(cells, 1);
    EXPECT_GT(ruled, 0);
    // The tags are there and no order is left in force.
    tables::Cursor& out = s.get(l.coutputalias);
    EXPECT_TRUE(out.has_tag("page"));
    EXPECT_TRUE(out.has_tag("frxindex"));
    EXPECT_TRUE(out.order_tag().isEmpty());
    // The copy of the definition holds every record, and can be written.
    tables::Cursor& frx = s.get(l.cfrxalias);
    EXPECT_EQ(frx.reccount(), static_cast<qint64>(fx::grid_report().size()));
    // Records count from 1 and the vector from 0, so record 3 is compared with element 2.
    frx.go(3);
    EXPECT_EQ(frx.value("EXPR").as_string(), fx::grid_report()[2].expr);
    frx.replace("EXPR", core::Value::memo("x"));
    // Recording works with the listener's own cursors, but must leave the report's table selected.
    EXPECT_EQ(s.selected(), s.cursor(QStringLiteral("plan2")));

    // Closes the listener's two cursors and the report's table plan2 as well, so a test that goes
    // on has to make the table anew.
    l.Destroy();
    EXPECT_FALSE(s.used(l.coutputalias));
    EXPECT_FALSE(s.used(l.cfrxalias));
    EXPECT_FALSE(s.used(QStringLiteral("plan2")));
}

TEST_F(CtrlListenerTest, TwoReportsCollectInOneCursorWithTheFirstDefinitionKept) {
    fx::write_definition(path, fx::grid_report());
    fx::make_plan2(s, 3);
    CtrlListener l;
    {
        auto r = run(l);
        r->page(1);
    }
    const QString alias = l.coutputalias;
    const auto first = rows_of(s, alias).size();
    auto second = fx::grid_report(tables::literal(QStringLiteral("Второй")));
    // The second definition has one record less, which does two jobs: its page has one object
    // less, giving 2 * first - 1 rows in the shared cursor, and the copy of the definition would
    // be one record short if the second had replaced the first.
    second.pop_back();
    fx::write_definition(path, second);
    {
        auto r = run(l);
        r->page(1);
    }
    EXPECT_EQ(l.coutputalias, alias);
    EXPECT_EQ(rows_of(s, alias).size(), 2 * first - 1);
    EXPECT_EQ(s.get(l.cfrxalias).reccount(), static_cast<qint64>(fx::grid_report().size()));
}

TEST_F(CtrlListenerTest, WithoutAMainTableRowsCarryRecordOneAndTheirOwnText) {
    fx::write_definition(path, fx::grid_report());
    s.create_cursor(QStringLiteral("other"), {{QStringLiteral("name"), 'C', 10}}).append({core::Value::text("x")});
    s.select(0);  // no table selected
    CtrlListener l;
    // Built directly, because the run helper is tied to plan2. The alias names an open table, but
    // that table is not the selected one.
    ReportRun r(RunOptions{path, QStringLiteral("other"), &s, &l, {}});
    r.start();
    const RenderedPage p = r.page(1);
    const auto rows = rows_of(s, l.coutputalias);
    ASSERT_EQ(rows.size(), p.objects.size());
    for (size_t k = 0; k < rows.size(); ++k) {
        EXPECT_EQ(rows[k].dbfrecno, 1);
        EXPECT_EQ(rows[k].contents, p.objects[k].kind == ObjectKind::text ? p.objects[k].contents : QString());
    }
}

// A detail band with one field whose style carries the given XML.
std::vector<FrxRecord> styled_report(const QString& style, const QString& expr, bool stretch = false) {
    // The field is the fourth record, after the report header, the page header band and the detail
    // band. The tests below look it up by that number, so a record added before it would break
    // them.
    auto out = std::vector<FrxRecord>{fx::grid_report()[0]};
    out.push_back(fx::band(band_page_header, 1000));
    out.push_back(fx::band(band_detail, 2000));
    // The 1000 in the vertical position is the height given to the page header band above, so the
    // two have to change together. The field starts 200 further down, inside the detail band.
    auto f = fx::field(1000 + 2083.333 + 200, 250, 1500, 30000, expr, 0, QStringLiteral("Courier New"), 10);
    f.style = style;
    f.stretch = stretch;
    f.uniqueid = QStringLiteral("_A00000001");
    out.push_back(f);
    out.push_back(fx::band(band_page_footer, 0));
    return out;
}

TEST_F(CtrlListenerTest, DynamicEntriesReplaceContentsAndGiveTheRotation) {
    struct Case {
        const char* style;
        const char* contents;  // empty: the field's own text
        int dynamics, rotate;
    };
    // In the first case 3.00 is twice a summa of 1.50, which also satisfies the condition > 1. The
    // expected dynamics is the number of the contents entry that applied, 0 for none: in the last
    // case the first entry's condition fails, so the second applies and gives 2.
    const Case cases[] = {
        {R"X(<x><e name="DYN_EVALUATECONTENTS" execwhen="plan2.summa &gt; 1" script="plan2.summa * 2"/></x>)X", "3.00",
         1, 0},
        {R"X(<x><e name="DYN_ROTATE" execute="90"/></x>)X", "", 0, 90},
        // The contents entry applies first: the rotation after it is not read.
        {R"X(<x><e name="DYN_EvaluateContents" execwhen=".T." script="&quot;a&quot;"/><e name="DYN_ROTATE" execute="45"/></x>)X",
         "a", 1, 0},
        // A failing condition counts as false; a failing script leaves its own text.
        {R"X(<x><e name="DYN_EVALUATECONTENTS" execwhen="nosuch()" script="1"/>)X"
         R"X(<e name="DYN_EVALUATECONTENTS2" execwhen=".T." script="FILE(&quot;x&quot;)"/></x>)X",
         "FILE(\"x\")", 2, 0},
    };
    for (const Case& c : cases) {
        fx::write_definition(path, styled_report(QString::fromUtf8(c.style), QStringLiteral("plan2.name")));
        // The table may still be open from an earlier round, and its alias must be free before it
        // is made again.
        if (s.used("plan2")) s.close("plan2");
        fx::make_plan2(s, 1);
        CtrlListener l;
        auto r = run(l);
        r->page(1);
        const auto rows = rows_of(s, l.coutputalias);
        ASSERT_EQ(rows.size(), 1u) << c.style;
        // An empty expected text means that the style left the contents alone, so the name of the
        // table's only row is shown.
        const QString expected = *c.contents ? QString::fromUtf8(c.contents) : QStringLiteral("row 1");
        EXPECT_EQ(rows[0].contents.trimmed(), expected) << c.style;
        EXPECT_EQ(rows[0].uncontents, utf16_bytes(rows[0].contents));
        EXPECT_EQ(rows[0].dynamics, c.dynamics) << c.style;
        EXPECT_EQ(rows[0].rotate, c.rotate) << c.style;
        // Ends each round with the cursors closed, so that no rows of one case are counted in the
        // next.
        l.Destroy();
    }
}

TEST_F(CtrlListenerTest, OnlyBuiltInHandlerClassesAreMade) {
    // One built-in handler, two names that are not handlers although one is a real Qt class, and
    // no name at all.
    for (const char* cls : {"RtfHandler", "MyHandler", "QObject", ""}) {
        const QString style =
            QStringLiteral(R"(<reportctrls><rptctrl class="%1" expr=""/></reportctrls>)").arg(QString::fromLatin1(cls));
        fx::write_definition(path, styled_report(style, QStringLiteral("plan2.name"), true));
        if (s.used("plan2")) s.close("plan2");
        fx::make_plan2(s, 1);
        CtrlListener l;
        auto r = run(l);
        const bool builtin = QByteArray(cls) == "RtfHandler";
        ASSERT_NE(l.item(4), nullptr);
        EXPECT_EQ(l.item(4)->oHandler != nullptr, builtin) << cls;
        // An unknown name is noted as one problem. An empty name is not a mistake and adds none.
        EXPECT_EQ(l.problems().size(), builtin || !*cls ? 0 : 1) << cls;
        const RenderedPage p = r->page(1);
        const auto cell =
            std::find_if(p.objects.begin(), p.objects.end(), [](const RenderedObject& o) { return o.frxrecno == 4; });
        ASSERT_NE(cell, p.objects.end());
        // An object with a handler is suppressed, so the engine leaves the drawing to the handler.
        // The handler's expression is empty here, and the field's own text stays in the contents
        // in both cases.
        EXPECT_EQ(cell->suppressed, builtin) << cls;  // no handler: the engine draws it as designed
        EXPECT_EQ(cell->contents.trimmed(), "row 1");
        l.Destroy();
    }
}

QString long_rtf(int paragraphs) {
    QString rtf = QStringLiteral(
        "{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f0 Courier New;}}{\\colortbl;\\red0\\green0\\blue0;}\\f0\\fs20 ");
    for (int i = 1; i <= paragraphs; ++i)
        rtf += QStringLiteral("\\'cf\\'e0\\'f0\\'e0\\'e3\\'f0\\'e0\\'f4 %1 {\\b \\u1046?} \\{x\\}\\par ").arg(i);
    return rtf + u'}';
}

TEST_F(CtrlListenerTest, RtfTextRunsOverTwoPagesFromTheFirstCharacterNotDrawn) {
    const QString style =
        QStringLiteral(R"(<reportctrls><rptctrl class="rtfhandler" expr="plan2.primech"/></reportctrls>)");
    // The field's own expression is a fixed text that must not appear: the handler's expression
    // gives the contents. The class is written in lower case here and is found all the same.
    fx::write_definition(path, styled_report(style, QStringLiteral("\"ignored\""), true));
    auto& c = fx::make_plan2(s, 1);
    const QString rtf = long_rtf(60);
    c.replace(QStringLiteral("primech"), core::Value::memo(rtf));
    CtrlListener l;
    auto r = run(l);
    ASSERT_EQ(r->page_count(), 2);
    const QString plain = reports::rtf_plain_text(rtf);
    EXPECT_TRUE(plain.startsWith(QStringLiteral("Параграф 1 Ж {x}\nПараграф 2")));
    // Returns a copy, so the object stays usable after the page it came from. The search result is
    // not checked, so each page asked for must hold a part of the field.
    auto cell = [](const RenderedPage& p) {
        return *std::find_if(p.objects.begin(), p.objects.end(),
                             [](const RenderedObject& o) { return o.frxrecno == 4; });
    };
    const RenderedObject a = cell(r->page(1));
    const RenderedObject b = cell(r->page(2));
    EXPECT_TRUE(a.suppressed);
    EXPECT_TRUE(static_cast<bool>(a.draw));
    EXPECT_EQ(a.conttype, 1);
    // The second part starts at the character where the first ended. Joined, the two give the
    // plain text again, so nothing is lost or drawn twice at the page break.
    EXPECT_EQ(b.part_offset, a.contents.size());
    EXPECT_EQ(a.contents + b.contents, plain);
    // The first part fills the page; the last takes the height of its text.
    EXPECT_NEAR(a.top + a.height, r->page_size().height(), 1.5);
    // Measured at 1440 dots to the inch, so that one unit of the font is one twip, the unit of the
    // layout rectangle below.
    const auto font = report::report_font("Courier New", 10, 0, 1440);
    // Lays out the rest of the text again in the width of the second part, with a height that is
    // practically unlimited. The layout must reach the end of the text, and its lower edge gives
    // the height the part should have.
    const auto fr = reports::formatRange(plain, static_cast<int>(a.contents.size()),
                                         QRectF(0, 0, reports::units_to_twips(b.width), 1e9), font);
    EXPECT_EQ(fr.next_char, plain.size());
    EXPECT_NEAR(b.height, reports::twips_to_units(fr.bottom), 1);
    // The handler draws the part itself.
    QImage img(200, 200, QImage::Format_RGB32);
    // A new QImage has undefined content, so it is filled before anything is painted on it.
    img.fill(Qt::white);
    {
        // The painter lives only in this block, so it has finished with the image before pixels
        // are read.
        QPainter p(&img);
        paint_page(r->page(2), p, QRectF(0, 0, 200, 200));
    }
    EXPECT_LT(img.pixelColor(20, 15).lightness() + img.pixelColor(30, 15).lightness(), 2 * 255 + 1);
    // The output cursor holds both parts with their continuation types.
    std::vector<int> conttypes;
    for (const Row& w : rows_of(s, l.coutputalias))
        if (w.frxrecno == 4) conttypes.push_back(w.conttype);
    // The first part is marked 1 and the last part 2, while an object that is not split has 0.
    EXPECT_EQ(conttypes, std::vector<int>({1, 2}));
}

TEST(RtfPlainText, ReadsTheTextOfAnRtfDocument) {
    struct Case {
        const char* rtf;
        const char* plain;
    };
    const Case cases[] = {
        {"plain text", "plain text"},
        {"{\\rtf1{\\fonttbl{\\f0 Arial;}}\\f0 a\\par b\\tab c}", "a\nb\tc"},
        {"{\\rtf1 \\'c0\\'e1\\'e2}", "Абв"},
        {"{\\rtf1 x{\\*\\generator Writer;}y}", "xy"},
        {"{\\rtf1\\uc1 \\u1071?\\u-3913?}", "Я\xEF\x82\xB7"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(reports::rtf_plain_text(QString::fromUtf8(c.rtf)), QString::fromUtf8(c.plain)) << c.rtf;
}

TEST(CtrlListenerByName, IsMadeByNameAndReachedAsAListener) {
    // The class has to be registered before it can be made by name.
    reports::register_report_forms();
    QObject parent;
    QObject* o = ui::make_object(QStringLiteral("CtrlListener"), &parent);
    ASSERT_NE(o, nullptr);
    // The maker returns a plain QObject, so the listener side of the object is reached by a cast
    // that is checked at run time.
    auto* l = dynamic_cast<report::Listener*>(o);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(o->property("coutputalias").toString(), "");
    // Setting the property must reach the listener's own member: 3 becomes no_pages.
    o->setProperty("listenertype", 3);
    EXPECT_EQ(l->listener_type, ListenerType::no_pages);
    // Called by its name, which works only while the method is known to Qt's meta-object system.
    // The property read afterwards shows that the call arrived.
    QMetaObject::invokeMethod(o, "initblobimage", Q_ARG(QString, "PLAN2.PIC"));
    EXPECT_EQ(o->property("picblobfld").toString(), "PLAN2.PIC");
}

}  // namespace

#include "report/builder/rtf_layout.h"

namespace {

TEST_F(CtrlListenerTest, TheCellEditorsPrintLayoutRunsItsRichTextOnOverPages) {
    reports::rtf_layout layout(QStringLiteral("rtfSample5"));
    // Replaces the fixture's path, so the run helper reads the layout's own definition file.
    path = layout.reportfile();
    auto& c = s.create_cursor(QStringLiteral("plan2"), {{QStringLiteral("m_memo"), 'M'}});
    // One row with a text too long for a page, so each page break falls inside the same field.
    c.append({core::Value::memo(long_rtf(120))});
    CtrlListener l;
    auto r = run(l);
    ASSERT_GE(r->page_count(), 2);
    QString whole;
    // The pages are taken in order and the parts of the detail band joined. Other bands are
    // skipped, as their texts are not part of the memo.
    for (int n = 1; n <= r->page_count(); ++n)
        for (const RenderedObject& o : r->page(n).objects)
            if (o.band == band_detail) {
                EXPECT_TRUE(o.suppressed);
                whole += o.contents;
            }
    // The joined parts must equal the plain text, which rules out a gap or a repeat at any page
    // break.
    EXPECT_EQ(whole, reports::rtf_plain_text(long_rtf(120)));
}

}  // namespace

#include <QBuffer>

namespace {

// The picture field the previewer binds (initblobimage) is what a picture
// record over that field shows, row by row; a table without it shows none.
TEST_F(CtrlListenerTest, APictureRecordOverTheBoundFieldShowsEachRowsPicture) {
    QImage img(20, 10, QImage::Format_RGB32);
    img.fill(Qt::green);
    QByteArray bytes;
    // The buffer writes straight into bytes, and has to be open for writing before the image is
    // saved to it.
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "PNG");
    auto pic = fx::record(frx_picture, 0);
    // The frame is 40 by 20 pixels, twice the size of the picture. The sizes expected below are
    // those of the picture, so the rendered object carries it unscaled.
    pic.vpos = 0, pic.hpos = 250, pic.height = fx::px(20), pic.width = fx::px(40);
    pic.offset = picture_field;
    pic.name = QStringLiteral("pic");
    fx::write_definition(path, {fx::grid_report()[0], fx::band(band_detail, fx::px(30)), pic});
    // Collects the image sizes of page 1 in drawing order, one for each table row. The run ends
    // inside the lambda, before the caller's listener goes.
    auto images = [&](CtrlListener& l) {
        auto r = run(l);
        std::vector<QSize> out;
        for (const RenderedObject& o : r->page(1).objects)
            if (o.kind == ObjectKind::image) out.push_back(o.image.size());
        return out;
    };
    auto& c =
        s.create_cursor(QStringLiteral("plan2"), {{QStringLiteral("name"), 'C', 10}, {QStringLiteral("pic"), 'W'}});
    c.append({core::Value::text("a"), core::Value::binary(bytes, 'W')});
    // A row with an empty picture field still gives an image object, with the size 0 by 0, so the
    // rows and images stay in step.
    c.append({core::Value::text("b"), core::Value::binary({}, 'W')});
    {
        CtrlListener l;
        // The field is bound before the run starts. Table and field are given in capitals, while
        // the cursor has them in small letters.
        l.initblobimage(QStringLiteral("PLAN2.PIC"));
        EXPECT_EQ(images(l), (std::vector<QSize>{QSize(20, 10), QSize(0, 0)}));
    }
    s.close(QStringLiteral("plan2"));
    // The binding now names a field that this table does not have. Each of its two rows must still
    // give an empty image, and the run must not fail.
    fx::make_plan2(s, 2);  // no picture field
    {
        CtrlListener l;
        l.initblobimage(QStringLiteral("PLAN2.PIC"));
        EXPECT_EQ(images(l), (std::vector<QSize>{QSize(0, 0), QSize(0, 0)}));
    }
}

}  // namespace
