/*
 * Checks how errors, Abandon, Esc, timers and bound keys behave at the points where Qt calls into
 * program code. Guarded code passes errors to a shared reporter, which may throw Abandon to give
 * up the whole operation, even through nested modal loops. Reporter, cancel handler and key
 * bindings are shared and capture test locals by reference, so they must be removed before those
 * locals go.
 */
#include "ui_fixture.h"

#include "core/cancel.h"
#include "core/error.h"
#include "ui/esc_watcher.h"
#include "ui/guard.h"
#include "ui/timer.h"

#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

namespace {

class GuardTest : public UiTest {
protected:
    void TearDown() override {
        // Drops the reporter even when a test ends early, as its lambda refers to locals that no
        // longer exist.
        core::set_reporter({});
        UiTest::TearDown();
    }
};

TEST_F(GuardTest, ErrorsGoToTheReporterAndAbandonStopsAtTheEntryPoint) {
    int reported = 0;
    bool abandon = false;
    core::set_reporter([&](const core::Error&) {
        ++reported;
        if (abandon) throw core::Abandon{};
    });
    bool after = false;
    EXPECT_FALSE(ui::guarded([&] { throw core::Error(core::err::internal, QStringLiteral("x")); }));
    EXPECT_EQ(reported, 1);

    abandon = true;
    // The reporter now throws Abandon out of step(), so the line after it is skipped and guarded()
    // returns false.
    EXPECT_FALSE(ui::guarded([&] {
        core::step(QStringLiteral("m"), 1, QStringLiteral("s"),
                   [] { throw core::Error(core::err::internal, QStringLiteral("y")); });
        after = true;
    }));
    EXPECT_FALSE(after);
    EXPECT_EQ(reported, 2);
    // Exceptions that are not core::Error are reported as well, which brings the count to 3.
    EXPECT_FALSE(ui::guarded([] { throw std::runtime_error("plain"); }));
    EXPECT_EQ(reported, 3);
}

TEST_F(GuardTest, AbandonInsideAModalLoopClosesItAndReachesItsOpener) {
    QWidget outer, inner;
    bool outer_went_on = false;
    // The inner window's "button" abandons; the outer modal's code must not go on.
    QTimer::singleShot(0, &outer, ui::guard([&] {
                           // Abandon is thrown inside the inner window's event loop and caught by
                           // guard(), so it does not unwind through Qt. It surfaces again from
                           // exec_modal(&inner), and then in the same way from exec_modal(&outer).
                           QTimer::singleShot(0, &inner, ui::guard([] { throw core::Abandon{}; }));
                           ui::exec_modal(&inner);
                           outer_went_on = true;
                       }));
    bool opener_went_on = false;
    bool ran = ui::guarded([&] {
        ui::exec_modal(&outer);
        opener_went_on = true;
    });
    EXPECT_FALSE(ran);
    EXPECT_FALSE(outer_went_on);
    EXPECT_FALSE(opener_went_on);
    EXPECT_FALSE(inner.isVisible());
    EXPECT_FALSE(outer.isVisible());
    // The depth must return to zero even though both loops were left by an exception.
    EXPECT_EQ(ui::modal_depth(), 0);
}

TEST_F(GuardTest, EscRequestsCancelOnlyWhileItInterrupts) {
    ui::install_esc_watcher();
    QWidget w;
    w.show();
    auto press_esc = [&] {
        QKeyEvent e(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&w, &e);
    };
    press_esc();
    EXPECT_FALSE(core::cancel_requested());

    int asked = 0;
    bool stop = false;
    core::set_cancel_handler([&] {
        ++asked;
        return stop;
    });
    {
        core::EscInterrupts on;
        press_esc();
        EXPECT_TRUE(core::cancel_requested());
        // The handler returns false here, so the poll uses up the request and returns normally.
        // Once it returns true, the poll throws Abandon.
        core::poll_cancel();  // "go on"
        EXPECT_EQ(asked, 1);
        EXPECT_FALSE(core::cancel_requested());
        core::poll_cancel();  // nothing pressed: not asked
        EXPECT_EQ(asked, 1);
        press_esc();
        stop = true;
        EXPECT_THROW(core::poll_cancel(), core::Abandon);
    }
    core::set_cancel_handler({});
}

TEST_F(GuardTest, TimerFiresItsEventAndFollowsIntervalAndEnabled) {
    int fired = 0;
    // An interval of 0 keeps the timer stopped, although it has not been disabled.
    ui::Timer t(nullptr, 0, [&] { ++fired; });
    EXPECT_FALSE(t.running());
    t.set_interval(500);
    EXPECT_TRUE(t.running());
    t.set_enabled(false);
    EXPECT_FALSE(t.running());
    // A direct fire() runs the event even while the timer is disabled. No event loop runs here, so
    // the count cannot come from a tick.
    t.fire();
    EXPECT_EQ(fired, 1);
}

}  // namespace

#include "ui/hot_keys.h"

#include <QLineEdit>

namespace {

TEST(HotKeys, BoundKeyRunsBeforeTheFocusedControlAndCanBeFreed) {
    QLineEdit edit;
    edit.show();
    int runs = 0;
    ui::bind_key(QKeySequence(Qt::ALT | Qt::Key_F2), [&] { ++runs; });
    ui::bind_key(QKeySequence(Qt::Key_A), [&] { runs += 10; });
    auto press = [&](Qt::Key key, Qt::KeyboardModifiers mods) {
        // QLineEdit inserts the text carried by the event, so without the "a" the last check could
        // not show that the key reached it.
        QKeyEvent e(QEvent::KeyPress, key, mods, key == Qt::Key_A ? QStringLiteral("a") : QString());
        QApplication::sendEvent(&edit, &e);
    };
    press(Qt::Key_F2, Qt::AltModifier);
    press(Qt::Key_F2, Qt::NoModifier);  // another combination
    EXPECT_EQ(runs, 1);
    press(Qt::Key_A, Qt::NoModifier);
    // The first binding added 1 and this one 10.
    EXPECT_EQ(runs, 11);
    EXPECT_EQ(edit.text(), "");  // the control never saw it
    ui::unbind_key(QKeySequence(Qt::Key_A));
    EXPECT_FALSE(ui::key_bound(QKeySequence(Qt::Key_A)));
    press(Qt::Key_A, Qt::NoModifier);
    EXPECT_EQ(runs, 11);
    EXPECT_EQ(edit.text(), "a");
    ui::unbind_key(QKeySequence(Qt::ALT | Qt::Key_F2));
}

TEST(QtTexts, TheDialogsOfQtSpeakRussian) {
    ASSERT_TRUE(ui::install_qt_translation());
    // translate() returns the source text when it finds no translation, so any difference proves
    // that one was loaded.
    EXPECT_NE(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("Look in:"));
    EXPECT_TRUE(QCoreApplication::translate("QFileDialog", "File &name:").contains(QStringLiteral("Имя файла")));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Отмена"));
}

}  // namespace
