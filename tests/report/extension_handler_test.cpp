/*
 * Drives the report preview's extension through a PreviewWindow whose pages, previewer object,
 * printers and dialogs are substitutes, and checks the toolbar, menu, caption, search, printing,
 * saving and mailing that result. The fixture publishes the previewer object as the variable
 * _gopreview before a window opens. The extension reads its settings from that object's properties
 * and writes its state back there, so a test sets properties, opens the preview, calls an action
 * and then reads the same object, its call list and the window. Searches also move the "out"
 * cursor, whose rows match the page texts. Forms, prompts, variables and dialog hooks are global
 * and have to be reset after each test.
 */
#include "core/vars.h"
#include "core/version.h"
#include "report/extension/extension_handler.h"
#include "report/extension/preview_controls.h"
#include "report/extension/proof_sheet.h"
#include "report/printer_service.h"
#include "report/report_forms.h"
#include "support/page_sources.h"
#include "tables/session.h"
#include "ui/forms.h"
#include "ui/object_classes.h"
#include "ui/scripted_prompts.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QEnterEvent>
#include <QFile>
#include <QMenu>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>

namespace {

// A previewer with the settings and methods the extension reaches by name.
class FakePreviewer : public QObject {
    Q_OBJECT
public:
    // Names of the invoked methods in order of arrival; SetError and SetPrinter add their argument
    // after a space.
    QStringList calls;
    bool english = false;
    // The Q_INVOKABLE mark puts these methods in the meta-object, which is what makes them
    // reachable by name at run time.
    Q_INVOKABLE QString GetLoc(const QString& key) {
        // Only the language answer changes in English mode; the other keys still return Russian
        // text. A caption that stays the preview's own therefore shows that the extension went by
        // the language.
        if (english && key == "LANGUAGE") return "ENGLISH";
        static const QHash<QString, QString> texts = {
            {"LANGUAGE", "RUSSIAN"},          {"NOTFOUND", "Текст не найден"},       {"FINDTEXT", "Найти текст:"},
            {"PAGECAPTIO", "Страница"},       {"MINILABEL", "Страницы %FP% - %LP%"}, {"REPPREVIEW", "Просмотр"},
            {"CBOZOOMWHO", "Целая страница"}, {"CBOZOOMPGW", "По ширине страницы"},  {"FINDBACK", "Найти назад"},
            {"FINDNEXT", "Найти далее"},      {"ERR_CREATI", "Файл не создан"},      {"CBOZOOMTTI", "Масштаб"},
        };
        // An unknown key comes back as itself, which is why the menu test expects the literal
        // "ONEPGMENU".
        return texts.value(key, key);
    }
    Q_INVOKABLE void CloseSheets() { calls << "CloseSheets"; }
    Q_INVOKABLE void ClearCache() { calls << "ClearCache"; }
    Q_INVOKABLE void ReportReleased() { calls << "ReportReleased"; }
    Q_INVOKABLE void DoOutput() { calls << "DoOutput"; }
    Q_INVOKABLE void SetError(const QString& text) { calls << "SetError " + text; }
    Q_INVOKABLE bool SetPrinter(const QString& name) {
        calls << "SetPrinter " + name;
        return true;
    }
};

// Pages whose texts are the output cursor's below (make_output).
class FakePages : public test_pages::Pages {
public:
    explicit FakePages(int n) : Pages(n) {}

protected:
    void fill(report::RenderedPage& p) override {
        const char* texts[] = {"ИТОГО", "прочее", "", "", "", "", "Итого по счету", "", "", "конец"};
        // Pages count from 1 and the array has ten entries, so the range test keeps longer
        // previews, such as the one of 65 pages, from reading past its end. Pages with an empty
        // text get no object.
        if (p.page < 1 || p.page > 10 || !*texts[p.page - 1]) return;
        report::RenderedObject o;
        o.contents = QString::fromUtf8(texts[p.page - 1]);
        p.objects.push_back(o);
    }
};

// Both answers are read from the fields at each call and returned unaltered, so a test can install
// printers, or give a default name with odd case and spaces, before it opens the preview.
struct Printers : report::PrinterService {
    QStringList names;
    QString def;
    QStringList printers() const override { return names; }
    QString default_printer() const override { return def; }
};

// Holds everything a preview needs. Tests adjust the properties of helper and the printer list
// first and then call open(), since the controls are made from those settings.
class ExtensionTest : public ::testing::Test {
protected:
    void SetUp() override {
        prompts =
            std::make_shared<ui::ScriptedPrompts>([](const QString& what) { ADD_FAILURE() << what.toStdString(); });
        ui::set_prompts(prompts);
        report::set_printer_service(&printers);
        core::vars().set("_gopreview", core::Value::object(&helper));
        // All optional features start switched on, so a test names only the ones it wants off.
        for (const char* on : {"lshowminiatures", "lprintvisible", "lshowcopies", "lprinterpref", "lshowsearch",
                               "lshowclose", "lshowpagecount", "luselistener"})
            helper.setProperty(on, true);
        // Size setting 1 yields buttons of 22 pixels, the figure behind the widths and positions
        // checked in the search test.
        helper.setProperty("nbuttonsize", 1);
        // Three copies is the starting point for both the spinner test and the print test, where
        // one copy is taken off.
        helper.setProperty("ncopies", 3);
        // Off means simplified mode, in which closing releases the previewer and mailing leaves
        // the window open.
        helper.setProperty("lextended", false);
        helper.setProperty("ctitle", QStringLiteral("Предварительный просмотр отчета"));
        listener.setProperty("coutputalias", QStringLiteral("out"));
        make_output();
    }
    void TearDown() override {
        // The window goes first, while the pages, the listener and the forms it may refer to still
        // exist.
        window.reset();
        ui::forms().clear_for_tests();
        tables::session(1).close(QStringLiteral("out"));
        // The variable holds a pointer to a member of this fixture, so it must be replaced before
        // the fixture is destroyed.
        core::vars().set("_gopreview", core::Value::logical(false));
        report::set_printer_service(nullptr);
        // Tests install hooks that capture their own local variables. Empty functions take their
        // place here, so the next test cannot call into a finished one.
        report::PreviewWindow::set_print_dialog({});
        reports::ExtensionHandler::set_save_dialog({});
        ui::set_prompts(nullptr);
    }

