// The report design run from a browse window's "редактирование отчета...":
// the designer on the builder's definition, then the preview of what the
// designer saved, the design toolbar and menu, the output step after the
// preview, and what is left behind (nothing) after the run and a failure.
#include "report_fixture.h"

#include "core/codepage.h"
#include "core/error.h"
#include "core/scope_exit.h"
#include "report/designer_window.h"
#include "report/extension/extension_handler_modi.h"
#include "report/preview/preview_helper_modi.h"
#include "report/extension/preview_settings_form.h"
#include "report/preview/report_output.h"
#include "report/preview_window.h"
#include "report/printer_service.h"
#include "report/report_run.h"
#include "ui/guard.h"
#include "ui/members.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QToolButton>
#include <map>
#include <QDir>
#include <QMenu>
#include <QTableWidget>
#include <QToolBar>

namespace {

using namespace report_test;

// Texts of page n of the preview as the run lays it out.
QStringList page_texts(report::PreviewWindow& w, int n) {
    QStringList out;
    // Objects that are not of kind text are skipped, and the rest keep the order of the page's
    // object list. The trimming matters because callers use contains() on the result, which
    // compares whole strings, so blanks around a title would make the match fail.
    for (const report::RenderedObject& o : w.pages().page(n).objects)
        if (o.kind == report::ObjectKind::text) out << o.contents.trimmed();
    return out;
}

// Returns the first object on page 1, of whatever kind, whose trimmed contents equal the text, or
// null when there is none.
const report::RenderedObject* object_with(report::PreviewWindow& w, const QString& text) {
    // The page is copied into a static so that the returned pointer stays good after the function
    // ends. The next call overwrites that copy, so a caller must take what it needs, such as the
    // font size, before calling again.
    static report::RenderedPage page;
    page = w.pages().page(1);
    for (const report::RenderedObject& o : page.objects)
        if (o.contents.trimmed() == text) return &o;
    return nullptr;
}

// The files of the listener's cursors while the preview is open.
QStringList listener_files(report::PreviewWindow& w) {
    // The listener keeps the aliases of its cursors in two properties, and each alias is turned
    // into the path of the cursor's dbf file. A missing listener, an empty alias or an alias the
    // session does not know adds nothing, so the list can be shorter than two. Tests therefore
    // assert a size of 2 before they check that the files are gone; a loop over an empty list
    // would pass without proving anything.
    QStringList out;
    // Aliases are resolved in the session current at the moment of the call, so this has to run
    // while the preview is still going on, before its cursors are closed.
    tables::Session& s = tables::current_session();
    for (const char* member : {"coutputalias", "cfrxalias"}) {
        const QString alias = w.listener() ? w.listener()->property(member).toString() : QString();
        if (tables::Cursor* c = alias.isEmpty() ? nullptr : s.cursor(alias)) out << c->dbf_path();
    }
    return out;
}

// Fixture shared by the design run tests: it adds access to the designer's grid and a listing of
// the test folder, and clears the hooks a test may have set on the helper and handler classes.
class DesignRunTest : public ReportTest {
protected:
    void TearDown() override {
        // The preview runner and the save dialog are set on the classes, not on an object, so they
        // would outlast the test. The lambdas given to them capture locals by reference and would
        // be left pointing at dead variables if a later test ran them.
        reports::PreviewHelperModi::set_preview_runner({});
        reports::ExtensionHandler::set_save_dialog({});
        ReportTest::TearDown();
    }
    // Rows and columns count from 0. QTableWidget::item() gives null for a cell without an item,
    // and the tests use the result unchecked, so the row must exist.
    QTableWidgetItem* cell(report::DesignerWindow* d, int row, int column) { return d->grdObjects->item(row, column); }
    // Sorted by name so that two listings can be compared directly. Subfolders and hidden files
    // are not listed, so a leftover of that kind would go unnoticed here.
    QStringList files_in_dir() const { return QDir(dir.path()).entryList(QDir::Files, QDir::Name); }
};

// Both windows are modal and open inside doreport(1), so their callbacks are queued first,
// designer before preview. What the test needs later is copied into locals, because the windows
// and the run object are gone when doreport returns.
TEST_F(DesignRunTest, AnEditSavedBackIsWhatThePreviewShowsAndNothingIsLeftBehind) {
    table(2);
    auto* w = open_window();
    ASSERT_TRUE(w);
    // Taken after the table and the browse window exist, so that their own files count as already
    // there and a difference at the end can come only from the run.
    const QStringList before = files_in_dir();
    QString definition;
    prompts->expect_modal(QStringLiteral("ReportDesigner"), [&](QWidget* widget) {
        auto* d = qobject_cast<report::DesignerWindow*>(widget);
        // A failing ASSERT inside a callback returns from the lambda alone. The test body goes on,
        // and the remaining lines of the callback, the close() among them, are skipped.
        ASSERT_TRUE(d);
        definition = d->definition_path();
        // Row 1 is the title field: a new expression and a larger font.
        cell(d, 1, report::DesignerWindow::col_expr)->setText(QStringLiteral("\"Новый заголовок\""));
        cell(d, 1, report::DesignerWindow::col_fontsize)->setText(QStringLiteral("20"));
        // The save has to come before the close, since the preview is expected to show the saved
        // definition. The check on modified() confirms that no edit is still pending at that
        // point.
        ASSERT_TRUE(d->cmdSave_click());
        EXPECT_FALSE(d->modified());
        d->close();
    });
    QStringList shown, cursors;
    // Starts at 0 so that a title missing from the page leaves it there and fails the comparison
    // with 20 below.
    double size = 0;
    QString active;
    prompts->expect_modal(QStringLiteral("PreviewWindow"), [&](QWidget* widget) {
        auto* pw = qobject_cast<report::PreviewWindow*>(widget);
        ASSERT_TRUE(pw);
        // The class name is kept as text because the run object is no longer reachable through
        // _gopreview after the run.
        if (QObject* h = core::vars().get(QStringLiteral("_gopreview")).as_object())
            active = QLatin1String(h->metaObject()->className());
        shown = page_texts(*pw, 1);
        if (const report::RenderedObject* o = object_with(*pw, QStringLiteral("Новый заголовок"))) size = o->font_size;
        cursors = listener_files(*pw);
        pw->close();
    });
    w->grdlistdocum()->doreport(1);
    EXPECT_TRUE(prompts->failures().isEmpty()) << prompts->failures().join(u'\n').toStdString();
    // Without this a window that did not open would go unnoticed, as the expectations inside its
    // callback would simply not run.
    EXPECT_TRUE(prompts->all_answered());
    EXPECT_EQ(seen().runs, 0);  // the main previewer was not used
    EXPECT_EQ(active, "reports::PreviewHelperModi");
    EXPECT_TRUE(shown.contains(QStringLiteral("Новый заголовок"))) << shown.join(u'|').toStdString();
    // QStringList::contains compares whole items, so this rules out a text object reading exactly
    // this word, not one that has it inside a longer text.
    EXPECT_FALSE(shown.contains(QStringLiteral("тест")));
    EXPECT_EQ(size, 20);
    // Afterwards: no active run object, the listener's cursors, the builder's
    // definition and plan2 gone, no file left in the folder.
    EXPECT_FALSE(core::vars().get(QStringLiteral("_gopreview")).as_object());
    // Stops here if a cursor was not found during the preview, since the loop below would then
    // check too little.
    ASSERT_EQ(cursors.size(), 2);
    for (const QString& f : cursors) EXPECT_FALSE(QFile::exists(f)) << f.toStdString();
    EXPECT_FALSE(QFile::exists(definition));
    EXPECT_FALSE(tables::session(1).used(QStringLiteral("plan2")));
    EXPECT_EQ(files_in_dir(), before);
}

TEST_F(DesignRunTest, AFailureInThePreviewStillLeavesNothingBehind) {
    table(2);
    auto* w = open_window();
    ASSERT_TRUE(w);
    const QStringList before = files_in_dir();
    prompts->expect_modal(QStringLiteral("ReportDesigner"), [](QWidget* widget) { widget->close(); });
    QStringList cursors;
    // The runner takes the place of the modal preview, so no PreviewWindow answer is queued in
    // this test. It gets the window and the run, which lets the failure be raised from the middle
    // of the preview with the cursors already open.
    reports::PreviewHelperModi::set_preview_runner([&](report::PreviewWindow& pw, report::ReportRun& run) {
        run.page_count();  // the listener makes its cursors on the first pass
        // The paths must be read before the throw, as the cursors are expected to be gone once the
        // error has left doreport.
        cursors = listener_files(pw);
        throw core::Error(core::err::file_in_use, QStringLiteral("сбой при просмотре"));
    });
    // The error goes on to the handler in force.
    QStringList reported;
    core::set_reporter([&](const core::Error& e) { reported << e.message(); });
    // The reporter is global and writes into a local list, so it is taken off however the test
    // ends, an early return from a failed ASSERT included.
    core::ScopeExit restore([] { core::set_reporter({}); });
    // The whole run is wrapped in ui::guarded, which connects the thrown error with the reporter
    // set above. The check uses contains(), so other messages reported beside it do not matter.
    ui::guarded([&] { w->grdlistdocum()->doreport(1); });
    EXPECT_TRUE(reported.contains(QStringLiteral("сбой при просмотре"))) << reported.join(u'|').toStdString();
    ASSERT_EQ(cursors.size(), 2);
    for (const QString& f : cursors) EXPECT_FALSE(QFile::exists(f)) << f.toStdString();
    EXPECT_FALSE(core::vars().get(QStringLiteral("_gopreview")).as_object());
    EXPECT_FALSE(tables::session(1).used(QStringLiteral("plan2")));
    EXPECT_EQ(files_in_dir(), before);
}

TEST_F(DesignRunTest, TheDesignToolbarStartsHiddenWithItsOwnControlsAndMenu) {
    table(2);
    auto* w = open_window();
    ASSERT_TRUE(w);
    prompts->expect_modal(QStringLiteral("ReportDesigner"), [](QWidget* widget) { widget->close(); });
    prompts->expect_modal(QStringLiteral("PreviewWindow"), [&](QWidget* widget) {
        auto* pw = qobject_cast<report::PreviewWindow*>(widget);
        ASSERT_TRUE(pw);
        ASSERT_TRUE(pw->toolbar());
        EXPECT_FALSE(pw->toolbar_shown());
        EXPECT_EQ(pw->windowTitle(), "Предварительный просмотр отчета - Страница 1 - 1");
        auto* list = qobject_cast<QComboBox*>(pw->control(QStringLiteral("cmbSave1")));
        ASSERT_TRUE(list);
        // Each entry carries its format code as item data, so the meaning of an index depends on
        // this order. Another test picks index 1 and expects an RTF file.
        ASSERT_EQ(list->count(), 2);
        EXPECT_EQ(list->itemData(0).toInt(), reports::ExtensionHandler::save_images);
        EXPECT_EQ(list->itemData(1).toInt(), reports::ExtensionHandler::save_rtf);

        // The caller owns the menu that build_menu() returns, hence the unique_ptr.
        std::unique_ptr<QMenu> menu(pw->build_menu());
        using W = report::PreviewWindow;
        // Bars are looked up by their number, not by their position, and the numbers have gaps. A
        // number the menu lacks gives null, which is what the check for 19 rests on.
        for (int bar : {5, 8, 10, 13, 15, 16, 17, 21, 23}) EXPECT_TRUE(W::menu_bar(*menu, bar)) << bar;
        EXPECT_FALSE(W::menu_bar(*menu, 19));  // no e-mail in design mode
        // The save bar holds a submenu whose bars have a numbering of their own, so 1 and 4 here
        // are unrelated to the bars of the main menu.
        QMenu* save = W::menu_bar(*menu, 17)->menu();
        ASSERT_TRUE(save);
        EXPECT_TRUE(W::menu_bar(*save, 1));
        EXPECT_TRUE(W::menu_bar(*save, 4));
        // Bar 10 brings the toolbar up.
        W::menu_bar(*menu, 10)->trigger();
        EXPECT_TRUE(pw->toolbar_shown());
        // Lets the pending show and layout events run, so that the visibility asked for below is
        // that of the toolbar now on screen.
        QApplication::processEvents();
        for (const char* name : {"cmdGoto1", "cmdProof1", "cmdSave1", "cmbSave1", "cmdPrinterProps1", "cmdPrint1",
                                 "cmdSetup1", "cmdExit1", "cboZoom", "opgPageCount"}) {
            QWidget* c = pw->control(QLatin1String(name));
            ASSERT_TRUE(c) << name;
            EXPECT_EQ(c->objectName(), QLatin1String(name));
            EXPECT_TRUE(pw->control_visible(c)) << name;
        }
        EXPECT_EQ(pw->control(QStringLiteral("cmdPrinterProps1"))->accessibleDescription(), "cmdPrinterProps1");
        EXPECT_EQ(pw->control(QStringLiteral("cmdPrint1"))->accessibleDescription(), "cmdPrint1");
        // No copies box, search group or close button of the container.
        for (const char* name : {"cntCopies1", "cntSearch1", "cmdClose", "cmdPrint"})
            if (QWidget* c = pw->control(QLatin1String(name))) {
                EXPECT_FALSE(pw->control_visible(c)) << name;
            }
        pw->close();
    });
    w->grdlistdocum()->doreport(1);
    EXPECT_TRUE(prompts->failures().isEmpty()) << prompts->failures().join(u'\n').toStdString();
}

// A printer service that reports no printers and an empty default name, to put the run on a
// machine without a printer.
struct NoPrinters : report::PrinterService {
    QStringList printers() const override { return {}; }
    QString default_printer() const override { return {}; }
};

TEST_F(DesignRunTest, WithoutAPrinterTheDesignedReportIsStillPreviewedWithPrintingOff) {
    NoPrinters none;
    report::set_printer_service(&none);
    // Declared after the service object and therefore destroyed before it, so the global pointer
    // is cleared while the object it points to still exists.
    core::ScopeExit restore([] { report::set_printer_service(nullptr); });
    table(2);
    auto* w = open_window();
    ASSERT_TRUE(w);
    // A long title: its first 200 characters and "... " in the caption.
    const QString title = QString(250, u'Ж');
    prompts->expect_modal(QStringLiteral("ReportDesigner"), [&](QWidget* widget) {
        // Set on the active run object while the designer is open. The caption of the preview,
        // which opens later, is expected to be built from this value.
        ui::set_member(core::vars().get(QStringLiteral("_gopreview")).as_object(), QStringLiteral("ctitle"),
                       Value::text(title));
        widget->close();
    });
    // Starts as true, the opposite of the expected result, so a callback that did not run cannot
    // pass as a preview with printing off.
    bool printable = true;
    QString caption;
    prompts->expect_modal(QStringLiteral("PreviewWindow"), [&](QWidget* widget) {
        auto* pw = qobject_cast<report::PreviewWindow*>(widget);
        ASSERT_TRUE(pw);
        printable = pw->can_print();
        caption = pw->windowTitle();
        pw->close();
    });
    w->grdlistdocum()->doreport(1);
    EXPECT_TRUE(prompts->failures().isEmpty()) << prompts->failures().join(u'\n').toStdString();
    EXPECT_TRUE(prompts->all_answered());
    EXPECT_FALSE(printable);
    // With a title of 250 letters the caption keeps 200, then \"... \" and \" - Страница 1 - 1\",
    // which gives two spaces before the dash and 221 characters in all.
    EXPECT_EQ(caption, title.left(200) + "...  - Страница 1 - 1");
}

TEST_F(DesignRunTest, AWordDocumentChosenInThePreviewIsWrittenAfterItCloses) {
    table(2);
    auto* w = open_window();
    ASSERT_TRUE(w);
    const QString doc = dir.path() + QStringLiteral("/отчет.rtf");
    // Answers with a path at once instead of opening a dialog, and checks the list of file types
    // that the handler asks for. The path lies in the test folder, so it goes away with it.
    reports::ExtensionHandler::set_save_dialog([&](const QString&, const QString&, const QString& types) {
        EXPECT_EQ(types, "Rtf;Doc");
        return doc;
    });
    prompts->expect_modal(QStringLiteral("ReportDesigner"), [](QWidget* widget) { widget->close(); });
    bool open_after_save = true;
    prompts->expect_modal(QStringLiteral("PreviewWindow"), [&](QWidget* widget) {
        auto* pw = qobject_cast<report::PreviewWindow*>(widget);
        ASSERT_TRUE(pw);
        auto* list = qobject_cast<QComboBox*>(pw->control(QStringLiteral("cmbSave1")));
        ASSERT_TRUE(list);
        // The signal is emitted by hand because changing the index from code does not raise
        // activated(). The callback has no close() of its own: the choice itself is expected to
        // close the window.
        emit list->activated(1);
        // Complete mode: the preview closes at once, nothing written yet.
        open_after_save = pw->isVisible();
        EXPECT_FALSE(QFile::exists(doc));
    });
    w->grdlistdocum()->doreport(1);
    EXPECT_TRUE(prompts->failures().isEmpty()) << prompts->failures().join(u'\n').toStdString();
    // The flag starts as true and turns false only if the window was already hidden right after
    // the choice.
    EXPECT_FALSE(open_after_save);
    QFile f(doc);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The file is compared as raw bytes. The texts looked for are plain ASCII, so they appear in
    // the RTF as they are, whereas Cyrillic letters could be written as escapes.
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.startsWith("{\\rtf"));
    // One block per plan2 row: its row text.
    EXPECT_TRUE(bytes.contains("1 10.50 - 02.03.2024")) << bytes.left(400).toStdString();
    EXPECT_TRUE(bytes.contains("2 21.00 + 03.03.2024"));
}

