/*
 * Drives the report preview window, its page cache and its printing from page sources made up in
 * memory. FakePages counts each layout, so a test can tell a page taken from the cache from one
 * laid out again, and RecordingExtension logs the hooks the window calls. The print dialog and the
 * printer service are set for the whole process, so the fixture clears them after each test.
 * Printed PDF files are read back with the programs pdfinfo and pdftotext, which must be installed
 * for those tests to pass.
 */
#include "report/page_cache.h"
#include "report/preview_window.h"
#include "report/printer_service.h"
#include "support/esc_at_poll.h"
#include "support/page_sources.h"
#include "ui/scripted_prompts.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QProcess>
#include <QRegularExpression>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Waits up to 30 seconds and returns standard output only. A program that can't be started gives
// an empty string, so the caller notices through its own check of the text.
QString run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Pages of landscape A4 with one text each ("page N"); counts how often a page is laid out.
class FakePages : public test_pages::Pages {
public:
    explicit FakePages(int n) : Pages(n) {}
    int laid_out = 0;

protected:
    // The page number must already be in p when this runs, as the text is made from it. At 100 %
    // (0.1 pixel a unit) the text starts 96 pixels from the left and the top.
    void fill(report::RenderedPage& p) override {
        ++laid_out;
        const int n = p.page;
        report::RenderedObject t;
        t.left = 960;
        t.top = 960;
        t.width = 3000;
        t.height = 200;
        t.contents = QStringLiteral("page %1").arg(n);
        p.objects.push_back(t);
    }
};

// Hooks are logged in calls in the order they come. Rendered pages have a list of their own and
// toolbar refreshes a counter, so a test can clear or compare these without touching the log.
struct RecordingExtension : report::PreviewExtension {
    QStringList calls;
    std::vector<int> rendered;
    // The answer HandledKeyPress gives: true keeps the window from acting on the key itself.
    bool take_keys = false;
    void Show(report::PreviewWindow&) override { calls << "Show"; }
    void AddBarsToMenu(report::PreviewWindow&, QMenu& menu) override {
        calls << "AddBarsToMenu";
        // Bar 25 is looked up again by this number in the menu test, next to the window's own
        // bars.
        report::PreviewWindow::add_menu_bar(menu, 25, QStringLiteral("Найти"));
    }
    bool HandledKeyPress(report::PreviewWindow&, int key, int) override {
        calls << QStringLiteral("Key %1").arg(key);
        return take_keys;
    }
    void Paint(report::PreviewWindow&, QPainter&) override { calls << "Paint"; }
    void Release(report::PreviewWindow&) override { calls << "Release"; }
    void page_changed(report::PreviewWindow&, int page) override { calls << QStringLiteral("page %1").arg(page); }
    void refresh_toolbar(report::PreviewWindow&) override { ++refreshes; }
    int refreshes = 0;
    void render_page(report::PreviewWindow&, int page) override { rendered.push_back(page); }
};

struct NoPrinters : report::PrinterService {
    QStringList printers() const override { return {}; }
    QString default_printer() const override { return {}; }
};

TEST(PageCache, KeepsAHandfulAndDropsTheLeastRecentlyUsed) {
    report::PageCache cache(3);
    for (int n = 1; n <= 3; ++n) cache.put(n, 100, QImage(10, 10, QImage::Format_RGB32));
    ASSERT_NE(cache.find(1, 100), nullptr);  // 1 is now the most recent
    // From the oldest, the order is now 2, 3, 1, so the fourth picture pushes out page 2 and not
    // page 1.
    cache.put(4, 100, QImage(10, 10, QImage::Format_RGB32));
    EXPECT_EQ(cache.size(), 3);
    EXPECT_EQ(cache.find(2, 100), nullptr);
    EXPECT_NE(cache.find(1, 100), nullptr);
    EXPECT_EQ(cache.find(1, 200), nullptr) << "another width is another picture";
    for (int n = 5; n < 500; ++n) cache.put(n, 100, QImage(10, 10, QImage::Format_RGB32));
    EXPECT_EQ(cache.size(), 3);

    report::PageCache small(6, 1000);  // bytes: two 20 x 10 pictures of 800 bytes do not fit
    // A picture takes 20 x 10 x 4 = 800 bytes, so two need 1600. The limit of 1000 bytes is
    // reached long before the limit of six pictures, and page 1 goes when page 2 comes.
    small.put(1, 20, QImage(20, 10, QImage::Format_RGB32));
    small.put(2, 20, QImage(20, 10, QImage::Format_RGB32));
    EXPECT_EQ(small.size(), 1);
    EXPECT_NE(small.find(2, 20), nullptr);
    EXPECT_LE(small.bytes(), 1000);
}

