// The report queue and the preview run: one job of several reports, the
// no-printer case, the windows hidden while the preview is up, the release.
#include "preview_fixture.h"
#include "report/preview_window.h"
#include "ui/frame.h"
#include "ui/members.h"

#include <QMdiArea>

namespace {

using reports::PreviewHelper;

// Runs queued reports through PreviewHelper and checks what the preview shows, how each run was
// set up and what remains afterwards. A test queues definitions with AddReport, registers a
// handler for the modal window and then calls RunReport; the handler must be registered first
// because the window is open only during that call. Values needed later are copied out in the
// handler and compared once the run has returned. PreviewWindows adds a shown frame, two top-level
// forms and one form inside the frame, so that hiding and restoring can be observed. The engine
// test uses CallReport instead and reads the pages directly.
class Window : public ui::Form {
public:
    // The kind is set during construction, so a form already has it when its factory returns.
    explicit Window(ui::WindowKind kind) : ui::Form(QStringLiteral("preview_fixture_window")) { set_window_kind(kind); }
};

class PreviewRun : public PreviewTest {
protected:
    void SetUp() override {
        PreviewTest::SetUp();
        ui::forms().register_form(QStringLiteral("fixture_top"), [] { return new Window(ui::WindowKind::TopLevel); });
        ui::forms().register_form(QStringLiteral("fixture_inside"), [] { return new Window(ui::WindowKind::InFrame); });
    }
    // The preview window is handed to check while it is open, then closed.
    void expect_preview(std::function<void(report::PreviewWindow&)> check) {
        // check is captured by value because the handler runs later, inside RunReport, when this
        // function has long returned.
        prompts->expect_modal(QStringLiteral("PreviewWindow"), [check](QWidget* w) {
            auto* pw = qobject_cast<report::PreviewWindow*>(w);
            // ASSERT returns from this lambda alone, before the pointer is dereferenced.
            ASSERT_TRUE(pw);
            check(*pw);
            pw->close();
        });
    }
};

TEST_F(PreviewRun, AQueueOfThreeReportsPreviewsAsOneJob) {
    make_plan2({QStringLiteral("строка")});
    PreviewHelper h;
    h.ctitle = QStringLiteral("Предварительный просмотр отчета");
    h.AddReport(definition(QStringLiteral("first.frx"), 2));
    // This entry has its own clauses and name; the other two leave both out and are named after
    // their report.
    h.AddReport(definition(QStringLiteral("second.frx"), 1), QStringLiteral("RANGE 1,5"), {}, QStringLiteral("Второй"));
    h.AddReport(definition(QStringLiteral("third.frx"), 3));
    EXPECT_EQ(h.queued_names()[0], h.queued_reports()[0]);  // the name defaults to the report
    int pages = 0;
    QString caption, last_page;
    expect_preview([&](report::PreviewWindow& w) {
        pages = w.page_total();
        caption = w.windowTitle();
        // Pages are numbered from 1 through the whole job: 2 + 1 + 3 = 6, so page 6 is the third
        // page of the third report.
        last_page = w.pages().page(6).objects.at(0).contents;
        EXPECT_EQ(reports::active_preview(), &h);
    });

    EXPECT_TRUE(h.RunReport()) << h.cerrors.toStdString();

    EXPECT_EQ(pages, 6);
    // The extension adds the page to the caller's title.
    EXPECT_TRUE(caption.startsWith(QStringLiteral("Предварительный просмотр отчета"))) << caption.toStdString();
    EXPECT_EQ(last_page, "third 3");
    ASSERT_EQ(h.last_runs().size(), 3u);
    // Each run but the last holds back its page eject, because another report follows it in the
    // same job.
    EXPECT_TRUE(h.last_runs()[0].no_page_eject);
    EXPECT_TRUE(h.last_runs()[1].no_page_eject);
    EXPECT_FALSE(h.last_runs()[2].no_page_eject);
    EXPECT_EQ(h.last_runs()[1].name, "Второй");
    EXPECT_TRUE(h.last_runs()[0].bound_picture);  // plan2's picture field
    ASSERT_EQ(runs_made.size(), 3u);
    EXPECT_EQ(runs_made[0].alias.toLower(), "plan2");
    // Released: plan2 closed, the helper no longer active.
    EXPECT_FALSE(tables::session(1).used(QStringLiteral("plan2")));
    EXPECT_EQ(reports::active_preview(), nullptr);
    // A finished run empties the queue, whereas a refused one keeps it, as the direct printing
    // test shows.
    EXPECT_TRUE(h.queued_reports().isEmpty());
}

// The label layout ends the job: other.frx is queued too, yet the preview has one page and one run
// is recorded. That run is also the last one, so it keeps its page eject.
TEST_F(PreviewRun, ALabelLayoutFirstRunsAloneAndOneLayoutHasNoPageEjectOption) {
    PreviewHelper h;
    h.AddReport(definition(QStringLiteral("labels.lbx"), 1));
    h.AddReport(definition(QStringLiteral("other.frx"), 1));
    expect_preview([](report::PreviewWindow& w) { EXPECT_EQ(w.page_total(), 1); });
    h.RunReport();
    ASSERT_EQ(h.last_runs().size(), 1u);
    EXPECT_FALSE(h.last_runs()[0].no_page_eject);
    EXPECT_FALSE(h.last_runs()[0].bound_picture);  // no plan2 selected
}

TEST_F(PreviewRun, AMissingDefinitionStopsTheQueueThereWithItsName) {
    PreviewHelper h;
    // Silent mode sends the error to cerrors without a message box.
    h.lsilent = true;
    h.AddReport(definition(QStringLiteral("first.frx"), 2));
    h.AddReport(work + QStringLiteral("gone"));
    h.AddReport(definition(QStringLiteral("third.frx"), 1));
    // The two pages made before the gap are still previewed, and third.frx, queued after it, is
    // not run.
    expect_preview([](report::PreviewWindow& w) { EXPECT_EQ(w.page_total(), 2); });

    h.RunReport();

    EXPECT_EQ(h.cerrors, QStringLiteral("Отчет не найден: ") + work + QStringLiteral("gone"));
    EXPECT_EQ(h.last_runs().size(), 1u);
}

TEST_F(PreviewRun, WithoutAPrinterThePreviewStillShowsAndOnlyPrintingIsOff) {
    printers.list.clear();
    PreviewHelper h;
    h.AddReport(definition(QStringLiteral("r.frx"), 1));
    // Starts as true so that the check below fails if the handler is not called.
    bool could_print = true;
    expect_preview([&](report::PreviewWindow&) { could_print = h.property("_lcanprint").toBool(); });

    EXPECT_TRUE(h.RunReport()) << h.cerrors.toStdString();

    EXPECT_FALSE(could_print);
    EXPECT_TRUE(prompts->boxes().empty());
}

// The refusal comes before anything has changed: no preview is expected, the open form stays
// visible and the single report remains queued.
TEST_F(PreviewRun, DirectPrintingWithoutAPrinterSaysSoAndHidesNothing) {
    printers.list.clear();
    ui::Frame frame;
    ui::Form* top = ui::forms().open(QStringLiteral("fixture_top"));
    PreviewHelper h;
    h.ldirectprint = true;
    h.AddReport(definition(QStringLiteral("r.frx"), 1));

    EXPECT_FALSE(h.RunReport());

    ASSERT_EQ(prompts->boxes().size(), 1u);
    EXPECT_EQ(prompts->boxes()[0].text, "Не установлен ни один принтер");
    EXPECT_TRUE(top->isVisible());
    EXPECT_EQ(h.queued_reports().size(), 1);  // the queue untouched
}

class PreviewWindows : public PreviewRun {
protected:
    void SetUp() override {
        PreviewRun::SetUp();
        frame = std::make_unique<ui::Frame>();
        frame->show();
        top1 = ui::forms().open(QStringLiteral("fixture_top"));
        top2 = ui::forms().open(QStringLiteral("fixture_top"));
        inside = ui::forms().open(QStringLiteral("fixture_inside"));
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use these
        // pointers without checking them.
        ASSERT_TRUE(top1 && top2 && inside && inside->sub_window());
    }
    // Takes things down in reverse order: the forms go while the frame that holds one of them
    // still exists, and the base fixture goes last.
    void TearDown() override {
        ui::forms().clear_for_tests();
        frame.reset();
        PreviewRun::TearDown();
    }
    void expect_restored() {
        for (ui::Form* f : {top1, top2}) {
            // Qt counts a minimised window as visible, so this and the next check can both hold.
            EXPECT_TRUE(f->isVisible());
            EXPECT_TRUE(f->windowState() & Qt::WindowMinimized);  // they come back minimised
        }
        EXPECT_TRUE(inside->isVisible());
        EXPECT_TRUE(frame->windowState() & Qt::WindowMaximized);
    }
    // The fixture owns only the frame; the forms are left to the form registry, which TearDown
    // clears.
    std::unique_ptr<ui::Frame> frame;
    ui::Form *top1 = nullptr, *top2 = nullptr, *inside = nullptr;
};

TEST_F(PreviewWindows, TopLevelWindowsAreHiddenWhileThePreviewIsUpAndComeBackAfter) {
    PreviewHelper h;
    h.AddReport(definition(QStringLiteral("r.frx"), 1));
    expect_preview([&](report::PreviewWindow&) {
        EXPECT_FALSE(top1->isVisible());
        EXPECT_FALSE(top2->isVisible());
        // The form is already minimised while hidden, which is the state it has when it is shown
        // again.
        EXPECT_TRUE(top1->windowState() & Qt::WindowMinimized);
        EXPECT_TRUE(inside->isVisible());  // inside the frame: left as it is
        EXPECT_TRUE(frame->windowState() & Qt::WindowMaximized);
    });

    h.RunReport();

    expect_restored();
}

TEST_F(PreviewWindows, TheWindowsComeBackWhenTheRunFails) {
    PreviewHelper h;
    h.lsilent = true;
    // This definition makes the run fail before a window opens, so no preview handler is
    // registered.
    h.AddReport(definition(QStringLiteral("r.frx"), QByteArray("fails")));

    h.RunReport();

    EXPECT_EQ(h.cerrors, "Ошибка разметки страницы");
    expect_restored();
    EXPECT_EQ(reports::active_preview(), nullptr);
}

TEST_F(PreviewWindows, TheWindowsComeBackWhenTheUserAbandonsInThePreview) {
    PreviewHelper h;
    h.AddReport(definition(QStringLiteral("r.frx"), 1));
    // The exception has to travel out through RunReport, so the windows must be restored during
    // unwinding as well as on a normal return.
    prompts->expect_modal(QStringLiteral("PreviewWindow"), [](QWidget*) { throw core::Abandon{}; });

    EXPECT_THROW(h.RunReport(), core::Abandon);

    expect_restored();
}

TEST_F(PreviewRun, TheCallerObjectGetsTheResults) {
    PreviewHelper h;
    h.lsilent = true;
    // A bare QObject declares neither result, so both arrive as dynamic properties and are read by
    // name.
    QObject caller;
    h.AddReport(definition(QStringLiteral("r.frx"), 1));
    expect_preview([](report::PreviewWindow&) {});
    h.RunReport(&caller);
    EXPECT_EQ(caller.property("lsaved").toBool(), false);
    EXPECT_EQ(caller.property("cversion").toString(), h.cversion);
}

}  // namespace

