/*
 * Checks how tab pages take their colours from the form, where the print window is placed, and
 * which keys the edit box changes. Choosing an active page repaints both pages, so colours are
 * compared after each switch. Placement is computed from plain sizes and needs no window on
 * screen, while the key test needs an active window with real focus.
 */
#include "shell_fixture.h"

#include "shell/aedtbox.h"
#include "shell/aform.h"
#include "shell/new_pageframe.h"
#include "shell/print_window.h"
#include "shell/utils.h"

#include <QLineEdit>
#include <QTest>

namespace {

using namespace shell;

class ControlsTest : public ShellTest {};

TEST_F(ControlsTest, ActivePageTakesTheFormColourWithBlueTextAndTheOthersAreShifted) {
    aform form(QStringLiteral("host"));
    form.set_back_color(0xFFFFFF);
    auto* frame = new new_pageframe(&form);
    apage* p1 = frame->add_page();
    apage* p2 = frame->add_page(QStringLiteral("Итоги"));
    EXPECT_EQ(frame->active_page(), 0);  // none when made
    EXPECT_EQ(p1->caption(), "Page1");
    EXPECT_EQ(frame->tabText(1), "Итоги");
    int activations = 0;
    QObject::connect(p2, &apage::activated, [&] { ++activations; });

    // Pages count from 1, with 0 for none, but Qt's tab calls count from 0, so page 2 is tab 1.
    frame->set_active_page(2);
    EXPECT_EQ(frame->active_page(), 2);
    EXPECT_EQ(activations, 1);
    const int shifted = static_cast<int>(
        ModifyColor(core::Value::number(0xFFFFFF), core::Value::number(Color_daPage), core::Value::number(0)));
    EXPECT_EQ(p2->back_color(), 0xFFFFFF);
    // Blue is the third byte of a colour number, hence 255 * 65536.
    EXPECT_EQ(p2->fore_color(), 255 * 65536);
    EXPECT_EQ(p1->back_color(), shifted);
    EXPECT_EQ(p1->fore_color(), 0);

    frame->set_active_page(1);
    EXPECT_EQ(p1->back_color(), 0xFFFFFF);
    EXPECT_EQ(p2->back_color(), shifted);
    EXPECT_EQ(frame->lock_pos, 0);
    EXPECT_EQ(frame->lock_size, 0);

    p2->set_caption(QStringLiteral("Сальдо"));
    p2->set_tooltip(QStringLiteral("Остатки"));
    p2->set_enabled(false);
    EXPECT_EQ(frame->tabText(1), "Сальдо");
    EXPECT_EQ(frame->tabToolTip(1), "Остатки");
    EXPECT_FALSE(frame->isTabEnabled(1));
}

// Centring gives 100 + (400 - 200) / 2 = 200 across and 100 + (300 - 100) / 2 = 200 down. In the
// second case it would give 450, beyond the limit of 700 - 300 - 30 = 370.
TEST_F(ControlsTest, PrintWindowCentresOnItsOwnerInsideTheFrame) {
    // Centred on the owner.
    EXPECT_EQ(print_position(QSize(1000, 700), QRect(100, 100, 400, 300), QSize(200, 100)), QPoint(200, 200));
    // An owner near the bottom of a frame 700 high: a window 300 high stays at 370 at most.
    EXPECT_EQ(print_position(QSize(1000, 700), QRect(0, 500, 400, 200), QSize(200, 300)).y(), 370);
    // Margins: 10 at the top, 5 at the left, 10 at the right.
    EXPECT_EQ(print_position(QSize(1000, 700), QRect(-500, -500, 10, 10), QSize(200, 100)), QPoint(5, 10));
    // Centring would give 1150, so the right margin decides: 1000 - 200 - 10 = 790.
    EXPECT_EQ(print_position(QSize(1000, 700), QRect(1200, 0, 100, 100), QSize(200, 100)).x(), 790);

    print w;
    EXPECT_TRUE(w.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.p_form(), nullptr);  // no window was active
}

TEST_F(ControlsTest, EditBoxTypesADoubleQuoteForAnApostropheAndEnterMovesOn) {
    QWidget form;
    auto* box = new aedtbox(&form);
    auto* next = new QLineEdit(&form);
    box->setPlainText(QStringLiteral("ab"));
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    box->setFocus();
    // The old value is taken when the box gains focus, so the window must be active before
    // setFocus.
    EXPECT_EQ(box->oldvalue, "ab");
    box->moveCursor(QTextCursor::End);
    QTest::keyClicks(box, QStringLiteral("'x"));
    EXPECT_EQ(box->toPlainText(), "ab\"x");
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(box->toPlainText(), "ab\"x");  // no line break
    EXPECT_EQ(QApplication::focusWidget(), next);

    // This one switch governs both keys: with it off, the apostrophe stays and Enter breaks the
    // line.
    box->mode_keypress = false;
    box->setFocus();
    box->moveCursor(QTextCursor::End);
    QTest::keyClicks(box, QStringLiteral("'"));
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(box->toPlainText(), "ab\"x'\n");
}

}  // namespace