class PreviewWindowTest : public ::testing::Test {
protected:
    // An empty function takes away any dialog replacement; it is static, so it would otherwise
    // serve the windows of later tests too.
    void SetUp() override { report::PreviewWindow::set_print_dialog({}); }
    void TearDown() override {
        report::PreviewWindow::set_print_dialog({});
        report::set_printer_service(nullptr);
    }
};

TEST_F(PreviewWindowTest, PagesShownAndZoomFollowTheLevelsLimits) {
    FakePages pages(10);
    report::PreviewOptions options;
    options.caption = QStringLiteral("Предварительный просмотр отчета");
    report::PreviewWindow w(pages, options);
    EXPECT_EQ(w.zoom_level(), report::PreviewWindow::zoom_whole_page);
    w.set_pages_shown(4);
    EXPECT_EQ(w.pages_shown(), 4);
    w.go_to_page(9);
    // Four pages from page 9 would run to 12; the last one shown is held at the end of the report.
    EXPECT_EQ(w.last_shown_page(), 10);
    // 100 % allows two pages: four become two.
    w.set_zoom_level(5);
    EXPECT_EQ(w.pages_shown(), 2);
    // 960 units make an inch, so 0.1 pixel a unit is 96 pixels to the inch. The same scale gives
    // 0.5 at 500 %.
    EXPECT_DOUBLE_EQ(w.pixels_per_unit(), 0.1);
    w.set_zoom_level(9);  // 500 %: one page
    EXPECT_EQ(w.pages_shown(), 1);
    w.set_pages_shown(4);
    EXPECT_EQ(w.pages_shown(), 1) << "a level allowing one page refuses more";
    EXPECT_DOUBLE_EQ(w.pixels_per_unit(), 0.5);
    auto* box = qobject_cast<QComboBox*>(w.control(QStringLiteral("cboZoom")));
    ASSERT_NE(box, nullptr);
    // Levels count from 1 and the box's entries from 0, so level 9 is entry 8.
    EXPECT_EQ(box->currentIndex(), 8);
    EXPECT_EQ(box->count(), 11);
}

TEST_F(PreviewWindowTest, GoToPageStaysWithinTheReportAndKeysPage) {
    FakePages pages(5);
    report::PreviewWindow w(pages, {});
    RecordingExtension ext;
    w.set_extension(&ext);
    w.resize(800, 600);
    w.show();
    struct Case {
        int asked, expected;
    };
    // A number outside the report is brought to the nearest end, not refused: 0 and -4 give page
    // 1, 6 and 99 give page 5.
    for (Case c : {Case{3, 3}, Case{0, 1}, Case{-4, 1}, Case{6, 5}, Case{99, 5}}) {
        w.go_to_page(c.asked);
        EXPECT_EQ(w.current_page(), c.expected) << "asked " << c.asked;
    }
    w.go_to_page(3);
    QTest::keyClick(&w, Qt::Key_PageDown);
    EXPECT_EQ(w.current_page(), 4);
    QTest::keyClick(&w, Qt::Key_Home);
    EXPECT_EQ(w.current_page(), 1);
    QTest::keyClick(&w, Qt::Key_End);
    EXPECT_EQ(w.current_page(), 5);
    QTest::keyClick(&w, Qt::Key_PageUp);
    EXPECT_EQ(w.current_page(), 4);
    // The key goes to the child widget and not to the window, so the step from page 4 to 3 shows
    // that keys pressed with the focus there reach the paging as well.
    QTest::keyClick(w.findChild<QWidget*>(QStringLiteral("PreviewViewPort")), Qt::Key_PageUp);
    EXPECT_EQ(w.current_page(), 3) << "the view port pages too";
    // The toolbar's first/previous buttons follow the page.
    w.go_to_page(1);
    EXPECT_FALSE(w.control(QStringLiteral("cmdPrev"))->isEnabled());
    EXPECT_TRUE(w.control(QStringLiteral("cmdNext"))->isEnabled());
    ext.take_keys = true;
    // Without the extension End would go to page 5; the page stays 1 because the extension says it
    // took the key.
    QTest::keyClick(&w, Qt::Key_End);
    EXPECT_EQ(w.current_page(), 1) << "a key the extension takes keeps no meaning of its own";
    // Must be off again before Escape is sent, or the extension would take that key too and the
    // window would stay open.
    ext.take_keys = false;
    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_FALSE(w.isVisible());
}

