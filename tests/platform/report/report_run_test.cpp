#include "platform/report/report_fixture.h"
#include "report/report_queue.h"
#include "report/report_run.h"

#include "core/vars.h"
#include "report/text_measure.h"

#include <QFontMetricsF>

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace report;
namespace fx = report_fixture;

double pu(double frx) { return frx_to_page(frx); }

struct ReportRunTest : ::testing::Test {
    QTemporaryDir dir;
    tables::Session& s = tables::new_session();
    QString path = dir.filePath("_rep.frx");
    ~ReportRunTest() override { tables::release_session(s.id()); }

    std::unique_ptr<ReportRun> run(Listener* listener = nullptr) {
        auto r = std::make_unique<ReportRun>(RunOptions{path, QStringLiteral("plan2"), &s, listener, {}});
        r->start();
        return r;
    }
};

std::vector<const RenderedObject*> of_band(const RenderedPage& p, int band, ObjectKind kind) {
    std::vector<const RenderedObject*> out;
    for (const auto& o : p.objects)
        if (o.band == band && o.kind == kind) out.push_back(&o);
    return out;
}

// Heights of the fixture's bands on the page.
// The title band holds its title's first line, which starts near the band's lower edge.
double title_height() {
    return qMax(pu(6980),
                pu(6833.333) + QFontMetricsF(report_font("Arial", 9, font_bold, page_units_per_inch)).height());
}
const double header_h = pu(fx::px(30) + 416), row_h = pu(fx::px(20)), summary_h = pu(8125);

TEST_F(ReportRunTest, PagesOfAGridReportByTheirGeometry) {
    fx::write_definition(path, fx::grid_report());
    fx::make_plan2(s, 100);
    core::vars().declare_public(QStringLiteral("repFooter"), core::Value::text(QStringLiteral(" конец ")));
    auto r = run();
    const QSizeF size = r->page_size();
    EXPECT_GT(size.width(), size.height());  // landscape
    const int first_rows = static_cast<int>((size.height() - title_height() - header_h) / row_h);
    const int rows = static_cast<int>((size.height() - header_h) / row_h);
    ASSERT_EQ(r->page_count(), 3);
    EXPECT_EQ(r->known_page_total(), 3);

    const RenderedPage p1 = r->page(1);
    EXPECT_EQ(p1.page, 1);
    EXPECT_DOUBLE_EQ(p1.width, size.width());
    // The title once, near the lower edge of its band, its caption quotes and all.
    const auto title = of_band(p1, band_title, ObjectKind::text);
    ASSERT_EQ(title.size(), 1u);
    EXPECT_EQ(title[0]->contents, "Обороты \"A\"");
    EXPECT_NEAR(title[0]->top, pu(6833.333), 0.01);
    EXPECT_NEAR(title[0]->left, pu(250), 0.01);
    // The page header below it: double rules, captions between vertical rules.
    const auto rules = of_band(p1, band_page_header, ObjectKind::line);
    ASSERT_EQ(rules.size(), 8u);
    EXPECT_NEAR(rules[0]->top, title_height(), 0.01);
    EXPECT_GT(rules[0]->top, title[0]->top + pu(1000));  // under the title's first line
    EXPECT_TRUE(rules[0]->horizontal);
    EXPECT_NEAR(rules[1]->top - rules[0]->top, pu(208) - pu(9063.333 - 9062.5), 0.1);
    EXPECT_FALSE(rules[2]->horizontal);
    const auto captions = of_band(p1, band_page_header, ObjectKind::text);
    ASSERT_EQ(captions.size(), 3u);
    EXPECT_EQ(captions[1]->contents, "SUMMA");
    EXPECT_NEAR(captions[1]->left - captions[0]->left, pu(fx::px(100)), 0.01);
    // One framed cell per column and row, in record order.
    const auto cells = of_band(p1, band_detail, ObjectKind::text);
    const auto boxes = of_band(p1, band_detail, ObjectKind::box);
    ASSERT_EQ(cells.size(), static_cast<size_t>(3 * first_rows));
    EXPECT_EQ(boxes.size(), cells.size());
    EXPECT_EQ(cells[0]->contents.trimmed(), "row 1");
    EXPECT_EQ(cells[1]->contents, "1.50");
    EXPECT_EQ(cells[1]->align, Align::right);
    EXPECT_EQ(cells[2]->contents, "-");
    EXPECT_EQ(cells[5]->contents, "+");
    EXPECT_EQ(cells[0]->dbfrecno, 1);
    EXPECT_NEAR(cells[3]->top - cells[0]->top, row_h, 0.01);
    EXPECT_NEAR(boxes[0]->top, title_height() + header_h + pu(14896 - (6980 + 2 * 2083.333 + fx::px(30) + 416)), 0.1);
    for (const auto& o : p1.objects) EXPECT_NE(o.band, band_summary);

    // Page 2: the page header on top, the next rows after it.
    const RenderedPage p2 = r->page(2);
    EXPECT_TRUE(of_band(p2, band_title, ObjectKind::text).empty());
    EXPECT_NEAR(of_band(p2, band_page_header, ObjectKind::line)[0]->top, 0, 0.01);
    const auto cells2 = of_band(p2, band_detail, ObjectKind::text);
    ASSERT_EQ(cells2.size(), static_cast<size_t>(3 * rows));
    EXPECT_EQ(cells2[0]->contents.trimmed(), QStringLiteral("row %1").arg(first_rows + 1));

    // The last page ends with the summary: footer text and time of printing.
    const RenderedPage p3 = r->page(3);
    EXPECT_EQ(of_band(p3, band_detail, ObjectKind::text).size(), static_cast<size_t>(3 * (100 - first_rows - rows)));
    const auto summary = of_band(p3, band_summary, ObjectKind::text);
    ASSERT_EQ(summary.size(), 2u);
    EXPECT_EQ(summary[0]->contents, "конец");
    EXPECT_EQ(summary[1]->contents.size(), 19);
    EXPECT_LT(summary[1]->top, summary[0]->top);
    EXPECT_LE(summary[0]->top + summary[0]->height, size.height());
    EXPECT_TRUE(r->problems().isEmpty()) << r->problems().join("\n").toStdString();
}

