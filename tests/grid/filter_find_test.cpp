/*
 * Checks the two searches built from what a user types for a column: find_condition(), which
 * matches the beginning of a value, and find_filter_condition(), which matches words anywhere in
 * it. Both choose their form by the field's type letter, and for dates both compare day, month and
 * year separately. Each table case compares the condition text and then runs it through the
 * fixture's rows() to compare the records found. Input that gives nothing to search for is checked
 * after each table.
 */
#include "filter_fixture.h"

#include "grid/filter_find.h"

using grid_test::FilterTable;
using grid_test::rows_t;

namespace {

// An input for one field and type, with the condition text and record numbers it must lead to;
// both tests below use it.
struct FindCase {
    const char* field;
    char type;
    const char* text;
    const char* condition;
    rows_t rows;
};

class FindBox : public FilterTable {};

TEST_F(FindBox, SearchConditionBeginsWithOrMatchesDateParts) {
    // The text is trimmed and uppercased, and LEFT takes as many characters as remain: " о'б "
    // gives 3. Empty text gives .T., which keeps all twelve records. Date parts go by position, so
    // six blanks before "2015" leave day and month out and only the year is compared.
    const FindCase cases[] = {
        {"t.name", 'C', "ст", "LEFT(UPPER(ALLTRIM(t.name)),2)=='СТ'", {1, 2, 3}},
        {"t.name", 'C', " о'б ", "LEFT(UPPER(ALLTRIM(t.name)),3)==\"О'Б\"", {7}},
        {"t.name", 'C', "скобка [x]", "LEFT(UPPER(ALLTRIM(t.name)),10)=='СКОБКА [X]'", {8}},
        {"t.name", 'C', "", ".T.", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {"t.amount", 'N', "5", "LEFT(ALLTRIM(PADR(t.amount,100)),1)=='5'", {4}},
        {"t.day", 'D', "15.06.2015", "DAY(t.day) = 15 AND MONTH(t.day) = 06 AND YEAR(t.day) = 2015", {4}},
        {"t.day", 'D', "15/06/2015", "DAY(t.day) = 15 AND MONTH(t.day) = 06 AND YEAR(t.day) = 2015", {4}},
        {"t.day", 'D', "15", "DAY(t.day) = 15", {1, 4, 8, 9}},
        {"t.stamp", 'T', "      2015", "YEAR(t.stamp) = 2015", {4, 7, 9}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        QString got = grid::find_condition(QString::fromUtf8(c.field), c.type, QString::fromUtf8(c.text));
        EXPECT_EQ(got, QString::fromUtf8(c.condition));
        EXPECT_EQ(rows(got), c.rows);
    }
    // Nothing to search: the grid stays where it is.
    EXPECT_EQ(grid::find_condition(QStringLiteral("t.day"), 'D', QStringLiteral("ab.06.2015")), QString());
    // Separators with only blanks between them leave no date part, so the result is empty, unlike
    // the .T. for empty text on a character field.
    EXPECT_EQ(grid::find_condition(QStringLiteral("t.day"), 'D', QStringLiteral("  .  .")), QString());
    EXPECT_EQ(grid::find_condition(QStringLiteral("t.flag"), 'L', QStringLiteral("x")), QString());
}

TEST_F(FindBox, FilterWordsAndDateParts) {
    // Blanks split the text into words joined by OR. Two blanks in a row make an empty word, whose
    // [**] matches every record. A "]" would end the bracketed literal, so it is added as a
    // separate ']' piece. One date is compared by its parts, with empty slots skipped: "/06/"
    // tests only the month. Two dates separated by a blank are searched as text instead.
    const FindCase cases[] = {
        {"t.name", 'C', "стол", "LIKE([*СТОЛ*],UPPER(t.name))", {1, 3}},
        {"t.name", 'C', "ооо зао", "(LIKE([*ООО*],UPPER(t.name)) OR LIKE([*ЗАО*],UPPER(t.name)))", {4, 5}},
        {"t.name",
         'C',
         "о'б [x] \"q\"",
         "(LIKE([*О'Б*],UPPER(t.name)) OR LIKE([*[X]+']'+[*],UPPER(t.name)) OR LIKE([*\"Q\"*],UPPER(t.name)))",
         {7, 8, 9}},
        {"t.name",
         'C',
         "ст  x",
         "(LIKE([*СТ*],UPPER(t.name)) OR LIKE([**],UPPER(t.name)) OR LIKE([*X*],UPPER(t.name)))",
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {"t.name", 'C', "с?о", "LIKE([*С?О*],UPPER(t.name))", {1, 3, 8}},
        {"t.note", 'M', "береза", "LIKE([*БЕРЕЗА*],UPPER(t.note))", {5}},
        {"t.amount", 'N', "50", "LIKE([*50*],PADR(t.amount,30))", {4, 11}},
        {"t.day", 'D', "15", "DAY(t.day) = 15", {1, 4, 8, 9}},
        {"t.day", 'D', "/06/", "MONTH(t.day) = 06", {4, 7, 8}},
        {"t.day", 'D', "//2015", "YEAR(t.day) = 2015", {4, 7, 9}},
        {"t.day", 'D', "15/06/2015", "DAY(t.day) = 15 AND MONTH(t.day) = 06 AND YEAR(t.day) = 2015", {4}},
        {"t.day", 'D', "15.06.2015", "DAY(t.day) = 15 AND MONTH(t.day) = 06 AND YEAR(t.day) = 2015", {4}},
        {"t.day", 'D', "15/06", "DAY(t.day) = 15 AND MONTH(t.day) = 06", {4, 8}},
        {"t.day",
         'D',
         "15.06.2015 01.06.2015",
         "(LIKE([*15.06.2015*],PADR(t.day,30)) OR LIKE([*01.06.2015*],PADR(t.day,30)))",
         {4, 7}},
        {"t.stamp", 'T', "15.06.2015", "DAY(t.stamp) = 15 AND MONTH(t.stamp) = 06 AND YEAR(t.stamp) = 2015", {4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto got = grid::find_filter_condition(QString::fromUtf8(c.field), c.type, QString::fromUtf8(c.text));
        // Refusal is a flag apart from the condition, because an empty condition alone does not
        // say that the input was rejected.
        EXPECT_FALSE(got.refused);
        EXPECT_EQ(got.condition, QString::fromUtf8(c.condition));
        EXPECT_EQ(rows(got.condition), c.rows);
    }
    // Letters in a date are refused outright. For "123", blank text and a logical field the checks
    // ask only for an empty condition.
    EXPECT_TRUE(grid::find_filter_condition(QStringLiteral("t.day"), 'D', QStringLiteral("ab/cd/efgh")).refused);
    EXPECT_TRUE(grid::find_filter_condition(QStringLiteral("t.day"), 'D', QStringLiteral("1a")).refused);
    EXPECT_EQ(grid::find_filter_condition(QStringLiteral("t.day"), 'D', QStringLiteral("123")).condition, QString());
    EXPECT_EQ(grid::find_filter_condition(QStringLiteral("t.name"), 'C', QStringLiteral("   ")).condition, QString());
    EXPECT_EQ(grid::find_filter_condition(QStringLiteral("t.flag"), 'L', QStringLiteral("x")).condition, QString());
}

}  // namespace