TEST_F(PreviewWindowTest, PagingThroughALongReportDrawsOnlyWhatIsShownAndKeepsTheCacheSmall) {
    FakePages pages(2500);
    report::PreviewWindow w(pages, {});
    w.resize(800, 600);
    w.show();
    for (int n = 1; n <= 200; ++n) {
        w.go_to_page(n);
        // Draws after every move, so the count of 200 layouts below stands for 200 pages really
        // shown, one layout each, out of a report of 2500.
        w.render_pages();
    }
    EXPECT_LE(w.page_cache().size(), w.page_cache().capacity());
    EXPECT_EQ(pages.laid_out, 200) << "each page laid out once, only when shown";
    const int before = pages.laid_out;
    // Page 199 was on show just before page 200, so going back one page must add nothing to the
    // count.
    w.go_to_page(199);
    w.render_pages();
    EXPECT_EQ(pages.laid_out, before) << "a recent page comes from the cache";

    // At 500 % a page is drawn straight: no picture of it is kept.
    w.set_zoom_level(9);
    for (int n = 300; n <= 320; ++n) w.go_to_page(n);
    EXPECT_LE(w.page_cache().bytes(), w.page_cache().max_bytes());
    // Pictures are kept by page and width in pixels, so the lookup needs the width at 500 %: the
    // page's units times 0.5, cut to a whole number.
    EXPECT_FALSE(w.page_cache().contains(320, int(pages.page_size().width() * 0.5)));
}

TEST_F(PreviewWindowTest, ExtensionHooksAreCalledAsTheirNamesSay) {
    FakePages pages(3);
    report::PreviewWindow w(pages, {});
    RecordingExtension ext;
    w.set_extension(&ext);
    w.resize(800, 600);
    w.show();
    ASSERT_FALSE(ext.calls.isEmpty());
    EXPECT_EQ(ext.calls.first(), "Show");
    EXPECT_TRUE(ext.calls.contains("page 1"));
    w.set_pages_shown(2);
    // Forgets the pages drawn while the window opened, so the list compared below holds just the
    // two pages of this one call, in order.
    ext.rendered.clear();
    w.render_pages();
    EXPECT_EQ(ext.rendered, (std::vector<int>{1, 2}));
    const int refreshes = ext.refreshes;
    w.go_to_page(3);
    EXPECT_TRUE(ext.calls.contains("page 3"));
    EXPECT_GT(ext.refreshes, refreshes) << "the toolbar follows the page";
    // Grabbing the widget paints it at once into a pixmap, so the Paint hook has run by the next
    // line without an event loop.
    w.grab();
    EXPECT_TRUE(ext.calls.contains("Paint"));

    // The test owns the menu and deletes it; the extension's bar is added while the menu is built.
    std::unique_ptr<QMenu> menu(w.build_menu());
    EXPECT_TRUE(ext.calls.contains("AddBarsToMenu"));
    for (int bar : {1, 2, 3, 4, 5, 7, 8, 10, 13, 25})
        EXPECT_NE(report::PreviewWindow::menu_bar(*menu, bar), nullptr) << bar;
    report::PreviewWindow::remove_menu_bar(*menu, 13);
    report::PreviewWindow::remove_menu_bar(*menu, 13);  // absent: nothing
    EXPECT_EQ(report::PreviewWindow::menu_bar(*menu, 13), nullptr);
    // Bar 1 leads to the first page: the window stood on page 3 and must now be on 1.
    report::PreviewWindow::menu_bar(*menu, 1)->trigger();
    EXPECT_EQ(w.current_page(), 1);

    bool closes = false;
    // The slot runs directly inside the emitting call, so the flag is already set when reject
    // returns.
    QObject::connect(&w, &report::PreviewWindow::preview_closes, [&] { closes = true; });
    w.reject();
    EXPECT_TRUE(closes);
    EXPECT_EQ(ext.calls.count("Release"), 1);
}