TEST_F(ReportRunTest, PageStartsOverManyRecordsGiveTheSamePagesInAnyOrder) {
    fx::write_definition(path, fx::grid_report());
    fx::make_plan2(s, 5000);
    auto r = run();
    const int first_rows = static_cast<int>((r->page_size().height() - title_height() - header_h) / row_h);
    const int rows = static_cast<int>((r->page_size().height() - header_h) / row_h);
    const int detail_pages = 1 + (5000 - first_rows + rows - 1) / rows;
    // The summary fits under the last rows or takes a page of its own.
    const int last_rows = (5000 - first_rows) - (detail_pages - 2) * rows;
    const bool fits = header_h + last_rows * row_h + summary_h <= r->page_size().height();
    // A page far ahead is laid out before the count is known.
    const RenderedPage late = r->page(40);
    EXPECT_EQ(r->known_page_total(), 0);
    EXPECT_EQ(r->page_count(), detail_pages + (fits ? 0 : 1));
    const RenderedPage again = r->page(40);
    ASSERT_EQ(late.objects.size(), again.objects.size());
    const auto cells = of_band(again, band_detail, ObjectKind::text);
    EXPECT_EQ(cells.front()->contents.trimmed(), QStringLiteral("row %1").arg(first_rows + 38 * rows + 1));
    EXPECT_EQ(of_band(late, band_detail, ObjectKind::text).front()->contents, cells.front()->contents);
    EXPECT_TRUE(r->page(r->page_count() + 1).objects.empty());
}

