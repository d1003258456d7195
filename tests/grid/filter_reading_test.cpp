/*
 * Checks the functions that read a filter's text back: they take the patterns out of its LIKE
 * calls, make a caption of them, split a phrase into OR-ed words and choose which conditions stay
 * after an empty result. One test also runs a split text over the fixture's table; the others
 * compare returned values alone.
 */
#include "filter_fixture.h"

#include "grid/filter_reading.h"

using grid_test::FilterTable;
using grid_test::rows_t;

namespace {

TEST(FilterReading, LikePatternsReadTheTreeWhateverTheDelimiters) {
    auto p =
        grid::like_patterns(QStringLiteral("LIKE([*ООО*],UPPER(t.name)) AND !LIKE('*Б,В*',UPPER(ALLTRIM(t.note))) AND "
                                           "LIKE([*СКОБКА [X]+']'+[*],UPPER(t.name))"));
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[0].word(), QStringLiteral("ООО"));
    EXPECT_TRUE(p[0].bracketed);
    EXPECT_FALSE(p[0].negated);
    EXPECT_EQ(p[1].word(), QStringLiteral("Б,В"));
    EXPECT_FALSE(p[1].bracketed);
    EXPECT_TRUE(p[1].negated);
    // A bracket literal ends at its first ], so that character is added as ']': the three parts
    // join to *СКОБКА [X]* and word() drops the outer stars.
    EXPECT_EQ(p[2].word(), QStringLiteral("СКОБКА [X]"));
    EXPECT_TRUE(p[2].bracketed);
    EXPECT_TRUE(grid::like_patterns(QStringLiteral("LIKE([*A")).empty());
    // A pattern without the outer stars is still listed, but its word is empty.
    EXPECT_EQ(grid::like_patterns(QStringLiteral("LIKE('A?',x)")).at(0).word(), QString());
}

TEST(FilterReading, CaptionWordsSurviveQuotesAndBrackets) {
    EXPECT_EQ(grid::like_caption(QStringLiteral("(LIKE([*О'Б*],UPPER(f.name)) OR LIKE([*[X]+']'+[*],UPPER(f.name)))")),
              QStringLiteral(" О'Б [X]"));
    EXPECT_EQ(grid::like_caption(QStringLiteral("!LIKE(\"*'*\",UPPER(ALLTRIM(f.name)))")), QStringLiteral(" не '"));
    EXPECT_EQ(grid::like_caption(QStringLiteral("LIKE('*ТОЛ*',UPPER(ALLTRIM(f.name)))")), QStringLiteral("ТОЛ"));
    EXPECT_EQ(grid::like_caption(QStringLiteral("f.amount>20")), std::nullopt);
}

struct SplitCase {
    const char* total;
    const char* split;
};

TEST(FilterReading, WordSplitReplacesOnlyTheFirstContainsAndKeepsTheRest) {
    // Only a bracketed pattern in the first LIKE is split, at spaces and not at commas. The
    // parentheses are needed because AND binds tighter than OR. Text that does not parse comes
    // back unchanged.
    const SplitCase cases[] = {
        {"LIKE([*ООО РОМАШКА*],UPPER(ALLTRIM(t.name))) AND t.amount>20",
         "(LIKE([*ООО*],UPPER(ALLTRIM(t.name))) OR LIKE([*РОМАШКА*],UPPER(ALLTRIM(t.name)))) AND t.amount>20"},
        {"t.amount>20 AND LIKE([*A B*],UPPER(t.name))",
         "t.amount>20 AND (LIKE([*A*],UPPER(t.name)) OR LIKE([*B*],UPPER(t.name)))"},
        {"LIKE([*А,Б В*],UPPER(t.name)) AND t.qty=1",
         "(LIKE([*А,Б*],UPPER(t.name)) OR LIKE([*В*],UPPER(t.name))) AND t.qty=1"},
        {"LIKE([*A  B*],UPPER(t.name))",
         "(LIKE([*A*],UPPER(t.name)) OR LIKE([**],UPPER(t.name)) OR LIKE([*B*],UPPER(t.name)))"},
        {"LIKE([*A ]+']'+[*],UPPER(t.name))", "(LIKE([*A*],UPPER(t.name)) OR LIKE([*]+']'+[*],UPPER(t.name)))"},
        {"LIKE('*ООО РОМАШКА*',UPPER(ALLTRIM(t.name)))", "LIKE('*ООО РОМАШКА*',UPPER(ALLTRIM(t.name)))"},
        {"LIKE([*A*],UPPER(t.name)) AND LIKE([*B C*],UPPER(t.note))",
         "LIKE([*A*],UPPER(t.name)) AND LIKE([*B C*],UPPER(t.note))"},
        {"LIKE([*A B", "LIKE([*A B"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.total);
        EXPECT_EQ(grid::split_words(QString::fromUtf8(c.total), false), QString::fromUtf8(c.split));
        EXPECT_EQ(grid::split_words(QString::fromUtf8(c.total), true), QString::fromUtf8(c.total));
    }
}

class WordSplitRows : public FilterTable {};

TEST_F(WordSplitRows, SplitFilterKeepsTheRowsOfEitherWordUnderTheOtherConditions) {
    QString total = QStringLiteral("t.qty>1 AND LIKE([*ООО БЕРЕЗА*],UPPER(ALLTRIM(t.name))) AND t.amount<50");
    // No name holds the whole phrase. Split, ООО finds row 4 and БЕРЕЗА row 5, but row 4 has the
    // amount 50 and fails t.amount<50.
    EXPECT_EQ(rows(total), rows_t{});
    EXPECT_EQ(rows(grid::split_words(total, false)), rows_t{5});
}

TEST(FilterReading, EmptyResultFallbackDropsTheNewestWhenItIsNotFirst) {
    using keep_t = std::optional<std::vector<int>>;
    // The result lists the indexes to keep: "b" is matched without its spaces and index 1 goes. No
    // value means nothing is kept, as when the newest stands first or is empty.
    EXPECT_EQ(grid::fallback_keep({"a", "b", "c"}, " b "), keep_t(std::vector<int>{0, 2}));
    EXPECT_EQ(grid::fallback_keep({"a", "b"}, "a"), keep_t());
    EXPECT_EQ(grid::fallback_keep({"a"}, "a"), keep_t());
    EXPECT_EQ(grid::fallback_keep({"a", "b"}, ""), keep_t());
    // Every copy of the newest condition goes, not just the last.
    EXPECT_EQ(grid::fallback_keep({"a", "b", "b"}, "b"), keep_t(std::vector<int>{0}));
}

}  // namespace
