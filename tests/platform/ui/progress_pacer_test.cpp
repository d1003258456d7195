// The pacer of a long pass: the first showing at once, the ones in between
// held back, the last held one shown at the end, Esc polled on each step.
#include "core/cancel.h"
#include "core/error.h"
#include "ui/progress_pacer.h"

#include <gtest/gtest.h>

TEST(ProgressPacer, ShowsTheFirstAtOnceAndTheHeldLastAtTheEnd) {
    ui::ProgressPacer p;
    int shown = 0;
    auto show = [&] { ++shown; };
    p.step(show);
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(p.held());
    // Steps within the interval are held back (a loaded machine could let
    // one through, never all of them).
    for (int i = 0; i < 1000; ++i) p.step(show);
    EXPECT_LT(shown, 1001);
    const int before = shown;
    const bool held = p.held();
    p.finish(show);
    EXPECT_EQ(shown, before + (held ? 1 : 0));
    EXPECT_FALSE(p.held());
    p.finish(show);  // nothing held any more
    EXPECT_EQ(shown, before + (held ? 1 : 0));
}

TEST(ProgressPacer, StepLetsEscStopThePass) {
    core::EscInterrupts esc;
    core::set_cancel_handler([] { return true; });
    core::request_cancel();
    ui::ProgressPacer p;
    int shown = 0;
    EXPECT_THROW(p.step([&] { ++shown; }), core::Abandon);
    EXPECT_EQ(shown, 1);  // shown before the stop
    core::set_cancel_handler({});
    core::clear_cancel();
}