// The first pass takes its rows from the report table's row set; the pages
// it finds are those of laying out every page in turn through the cursor,
// under a filter, an order and deleted records alike.
TEST_F(ReportRunTest, TheCountedPagesAreThePagesLaidOutOneAfterAnother) {
    fx::write_definition(path, fx::grid_report());
    tables::Cursor& c = fx::make_plan2(s, 3000);
    for (qint64 r = 5; r <= 3000; r += 7) {
        c.go(r);
        c.delete_record();
    }
    struct Case {
        const char* filter;
        bool ordered;
    } cases[] = {{"", false}, {"summa > 1000 OR flag", false}, {"", true}, {"NOT flag", true}};
    for (const Case& k : cases) {
        c.set_filter(QString::fromLatin1(k.filter));
        if (k.ordered)
            c.index_on(QStringLiteral("-summa"), QStringLiteral("back"));
        else
            c.set_order(QString());
        c.go_top();
        // Page after page, each laid out whole: no first pass.
        std::vector<int> firsts;
        {
            auto r = run();
            for (int n = 1;; ++n) {
                const RenderedPage p = r->page(n);
                if (p.objects.empty()) break;
                const auto cells = of_band(p, band_detail, ObjectKind::text);
                firsts.push_back(cells.empty() ? 0 : cells.front()->dbfrecno);
            }
        }
        auto r = run();
        ASSERT_EQ(r->page_count(), int(firsts.size())) << k.filter << k.ordered;
        for (int n = 1; n <= r->page_count(); ++n) {
            const auto cells = of_band(r->page(n), band_detail, ObjectKind::text);
            EXPECT_EQ(cells.empty() ? 0 : cells.front()->dbfrecno, firsts[size_t(n - 1)]) << n;
        }
    }
}

TEST_F(ReportRunTest, AnEmptyTableGivesOnePageWithTitleHeaderAndSummary) {
    fx::write_definition(path, fx::grid_report());
    fx::make_plan2(s, 0);
    auto r = run();
    ASSERT_EQ(r->page_count(), 1);
    const RenderedPage p = r->page(1);
    EXPECT_EQ(of_band(p, band_title, ObjectKind::text).size(), 1u);
    EXPECT_TRUE(of_band(p, band_detail, ObjectKind::box).empty());
    EXPECT_EQ(of_band(p, band_summary, ObjectKind::text).size(), 2u);
}

// A detail band with one growing field of a long memo text.
std::vector<FrxRecord> stretching_report() {
    auto out = std::vector<FrxRecord>{fx::grid_report()[0]};
    out.push_back(fx::band(band_page_header, 1000));
    out.push_back(fx::field(0, 250, 1000, 20000, QStringLiteral("\"Шапка\"")));
    out.push_back(fx::band(band_detail, 2000));
    auto f = fx::field(1000 + 2083.333 + 500, 250, 1000, 20000, QStringLiteral("plan2.primech"), 0,
                       QStringLiteral("Courier New"), 10);
    f.stretch = true;
    out.push_back(f);
    out.push_back(fx::band(band_page_footer, 500));
    out.push_back(fx::field(1000 + 2083.333 + 2000 + 2083.333, 250, 500, 10000,
                            QStringLiteral("\"стр. \"+ALLTRIM(STR(_PAGENO))")));
    return out;
}

TEST_F(ReportRunTest, AStretchingFieldGrowsItsBandAndContinuesOnTheNextPage) {
    fx::write_definition(path, stretching_report());
    auto& c = fx::make_plan2(s, 3);
    QStringList lines;
    for (int i = 1; i <= 150; ++i) lines << QStringLiteral("строка %1").arg(i);
    c.go(2);
    c.replace(QStringLiteral("primech"), core::Value::memo(lines.join("\n")));
    auto r = run();
    const int pages = r->page_count();
    ASSERT_GE(pages, 3);
    // Record 1 is short: its band keeps its height.
    const RenderedPage p1 = r->page(1);
    auto texts = of_band(p1, band_detail, ObjectKind::text);
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[0]->contents, "row 1 text");
    EXPECT_EQ(texts[0]->conttype, 0);
    // Record 2 starts under it and runs on over the next pages, part after part.
    EXPECT_EQ(texts[1]->dbfrecno, 2);
    EXPECT_NE(texts[1]->conttype, 0);
    EXPECT_TRUE(texts[1]->contents.startsWith("строка 1\n"));
    QString whole = texts[1]->contents;
    bool third = false;
    for (int page = 2; page <= pages && !third; ++page) {
        const RenderedPage p = r->page(page);
        // The page number in the footer on every page.
        EXPECT_EQ(of_band(p, band_page_footer, ObjectKind::text)[0]->contents, QStringLiteral("стр. %1").arg(page));
        for (const auto* t : of_band(p, band_detail, ObjectKind::text)) {
            if (t->dbfrecno == 3) {
                EXPECT_EQ(t->contents, "row 3 text");  // record 3 follows the end of record 2
                third = true;
                break;
            }
            EXPECT_EQ(t->dbfrecno, 2);
            EXPECT_EQ(t->part_offset, whole.size());
            EXPECT_NEAR(t->top, pu(1000), 0.01);  // right under the page header
            EXPECT_LE(t->top + t->height, p.height - pu(500) + 0.01);
            whole += t->contents;
        }
    }
    EXPECT_TRUE(third);
    EXPECT_EQ(whole, lines.join("\n"));
}