    // The output cursor of a ten-page report: a word on pages 1, 2 and 7.
    void make_output() {
        auto& c = tables::session(1).create_cursor(QStringLiteral("out"), {{"contents", 'M', 10},
                                                                           {"page", 'I', 4},
                                                                           {"left", 'I', 4},
                                                                           {"top", 'I', 4},
                                                                           {"width", 'I', 4},
                                                                           {"height", 'I', 4}});
        struct Row {
            const char* text;
            int page, left, top;
        };
        // The first and third rows both hold "итого" once case is ignored, giving the searches
        // exactly two hits, on pages 1 and 7. Positions and sizes are in report units, which the
        // window turns into pixels by pixels_per_unit().
        for (Row r : {Row{"ИТОГО", 1, 960, 960}, Row{"прочее", 2, 100, 100}, Row{"Итого по счету", 7, 2000, 4000},
                      Row{"конец", 10, 0, 0}})
            c.append({core::Value::memo(QString::fromUtf8(r.text)), core::Value::integer(r.page),
                      core::Value::integer(r.left), core::Value::integer(r.top), core::Value::integer(3000),
                      core::Value::integer(200)});
        c.go_top();
    }

    void open(int pages = 10) {
        source = std::make_unique<FakePages>(pages);
        report::PreviewOptions o;
        o.can_print = report::printer_installed();
        // The file name feeds the caption when no title is set; the job name becomes the mailed
        // file's name in complete mode.
        o.report_file = QStringLiteral("отчет по счету.frx");
        o.job_name = QStringLiteral("отчет");
        window = std::make_unique<report::PreviewWindow>(*source, o);
        window->set_listener(&listener);
        ext.attach(*window);
        // A fixed size keeps the scrolling test meaningful: its far object lies outside 800 by 600
        // pixels.
        window->resize(800, 600);
        window->show();
    }
    // The search covers all descendants of the toolbar, so buttons nested in a group are found
    // too. Null means the control was never made, which is different from a control that is
    // hidden.
    QWidget* control(const char* name) { return window->toolbar()->findChild<QWidget*>(QLatin1String(name)); }
    // The find dialog answers with text.
    void find_answers(const QString& text) {
        // A plain form stands in for the dialog, and the handler below does its work: it stores
        // the text in _ctexttofind, where the search looks for it, and closes. An empty text plays
        // the part of Cancel. Each call prepares one opening.
        ui::forms().register_form("frmSearch", [] { return new ui::Form("frmSearch"); });
        ui::forms().set_enabled("frmSearch", true);
        prompts->expect_modal("frmSearch", [this, text](QWidget* w) {
            helper.setProperty("_ctexttofind", text);
            w->close();
        });
    }
    // A search leaves the cursor on the record it found, so the current record's contents are the
    // hit.
    QString hit() { return tables::session(1).get("out").value("contents").as_string(); }

