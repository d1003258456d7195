// The cleanup helpers of a long step: the scope-exit guard and the trail of a
// method's steps for the error box.
#include "core/error.h"
#include "core/scope_exit.h"

#include <gtest/gtest.h>

using namespace core;

TEST(ScopeExit, RunsOnEveryWayOutUnlessReleased) {
    int runs = 0;
    {
        ScopeExit e([&] { ++runs; });
    }
    EXPECT_EQ(runs, 1);
    try {
        ScopeExit e([&] { ++runs; });
        throw Abandon{};
    } catch (const Abandon&) {}
    EXPECT_EQ(runs, 2);
    {
        ScopeExit e([&] { ++runs; });
        e.release();
    }
    EXPECT_EQ(runs, 2);
}

TEST(StepTrail, KeepsTheLineAndStatementOfTheStepReached) {
    StepTrail t("order9");
    EXPECT_EQ(t.line(), 0);
    EXPECT_TRUE(t.statement().isEmpty());
    t.at(2, "APPEND FROM (work)");
    t.next("mtext2 = mtext2 + (search text)");
    EXPECT_EQ(t.method(), "order9");
    EXPECT_EQ(t.line(), 3);
    EXPECT_EQ(t.statement(), "mtext2 = mtext2 + (search text)");
}