struct EventLog : Listener {
    QStringList events;
    int asked = 0;
    void before_report(ReportRun&) override { events << "start"; }
    void before_band(ReportRun& run, const BandEvent& e) override {
        if (run.page_first_time()) events << QStringLiteral("band %1 page %2").arg(e.band).arg(e.page);
    }
    bool evaluate_size(ReportRun&, const SizeRequest&, SizeAnswer&) override {
        ++asked;
        return false;
    }
    bool render(ReportRun& run, const RenderedObject& o, QPainter* painter) override {
        EXPECT_EQ(painter, nullptr);
        if (run.page_first_time()) events << QStringLiteral("render %1").arg(o.frxrecno);
        return o.frxrecno == 3;  // the title is drawn by the listener
    }
    ObjectDrawing drawing(ReportRun&, const RenderedObject&) override {
        return [](QPainter&, const QRectF&, double) {};
    }
    void after_report(ReportRun&) override { events << "end"; }
};

TEST_F(ReportRunTest, TheListenerHearsOfEveryBandAndObjectInOrder) {
    fx::write_definition(path, fx::grid_report());
    fx::make_plan2(s, 2);
    EventLog log;
    {
        auto r = run(&log);
        ASSERT_EQ(r->page_count(), 1);
        const RenderedPage p = r->page(1);
        r->page(1);  // a second layout of the page is not its first
        const auto title = of_band(p, band_title, ObjectKind::text);
        EXPECT_TRUE(title[0]->suppressed);
        EXPECT_TRUE(static_cast<bool>(title[0]->draw));
        EXPECT_GT(log.asked, 0);  // the summary's growing fields
    }
    ASSERT_GE(log.events.size(), 6);
    EXPECT_EQ(log.events.front(), "start");
    EXPECT_EQ(log.events[1], "band 0 page 1");
    EXPECT_EQ(log.events[2], "render 3");
    EXPECT_EQ(log.events[3], "band 1 page 1");
    EXPECT_EQ(log.events.back(), "end");
    EXPECT_EQ(log.events.count("band 4 page 1"), 2);
    EXPECT_EQ(log.events.count("render 3"), 1);
    EXPECT_EQ(log.events.count("band 8 page 1"), 1);
}

TEST_F(ReportRunTest, ADetailBandMovedToTheNextPageIsAnnouncedOnlyThere) {
    fx::write_definition(path, fx::grid_report());
    fx::make_plan2(s, 200);
    EventLog log;
    auto r = run(&log);
    ASSERT_GT(r->page_count(), 1);
    for (int i = 1; i <= r->page_count(); ++i) r->page(i);
    int details = 0;
    for (const QString& e : log.events) details += e.startsWith(QStringLiteral("band 4 ")) ? 1 : 0;
    EXPECT_EQ(details, 200);
}

