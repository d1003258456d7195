// The frame's save-as, find, replace and go-to-line commands on the active text.
#include "shell_fixture.h"

#include "core/codepage.h"
#include "core/textfile.h"
#include "shell/csfw.h"
#include "shell/text_commands.h"
#include "suite/text_editor.h"
#include "ui/frame.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>

namespace {

// Adds to the shell fixture a registered text editor and a replaceable save-name chooser. The
// chooser is a global function object, so a test may assign its own lambda and TearDown puts the
// saved one back. Without that, a later test would call a lambda whose captured locals are gone.
class TextCommandsTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        suite::register_text_editor();
        saved_chooser = shell::choose_save_name;
    }
    void TearDown() override {
        shell::choose_save_name = saved_chooser;
        ShellTest::TearDown();
    }
    // The text editor on a file, shown and active.
    suite::TextEditor* editor(const QByteArray& bytes) {
        // The bytes go to disk unchanged, so the caller decides the encoding and the line ends.
        const QString path = dir.path() + QStringLiteral("/note.txt");
        core::write_file_bytes(path, bytes);
        // Gives null when the form did not open or is of another class, so callers assert on the
        // result before using it.
        auto* e =
            qobject_cast<suite::TextEditor*>(ui::forms().open(QStringLiteral("texteditor"), {core::Value::text(path)}));
        if (!e) return nullptr;
        e->activateWindow();
        // The commands look for the active text, which needs an active window and a focused
        // control. EXPECT is used because ASSERT cannot return from a function with a result.
        EXPECT_TRUE(QTest::qWaitForWindowActive(e));
        e->edit()->setFocus();
        return e;
    }
    std::function<QString(const QString&, const QString&)> saved_chooser;
};

// Reads the selection of whichever text box it is given. The last cast is unchecked, so w must be
// one of the three kinds used in the test below.
QString selected(QWidget* w) {
    if (auto* p = qobject_cast<QPlainTextEdit*>(w)) return p->textCursor().selectedText();
    if (auto* t = qobject_cast<QTextEdit*>(w)) return t->textCursor().selectedText();
    return static_cast<QLineEdit*>(w)->selectedText();
}

TEST_F(TextCommandsTest, FindReplaceAndReplaceAllOnEveryKindOfTextBox) {
    QPlainTextEdit plain;
    QTextEdit rich;
    QLineEdit line;
    for (QWidget* w : {static_cast<QWidget*>(&plain), static_cast<QWidget*>(&rich), static_cast<QWidget*>(&line)}) {
        // Names the widget class in a failure message, as the same checks run for three kinds of
        // box.
        SCOPED_TRACE(w->metaObject()->className());
        const QString text = QStringLiteral("Счет 60, счет 62, СЧЕТ 51");
        if (w == &plain) plain.setPlainText(text);
        if (w == &rich) rich.setPlainText(text);
        // setText leaves the cursor of a line edit at the end, while setPlainText leaves it at the
        // start. The first search still finds the first word in both cases, because a search that
        // reaches the end goes on from the start.
        if (w == &line) line.setText(text);
        // Without regard to case: the next one after the cursor, then round to the start.
        EXPECT_TRUE(shell::find_in_text(w, QStringLiteral("счет"), false));
        EXPECT_EQ(selected(w), "Счет");
        EXPECT_TRUE(shell::find_in_text(w, QStringLiteral("счет"), false));
        EXPECT_EQ(selected(w), "счет");
        EXPECT_TRUE(shell::find_in_text(w, QStringLiteral("счет"), false));
        EXPECT_EQ(selected(w), "СЧЕТ");
        EXPECT_TRUE(shell::find_in_text(w, QStringLiteral("счет"), false));
        EXPECT_EQ(selected(w), "Счет");
        // A text that is nowhere must end the search with false after the round, not loop.
        EXPECT_FALSE(shell::find_in_text(w, QStringLiteral("сальдо"), false));
        // Replace takes the selection when it is the text, then selects the next.
        EXPECT_TRUE(shell::replace_in_text(w, QStringLiteral("счет"), QStringLiteral("акт"), false));
        // "Счет" is already replaced and "счет" is selected. With case respected, just that one
        // matches and "СЧЕТ" stays for the next call, which ignores case, so both calls count 1.
        EXPECT_TRUE(shell::replace_all_in_text(w, QStringLiteral("счет"), QStringLiteral("акт"), true) == 1);
        EXPECT_EQ(shell::replace_all_in_text(w, QStringLiteral("СЧЕТ"), QStringLiteral("акт"), false), 1);
        QString now = w == &line ? line.text() : w == &plain ? plain.toPlainText() : rich.toPlainText();
        EXPECT_EQ(now, "акт 60, акт 62, акт 51");
        // An empty search text would match at every position, so it replaces nothing and returns
        // 0.
        EXPECT_EQ(shell::replace_all_in_text(w, QString(), QStringLiteral("x"), false), 0);
    }
}

