/*
 * Opens the modal message windows RMYN, RMOK and RMOK2 through the form registry and checks their
 * size, captions, keys and answers. A test first queues a handler with expect_modal, then calls
 * open_modal; the handler acts on the window while it is open, and the checks after the call see
 * what remains. The answer comes back in the public variable RMYNYes, not as a return value. The
 * windows also switch the frame's closable flag off while open and put it back afterwards.
 */
#include "shell_fixture.h"

#include "shell/rmok2.h"
#include "shell/rmyn.h"
#include "ui/frame.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace {

using core::Value;

class MessageWindowsTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // RMOK and RMOK2 take their caption from NameApp when called with one argument.
        core::vars().declare_public(QStringLiteral("NameApp"), Value::text(QStringLiteral("auditdesk")));
        frame = std::make_unique<ui::Frame>();
    }
    void TearDown() override {
        frame.reset();
        ShellTest::TearDown();
    }
    bool yes() { return core::vars().get(QStringLiteral("RMYNYes")).as_bool(); }
    std::unique_ptr<ui::Frame> frame;
};

TEST_F(MessageWindowsTest, RmynFitsAShortTextAndAnswersYes) {
    // Starts as true, so that the false seen in the handler proves that opening the window resets
    // it.
    core::vars().declare_public(QStringLiteral("RMYNYes"), Value::logical(true));
    prompts->expect_modal(QStringLiteral("RMYN"), [&](QWidget* w) {
        auto* f = static_cast<shell::RMYN*>(w);
        EXPECT_FALSE(yes());  // false while the question is open
        EXPECT_FALSE(frame->closable());
        // Two carriage returns make two lines of 18, so the edit box is 36 high; the window adds
        // 24 to the width and 49 to the height, giving 188 by 85.
        EXPECT_EQ(f->size(), QSize(188, 85));
        EXPECT_EQ(f->edit()->size(), QSize(164, 36));
        EXPECT_EQ(f->yes_button()->pos(), QPoint(188 - 170, 85 - 43));
        EXPECT_EQ(f->no_button()->pos(), QPoint(188 - 88, 85 - 43));
        EXPECT_EQ(f->shown_text(), "Да?\r\r");
        EXPECT_EQ(f->yes_button()->toolTip(), "Утвердительный ответ");
        f->yes_button()->click();
    });
    ui::forms().open_modal(QStringLiteral("RMYN"), {Value::text(QStringLiteral("Да?"))});
    EXPECT_TRUE(yes());
    EXPECT_TRUE(frame->closable());  // as before
}

TEST_F(MessageWindowsTest, RmynGrowsWithLinesAndTakesPositionAndCaption) {
    const auto l = shell::RMYN::layout_for(QStringLiteral("a\rb\rc\r\r"));
    // Four carriage returns count as four lines: 72 for the edit box, 121 for the window.
    EXPECT_EQ(l.edit.height(), 18 * 4);
    EXPECT_EQ(l.window.height(), 18 * 4 + 49);
    const auto wide = shell::RMYN::layout_for(QString(60, u'Ш') + QStringLiteral("\r\r"));
    EXPECT_GT(wide.edit.width(), 164);
    EXPECT_EQ(wide.window.width(), wide.edit.width() + 24);

    // Set off beforehand to show that the window restores the earlier state and does not simply
    // switch closable on.
    frame->set_closable(false);
    prompts->expect_modal(QStringLiteral("RMYN"), [&](QWidget* w) {
        EXPECT_EQ(w->pos(), QPoint(100, 120));
        EXPECT_EQ(w->windowTitle(), "");  // four arguments: no caption
        QTest::keyClick(w, Qt::Key_Escape);  // Esc answers "Нет"
    });
    ui::forms().open_modal(QStringLiteral("RMYN"),
                           {Value::text(QStringLiteral("Записать данные ?")), Value::text(QStringLiteral("Записать ")),
                            Value::number(100), Value::number(120)});
    EXPECT_FALSE(yes());
    EXPECT_FALSE(frame->closable());  // as before: still not closable

    prompts->expect_modal(QStringLiteral("RMYN"), [&](QWidget* w) {
        EXPECT_EQ(w->windowTitle(), "Записать ");
        static_cast<shell::RMYN*>(w)->no_button()->click();
    });
    ui::forms().open_modal(QStringLiteral("RMYN"), {Value::text(QStringLiteral("Записать данные ?")),
                                                    Value::text(QStringLiteral("Записать "))});
    EXPECT_FALSE(yes());
}

TEST_F(MessageWindowsTest, RmokCaptionAndAnswers) {
    prompts->expect_modal(QStringLiteral("RMOK"), [&](QWidget* w) {
        EXPECT_EQ(w->windowTitle(), "auditdesk");  // one argument: NameApp
        EXPECT_FALSE(frame->closable());
        // For RMOK, Esc leaves RMYNYes false, while the button sets it to true.
        QTest::keyClick(w, Qt::Key_Escape);
    });
    ui::forms().open_modal(QStringLiteral("RMOK"), {Value::text(QStringLiteral("Невозможно создать файл"))});
    EXPECT_FALSE(yes());
    EXPECT_TRUE(frame->closable());

    prompts->expect_modal(QStringLiteral("RMOK"), [&](QWidget* w) {
        EXPECT_EQ(w->windowTitle(), "Сетевое сообщение");
        static_cast<shell::MessageWindow*>(w)->yes_button()->click();
    });
    ui::forms().open_modal(QStringLiteral("RMOK"),
                           {Value::text(QStringLiteral("x")), Value::text(QStringLiteral("Сетевое сообщение"))});
    EXPECT_TRUE(yes());
}

TEST_F(MessageWindowsTest, Rmok2ClosesItselfOnItsHalfSecondTimer) {
    prompts->expect_modal(QStringLiteral("RMOK2"), [&](QWidget* w) {
        auto* f = static_cast<shell::RMOK2*>(w);
        // The window is opened as RMOK2 but carries the name RMOK, so the lookup after closing
        // uses that name.
        EXPECT_EQ(f->name(), "RMOK");
        EXPECT_EQ(f->windowTitle(), "auditdesk");
        EXPECT_EQ(f->timer()->interval(), 500);
        EXPECT_TRUE(f->timer()->running());
        EXPECT_FALSE(frame->closable());
        EXPECT_TRUE(f->isVisible());
        // Fires the timer by hand instead of waiting 500 ms; this closes the window, so open_modal
        // can return.
        f->timer()->fire();
    });
    ui::forms().open_modal(QStringLiteral("RMOK2"), {Value::text(QStringLiteral("запись не найдена"))});
    EXPECT_TRUE(frame->closable());
    EXPECT_EQ(ui::forms().find(QStringLiteral("RMOK")), nullptr);
}

}  // namespace
