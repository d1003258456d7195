// The edit shortcut menu txt_edit, shutdown and its exit dialog ENDE.
#include "shell_fixture.h"

#include "core/error.h"
#include "shell/ende.h"
#include "tables/session.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace {

// An extra window that takes its caption from the first open argument, so a test can give it a
// toolbar's name or an ordinary one. Without arguments the caption is left alone.
class PlainWindow : public ui::Form {
public:
    PlainWindow() : ui::Form(QStringLiteral("plainwin")) {}

protected:
    bool Init(const std::vector<core::Value>& args) override {
        if (!args.empty()) set_caption(args[0].as_string());
        return true;
    }
};

class ExitDialogTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        ui::forms().register_form(QStringLiteral("plainwin"), [] { return new PlainWindow; });
        // end_program is static and outlives the test, so the original is kept and TearDown puts
        // it back. The replacement captures this and would dangle once the fixture is gone; it
        // counts calls, which lets shutdown run to its end without stopping the test process.
        saved_end = shell::ENDE::end_program;
        shell::ENDE::end_program = [this] { ++ends; };
    }
    void TearDown() override {
        shell::ENDE::end_program = saved_end;
        ui::set_menu_chooser({});
        // Covers each open session, not just session 1, since tests here may add one.
        for (int id : tables::sessions()) tables::session(id).close_all();
        ShellTest::TearDown();
    }
    // shutdown with the dialog's button pressed; true when it abandoned the action.
    bool shutdown_pressing(const char* button) {
        // Queued before shutdown is called, because the dialog is modal and this code has to run
        // while shutdown waits for it.
        prompts->expect_modal(QStringLiteral("ENDE"), [button](QWidget* w) {
            auto* d = static_cast<shell::ENDE*>(w);
            EXPECT_EQ(d->caption(), "Завершить работу с программой?");
            d->findChild<QPushButton*>(QLatin1String(button))->click();
            // A refusal keeps the dialog up: the user then answers "Нет".
            if (!d->is_closing()) d->Command2->click();
        });
        // Giving up is reported by an Abandon exception. No guard surrounds this direct call, so
        // it is caught here and turned into a result; a normal return means the shutdown went
        // through.
        try {
            shell::shutdown();
        } catch (const core::Abandon&) {
            return true;
        }
        return false;
    }
    std::function<void()> saved_end;
    int ends = 0;
};

TEST_F(ExitDialogTest, EditMenuBarsInOrderActOnTheFocusedBox) {
    const auto menu = shell::txt_edit_menu();
    std::vector<QString> bars;
    // Each bar is rendered as prompt, blank and key label, so the title, which has no key, ends in
    // a blank.
    for (const ui::MenuBar& b : menu->bars())
        bars.push_back(b.separator ? QStringLiteral("-") : b.prompt + u' ' + b.key_label);
    EXPECT_EQ(bars, (std::vector<QString>{"МЕНЮ ", "Выделить все Ctrl+A", "-", "Вырезать Ctrl+X", "Копировать Ctrl+C",
                                          "-", "Вставить Ctrl+V", "-", "Откат Ctrl+Z"}));
    EXPECT_FALSE(menu->bars()[0].enabled);  // the title is never chosen
    EXPECT_EQ(menu->find("Вырезать")->message, "Removes the selection and places it onto the Clipboard");

    QWidget window;
    auto* box = new QLineEdit(QStringLiteral("abc"), &window);
    window.show();
    window.activateWindow();
    // Without an active window there is no focus widget, and txt_edit would have no box to act on.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    box->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), box);
    // Choices count from 1 and include the title and separators: 2 is select all, 4 is cut and 9
    // is undo. The three calls build on each other, since the cut needs the selection and the undo
    // needs the cut.
    ui::set_menu_chooser([](const ui::ShortcutMenu& m) { return ui::MenuChoice{m.name(), 2}; });
    shell::txt_edit();
    EXPECT_EQ(box->selectedText(), "abc");
    ui::set_menu_chooser([](const ui::ShortcutMenu& m) { return ui::MenuChoice{m.name(), 4}; });
    shell::txt_edit();  // cut
    EXPECT_EQ(box->text(), "");
    ui::set_menu_chooser([](const ui::ShortcutMenu& m) { return ui::MenuChoice{m.name(), 9}; });
    shell::txt_edit();  // undo
    EXPECT_EQ(box->text(), "abc");
}