    std::shared_ptr<ui::ScriptedPrompts> prompts;
    Printers printers;
    FakePreviewer helper;
    QObject listener;
    // Declared before window and so destroyed after it: the window works on these pages by
    // reference.
    std::unique_ptr<FakePages> source;
    std::unique_ptr<report::PreviewWindow> window;
    reports::ExtensionHandler ext;
};

TEST_F(ExtensionTest, SetUpPlacesTheControlsAndDetachesTheToolbar) {
    open();
    QToolBar* tb = window->toolbar();
    ASSERT_NE(tb, nullptr);
    EXPECT_TRUE(tb->property("lStarted").toBool());
    EXPECT_TRUE(window->toolbar_shown());
    EXPECT_TRUE(window->toolbar_detached());
    EXPECT_EQ(tb->width(), 1000);
    EXPECT_EQ(helper.property("_nbtsize").toInt(), 22);
    // The listener given to the window is passed on to the previewer object as well.
    EXPECT_EQ(helper.property("olistener").value<QObject*>(), &listener);
    EXPECT_TRUE(helper.property("_lcansearch").toBool());
    // Not English: the go-to-page button at the right end of the previous group.
    EXPECT_EQ(control("cmdGoto1")->parentWidget(), control("cntPrev"));
    EXPECT_FALSE(window->control_visible(control("cmdGoto")));
    EXPECT_EQ(window->zoom_levels()[9].caption, "Целая страница");
    EXPECT_EQ(window->zoom_levels()[10].caption, "По ширине страницы");
    // The added controls in their order, after the preview's own.
    QStringList order;
    for (QAction* a : tb->actions())
        if (QWidget* w = tb->widgetForAction(a)) order << w->objectName();
    const QStringList added = {"cmdProof1", "cntCopies1", "cmdPrinterProps1", "cntSearch1", "cmdExit1"};
    // Only the tail of the list is compared, so the preview's own controls may change without
    // breaking this test.
    EXPECT_EQ(order.mid(order.size() - added.size()), added);
    // The extension adds its own exit and print controls, so the preview's pair is hidden to avoid
    // showing each twice.
    EXPECT_FALSE(window->control_visible(control("cmdClose")));
    EXPECT_FALSE(window->control_visible(control("cmdPrint")));
    // Search group: find only until a hit is shown.
    EXPECT_TRUE(control("cmdsearchagain1")->isHidden());
    EXPECT_TRUE(control("cmdsearchback1")->isHidden());
}

TEST_F(ExtensionTest, InEnglishThePreviewsOwnGoToButtonAndZoomTextsStay) {
    helper.english = true;
    helper.setProperty("nshowtoolbar", 0);  // asks to hide: shown all the same
    open();
    EXPECT_TRUE(window->toolbar_shown());
    // Null, not hidden: in English the replacement button is not made at all, and the preview's
    // own one stays visible.
    EXPECT_EQ(control("cmdGoto1"), nullptr);
    EXPECT_TRUE(window->control_visible(control("cmdGoto")));
    EXPECT_EQ(window->zoom_levels()[9].caption, "Вся страница");
    std::unique_ptr<QMenu> menu(window->build_menu());
    EXPECT_EQ(report::PreviewWindow::menu_bar(*menu, 7)->menu()->objectName(), "PreviewZoomMenu");
}

TEST_F(ExtensionTest, ErrorsInThePreviewAreShownExceptTheFirstCanvasOne) {
    open();
    // Error 1771 raised in addobject is swallowed without a box. The call after it, with another
    // number and method, must be shown.
    ext.handlederror(1771, "addobject", 3);
    EXPECT_TRUE(prompts->boxes().empty());
    ext.handlederror(12, "dosearch", 7, "Variable X is not found.");
    ASSERT_EQ(prompts->boxes().size(), 1u);
    const ui::Message m = prompts->boxes()[0].message;
    EXPECT_EQ(m.title.toStdString(), QStringLiteral("Internal Error - PellixPreviewer auditdesk %1   Qt %2")
                                         .arg(core::program_version(), QString::fromLatin1(qVersion()))
                                         .toStdString());
    EXPECT_EQ(m.icon, ui::Icon::Stop);
    EXPECT_TRUE(m.text.startsWith("Error #12 - Variable X is not found.\rLine 7 in dosearch()"));
    // The mode comes from lextended, which SetUp turned off.
    EXPECT_TRUE(m.text.contains("Simplified mode"));
    EXPECT_TRUE(m.text.contains("Report Clauses:"));
}

TEST_F(ExtensionTest, SettingsOffLeaveOutTheirControlsAndBars) {
    // Set before open(), because the controls are made while the preview opens.
    helper.setProperty("lprintvisible", false);
    helper.setProperty("lshowpagecount", false);
    helper.setProperty("lshowsearch", false);
    open();
    EXPECT_EQ(control("cntCopies1"), nullptr);
    EXPECT_EQ(control("cmdPrinterProps1"), nullptr);
    EXPECT_EQ(control("cntSearch1"), nullptr);
    EXPECT_TRUE(window->control_visible(control("cmdPrint"))) << "the preview's own print button stays as it was";
    EXPECT_FALSE(window->control_visible(control("opgPageCount")));
    std::unique_ptr<QMenu> menu(window->build_menu());
    // Null for each: a bar whose feature is off is left out of the menu instead of being greyed.
    for (int bar : {8, 13, 16, 25}) EXPECT_EQ(report::PreviewWindow::menu_bar(*menu, bar), nullptr) << bar;
}

TEST_F(ExtensionTest, CaptionFollowsThePagesShown) {
    open();
    EXPECT_EQ(window->windowTitle(), "Предварительный просмотр отчета - Страница 1 / 10");
    // Four pages starting at 9 would run to 12; the caption stops at the last page and reads "9 -
    // 10". This form comes from the MINILABEL text, with %FP% and %LP% replaced by the first and
    // last page.
    window->set_pages_shown(4);
    window->go_to_page(9);
    EXPECT_EQ(window->windowTitle(), "Предварительный просмотр отчета - Страницы 9 - 10 ");
    // A title of 250 characters is cut to 200 and followed by "...", while the page part after it
    // stays whole.
    helper.setProperty("ctitle", QString(250, u'Я'));
    window->set_pages_shown(1);
    EXPECT_EQ(window->windowTitle(), QString(200, u'Я') + "...  - Страница 9 / 10");
    helper.setProperty("ctitle", QString());
    // Changing the property does not redraw the caption, so the update is asked for directly. With
    // no title, the caption falls back to the REPPREVIEW text and the report's file name with each
    // word capitalised.
    ext.synchpageno();
    EXPECT_EQ(window->windowTitle(), "Просмотр - Отчет По Счету.Frx - Страница 9 / 10");
}

TEST_F(ExtensionTest, MenuGetsTheExtensionsBarsAndSubmenus) {
    open();
    window->set_zoom_level(9);  // 500 %: one page only
    std::unique_ptr<QMenu> menu(window->build_menu());
    using W = report::PreviewWindow;
    for (int bar : {1, 2, 3, 4, 5, 7, 8, 10, 16, 21, 25}) EXPECT_NE(W::menu_bar(*menu, bar), nullptr) << bar;
    // Bars 26 and 27 repeat a search forwards and backwards, so they are missing until a search
    // has found something.
    for (int bar : {13, 19, 26, 27}) EXPECT_EQ(W::menu_bar(*menu, bar), nullptr) << bar;
    EXPECT_EQ(W::menu_bar(*menu, 7)->text(), "Масштаб");
    QMenu* pages = W::menu_bar(*menu, 8)->menu();
    ASSERT_NE(pages, nullptr);
    ASSERT_EQ(pages->actions().size(), 3);
    EXPECT_EQ(pages->actions()[0]->text(), "ONEPGMENU");
    // At this zoom the choices for several pages remain in the submenu but are disabled; only one
    // page can be picked.
    EXPECT_TRUE(pages->actions()[0]->isEnabled());
    EXPECT_FALSE(pages->actions()[1]->isEnabled());
    EXPECT_FALSE(pages->actions()[2]->isEnabled());
}

TEST_F(ExtensionTest, SearchFindsWrapsAndFramesTheHitInRed) {
    open();
    find_answers("итого");  // lower case finds capitals, Cyrillic included
    ext.dosearch();
    EXPECT_EQ(hit(), "ИТОГО");
    EXPECT_TRUE(helper.property("_lshowsearchagain").toBool());
    EXPECT_FALSE(control("cmdsearchagain1")->isHidden());
    EXPECT_EQ(control("cmdsearchagain1")->toolTip(), "Найти далее: 'итого'");
    EXPECT_EQ(control("cmdsearchback1")->toolTip(), "Найти назад: 'итого'");
    // With a hit the group grows to three buttons: 3 * 22 + 4 = 70 pixels wide, with find-next in
    // the third place at 2 * 22 + 2 = 46.
    EXPECT_EQ(control("cntSearch1")->width(), 3 * 22 + 4);
    EXPECT_EQ(control("cmdsearchagain1")->x(), 2 * 22 + 2);
    // The frame: four red lines around the hit at the zoom shown.
    const double k = window->pixels_per_unit();
    const QPoint c = window->canvas_origin();
    // The corner is scaled, cut to whole pixels and moved 2 pixels out; width and height gain 8.
    // At a scale of 0.1 and an origin of 0, for example, the hit at 960, 960 sized 3000 by 200
    // gets a frame at 94, 94 sized 308 by 28. The int() casts must cut each product separately, or
    // the expected values may differ by a pixel.
    const int x = c.x() + int(960 * k) - 2, y = c.y() + int(960 * k) - 2;
    const int w = int(3000 * k) + 8, h = int(200 * k) + 8;
    EXPECT_EQ(window->line_geometry("lineTop"), QRect(x, y, w, 0));
    EXPECT_EQ(window->line_geometry("lineBott"), QRect(x, y + h, w, 0));
    EXPECT_EQ(window->line_geometry("lineLeft"), QRect(x, y, 0, h));
    EXPECT_EQ(window->line_geometry("lineRight"), QRect(x + w, y, 0, h));

    ext.dosearchagain();  // only on page 7: the preview goes there
    EXPECT_EQ(hit(), "Итого по счету");
    EXPECT_EQ(window->current_page(), 7);
    EXPECT_TRUE(window->has_line("lineTop"));
    ext.dosearchagain();  // past the last hit: the first again
    EXPECT_EQ(hit(), "ИТОГО");
    EXPECT_EQ(window->current_page(), 1);
    ext.dosearchback();  // before the first: the last
    EXPECT_EQ(hit(), "Итого по счету");
    // A fresh menu is built because the two repeat bars depend on the search state at the time of
    // building.
    std::unique_ptr<QMenu> menu(window->build_menu());
    EXPECT_NE(report::PreviewWindow::menu_bar(*menu, 26), nullptr);
    EXPECT_NE(report::PreviewWindow::menu_bar(*menu, 27), nullptr);
    EXPECT_TRUE(prompts->boxes().empty());
}

TEST_F(ExtensionTest, SearchThatFindsNothingSaysSoAndEndsAfterOneTurn) {
    open();
    find_answers("итого");
    ext.dosearch();
    // A text no record holds: find-back ends after one turn instead of looping.
    helper.setProperty("_ctexttofind", "нет такого");
    ext.dosearchback();
    ext.dosearchagain();
    ASSERT_EQ(prompts->boxes().size(), 2u);
    EXPECT_EQ(prompts->boxes()[0].message.text, "Текст не найден");
    // The title is the FINDTEXT label without its closing colon.
    EXPECT_EQ(prompts->boxes()[0].message.title, "Найти текст");
    // Both failed searches put the cursor back on the earlier hit, although the frame around it is
    // gone.
    EXPECT_EQ(tables::session(1).get("out").recno(), 1);
    EXPECT_FALSE(control("cmdsearchagain1")->isHidden()) << "a find-next that finds nothing keeps the state";
    EXPECT_FALSE(window->has_line("lineTop"));
    // A new first search finding nothing: the buttons go, the text stays.
    find_answers("нет такого");
    ext.dosearch();
    EXPECT_TRUE(control("cmdsearchagain1")->isHidden());
    EXPECT_EQ(helper.property("_ctexttofind").toString(), "нет такого");
    // Cancel in the find dialog: an empty text, no buttons, no message.
    prompts->clear_records();
    find_answers("");
    ext.dosearch();
    EXPECT_TRUE(prompts->boxes().empty());
    EXPECT_FALSE(helper.property("_lshowsearchagain").toBool());
}

TEST_F(ExtensionTest, SearchWithoutAReportOrFindDialogSaysSo) {
    listener.setProperty("coutputalias", QString());
    open();
    ext.dosearch();
    ASSERT_EQ(prompts->boxes().size(), 1u);
    EXPECT_EQ(prompts->boxes()[0].message.text, "Поиск невозможен нет отчета");
    EXPECT_EQ(prompts->boxes()[0].message.title, "Ошибка отчета");
    // The preview is already open: the alias is read when a search starts, so this search gets
    // past the missing report and fails at the dialog instead.
    listener.setProperty("coutputalias", QStringLiteral("out"));
    ui::forms().register_form("frmSearch", [] { return new ui::Form("frmSearch"); });
    // Registered but disabled counts as absent, and the user gets a message instead of an empty
    // form.
    ui::forms().set_enabled("frmSearch", false);  // the find dialog is not there
    ext.dosearch();
    ASSERT_EQ(prompts->boxes().size(), 2u);
    EXPECT_TRUE(prompts->boxes()[1].message.text.contains("ещё нет"));
}

TEST_F(ExtensionTest, ScrollToObjectMovesOnlyWhenTheCornerIsOutOfView) {
    open();
    window->set_zoom_level(7);  // 200 %
    // Starts from a known corner, so that the first call can be seen to leave the view where it
    // was.
    window->set_view_port(0, 0);
    ext.ScrollToObject(10, 10, 50, 20);
    EXPECT_EQ(window->view_port().topLeft(), QPoint(0, 0));
    // This corner lies beyond the window on both axes, so both directions have to scroll. The
    // exact distance is left open.
    ext.ScrollToObject(1500, 1200, 100, 40);
    const QRect v = window->view_port();
    EXPECT_GT(v.top(), 0);
    EXPECT_GT(v.left(), 0);
}

TEST_F(ExtensionTest, GoToPageTakesTheDialogsPageAndIgnoresACancel) {
    open();
    ui::forms().register_form("CustomFrxGotoPageForm", [] { return new ui::Form("CustomFrxGotoPageForm"); });
    prompts->expect_modal("CustomFrxGotoPageForm", [](QWidget* w) {
        auto* f = static_cast<ui::Form*>(w);
        // The dialog must know its parent form by the time it is shown.
        EXPECT_NE(f->get("oparentform").as_object(), nullptr);
        // The answer travels in the form's pageno property. Hiding ends the modal wait but keeps
        // the form alive, so the property can still be read afterwards.
        f->set("pageno", core::Value::integer(4));
        f->hide();
    });
    ext.actiongotopage();
    EXPECT_EQ(window->current_page(), 4);
    EXPECT_TRUE(window->toolbar_shown()) << "shown again after the dialog";
    // Releasing the form instead of hiding it is the cancel: no page can be read from it, and the
    // preview stays on page 4.
    prompts->expect_modal("CustomFrxGotoPageForm", [](QWidget* w) { static_cast<ui::Form*>(w)->Release(); });
    ext.actiongotopage();
    EXPECT_EQ(window->current_page(), 4);
}

TEST_F(ExtensionTest, ProofSheetGoesToTheMiniatureClicked) {
    open();
    ui::forms().register_form("ProofSheet", [] { return new ui::Form("ProofSheet"); });
    ui::forms().set_enabled("ProofSheet", true);
    helper.setProperty("nmaxminiaturedisplay", 16);
    prompts->expect_modal("ProofSheet", [this](QWidget* w) {
        auto* f = static_cast<ui::Form*>(w);
        EXPECT_EQ(f->get("nmaxminiatureitem").as_int(), 16);
        // While the sheet is up the previewer object points to it. Afterwards the property reads
        // as false, so no pointer to a finished form is left behind.
        EXPECT_EQ(helper.property("_oproofsheet").value<QObject*>(), f);
        EXPECT_FALSE(window->toolbar_shown()) << "hidden while the sheet is up";
        // As with the go-to-page dialog, the choice is left in a property and the form is only
        // hidden.
        f->set("currentpage", core::Value::integer(6));
        f->hide();
    });
    ext.doproof();
    EXPECT_EQ(window->current_page(), 6);
    EXPECT_TRUE(window->toolbar_shown());
    EXPECT_FALSE(helper.property("_oproofsheet").toBool());
    ui::forms().set_enabled("ProofSheet", false);
    ext.doproof();  // the sheet is not there: said plainly
    ASSERT_EQ(prompts->boxes().size(), 1u);
    EXPECT_TRUE(prompts->boxes()[0].message.text.contains("ещё нет"));
}

TEST_F(ExtensionTest, TheFormItWasOpenedOverCannotCloseWhileThePreviewIsOpen) {
    ui::forms().register_form("frmMain", [] { return new ui::Form("frmMain"); });
    ui::Form* main = ui::forms().open("frmMain");
    ASSERT_NE(main, nullptr);
    main->set_caption("Главное окно");
    source = std::make_unique<FakePages>(3);
    // Main owns this preview, so the fixture's window member stays empty and must not take it, or
    // it would be deleted twice.
    auto* preview = new report::PreviewWindow(*source, report::PreviewOptions{}, main);  // owned by main
    ext.attach(*preview);
    preview->show();
    EXPECT_EQ(helper.property("_oparentform").value<QObject*>(), main);
    // The parent refuses while the preview is open; closing it would destroy the child window in
    // the middle of its work.
    EXPECT_FALSE(main->close());
    EXPECT_TRUE(main->isVisible());
    preview->reject();  // the preview closes: the parent may close again
    // The guarded pointer turns null when the form is deleted, so it can be tested without
    // touching freed memory.
    QPointer<ui::Form> gone(main);
    EXPECT_TRUE(main->close());
    // A closed form is deleted later, through the event queue. No event loop runs here, so the
    // deferred deletions are delivered by hand.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(gone.isNull());
}

TEST_F(ExtensionTest, PrintingThroughTheDialogDropsTheHooks) {
    open();
    QTemporaryDir dir;
    const QString file = dir.filePath("r.pdf");
    // Returning true accepts the dialog. Output is turned to a PDF file, so no real printer is
    // needed and the file proves that printing took place.
    report::PreviewWindow::set_print_dialog([&](QPrinter& p, QWidget*) {
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(file);
        return true;
    });
    ext.docustomprint();
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_TRUE(helper.property("lprinted").toBool());
    EXPECT_FALSE(ext.hooks_installed());
    // Taken after printing, so the comparison below isolates the effect of the page change.
    const QString caption = window->windowTitle();
    window->go_to_page(3);
    EXPECT_EQ(window->windowTitle(), caption) << "page changes no longer update the caption";
}

TEST_F(ExtensionTest, PrintToTheStartingPrinterCountsOneCopy) {
    printers.names = {"HP"};
    printers.def = "HP";
    open();
    // The names differ in case and by a trailing space and must still count as the same printer.
    helper.setProperty("cprintername", "hp ");
    helper.setProperty("_coriginalprinter", "HP");
    int printed = 0;
    // The hook counts how often the preview starts to print and returns false, so nothing reaches
    // a real device.
    report::PreviewWindow::set_print_dialog([&](QPrinter&, QWidget*) {
        ++printed;
        return false;
    });
    ext.actionprintex();
    EXPECT_EQ(printed, 1) << "the cached pages go to the printer once";
    // One of the three copies has come from the cached pages, so two are left for the output step
    // that DoOutput starts.
    EXPECT_EQ(helper.property("ncopies").toInt(), 2);
    EXPECT_TRUE(helper.property("lprinted").toBool());
    EXPECT_TRUE(helper.property("_lsendtoprinter").toBool());
    EXPECT_TRUE(helper.calls.contains("DoOutput"));
    // Another printer: switched, nothing printed from the cache.
    helper.setProperty("cprintername", "Other");
    helper.setProperty("lprinted", false);
    ext.actionprintex();
    EXPECT_EQ(printed, 1);
    // The count stays at 2, since no copy was printed from the cache for the other printer.
    EXPECT_EQ(helper.property("ncopies").toInt(), 2);
    EXPECT_FALSE(helper.property("lprinted").toBool());
    EXPECT_TRUE(helper.calls.contains("SetPrinter Other"));
}

TEST_F(ExtensionTest, CloseReleasesThePreviewerInSimplifiedMode) {
    open();
    ext.actionclose();
    EXPECT_TRUE(helper.calls.contains("ReportReleased"));
    EXPECT_TRUE(helper.calls.contains("ClearCache"));
    // The extension lets go of the window and the window lets go of its listener. The window
    // itself is only hidden, because the fixture still owns it.
    EXPECT_EQ(ext.previewform, nullptr);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->listener(), nullptr);
}