// Lines count from 1, so a text of three lines accepts 1 to 3. The refused numbers 0 and 4 lie
// just outside and must leave the cursor on the line reached before.
TEST_F(TextCommandsTest, GoToLineMovesToTheLineStartAndRefusesOneOutOfRange) {
    QPlainTextEdit plain;
    plain.setPlainText(QStringLiteral("один\nдва\nтри"));
    EXPECT_TRUE(shell::go_to_line(&plain, 3));
    EXPECT_EQ(plain.textCursor().block().text(), "три");
    EXPECT_EQ(plain.textCursor().positionInBlock(), 0);
    for (int bad : {0, 4}) EXPECT_FALSE(shell::go_to_line(&plain, bad)) << bad;
    EXPECT_EQ(plain.textCursor().block().text(), "три");
}

// Runs the dialogs in sequence on one editor, and the steps depend on each other: the selection
// left by the search becomes the starting text of the replace dialog, and the replaced text is
// what save-as writes.
TEST_F(TextCommandsTest, MenuCommandsDriveTheirDialogsOnTheActiveTextEditor) {
    suite::TextEditor* e = editor(core::to_cp1251(QStringLiteral("строка 1\r\nсчет 60\r\nсчет 62\r\n")));
    ASSERT_TRUE(e);
    ASSERT_EQ(shell::active_text_control(), e->edit());

    // The handler is queued before the command, because the command opens a modal dialog and
    // returns after it closes. The handler plays the user while the dialog is open.
    prompts->expect_modal(QStringLiteral("goto_line"), [](QWidget* w) {
        auto* d = static_cast<shell::goto_line*>(w);
        // The file ends with a line break, yet the editor counts three lines, with no empty fourth
        // one.
        EXPECT_EQ(d->Spinner1->maximum(), 3);
        d->Spinner1->setValue(2);
        d->cmdOk->click();
    });
    shell::goto_line_command();
    EXPECT_EQ(e->edit()->textCursor().block().text(), "счет 60");

    prompts->expect_modal(QStringLiteral("find_text"), [](QWidget* w) {
        auto* d = static_cast<shell::find_text*>(w);
        // isVisibleTo asks whether the button would show with its dialog, so the answer does not
        // depend on the dialog being on screen.
        EXPECT_FALSE(d->cmdReplace->isVisibleTo(d));
        d->Text1->setText(QStringLiteral("62"));
        d->cmdFind->click();
        // The second search fails and reports it in a box, but the dialog stays usable and the
        // selection from the first search is kept, as checked after the command.
        d->Text1->setText(QStringLiteral("сальдо"));
        d->cmdFind->click();
        d->cmdClose->click();
    });
    shell::find_command();
    ASSERT_EQ(prompts->boxes().size(), 1);
    EXPECT_EQ(prompts->boxes().back().text, "Текст \"сальдо\" не найден");
    EXPECT_EQ(e->edit()->textCursor().selectedText(), "62");

    prompts->expect_modal(QStringLiteral("find_text"), [](QWidget* w) {
        auto* d = static_cast<shell::find_text*>(w);
        EXPECT_TRUE(d->cmdReplaceAll->isVisibleTo(d));
        EXPECT_EQ(d->Text1->text(), "62");  // the selection is what to find
        d->Text1->setText(QStringLiteral("счет"));
        d->Text2->setText(QStringLiteral("акт"));
        d->cmdReplaceAll->click();
        d->cmdClose->click();
    });
    // Both "счет" lines are changed, the second too, although "62" in it was selected when the
    // dialog opened.
    shell::replace_command();
    EXPECT_EQ(prompts->boxes().back().text, "Заменено: 2");
    EXPECT_EQ(e->edit()->toPlainText(), "строка 1\nакт 60\nакт 62");

    // Save as: the editor writes its text, in Windows-1251 with its line ends, to the new file and works on it.
    const QString copy = dir.path() + QStringLiteral("/copy.txt");
    QString asked_start;
    // Takes the place of the file dialog. It notes the proposed name, which should be the current
    // file, and answers with the new one.
    shell::choose_save_name = [&](const QString&, const QString& start) {
        asked_start = start;
        return copy;
    };
    EXPECT_TRUE(shell::save_text_as());
    EXPECT_TRUE(asked_start.endsWith("note.txt"));
    // The control holds bare \n and no final break; the saved bytes have \r\n and the final line
    // end of the original file.
    EXPECT_EQ(core::read_file_bytes(copy), core::to_cp1251(QStringLiteral("строка 1\r\nакт 60\r\nакт 62\r\n")));
    EXPECT_EQ(e->file_path(), copy);
    EXPECT_EQ(core::read_file_bytes(dir.path() + QStringLiteral("/note.txt")),
              core::to_cp1251(QStringLiteral("строка 1\r\nсчет 60\r\nсчет 62\r\n")));  // the old file as it was
    EXPECT_FALSE(e->edit()->document()->isModified());
    // Cancelled: nothing written.
    shell::choose_save_name = [](const QString&, const QString&) { return QString(); };
    EXPECT_FALSE(shell::save_text_as());
}

