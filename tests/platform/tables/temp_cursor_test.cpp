// A step's work table goes when the scope ends, unless it was handed over.
#include "table_fixture.h"

#include "tables/temp_cursor.h"

using tables_test::TableTest;

namespace {
class TempCursorTest : public TableTest {};
}  // namespace

TEST_F(TempCursorTest, ClosesItsAliasUnlessHandedOver) {
    {
        tables::TempCursor t(s().create_cursor("work", {{"a", 'C', 5}}));
        EXPECT_EQ(t.get(), s().cursor(QStringLiteral("work")));
    }
    EXPECT_FALSE(s().used(QStringLiteral("work")));
    {
        tables::TempCursor t(s().create_cursor("kept", {{"a", 'C', 5}}));
        // Giving up the hold empties t at once, so get() is null while the table itself stays open
        // past the scope.
        t.hand_over();
        EXPECT_EQ(t.get(), nullptr);
    }
    EXPECT_TRUE(s().used(QStringLiteral("kept")));
}

TEST_F(TempCursorTest, LeavesAloneWhatIsClosedAlreadyAndClosesOnDemand) {
    // No such alias is ever opened; the destructor still runs at the end of the test and must cope
    // with that.
    tables::TempCursor gone(s(), QStringLiteral("never_opened"));
    {
        tables::TempCursor t(s().create_cursor("a1", {{"a", 'C', 5}}));
        s().close(QStringLiteral("a1"));
        EXPECT_EQ(t.get(), nullptr);
        // Opened after a1 has gone, so the end of the scope must not close this table in its
        // place.
        s().create_cursor("other", {{"a", 'C', 5}});
    }
    EXPECT_TRUE(s().used(QStringLiteral("other")));
    tables::TempCursor t(s().create_cursor("now", {{"a", 'C', 5}}));
    t.close();
    EXPECT_FALSE(s().used(QStringLiteral("now")));
    // Holding another table closes the one held before.
    t.hold(s().create_cursor("first", {{"a", 'C', 5}}));
    // The argument is evaluated first, so both tables are open briefly before hold() closes
    // "first".
    t.hold(s().create_cursor("second", {{"a", 'C', 5}}));
    EXPECT_FALSE(s().used(QStringLiteral("first")));
    EXPECT_TRUE(s().used(QStringLiteral("second")));
}