TEST_F(ExtensionTest, SaveTypesOfferTheirFilesAndLeaveOthersToTheOutputStep) {
    open();
    QStringList offered;
    QString answer;
    // The answer is captured by reference, so assigning to it later changes the next reply. While
    // it is empty, the dialog counts as cancelled.
    reports::ExtensionHandler::set_save_dialog([&](const QString&, const QString&, const QString& types) {
        offered << types;
        return answer;
    });
    // The default extension is offered first and the other second, whichever case the setting is
    // written in.
    helper.setProperty("cexceldefaultextension", "xml");
    ext.dosave(reports::ExtensionHandler::save_xls);
    helper.setProperty("cexceldefaultextension", "XLS");
    ext.dosave(reports::ExtensionHandler::save_xls);
    EXPECT_EQ(offered, QStringList({"Xml;Xls", "Xls;Xml"}));
    EXPECT_TRUE(window->isVisible()) << "a cancelled dialog changes nothing";
    // A writer that makes no file: ERR_CREATI and nothing saved.
    QTemporaryDir dir;
    // The folders do not exist, so the PDF writer cannot create its file and the failure path
    // runs.
    answer = dir.filePath("missing/folder/r.pdf");
    ext.dosave(reports::ExtensionHandler::save_pdf);
    EXPECT_FALSE(helper.property("lsaved").toBool());
    EXPECT_TRUE(helper.calls.contains("SetError Файл не создан"));
    EXPECT_TRUE(window->isVisible());
    // Text types are written by the output step after the preview closes.
    answer = dir.filePath("r.txt");
    ext.dosave(reports::ExtensionHandler::save_text);
    // The chosen path is handed over in cdestfile, where the later output step can find it after
    // the window has closed.
    EXPECT_EQ(helper.property("cdestfile").toString(), answer);
    EXPECT_FALSE(window->isVisible());
}