// A destination file set while the designer is open is written after the
// preview from the definition as the designer saved it.
TEST_F(DesignRunTest, ADestinationFileIsWrittenInItsFormatFromTheEditedDefinition) {
    table(2);
    auto* w = open_window();
    ASSERT_TRUE(w);
    struct Case {
        const char* name;
        const char* written;  // the file that appears
        QByteArray start;  // its first bytes
    };
    // An empty start matches any content, so those rows check no more than that the file exists
    // and opens. The row five.xl5 is the one where the name changes: the file written is five.xls.
    // The bytes PK mark a ZIP container, which is what out.xls is expected to hold.
    const Case cases[] = {
        {"out.pdf", "out.pdf", "%PDF"}, {"out.htm", "out.htm", ""}, {"out.xml", "out.xml", "<?xml"},
        {"out.txt", "out.txt", ""},     {"out.csv", "out.csv", ""}, {"five.xl5", "five.xls", ""},
        {"out.xls", "out.xls", "PK"},
    };
    // Every case goes through the whole chain again in the same browse window. The title has to be
    // edited anew each time, because the saved definition does not outlive its run, as the first
    // test of this suite checks.
    for (const Case& c : cases) {
        const QString target = dir.path() + u'/' + QLatin1String(c.name);
        prompts->expect_modal(QStringLiteral("ReportDesigner"), [&](QWidget* widget) {
            auto* d = qobject_cast<report::DesignerWindow*>(widget);
            ASSERT_TRUE(d);
            cell(d, 1, report::DesignerWindow::col_expr)->setText(QStringLiteral("\"Сохраненный заголовок\""));
            ASSERT_TRUE(d->cmdSave_click());
            // Must be set before the designer closes, since the preview and the output step follow
            // from there without another chance to name the file.
            ui::set_member(core::vars().get(QStringLiteral("_gopreview")).as_object(), QStringLiteral("cdestfile"),
                           Value::text(target));
            d->close();
        });
        prompts->expect_modal(QStringLiteral("PreviewWindow"), [](QWidget* widget) { widget->close(); });
        w->grdlistdocum()->doreport(1);
        EXPECT_TRUE(prompts->failures().isEmpty()) << c.name << prompts->failures().join(u'\n').toStdString();
        QFile f(dir.path() + u'/' + QLatin1String(c.written));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << c.written;
        const QByteArray bytes = f.readAll();
        EXPECT_TRUE(bytes.startsWith(c.start)) << c.name;
        if (QByteArray(c.name) == "out.txt") {
            // Compared in code page 1251, so a file written in UTF-8 would fail here although its
            // text is the same.
            EXPECT_TRUE(bytes.contains(core::to_cp1251(QStringLiteral("Сохраненный заголовок"))));
        }
        if (QByteArray(c.name) == "out.csv") {
            // For csv the check is on data from the second row rather than on the title, which
            // shows that the rows were written out and not just the first of them.
            EXPECT_TRUE(bytes.contains(core::to_cp1251(QStringLiteral("имя 2")))) << bytes.toStdString();
        }
    }
}