TEST_F(ReportRunTest, AFailingExpressionPrintsEmptyAndIsToldOnce) {
    auto records = fx::grid_report();
    records[records.size() - 9].expr = QStringLiteral("plan2.nosuchfield");  // the first cell
    records[records.size() - 5].expr = QStringLiteral("FILE(\"/etc/passwd\")");  // the third
    fx::write_definition(path, records);
    fx::make_plan2(s, 50);
    core::vars().declare_public(QStringLiteral("repFooter"), core::Value::text(QStringLiteral(" конец ")));
    auto r = run();
    const int pages = r->page_count();
    for (int n = 1; n <= pages; ++n) {
        const auto cells = of_band(r->page(n), band_detail, ObjectKind::text);
        ASSERT_FALSE(cells.empty());
        EXPECT_EQ(cells[0]->contents, "");
        EXPECT_FALSE(cells[1]->contents.isEmpty());
        EXPECT_EQ(cells[2]->contents, "");
    }
    EXPECT_EQ(r->problems().size(), 2) << r->problems().join("\n").toStdString();
}

TEST_F(ReportRunTest, CancelStopsTheFirstPassWithThePagesCounted) {
    fx::write_definition(path, fx::grid_report());
    fx::make_plan2(s, 20000);
    int calls = 0;
    ReportRun r(RunOptions{path, QStringLiteral("plan2"), &s, nullptr, [&](int) { return ++calls < 2; }});
    r.start();
    const int n = r.page_count();
    EXPECT_GT(n, 1);
    EXPECT_LT(n, 200);
    EXPECT_EQ(r.page_count(), n);
    EXPECT_FALSE(r.page(n).objects.empty());
}

TEST_F(ReportRunTest, AMissingDefinitionFailsAtStart) {
    fx::make_plan2(s, 1);
    ReportRun r(RunOptions{dir.filePath("none.frx"), QStringLiteral("plan2"), &s, nullptr, {}});
    EXPECT_THROW(r.start(), core::Error);
    EXPECT_EQ(r.page_count(), 0);
}

}  // namespace

namespace {

TEST_F(ReportRunTest, AQueueOfRunsNumbersItsPagesOn) {
    fx::write_definition(path, stretching_report());  // its footer prints the page number
    fx::make_plan2(s, 2);
    EventLog log;
    ReportQueue queue;
    for (int i = 0; i < 3; ++i) queue.add(run(i == 1 ? &log : nullptr));
    ASSERT_EQ(queue.page_count(), 3);
    for (int n : {3, 1, 2}) {
        const RenderedPage p = queue.page(n);
        EXPECT_EQ(p.page, n);
        EXPECT_EQ(of_band(p, band_page_footer, ObjectKind::text)[0]->contents, QStringLiteral("стр. %1").arg(n));
    }
    EXPECT_TRUE(log.events.contains("band 4 page 2"));  // the second run's listener hears its own page as page 2
    EXPECT_TRUE(queue.page(4).objects.empty());
}

}  // namespace