// The miniatures button on a preview of 65 pages: two sets of at most 64,
// each with its caption and buttons; a click on a miniature goes to its page.
TEST_F(ExtensionTest, ProofSheetOfSixtyFivePagesShowsTwoSetsAndGoesToTheClickedPage) {
    // The real sheet is registered here, in place of the plain form the earlier sheet test uses,
    // so its own buttons and miniatures do the work.
    reports::register_report_forms();
    for (const int pages : {65, 4}) {
        SCOPED_TRACE(pages);
        open(pages);
        prompts->expect_modal("proofsheet", [pages](QWidget* w) {
            auto* sheet = qobject_cast<reports::ProofSheet*>(w);
            ASSERT_TRUE(sheet);
            EXPECT_EQ(sheet->nPages, pages);
            // There are never more than 64 miniatures; the second set reuses the same widgets
            // instead of adding a 65th.
            EXPECT_EQ(sheet->miniatures().size(), size_t(std::min(pages, 64)));
            if (pages == 4) {
                EXPECT_EQ(sheet->page_sets(), 1);
                EXPECT_FALSE(sheet->PageSetNext->isVisible());
                // Index 2 is the third miniature, page 3, as checked at the end. The click itself
                // ends the sheet; the handler does not close it.
                QTest::mouseClick(sheet->miniatures()[2], Qt::LeftButton);
                return;
            }
            EXPECT_EQ(sheet->page_sets(), 2);
            EXPECT_EQ(sheet->PageSetCaption->text(), QStringLiteral("Страницы 1 - 64"));
            EXPECT_TRUE(sheet->PageSetNext->isVisible());
            EXPECT_FALSE(sheet->PageSetPrev->isEnabled());
            QTest::mouseClick(sheet->PageSetNext, Qt::LeftButton);
            EXPECT_EQ(sheet->PageSetCaption->text(), QStringLiteral("Страницы 65 - 65"));
            EXPECT_FALSE(sheet->PageSetNext->isEnabled());
            // In the second set, index 0 stands for page 64 + 0 + 1 = 65. The other miniatures are
            // hidden, not removed, so their indexes stay valid.
            EXPECT_TRUE(sheet->miniatures()[0]->isVisible());
            EXPECT_FALSE(sheet->miniatures()[1]->isVisible());
            QTest::mouseClick(sheet->miniatures()[0], Qt::LeftButton);
        });
        ext.doproof();
        EXPECT_TRUE(prompts->all_answered());
        EXPECT_EQ(window->current_page(), pages == 65 ? 65 : 3);
    }
}