TEST_F(DesignRunTest, AMissingDefinitionIsReportedAndTheRestOfTheQueueDoesNotRun) {
    prompts->expect(QStringLiteral("Отчет не найден"), ui::Answer::Ok);
    reports::PreviewHelperModi helper;
    // Constructing a helper is enough to make it the active run object; no call is needed. The
    // tests below that build a helper on the stack rely on this.
    EXPECT_EQ(core::vars().get(QStringLiteral("_gopreview")).as_object(), &helper);
    helper.AddReport(dir.path() + QStringLiteral("/нет"));
    helper.AddReport(dir.path() + QStringLiteral("/тоже нет"));
    EXPECT_FALSE(helper.RunReport());
    // An exact comparison: had the second report been tried, its path would have been added or the
    // text replaced.
    EXPECT_EQ(helper.cerrors, "Отчет не найден: " + dir.path() + "/нет");
    // The helper is still alive here, so it is RunReport that withdrew it from _gopreview, not its
    // destructor.
    EXPECT_FALSE(core::vars().get(QStringLiteral("_gopreview")).as_object());
    EXPECT_TRUE(prompts->failures().isEmpty()) << prompts->failures().join(u'\n').toStdString();
}

TEST_F(DesignRunTest, MailingTheOutputFailsPlainlyOnBadSettings) {
    const QString file = dir.path() + QStringLiteral("/r.pdf");
    struct Case {
        int mode;
        bool file_exists;
        bool auto_send;
        const char* setting;  // set to a value before sending
        QString error;
    };
    // The rows also fix the order of the checks. A missing file is reported first; with automatic
    // sending a missing recipient comes before a missing server. In the last row cemailto is
    // filled, so the check moves on and stops at the SMTP server.
    const Case cases[] = {
        {1, false, true, nullptr, "Не удалось создать файл\r\n" + file},
        {7, true, false, nullptr, "Настройки почты заданы неверно"},
        {4, true, false, nullptr, "Настройки почты заданы неверно"},  // no mail program named
        // Auto-send goes by SMTP whatever the mode.
        {7, true, true, nullptr, "Не указан получатель письма"},
        {4, true, true, nullptr, "Не указан получатель письма"},
        {2, true, true, nullptr, "Не указан получатель письма"},
        {2, true, true, "cemailto", "Не указан SMTP-сервер"},
    };
    for (const Case& c : cases) {
        // A new helper for each row, so that cerrors and lemailed do not carry over from the row
        // before.
        reports::PreviewHelperModi helper;
        helper.lsilent = true;
        helper.setProperty("nemailmode", c.mode);
        helper.setProperty("lautosendmail", c.auto_send);
        helper.setProperty("lemailauto", false);
        if (c.setting) helper.setProperty(c.setting, QStringLiteral("a@b.c"));
        // All rows share one path, so a file left by the row before is removed first. Otherwise a
        // row that needs it missing could find it.
        QFile::remove(file);
        if (c.file_exists) {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        helper.cdestfile = file;
        helper.SendReportToEmail();
        EXPECT_EQ(helper.cerrors, c.error) << c.mode;
        EXPECT_FALSE(helper.lemailed) << c.mode;
    }
    // A mail program that is not an executable file is not run.
    reports::PreviewHelperModi helper;
    helper.setProperty("nemailmode", 4);
    // The setting is a whole command line, while the rule is that it must name an executable file.
    // Since no file has this name, nothing may be started and lemailed stays false.
    helper.setProperty("cemailprg", QStringLiteral("/bin/sh -c 'touch x'"));
    helper.cdestfile = file;
    helper.SendReportToEmail();
    EXPECT_FALSE(helper.lemailed);
    // lemailauto: the mailed file is deleted afterwards.
    EXPECT_FALSE(QFile::exists(file));
}

// A stand-in xdg-email on PATH that notes its arguments and exits with $FAKE_RC.
TEST_F(DesignRunTest, MailThroughTheMailProgramHandsTheFileToXdgEmail) {
    const QString bin = dir.path() + QStringLiteral("/bin");
    ASSERT_TRUE(QDir().mkpath(bin));
    {
        // The inner block closes the script before it is used; Linux refuses to execute a file
        // that is still open for writing.
        QFile script(bin + QStringLiteral("/xdg-email"));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // Each argument goes on a line of its own into a file next to the script, so the test can
        // see exactly how the arguments were split. Without FAKE_RC the script exits with 0.
        script.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args\"\nexit ${FAKE_RC:-0}\n");
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QByteArray path = qgetenv("PATH");
    // Put in front of the old PATH so that this script is found before an installed xdg-email,
    // while sh, dirname and the rest can still be found.
    qputenv("PATH", bin.toUtf8() + ':' + path);
    core::ScopeExit restore([&] {
        qputenv("PATH", path);
        qunsetenv("FAKE_RC");
    });
    // The name holds spaces, a semicolon and Cyrillic letters. If it went through a shell or were
    // split at blanks, the noted arguments would differ from the two lines expected below.
    const QString file = dir.path() + QStringLiteral("/отчет; rm -rf x.pdf");
    for (int rc : {0, 2}) {
        qputenv("FAKE_RC", QByteArray::number(rc));
        {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        reports::PreviewHelperModi helper;
        helper.setProperty("nemailmode", 1);
        helper.setProperty("lemailauto", false);
        helper.cdestfile = file;
        helper.SendReportToEmail();
        // Success is taken from the exit code alone: 0 sets lemailed, 2 leaves it false and adds
        // the message numbered 11 to cerrors.
        EXPECT_EQ(helper.lemailed, rc == 0);
        QFile args(bin + QStringLiteral("/args"));
        ASSERT_TRUE(args.open(QIODevice::ReadOnly));
        // The script overwrites its notes on each start, so the second pass reads its own
        // arguments and not those of the first.
        EXPECT_EQ(QString::fromUtf8(args.readAll()), "--attach\n" + file + "\n");
        // A file the mail program did not find is said, not taken as sent.
        if (rc == 0)
            EXPECT_TRUE(helper.cerrors.isEmpty());
        else
            EXPECT_TRUE(helper.cerrors.contains("11 - The specified attachment was not found"))
                << helper.cerrors.toStdString();
    }
}

TEST_F(DesignRunTest, StoredMailPasswordsDecipherToWhatWasEnciphered) {
    reports::PreviewHelperModi helper;
    for (const QString& secret : {QStringLiteral("пароль-1"), QStringLiteral("p@ss w0rd"), QString()}) {
        const QString stored = helper.DoEncrypt(secret);
        // The empty text has to survive the round trip as well, but nothing requires its
        // enciphered form to differ from it.
        if (!secret.isEmpty()) {
            EXPECT_NE(stored, secret);
        }
        EXPECT_EQ(helper.DoDecrypt(stored), secret);
    }
    // Under another key the stored text does not decipher to the secret.
    const QString stored = helper.DoEncrypt(QStringLiteral("пароль-1"));
    // The same helper is used with one letter added to ccryptkey, so a changed key must take
    // effect without building a new object, for enciphering and deciphering alike.
    helper.setProperty("ccryptkey", helper.property("ccryptkey").toString() + u'x');
    EXPECT_NE(helper.DoDecrypt(stored), "пароль-1");
    EXPECT_NE(helper.DoEncrypt(QStringLiteral("пароль-1")), stored);
}

}  // namespace

namespace {

using namespace report_test;

// Adds nothing of its own; it gives the settings tests a suite name and keeps the inherited
// TearDown that clears the hooks.
class DesignSettingsTest : public DesignRunTest {};

// The value editor of a settings row in the open settings window.
template <class Editor>
Editor* setting_editor(QWidget* form, const char* property) {
    // Editors are found by object name, \"txt\" plus the property name, at whatever depth in the
    // form. The result is null when the name is absent or the widget is of another class, so
    // asking for a QCheckBox also checks the kind of editor.
    return form->findChild<Editor*>(QStringLiteral("txt") + QLatin1String(property));
}

TEST_F(DesignSettingsTest, TheSettingsWindowFromTheMenuAndTheGearButtonEditsAndSavesTheSettingsTable) {
    table(2);
    auto* w = open_window();
    ASSERT_TRUE(w);
    // From here on this local hides the fixture's table() function, so the test table has to be
    // created above it.
    QString table;
    prompts->expect_modal(QStringLiteral("ReportDesigner"), [](QWidget* widget) { widget->close(); });
    prompts->expect_modal(QStringLiteral("PreviewWindow"), [&](QWidget* widget) {
        auto* pw = qobject_cast<report::PreviewWindow*>(widget);
        ASSERT_TRUE(pw);
        std::unique_ptr<QMenu> menu(pw->build_menu());
        QAction* bar = report::PreviewWindow::menu_bar(*menu, 23);
        ASSERT_TRUE(bar);
        EXPECT_EQ(bar->text(), "Настройки");  // the text table's SETUP
        // Bar 23: a number and a yes/no setting changed, then OK.
        prompts->expect_modal(QStringLiteral("frmPreviewSettings"), [&](QWidget* form) {
            auto* f = qobject_cast<reports::PreviewSettingsForm*>(form);
            ASSERT_TRUE(f);
            table = f->table();
            EXPECT_EQ(f->windowTitle(), "Настройки просмотра отчетов");
            EXPECT_FALSE(pw->toolbar_shown());
            auto* zoom = setting_editor<QDoubleSpinBox>(form, "nshowtoolbar");
            auto* search = setting_editor<QCheckBox>(form, "lshowsearch");
            auto* language = setting_editor<QLineEdit>(form, "clanguage");
            ASSERT_TRUE(zoom && search && language);
            // The starting values are checked first, so that the values found after saving are
            // known to come from the edits below and not from the defaults.
            EXPECT_EQ(zoom->value(), 2);
            EXPECT_TRUE(search->isChecked());
            EXPECT_EQ(language->text(), "RUSSIAN");
            zoom->setValue(1);
            search->setChecked(false);
            f->cmdOK->click();
        });
        bar->trigger();
        // The run object read the saved table again.
        QObject* h = core::vars().get(QStringLiteral("_gopreview")).as_object();
        ASSERT_TRUE(h);
        EXPECT_EQ(h->property("nshowtoolbar").toInt(), 1);
        EXPECT_FALSE(h->property("lshowsearch").toBool());
        // The run object must let go of the settings window once it has closed, or it would keep a
        // pointer to a window that is gone.
        EXPECT_FALSE(h->property("_osettingssheet").value<QObject*>());
        EXPECT_TRUE(pw->toolbar_shown());  // shown again after the dialog
        // The gear button: a change cancelled leaves the table as it was.
        prompts->expect_modal(QStringLiteral("frmPreviewSettings"), [&](QWidget* form) {
            auto* f = qobject_cast<reports::PreviewSettingsForm*>(form);
            ASSERT_TRUE(f);
            // The second dialog is a new one, and finding the box unchecked shows that it was
            // filled from what the first one saved.
            EXPECT_FALSE(setting_editor<QCheckBox>(form, "lshowsearch")->isChecked());
            setting_editor<QLineEdit>(form, "clanguage")->setText(QStringLiteral("ENGLISH"));
            f->cmdCancel->click();
        });
        auto* gear = qobject_cast<QToolButton*>(pw->control(QStringLiteral("cmdSetup1")));
        ASSERT_TRUE(gear);
        gear->click();
        EXPECT_EQ(h->property("clanguage").toString(), "RUSSIAN");
        pw->close();
    });
    w->grdlistdocum()->doreport(1);
    EXPECT_TRUE(prompts->failures().isEmpty()) << prompts->failures().join(u'\n').toStdString();
    EXPECT_TRUE(prompts->all_answered());
    // The table holds what was saved, and no copy is left beside it.
    ASSERT_FALSE(table.isEmpty());
    std::map<QString, Record> rows;
    // Character fields in a dbf are padded with blanks, so names are trimmed before they serve as
    // keys. The value sits in the column of its type: NVALUE for numbers, LVALUE for yes/no,
    // CVALUE for text.
    for (const Record& r : read_definition(table)) rows[r.value(QStringLiteral("PROPERTY")).as_string().trimmed()] = r;
    EXPECT_EQ(rows[QStringLiteral("nshowtoolbar")].value(QStringLiteral("NVALUE")).as_double(), 1);
    EXPECT_FALSE(rows[QStringLiteral("lshowsearch")].value(QStringLiteral("LVALUE")).as_bool());
    EXPECT_EQ(rows[QStringLiteral("clanguage")].value(QStringLiteral("CVALUE")).as_string().trimmed(), "RUSSIAN");
    // Looks in the folder of the settings table itself, hidden files included, so a copy left
    // there under a dotted name is found too.
    for (const QString& f : QDir(QFileInfo(table).path()).entryList(QDir::Files | QDir::Hidden))
        EXPECT_FALSE(f.endsWith(QLatin1String(".new.dbf"))) << f.toStdString();
}

TEST_F(DesignSettingsTest, DesignTextsComeFromTheTextTableInEitherLanguage) {
    reports::PreviewHelperModi helper;
    helper.lsilent = true;
    // Setting the property is enough to switch: the next GetLoc() answers in the new language.
    // Neither the language nor the key depends on case, as \"english\" and \"errnoprinter\" show.
    // The code page is read after a GetLoc() call in both languages.
    helper.setProperty("clanguage", QStringLiteral("english"));
    EXPECT_EQ(helper.GetLoc(QStringLiteral("SETUP")), "Settings");
    EXPECT_EQ(helper.GetLoc(QStringLiteral("errnoprinter")), "No printer is installed");
    EXPECT_EQ(helper.ccodepage, "CP1252");
    helper.setProperty("clanguage", QStringLiteral("Русский"));  // a local name is found too
    EXPECT_EQ(helper.GetLoc(QStringLiteral("SETUP")), "Настройки");
    EXPECT_EQ(helper.ccodepage, "CP1251");
    // Still empty after both languages, which proves that each was found in the table and that
    // neither fell back to the first row.
    EXPECT_EQ(helper.cerrors, "");
    // A language the table lacks takes the first row and says so; a key it lacks gives "".
    helper.setProperty("clanguage", QStringLiteral("klingon"));
    EXPECT_EQ(helper.GetLoc(QStringLiteral("SETUP")), "Settings");
    EXPECT_TRUE(helper.cerrors.startsWith(QStringLiteral("Language not found - klingon\r")))
        << helper.cerrors.toStdString();
    EXPECT_EQ(helper.GetLoc(QStringLiteral("NOSUCHKEY")), "");
    // Messages add up in cerrors: the language message still stands at the start and the one for
    // the missing key comes at the end, which is why the checks use startsWith and endsWith.
    EXPECT_TRUE(helper.cerrors.endsWith(QStringLiteral("'NOSUCHKEY' in the localizations table")));
}

}  // namespace

namespace {

using namespace report_test;

TEST_F(DesignSettingsTest, ThePrinterButtonOpensThePrintersOwnDialogWhenTheSettingsAskForIt) {
    table(2);
    auto* w = open_window();
    ASSERT_TRUE(w);
    // One printer that is also the default, so the test does not depend on the printers of the
    // machine it runs on.
    struct Office : report::PrinterService {
        QStringList printers() const override { return {QStringLiteral("Office")}; }
        QString default_printer() const override { return QStringLiteral("Office"); }
    } office;
    report::set_printer_service(&office);
    core::ScopeExit no_office([] { report::set_printer_service(nullptr); });
    int dialogs = 0;
    // Takes the place of the system's dialog, which would wait for a user. It counts its calls and
    // returns false, and the preview must then not count as printed.
    report::set_printer_properties_dialog([&](QPrinter&, QWidget*) {
        ++dialogs;
        return false;
    });
    core::ScopeExit restore([] { report::set_printer_properties_dialog({}); });
    prompts->expect_modal(QStringLiteral("ReportDesigner"), [](QWidget* widget) { widget->close(); });
    prompts->expect_modal(QStringLiteral("PreviewWindow"), [&](QWidget* widget) {
        auto* pw = qobject_cast<report::PreviewWindow*>(widget);
        ASSERT_TRUE(pw);
        // Set on the run object while the preview is already open, so the button has to read the
        // setting when it is clicked.
        core::vars().get(QStringLiteral("_gopreview")).as_object()->setProperty("nprinterproptype", 2);
        std::unique_ptr<QMenu> menu(pw->build_menu());
        report::PreviewWindow::menu_bar(*menu, 10)->trigger();  // the toolbar up
        auto* button = qobject_cast<QToolButton*>(pw->control(QStringLiteral("cmdPrinterProps1")));
        ASSERT_TRUE(button);
        button->click();
        EXPECT_FALSE(pw->printed());  // the dialog only, no printing
        // The run told the output routine of its listener (type 3).
        ASSERT_TRUE(reports::report_output_registry());
        // The registry is keyed by the output type as text, hence \"3\" as a string. It is checked
        // while the preview is open, when the listener still exists.
        EXPECT_EQ(reports::report_output_registry()->object(QStringLiteral("3")), pw->listener());
        pw->close();
    });
    w->grdlistdocum()->doreport(1);
    // Exactly one: the click must open the dialog once, and neither the start nor the end of the
    // run may open it.
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(prompts->failures().isEmpty()) << prompts->failures().join(u'\n').toStdString();
}

TEST_F(DesignSettingsTest, SearchWithoutAnOutputCursorGetsTheDesignProgramsMessage) {
    // Not used by name below, but constructing it makes it the active run object, with no report
    // run and so no output cursor to search in.
    reports::PreviewHelperModi helper;
    reports::ExtensionHandlerModi extension;
    extension.dosearch();
    // No answer was queued, so the box is read from the recorded ones. The size is asserted first
    // because the lines below index into the list.
    ASSERT_EQ(prompts->boxes().size(), 1u);
    EXPECT_EQ(prompts->boxes()[0].text, "Search feature is currently unavailable for this report.");
    EXPECT_EQ(prompts->boxes()[0].title, "PellixPreviewer error");
    EXPECT_EQ(prompts->boxes()[0].message.icon, ui::Icon::Exclamation);
}

}  // namespace
