// The row cache as a structure: pages, the least recently used going first,
// and generations that drop a fetch finished after a reset.
#include "grid/row_cache.h"

#include <gtest/gtest.h>

using grid::RowCache;

TEST(RowCache, PagesHoldConsecutiveRowsAndTheOldestGoesFirst) {
    RowCache<int> c(4, 2);
    EXPECT_EQ(c.page_of(0), 0);
    EXPECT_EQ(c.page_of(7), 1);
    EXPECT_EQ(c.first_row(3), 12);
    EXPECT_EQ(c.find(0), nullptr);
    ASSERT_TRUE(c.store(0, {10, 11, 12, 13}, c.generation()));
    ASSERT_TRUE(c.store(1, {14, 15}, c.generation()));  // a short last page
    EXPECT_EQ(*c.find(2), 12);
    EXPECT_EQ(*c.find(5), 15);
    EXPECT_EQ(c.find(6), nullptr);  // past the short page
    c.find(0);  // page 0 is the newest now
    ASSERT_TRUE(c.store(2, {20, 21, 22, 23}, c.generation()));
    EXPECT_EQ(c.pages_held(), 2);
    EXPECT_FALSE(c.holds_page(1));  // the least recently used went
    EXPECT_TRUE(c.holds_page(0));
    EXPECT_EQ(*c.find(9), 21);
}

TEST(RowCache, AFetchOfAnEarlierGenerationIsDropped) {
    RowCache<int> c(4, 8);
    const quint64 before = c.generation();
    ASSERT_TRUE(c.store(0, {1, 2, 3, 4}, before));
    c.clear();
    EXPECT_EQ(c.pages_held(), 0);
    EXPECT_NE(c.generation(), before);
    EXPECT_FALSE(c.store(0, {1, 2, 3, 4}, before));  // read before the reset
    EXPECT_EQ(c.find(0), nullptr);
    EXPECT_TRUE(c.store(0, {5, 6, 7, 8}, c.generation()));
    EXPECT_EQ(*c.find(0), 5);
}