TEST_F(ExtensionTest, MailedFileIsNamedInTheTemporaryFolder) {
    QTemporaryDir temp;
    // Pointing TEMP at the test's own folder makes the expected paths predictable.
    qputenv("TEMP", temp.path().toLocal8Bit());
    open();
    helper.setProperty("lemailauto", true);
    helper.setProperty("cemailtype", "DOC");  // not offered: PDF instead
    helper.setProperty("_cfrxname", "c:\\rep\\оборот.frx");
    ext.dosendemail();
    // Only the bare name of the definition is used: folder and .frx go, and the type becomes the
    // extension.
    EXPECT_EQ(helper.property("cdestfile").toString(), temp.path() + "/оборот.PDF");
    EXPECT_TRUE(helper.property("_lsendingemail").toBool());
    // This name takes precedence over the definition's file name, and its .txt ending is replaced
    // by the mail type.
    helper.setProperty("csavedefname", "итог.txt");
    helper.setProperty("cemailtype", "PDF");
    ext.dosendemail();
    EXPECT_EQ(helper.property("cdestfile").toString(), temp.path() + "/итог.PDF");
    EXPECT_TRUE(window->isVisible()) << "simplified mode keeps the preview open";
    // No name of a definition: the title, made a file name; never a bare ".PDF".
    helper.setProperty("csavedefname", "");
    helper.setProperty("_cfrxname", "");
    // A colon and a slash cannot stand in a file name, so each becomes an underscore and "счет
    // 60/1" turns into "счет 60_1".
    helper.setProperty("ctitle", "Оборот: счет 60/1");
    ext.dosendemail();
    EXPECT_EQ(helper.property("cdestfile").toString(), temp.path() + "/Оборот_ счет 60_1.PDF");
    // Complete mode: the print job's name, in the temporary folder too.
    helper.setProperty("lextended", true);
    ext.dosendemail();
    EXPECT_EQ(helper.property("cdestfile").toString(), temp.path() + "/отчет.PDF");
    qunsetenv("TEMP");
}