// A shown, active window without a text box leaves the commands nothing to work on. Each of the
// two calls gives one message, and no dialog is scripted, so opening one would fail the test.
TEST_F(TextCommandsTest, WithoutAnActiveTextTheCommandsSaySo) {
    QWidget w;
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    ASSERT_EQ(shell::active_text_control(), nullptr);
    shell::find_command();
    EXPECT_FALSE(shell::save_text_as());
    ASSERT_EQ(prompts->boxes().size(), 2);
    for (const auto& b : prompts->boxes())
        EXPECT_TRUE(b.text.startsWith("Нет активного текста")) << b.text.toStdString();
}

}  // namespace

namespace {

// Triggers the real menu actions instead of calling the functions, so it covers the wiring from
// domenu to the commands. The frame is created first, because domenu fills its menu bar without
// being handed it.
TEST_F(TextCommandsTest, FrameMenuBarsReachTheCommands) {
    ui::Frame frame;
    shell::csfw app;
    app.domenu();
    // Finds the popup by object name and the action by its exact text, the & mark and dots
    // included. It returns null when no action has that text.
    auto bar = [&](const char* popup, const QString& text) -> QAction* {
        for (QAction* a : frame.menuBar()->findChild<QMenu*>(QLatin1String(popup))->actions())
            if (a->text() == text) return a;
        return nullptr;
    };
    // The text box sits in a window apart from the frame, so the commands must follow the focus
    // and not look inside the frame that owns the menu.
    QWidget window;
    auto* box = new QLineEdit(QStringLiteral("счет 60"), &window);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    box->setFocus();

    // Set inside the handler, so it stays false if the dialog never ran or was bound to another
    // control.
    bool found = false;
    prompts->expect_modal(QStringLiteral("find_text"), [&](QWidget* w) {
        auto* d = static_cast<shell::find_text*>(w);
        found = d->control() == box && d->cmdReplace->isVisibleTo(d);
        d->cmdClose->click();
    });
    ASSERT_TRUE(bar("p_Edit", QStringLiteral("&Заменить...")));
    bar("p_Edit", QStringLiteral("&Заменить..."))->trigger();
    EXPECT_TRUE(found);
    prompts->expect_modal(QStringLiteral("find_text"),
                          [](QWidget* w) { static_cast<shell::find_text*>(w)->cmdClose->click(); });
    bar("p_Edit", QStringLiteral("&Найти..."))->trigger();
    prompts->expect_modal(QStringLiteral("goto_line"),
                          [](QWidget* w) { static_cast<shell::goto_line*>(w)->cmdOk->click(); });
    bar("p_Edit", QStringLiteral("Перейти на строку..."))->trigger();

    const QString out = dir.path() + QStringLiteral("/box.txt");
    shell::choose_save_name = [&](const QString&, const QString&) { return out; };
    bar("p_File", QStringLiteral("Сохранить &как..."))->trigger();
    // A line edit has no line ends to restore, so its text is written without a final \r\n, unlike
    // that of the editor.
    EXPECT_EQ(core::read_file_bytes(out), core::to_cp1251(QStringLiteral("счет 60")));
    EXPECT_TRUE(prompts->boxes().empty());  // no "not there yet"
}

}  // namespace