namespace {

// A preview extension that releases the helper while the preview is open
// (simplified mode): the pages stay until the window has closed.
TEST_F(PreviewRun, ReleasedFromInsideThePreviewTheRunEndsAfterTheWindowCloses) {
    make_plan2({QStringLiteral("строка")});
    PreviewHelper h;
    h.AddReport(definition(QStringLiteral("r.frx"), 2));
    prompts->expect_modal(QStringLiteral("PreviewWindow"), [&](QWidget* w) {
        ui::call_member(&h, QStringLiteral("ReportReleased"), {});
        auto* pw = static_cast<report::PreviewWindow*>(w);
        EXPECT_EQ(pw->pages().page(2).objects.at(0).contents, "r 2");  // still there
        // The release takes effect in two stages: the helper stops being the active one at once,
        // while its pages last until RunReport returns.
        EXPECT_EQ(reports::active_preview(), nullptr);
        w->close();
    });

    h.RunReport();

    EXPECT_EQ(h.pages(), nullptr);
    EXPECT_FALSE(tables::session(1).used(QStringLiteral("plan2")));
}

}  // namespace

#include "platform/report/report_fixture.h"

namespace {

// Two queued reports through the engine: the first runs without a page
// eject, so the second goes on below it on the same page.
TEST_F(PreviewRun, TwoQueuedReportsGoOnOnOnePage) {
    // With no run maker set, the reports go through the engine, which needs the real definition
    // files written below.
    reports::set_report_run_maker(nullptr);
    make_plan2({QStringLiteral("первая"), QStringLiteral("вторая")});
    namespace fx = report_fixture;
    const std::vector<report::FrxRecord> records{
        fx::grid_report()[0], fx::band(report::band_detail, fx::px(20)),
        fx::field(0, 250, fx::px(18), fx::px(200), QStringLiteral("ALLTRIM(plan2.name)"))};
    fx::write_definition(work + "one.frx", records);
    fx::write_definition(work + "two.frx", records);
    PreviewHelper h;
    h.AddReport(work + "one.frx");
    h.AddReport(work + "two.frx");
    // CallReport leaves the pages in the helper for reading, whereas after RunReport in the
    // release test they are gone.
    ASSERT_TRUE(h.CallReport()) << h.cerrors.toStdString();
    ASSERT_EQ(h.pages()->page_count(), 1);
    QStringList texts;
    for (const report::RenderedObject& o : h.pages()->page(1).objects) texts << o.contents;
    // Two rows printed by two reports give four texts. The second report starts again at the first
    // row, so the table is read from its top for each run.
    EXPECT_EQ(texts, (QStringList{"первая", "вторая", "первая", "вторая"}));
}

}  // namespace