TEST_F(ExtensionTest, ToolbarControlsWriteTheirSettings) {
    printers.names = {"HP LaserJet", "\\\\server\\lp", "Other"};
    // The default differs from the listed name in case and surrounding spaces, yet must be
    // recognised as the same printer.
    printers.def = " hp laserjet ";
    reports::cmbprinters list;
    ASSERT_EQ(list.count(), 3);
    EXPECT_EQ(list.itemText(0), "HP LaserJet");
    EXPECT_EQ(list.itemText(1), "\\\\server\\lp");
    helper.setProperty("cprintername", "before");
    // Choosing the starting printer leaves the setting alone; only a different printer is written
    // to it.
    list.choose(0);  // the starting printer
    EXPECT_EQ(helper.property("cprintername").toString(), "before");
    list.choose(1);
    EXPECT_EQ(helper.property("cprintername").toString(), "\\\\server\\lp");

    reports::spncopies spin;
    EXPECT_EQ(spin.value(), 3);
    // Values are held between 1 and 99: 120 becomes 99 and 0 becomes 1, and the setting follows
    // the corrected value, not the one entered.
    spin.setValue(120);
    EXPECT_EQ(spin.value(), 99);
    spin.setValue(0);
    EXPECT_EQ(spin.value(), 1);
    EXPECT_EQ(helper.property("ncopies").toInt(), 1);

    reports::cntcopies copies(22);
    QFont big = copies.spinner()->font();
    big.setPointSize(11);
    copies.spinner()->setFont(big);
    // The font was changed after the group had been built, so the spinner is fitted again by this
    // call; at 11 points it becomes 46 pixels wide.
    copies.adjustcontrols();
    EXPECT_EQ(copies.spinner()->width(), 46);

    // The button takes both pictures from the extension, so they are set before it is made.
    ext.imgbtn_close = "pr_close.bmp";
    ext.imgbtn_close2 = "pr_close2.bmp";
    reports::cmdexit exit(&ext);
    // Enter and leave events are made by hand, so the picture swap can be tested without a real
    // pointer.
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(&exit, &enter);
    EXPECT_EQ(exit.picture(), "pr_close2.bmp");
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&exit, &leave);
    EXPECT_EQ(exit.picture(), "pr_close.bmp");
}

// Uses no fixture: making the object needs only the registration, not an open preview or the
// previewer variable.
TEST(ExtensionClass, IsMadeByName) {
    reports::register_report_forms();
    std::unique_ptr<QObject> o(ui::make_object("ExtensionHandler"));
    EXPECT_NE(qobject_cast<reports::ExtensionHandler*>(o.get()), nullptr);
}

}  // namespace

#include "extension_handler_test.moc"
