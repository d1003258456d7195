/*
 * Clicks the questions button of a browse window and checks that the window it opens is stored in
 * the public variable "tkname1", receives seven arguments with that name as the last, and closes
 * when the variable is released.
 */
#include "browse_fixture.h"

#include "browse/grid_br2.h"
#include "suite/treebrow5.h"

#include <QJsonArray>
#include <QPushButton>

using browse_test::BrowseTest;
using core::Value;

namespace {

TEST_F(BrowseTest, TheQuestionsButtonOpensTheQuestionsWindowUnderAFreeName) {
    suite::register_treebrow5();
    table(QStringLiteral("src"), 2);
    tables::session(1).select(QStringLiteral("src"));
    auto* w = open<browse::brow11>(QStringLiteral("brow11"));
    ASSERT_NE(w, nullptr);
    w->Grid_br21->Command2->click();
    ASSERT_TRUE(core::vars().exists(QStringLiteral("tkname1")));
    auto* q = qobject_cast<suite::treebrow5*>(core::vars().get(QStringLiteral("tkname1")).as_object());
    ASSERT_NE(q, nullptr);
    // The size is asserted first because the checks below index up to 6.
    ASSERT_EQ(q->received().size(), 7);
    EXPECT_EQ(q->received()[0].toString(), "auditmain");
    EXPECT_EQ(q->received()[6].toString(), "tkname1");
    EXPECT_TRUE(prompts->boxes().empty());  // no "not there yet"
    core::vars().release(QStringLiteral("tkname1"));
    EXPECT_TRUE(ui::forms().find_by_class(QStringLiteral("treebrow5")).isEmpty());  // gone with its name
}

}  // namespace