namespace {

// Labels: the header record's VPOS columns of WIDTH, HEIGHT apart; one
// detail band a record, filled across the page a row at a time.
TEST_F(ReportRunTest, ALabelDefinitionPlacesItsRecordsInColumnsAcross) {
    auto header = fx::grid_report()[0];
    header.vpos = 3;
    header.width = fx::px(250);
    header.height = fx::px(10);
    fx::write_definition(path, {header, fx::band(band_detail, fx::px(40)),
                                fx::field(0, 250, fx::px(20), fx::px(200), QStringLiteral("plan2.name"))});
    fx::make_plan2(s, 100);
    auto r = run();
    const double pitch = pu(fx::px(250) + fx::px(10)), row = pu(fx::px(40));
    const int pages = r->page_count();
    ASSERT_GE(pages, 2);
    int k = 0;
    for (int n = 1; n <= pages; ++n) {
        const RenderedPage page = r->page(n);
        const auto texts = of_band(page, band_detail, ObjectKind::text);
        ASSERT_FALSE(texts.empty());
        if (n < pages) {
            EXPECT_EQ(texts.size() % 3, 0u) << "a row of labels is never split over pages";
        }
        for (size_t i = 0; i < texts.size(); ++i) {
            ++k;
            EXPECT_EQ(texts[i]->contents.trimmed(), QStringLiteral("row %1").arg(k));
            EXPECT_NEAR(texts[i]->left, pu(250) + pitch * double(i % 3), 0.01) << k;
            EXPECT_NEAR(texts[i]->top, texts[0]->top + row * double(i / 3), 0.01) << k;
        }
    }
    EXPECT_EQ(k, 100);
}

// A queued run after a no-page-eject one goes on below it on its last page,
// under the page header and above the footer that page already has.
TEST_F(ReportRunTest, AQueuedRunGoesOnOnThePageOfTheRunBefore) {
    const QString second = dir.filePath("second.frx");
    fx::write_definition(path, stretching_report());
    fx::make_plan2(s, 2);
    auto make = [&](const QString& definition) {
        auto r = std::make_unique<ReportRun>(RunOptions{definition, QStringLiteral("plan2"), &s, nullptr, {}});
        r->start();
        return r;
    };
    auto texts = [](const RenderedPage& p, int band) {
        QStringList out;
        for (const RenderedObject* o : of_band(p, band, ObjectKind::text)) out << o->contents;
        return out;
    };
    fx::write_definition(second, stretching_report());
    {
        ReportQueue queue;
        queue.add(make(path));
        queue.add(make(second), true);
        ASSERT_EQ(queue.page_count(), 1);
        const RenderedPage p = queue.page(1);
        EXPECT_EQ(texts(p, band_detail), (QStringList{"row 1 text", "row 2 text", "row 1 text", "row 2 text"}));
        EXPECT_EQ(texts(p, band_page_header), QStringList{"Шапка"});
        EXPECT_EQ(texts(p, band_page_footer), QStringList{"стр. 1"});
        const auto rows = of_band(p, band_detail, ObjectKind::text);
        EXPECT_GT(rows[2]->top, rows[1]->top + rows[1]->height - 0.01);  // below, not over the first run
    }
    {
        // Not going on, or a definition that asks for a new page: a page of its own.
        auto eject = stretching_report();
        eject[0].eject_before = true;
        fx::write_definition(second, eject);
        for (bool goes_on : {false, true}) {
            ReportQueue queue;
            queue.add(make(path));
            queue.add(make(goes_on ? second : path), goes_on);
            ASSERT_EQ(queue.page_count(), 2) << goes_on;
            EXPECT_EQ(texts(queue.page(2), band_page_footer), QStringList{"стр. 2"});
            EXPECT_EQ(texts(queue.page(2), band_page_header), QStringList{"Шапка"});
        }
    }
    {
        // A run that goes on and overflows: its next pages are its own, numbered on.
        fx::write_definition(second, stretching_report());
        s.close(QStringLiteral("plan2"));
        fx::make_plan2(s, 30);
        ReportQueue queue;
        queue.add(make(path));
        queue.add(make(second), true);
        ASSERT_EQ(queue.page_count(), 2);
        const RenderedPage p1 = queue.page(1), p2 = queue.page(2);
        EXPECT_GT(texts(p1, band_detail).size(), 30);
        EXPECT_EQ(texts(p1, band_detail).size() + texts(p2, band_detail).size(), 60);
        EXPECT_EQ(texts(p2, band_detail).last(), "row 30 text");
        EXPECT_EQ(texts(p2, band_page_header), QStringList{"Шапка"});
        EXPECT_EQ(texts(p2, band_page_footer), QStringList{"стр. 2"});
        // The find numbers the second run's pages as the job does: its first
        // is the shared page, so its "row 1" is on page 1 only.
        EXPECT_EQ(queue.find_page(QStringLiteral("row 1 text"), 2, true, {}), 0);
        EXPECT_EQ(queue.find_page(QStringLiteral("row 1 text"), 2, false, {}), 1);
        EXPECT_EQ(queue.find_page(QStringLiteral("row 2 text"), 2, true, {}), 2);
        EXPECT_EQ(queue.find_page(QStringLiteral("ROW 30 TEXT"), 2, false, {}), 2);
        EXPECT_EQ(queue.find_page(QStringLiteral("нет такого"), 1, true, {}), 0);
    }
}

}  // namespace
