// Which records the tree window shows for a search text and a status.
#include "filetools/tree_window.h"

#include <gtest/gtest.h>
#include <set>

namespace {

using filetools::RegisterRow;
using filetools::TrudRecord;

// Builds one record from plain literals. The trailing texts default to empty, so a test names only
// the fields that its search is about.
TrudRecord rec(qint64 cod, qint64 parent, const char* name, const char* priz = "", const char* primech = "",
               const char* title2 = "", const char* tabl_str = "") {
    TrudRecord r;
    r.cod = cod;
    r.parent = parent;
    r.name = QString::fromUtf8(name);
    r.priz = QString::fromUtf8(priz);
    r.primech = QString::fromUtf8(primech);
    r.title2 = QString::fromUtf8(title2);
    r.tabl_str = QString::fromUtf8(tabl_str);
    return r;
}

// 1 Раздел (H) ─ 2 Касса (B) ─ 3 Акт кассы (T) ─ 4 Опись
//              └ 5 Банк ─ 6 Выписка банка (H)
// 7 Прочее ─ 8 "" (tabl_str "/data/x.dbf")
const std::vector<TrudRecord> file = {
    rec(1, 0, "Раздел", "H"),
    rec(2, 1, "Касса", "B"),
    rec(3, 2, "Акт кассы", "T", "сверка остатков"),
    rec(4, 3, "Опись", ""),
    rec(5, 1, "Банк", "", "", "Расчётный СЧЁТ"),
    rec(6, 5, "Выписка банка", "H"),
    rec(7, 0, "Прочее", "D"),
    rec(8, 7, "", "X", "", "", "/data/x.dbf"),
};
const std::vector<RegisterRow> reg = {
    {7, QStringLiteral("протокол.doc"), QString(), QString()},
    {99, QStringLiteral("протокол сирота"), QString(), QString()},  // no such record
};

// Reduces the rows to their cods. A set drops order and duplicates, so these two are checked on
// the rows themselves in a separate test.
std::set<qint64> cods(const std::vector<filetools::TreeRow>& rows) {
    std::set<qint64> s;
    for (const auto& r : rows) s.insert(r.cod);
    return s;
}

TEST(TreeSearch, WordsWholeTextsStatusesAndTheWideningByTheTree) {
    struct Case {
        const char* what;
        const char* text;
        bool exact;
        const char* priz;
        std::set<qint64> shown;
    };
    // Each case first finds records by text and status, then adds everything below them and their
    // ancestors. For "банк" with H the text finds 5 and 6, the status keeps 6, and the way up adds
    // 5 and 1, though neither the text nor the status alone would choose that set. Siblings of
    // ancestors stay out, so 2, 3 and 4 are missing.
    const Case cases[] = {
        {"blank, no status: every record", " ", false, "", {1, 2, 3, 4, 5, 6, 7, 8}},
        // "касса" in a name, in any case; "счёт" in title2: each found with its branch down and way up.
        {"two words, either", "КАССЫ счёт", false, "", {1, 2, 3, 4, 5, 6}},
        {"exact: both words with the blank", "кассы счёт", true, "", {}},
        {"exact whole text", "акт кассы", true, "", {1, 2, 3, 4}},
        {"primech is searched", "остатков", false, "", {1, 2, 3, 4}},
        {"four words, any one", "нет такого слова опись", false, "", {1, 2, 3, 4}},
        {"two blanks in a row: every record", "нет  такого", false, "", {1, 2, 3, 4, 5, 6, 7, 8}},
        {"register text finds its record", "ПРОТОКОЛ", false, "", {7, 8}},
        {"status limits the found records only", "банк", false, "H", {1, 5, 6}},
        {"blank text with H: H records and their trees", "", false, "H", {1, 2, 3, 4, 5, 6}},
        {"blank text with D", "", false, "D", {7, 8}},
        {"quotes and percent are only searched for", "'%\" OR 1=1", false, "", {}},
    };
    // The description of a case is printed with a failure, as all of them share one expectation.
    for (const Case& c : cases) {
        const auto rows = filetools::select_tree_rows(file, reg, {QString::fromUtf8(c.text), c.exact, c.priz});
        EXPECT_EQ(cods(rows), c.shown) << c.what;
    }
}

TEST(TreeSearch, RowsAreOnePerParentAndCodSortedWithTheRegisterTextForABlankName) {
    const auto rows = filetools::select_tree_rows(file, reg, {QStringLiteral("протокол"), false, {}});
    // The text stands only in the register row of record 7; record 8 comes along as its child. The
    // register row for 99 adds nothing.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].cod, 7);
    EXPECT_EQ(rows[1].cod, 8);
    EXPECT_EQ(rows[1].name, "/data/x.dbf");  // reached downwards with a blank name
    for (const auto& r : rows) EXPECT_FALSE(r.COMPLY);
    // Sorted by parent, then cod.
    const auto all = filetools::select_tree_rows(file, reg, {QStringLiteral("раздел"), false, {}});
    // "раздел" finds record 1 and brings its whole branch, so the order must be 1, 2, 5, 3, 4, 6
    // with parents 0, 1, 1, 2, 3, 5. The strict comparison also fails on a repeated pair of parent
    // and cod.
    for (size_t i = 1; i < all.size(); ++i)
        EXPECT_TRUE(all[i - 1].parent < all[i].parent ||
                    (all[i - 1].parent == all[i].parent && all[i - 1].cod < all[i].cod));
}

TEST(TreeSearch, TheWideningStopsAfterNineteenLevelsEachWay) {
    // A chain 1 ← 2 ← ... ← 41; the search finds record 21 in the middle.
    std::vector<TrudRecord> chain;
    // Each record's parent is the one before it, and record 1 has parent 0, so distance in the
    // tree equals the difference of the cods.
    for (int i = 1; i <= 41; ++i) chain.push_back(rec(i, i - 1, i == 21 ? "цель" : "звено"));
    const auto rows = filetools::select_tree_rows(chain, {}, {QStringLiteral("цель"), false, {}});
    const std::set<qint64> shown = cods(rows);
    EXPECT_EQ(*shown.begin(), 2);  // 19 up: 20 .. 2; record 1 is beyond
    EXPECT_EQ(*shown.rbegin(), 40);  // 19 down: 22 .. 40; record 41 is 20 levels below
    // 19 above, the found record and 19 below make 39. With 2 and 40 as the ends, this count also
    // proves that no level between them is missing.
    EXPECT_EQ(shown.size(), 39u);
}

TEST(TreeSearch, StatusTextsChooseTheirLetters) {
    EXPECT_EQ(filetools::status_texts().size(), 12);
    EXPECT_EQ(filetools::status_letter(QStringLiteral("все записи")), "");
    // H is the same letter that the search cases above pass as their status.
    EXPECT_EQ(filetools::status_letter(QStringLiteral("на рассмотрении")), "H");
    EXPECT_EQ(filetools::status_letter(QStringLiteral("да (сделано,есть нарушения)")), "!");
    EXPECT_EQ(filetools::status_letter(QStringLiteral("pdf")), "K");
}

}  // namespace