TEST_F(PreviewWindowTest, LinesAndViewPortForFramingAHit) {
    FakePages pages(2);
    report::PreviewWindow w(pages, {});
    w.resize(600, 400);
    w.show();
    w.set_zoom_level(7);  // 200 %: the page is larger than the view
    w.add_line(QStringLiteral("lineTop"), QRect(10, 20, 100, 0), QColor(255, 64, 64));
    // The line was added as lineTop; its name is found whatever the case of its letters.
    EXPECT_TRUE(w.has_line(QStringLiteral("LINETOP")));
    EXPECT_EQ(w.line_geometry(QStringLiteral("lineTop")), QRect(10, 20, 100, 0));
    // The result tells whether there was such a line, so removing it a second time gives false and
    // does no harm.
    EXPECT_TRUE(w.remove_line(QStringLiteral("lineTop")));
    EXPECT_FALSE(w.remove_line(QStringLiteral("lineTop")));

    // Starts the view at the top left corner, so that a left and a top above zero afterwards prove
    // that scroll_to moved it both ways.
    w.set_view_port(0, 0);
    // Bottom right corner of the page: out of view, the view moves to it.
    const QSizeF size = pages.page_size();
    w.scroll_to(1, QRectF(size.width() - 1000, size.height() - 500, 500, 200));
    const QRect view = w.view_port();
    EXPECT_GT(view.left(), 0);
    EXPECT_GT(view.top(), 0);
    // The horizontal middle of the rectangle, as a canvas pixel: it starts 1000 units from the
    // page's right edge and is 500 wide, so its middle is 750 from that edge. Units are scaled to
    // pixels and the page's origin on the canvas is added.
    const int k10 = int((size.width() - 750) * w.pixels_per_unit()) + w.canvas_origin().x();
    EXPECT_TRUE(view.left() <= k10 && k10 <= view.right());
}

TEST_F(PreviewWindowTest, ToolbarDocksAndDetachesOnTopAtThousandPixels) {
    FakePages pages(1);
    report::PreviewWindow w(pages, {});
    w.show();
    ASSERT_NE(w.toolbar(), nullptr);
    EXPECT_TRUE(w.toolbar_shown());
    EXPECT_TRUE(w.toolbar_docked());
    // Detached, the toolbar becomes a window of its own: 1000 pixels wide, at the left edge of the
    // screen, above other windows and not movable.
    w.detach_toolbar();
    EXPECT_TRUE(w.toolbar_detached());
    EXPECT_FALSE(w.toolbar_docked());
    EXPECT_TRUE(w.toolbar()->isWindow());
    EXPECT_EQ(w.toolbar()->width(), 1000);
    EXPECT_EQ(w.toolbar()->x(), 0);
    EXPECT_TRUE(w.toolbar()->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(w.toolbar()->isMovable());
    // A detached toolbar is a separate window, so hiding and showing the preview has to be carried
    // over to it.
    w.hide();
    EXPECT_FALSE(w.toolbar()->isVisible()) << "the strip goes with the preview";
    w.show();
    EXPECT_TRUE(w.toolbar()->isVisible());
    w.dock_toolbar(Qt::BottomToolBarArea);
    EXPECT_TRUE(w.toolbar_docked());
    EXPECT_FALSE(w.toolbar()->isWindow());
    EXPECT_EQ(w.dock_area(), Qt::BottomToolBarArea);
    w.undock_toolbar();
    EXPECT_TRUE(w.toolbar()->isWindow());
    EXPECT_FALSE(w.toolbar_docked());
    // Docking takes a floating toolbar straight to a side area and turns it upright there.
    w.dock_toolbar(Qt::LeftToolBarArea);
    EXPECT_EQ(w.toolbar()->orientation(), Qt::Vertical);
    w.show_toolbar(false);
    EXPECT_FALSE(w.toolbar()->isVisible());
}

TEST_F(PreviewWindowTest, WithoutAPrinterPrintingIsOffAndThePdfPrinterIsOffered) {
    NoPrinters none;
    report::set_printer_service(&none);
    FakePages pages(3);
    report::PreviewOptions options;
    // The window takes this answer from its options, so the service without printers must be set
    // before the question is asked.
    options.can_print = report::printer_installed();
    report::PreviewWindow w(pages, options);
    w.show();
    EXPECT_FALSE(w.can_print());
    EXPECT_FALSE(w.control(QStringLiteral("cmdPrint"))->isEnabled());
    EXPECT_TRUE(w.control_visible(w.control(QStringLiteral("cmdPrintPdf"))));

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("report.pdf"));
    bool asked_pdf = false;
    // Stands in for the user: the printer arrives already set to PDF, the file name is filled in,
    // and true means the dialog was accepted.
    report::PreviewWindow::set_print_dialog([&](QPrinter& printer, QWidget*) {
        asked_pdf = printer.outputFormat() == QPrinter::PdfFormat;
        printer.setOutputFileName(file);
        return true;
    });
    qobject_cast<QToolButton*>(w.control(QStringLiteral("cmdPrintPdf")))->click();
    EXPECT_TRUE(asked_pdf);
    ASSERT_TRUE(QFile::exists(file));
    EXPECT_TRUE(w.printed());
    const QString info = run(QStringLiteral("pdfinfo"), {file});
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+3")))) << info.toStdString();
    const QString text = run(QStringLiteral("pdftotext"), {file, QStringLiteral("-")});
    EXPECT_TRUE(text.contains(QStringLiteral("page 2"))) << text.toStdString();
}