TEST_F(ExitDialogTest, YesEndsTheProgramWithUpToThreeWindows) {
    struct Case {
        int extra_windows;
        // Importexp and the dialog itself count too: no extra window makes two, one makes three
        // and is still allowed, two make four and are refused.
        bool ends;
    } cases[] = {{0, true}, {1, true}, {2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extra_windows);
        ends = 0;
        // Declared anew on each turn, because a successful end clears public variables, as the
        // check on "mine" shows.
        core::vars().declare_public(QStringLiteral("path_prog"), core::Value::text(prog));
        core::vars().declare_public(QStringLiteral("mine"), core::Value::number(1));
        ui::forms().open(QStringLiteral("Importexp"));
        for (int i = 0; i < c.extra_windows; ++i)
            ui::forms().open(QStringLiteral("plainwin"), {core::Value::text(QStringLiteral("brow41n"))});
        // An open cursor gives the shutdown something to close, so its absence afterwards means
        // something.
        tables::session(1).create_cursor(QStringLiteral("scratch"), {{"a", 'C', 5}});
        const bool abandoned = shutdown_pressing("Command1");
        EXPECT_EQ(ends, c.ends ? 1 : 0);
        EXPECT_EQ(abandoned, !c.ends);
        if (c.ends) {
            EXPECT_TRUE(ui::forms().open_forms().isEmpty());
            EXPECT_FALSE(core::vars().exists(QStringLiteral("mine")));
            EXPECT_FALSE(tables::session(1).used(QStringLiteral("scratch")));
            EXPECT_FALSE(tables::session(1).settings().deleted);  // deleted rows shown again
        } else {
            const auto boxes = prompts->boxes();
            ASSERT_FALSE(boxes.empty());
            EXPECT_EQ(boxes.back().message.text,
                      "Завершить работу с программой не возможно!\rЗакройте все окна и попробуйте еще раз!");
            EXPECT_EQ(boxes.back().title, "Сообщение");
            EXPECT_EQ(boxes.back().message.icon, ui::Icon::Exclamation);
            // Importexp and the two plain windows; the dialog is already gone by now.
            EXPECT_EQ(ui::forms().open_forms().size(), 3);  // nothing closed
            EXPECT_FALSE(core::vars().get(QStringLiteral("FlagEnd")).as_bool());
        }
        // A refused turn leaves its windows and cursor behind, and a successful one turns the
        // deleted setting off. Both are reset so that the next turn starts alike and its check of
        // that setting can fail.
        ui::forms().clear_for_tests();
        tables::session(1).close_all();
        tables::session(1).edit_settings().deleted = true;
    }
}

TEST_F(ExitDialogTest, ToolbarWindowsDoNotKeepTheProgramRunningButASecondSessionDoes) {
    ui::forms().open(QStringLiteral("Importexp"))->set_caption(QStringLiteral("ToolBar1Name"));
    ui::forms().open(QStringLiteral("plainwin"), {core::Value::text(QStringLiteral("ToolBar2Name"))});
    ui::forms().open(QStringLiteral("plainwin"), {core::Value::text(QStringLiteral("Архивация БД"))});
    // Four windows with the dialog, whose own caption is not a toolbar's.
    EXPECT_TRUE(shutdown_pressing("Command1"));
    EXPECT_EQ(ends, 0);
    EXPECT_EQ(prompts->boxes().size(), 1);

    ui::forms().clear_for_tests();
    ui::forms().open(QStringLiteral("Importexp"));
    // One window and the dialog are within the limit, so this refusal comes from the second
    // session alone. The boxes accumulate over both attempts, hence two.
    tables::Session& other = tables::new_session();
    EXPECT_TRUE(shutdown_pressing("Command1"));
    EXPECT_EQ(ends, 0);
    EXPECT_EQ(prompts->boxes().size(), 2);
    tables::release_session(other.id());
}

TEST_F(ExitDialogTest, NoAndEscAbandonTheActionAndKeepEverything) {
    ui::forms().open(QStringLiteral("Importexp"));
    EXPECT_TRUE(shutdown_pressing("Command2"));
    EXPECT_FALSE(core::vars().get(QStringLiteral("FlagEnd")).as_bool());
    EXPECT_EQ(ui::forms().open_forms().size(), 1);

    prompts->expect_modal(QStringLiteral("ENDE"), [](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
    // Escape takes the same way out as the "Нет" button: Abandon is thrown, no dialog is left over
    // and the end hook is not called.
    EXPECT_THROW(shell::shutdown(), core::Abandon);
    EXPECT_TRUE(ui::forms().find_by_class(QStringLiteral("ENDE")).isEmpty());
    EXPECT_EQ(ends, 0);
}

}  // namespace