// The pages shown are laid out once: printing them into a PDF file (the
// pages asked for, in order, each with its text) takes them as the preview
// drew them, and lays out only the others, each once.
TEST_F(PreviewWindowTest, PrintingIntoAPdfFileTakesTheShownPagesAsLaidOut) {
    FakePages pages(30);
    report::PreviewWindow w(pages, {});
    w.resize(800, 600);
    w.show();
    w.go_to_page(5);
    w.set_pages_shown(2);
    w.render_pages();  // pages 5 and 6 shown (page 1 before them)
    const int before = pages.laid_out;
    // Page 1 was asked for when the window opened, then 5 and 6 when two pages were shown. The
    // list grows by one entry a layout, so its length equals the count in before.
    ASSERT_EQ(pages.asked, (std::vector<int>{1, 5, 6}));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("range.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    // Pages 4 to 25 are 22 pages; 5 and 6 are already laid out, which leaves 20 new layouts.
    printer.setFromTo(4, 25);
    ASSERT_TRUE(w.print_to(printer));
    EXPECT_EQ(pages.laid_out, before + 20) << "pages 5 and 6 were not laid out again";
    // Skips what was asked for before printing, leaving page 4 and then 7 to 25.
    std::vector<int> asked(pages.asked.begin() + before, pages.asked.end());
    std::vector<int> expected{4};
    for (int n = 7; n <= 25; ++n) expected.push_back(n);
    EXPECT_EQ(asked, expected);
    const QString info = run(QStringLiteral("pdfinfo"), {file});
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+22\\n")))) << info.toStdString();
    // Page n of the file is page n + 3 of the report: 1 is page 4, 3 is page 6, taken from the
    // preview, and 22 is page 25, the last of the range.
    for (int n : {1, 3, 22}) {
        const QString text =
            run(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QString::number(n), QStringLiteral("-l"),
                                              QString::number(n), file, QStringLiteral("-")});
        EXPECT_EQ(text.trimmed(), QStringLiteral("page %1").arg(n + 3));
    }
    // Shown again, a page printed is drawn from the page kept.
    w.go_to_page(6);
    w.render_pages();
    EXPECT_EQ(pages.laid_out, before + 21) << "page 7 shown: laid out for showing once";
}

// Stopped with Esc, a print into a file leaves no shorter file under the name
// chosen (nor beside it) and says so.
TEST_F(PreviewWindowTest, EscStopsALongPrintCleanly) {
    auto prompts = std::make_shared<ui::ScriptedPrompts>();
    ui::set_prompts(prompts);
    FakePages pages(50);
    report::PreviewWindow w(pages, {});
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("r.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    // Starts as true, so false afterwards can only come from print_to.
    bool printed = true;
    test_support::stopped_at_poll(3, [&] { printed = w.print_to(printer); });
    EXPECT_FALSE(printed);
    // Put back before the checks; the local pointer keeps the recorded boxes alive for them.
    ui::set_prompts(nullptr);
    EXPECT_FALSE(w.printed());
    EXPECT_LT(pages.laid_out, 50);
    // Hidden files are listed too, so a partly written file under a hidden name would also be
    // found.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    ASSERT_EQ(prompts->boxes().size(), 1u);
    EXPECT_EQ(prompts->boxes()[0].text, QStringLiteral("Печать прервана, файл %1 не записан.").arg(file));
    // The printer must still carry the name the user chose, wherever the pages were being written
    // meanwhile.
    EXPECT_EQ(printer.outputFileName(), file);
}

TEST_F(PreviewWindowTest, ACancelledPrintDialogPrintsNothing) {
    FakePages pages(2);
    report::PreviewWindow w(pages, {});
    // Returning false is the user's Cancel: print_pages reports it and the window does not count
    // as printed.
    report::PreviewWindow::set_print_dialog([](QPrinter&, QWidget*) { return false; });
    EXPECT_FALSE(w.print_pages());
    EXPECT_FALSE(w.printed());
}

}  // namespace
