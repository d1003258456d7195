/*
 * Checks the conditions that four grid functions build for a column filter, and the rows those
 * conditions pick from the fixture's twelve-row table. A test passes in the current filter, a
 * column and a value or typed text, then compares the returned condition and its display text, and
 * in many places runs the condition through rows(). Handing a result back in as the current filter
 * shows that the same filter given twice is removed. The expected row numbers depend on the
 * fixture's data, so a change to its rows means going through the lists here as well.
 */
#include "filter_fixture.h"

#include "grid/filter_value.h"

using grid::column_filter;
using grid::filter_column;
using grid_test::FilterTable;
using grid_test::rows_t;

namespace {

using V = core::Value;

// One call of setvaluefilter and its expected outcome. An empty condition means that no filter is
// built, and rows then lists the whole table. The case table fills the members by position, so
// their order matters.
struct ValueCase {
    const char* what;
    filter_column col;
    V value;
    bool negate;
    const char* condition;
    rows_t rows;
};

// The second member is the type letter, which decides the shape of the condition. In the case
// table, text in C and M columns is matched through UPPER(ALLTRIM(...)), while N, I, D, T and L
// columns are compared by their bare names.
const filter_column name{QStringLiteral("t.name"), 'C'};
const filter_column note{QStringLiteral("t.note"), 'M'};
const filter_column amount{QStringLiteral("t.amount"), 'N'};
const filter_column qty{QStringLiteral("t.qty"), 'I'};
const filter_column day{QStringLiteral("t.day"), 'D'};
const filter_column stamp{QStringLiteral("t.stamp"), 'T'};
const filter_column flag{QStringLiteral("t.flag"), 'L'};
const filter_column opt{QStringLiteral("t.opt"), 'C'};

// Gives the row numbers 1 to 12 without those in out, in rising order: all_but({1, 3}) is 2, 4, 5
// and on to 12, and all_but({}) is the whole table. The 12 must match the fixture's row count.
rows_t all_but(std::initializer_list<int> out) {
    rows_t r;
    for (int i = 1; i <= 12; ++i)
        if (std::find(out.begin(), out.end(), i) == out.end()) r.push_back(i);
    return r;
}

class ValueFilter : public FilterTable {};

// Number text may use a decimal comma, so 2,5 becomes 2.5, but 1+1 is no number and gives no
// condition. The leading ! covers the whole comparison: !t.amount=10 keeps all rows but row 1. A
// logical value gives a condition only when negated.
TEST_F(ValueFilter, CellValueGivesItsConditionForEveryType) {
    // Plain matches put the value in square brackets, where a ] would end the literal and so is
    // spliced in as ]+']'+[. Negated matches use single quotes, or double quotes if the value has
    // an apostrophe; with both kinds of quote inside, the literal is built from pieces, [*ВСЕ ' "
    // ] and then '] [*'. Stars in the value are dropped, since LIKE would take them as wildcards.
    // A lone + is compared with ==, and a negated ? leaves out row 11, whose name is a single
    // character.
    const ValueCase cases[] = {
        {"text contains",
         name,
         V::text(QStringLiteral("Стол")),
         false,
         "LIKE([*СТОЛ*],UPPER(ALLTRIM(t.name)))",
         {1, 3}},
        {"text not", name, V::text(QStringLiteral("Стол")), true, "!LIKE('*СТОЛ*',UPPER(ALLTRIM(t.name)))",
         all_but({1, 3})},
        {"apostrophe",
         name,
         V::text(QStringLiteral("О'Брайен")),
         false,
         "LIKE([*О'БРАЙЕН*],UPPER(ALLTRIM(t.name)))",
         {7}},
        {"apostrophe not", name, V::text(QStringLiteral("О'Брайен")), true,
         "!LIKE(\"*О'БРАЙЕН*\",UPPER(ALLTRIM(t.name)))", all_but({7})},
        {"closing bracket",
         name,
         V::text(QStringLiteral("скобка [x]")),
         false,
         "LIKE([*СКОБКА [X]+']'+[*],UPPER(ALLTRIM(t.name)))",
         {8}},
        {"quote",
         name,
         V::text(QStringLiteral("кавычка \"q\"")),
         false,
         "LIKE([*КАВЫЧКА \"Q\"*],UPPER(ALLTRIM(t.name)))",
         {9}},
        {"all delimiters",
         name,
         V::text(QStringLiteral("все ' \" ] [")),
         false,
         "LIKE([*ВСЕ ' \" ]+']'+[ [*],UPPER(ALLTRIM(t.name)))",
         {10}},
        {"all delimiters not", name, V::text(QStringLiteral("все ' \" ] [")), true,
         "!LIKE([*ВСЕ ' \" ]+'] [*',UPPER(ALLTRIM(t.name)))", all_but({10})},
        {"stars dropped",
         name,
         V::text(QStringLiteral("с*т*о*л")),
         false,
         "LIKE([*СТОЛ*],UPPER(ALLTRIM(t.name)))",
         {1, 3}},
        {"memo", note, V::memo(QStringLiteral("береза")), false, "LIKE([*БЕРЕЗА*],UPPER(ALLTRIM(t.note)))", {5}},
        {"empty", name, V::text(QString()), false, "EMPTY(UPPER(ALLTRIM(t.name)))", {6}},
        {"not empty", name, V::text(QStringLiteral("  ")), true, "!EMPTY(UPPER(ALLTRIM(t.name)))", all_but({6})},
        {"null marker", opt, V::text(QStringLiteral(".ISNULL.")), false, "ISNULL(t.opt)", {3, 6}},
        {"null marker not", opt, V::text(QStringLiteral(".ISNULL.")), true, "!ISNULL(t.opt)", all_but({3, 6})},
        {"null cell", opt, V::null('C'), true, "!ISNULL(t.opt)", all_but({3, 6})},
        {"special equals", name, V::text(QStringLiteral("+")), false, "UPPER(ALLTRIM(t.name))=='+'", {11}},
        {"special not", name, V::text(QStringLiteral("?")), true, "!LIKE('?',UPPER(ALLTRIM(t.name)))", all_but({11})},
        {"number", amount, V::number(10), false, "t.amount=10", {1}},
        {"number not", amount, V::number(10), true, "!t.amount=10", all_but({1})},
        {"number text with comma", amount, V::text(QStringLiteral("2,5")), false, "t.amount=2.5", {11}},
        {"number zero", amount, V::number(0), false, "t.amount=0", {5}},
        {"number text not a number", amount, V::text(QStringLiteral("1+1")), false, "", all_but({})},
        {"integer", qty, V::integer(4), false, "t.qty=4", {4}},
        {"date", day, V::date(QDate(2015, 6, 15)), false, "t.day={^2015.6.15}", {4}},
        {"date not", day, V::date(QDate(2015, 6, 15)), true, "!t.day={^2015.6.15}", all_but({4})},
        {"empty date", day, V::date(QDate()), false, "EMPTY(t.day)", {6}},
        {"date-time",
         stamp,
         V::datetime(QDateTime(QDate(2015, 6, 15), QTime(10, 30))),
         false,
         "t.stamp={^2015.6.15 10:30:00}",
         {4}},
        {"logical keeps no condition", flag, V::logical(true), false, "", all_but({})},
        {"logical not", flag, V::logical(true), true, "!t.flag=.T.", {2, 4, 6, 8, 10, 12}},
        {"logical null not", flag, V::text(QStringLiteral(".ISNULL.")), true, "!ISNULL(t.flag)", all_but({})},
    };
    for (const auto& c : cases) {
        // Puts the case's name into a failure message, as the cases share the same assertions.
        SCOPED_TRACE(c.what);
        // The current filter is empty, so the removal of a repeated filter can't interfere.
        auto r = grid::setvaluefilter({}, c.col, c.value, c.negate);
        EXPECT_EQ(r.column.Filtr_Value, QString::fromUtf8(c.condition));
        EXPECT_EQ(r.column.Filtr_Not, c.negate);
        // total_filtr2 is optional. The word "unset" keeps a missing value apart from an empty
        // one, which is what the cases without a condition must return.
        EXPECT_EQ(r.total_filtr2.value_or(QStringLiteral("unset")), r.column.Filtr_Value);
        // An empty condition can't be evaluated, so .T. stands in for it and selects all twelve
        // rows.
        EXPECT_EQ(rows(r.column.Filtr_Value.isEmpty() ? QStringLiteral(".T.") : r.column.Filtr_Value), c.rows);
    }
}

TEST_F(ValueFilter, SameFilterAgainRemovesItAndTheEmptyFlagWins) {
    // The stored condition ends in a blank and must still count as the same filter as t.amount=10.
    column_filter now{QStringLiteral("t.amount=10 "), QStringLiteral("10"), false};
    auto r = grid::setvaluefilter(now, amount, V::number(10));
    EXPECT_EQ(r.column.Filtr_Value, QString());
    EXPECT_EQ(r.column.Filtr_Column, QString());
    r = grid::setvaluefilter(now, amount, V::number(10), true);  // negated: no toggle
    EXPECT_EQ(r.column.Filtr_Value, QStringLiteral("!t.amount=10"));
    EXPECT_EQ(r.column.Filtr_Column, QStringLiteral("10"));
    // The last argument asks for empty cells and overrides the value, so abc doesn't appear in the
    // condition.
    r = grid::setvaluefilter({}, name, V::text(QStringLiteral("abc")), false, true);
    EXPECT_EQ(r.column.Filtr_Value, QStringLiteral("EMPTY(UPPER(ALLTRIM(t.name)))"));
}

TEST_F(ValueFilter, GreaterAndLess) {
    auto r = grid::setvaluefilter2({}, amount, V::number(20), QStringLiteral(">"));
    EXPECT_EQ(r.column.Filtr_Value, QStringLiteral("t.amount>20"));
    EXPECT_EQ(r.column.Filtr_Column, QStringLiteral("20"));
    EXPECT_EQ(rows(r.column.Filtr_Value), (rows_t{4, 7, 8}));
    // Unlike setvaluefilter, this function leaves total_filtr2 unset.
    EXPECT_FALSE(r.total_filtr2.has_value());
    // Passing the returned column back in with the same value and sign clears the filter.
    auto again = grid::setvaluefilter2(r.column, amount, V::number(20), QStringLiteral(">"));
    EXPECT_EQ(again.column.Filtr_Value, QString());

    r = grid::setvaluefilter2({}, day, V::date(QDate(2020, 3, 31)), QStringLiteral(">"));
    EXPECT_EQ(r.column.Filtr_Value, QStringLiteral("t.day>{^2020.3.31}"));
    EXPECT_EQ(r.column.Filtr_Column, QStringLiteral("31.03.2020"));  // the tooltip shows no sign
    EXPECT_EQ(rows(r.column.Filtr_Value), (rows_t{3, 8, 10}));
    r = grid::setvaluefilter2({}, stamp, V::datetime(QDateTime(QDate(2020, 3, 31), QTime(10, 30))),
                              QStringLiteral("<"));
    EXPECT_EQ(r.column.Filtr_Value, QStringLiteral("t.stamp<{^2020.3.31 10:30:00}"));
    EXPECT_EQ(rows(r.column.Filtr_Value), (rows_t{1, 4, 5, 6, 7, 9, 11, 12}));
    // Greater and less have no use on a logical column, so no condition is built.
    r = grid::setvaluefilter2({}, flag, V::logical(true), QStringLiteral(">"));
    EXPECT_EQ(r.column.Filtr_Value, QString());
}

TEST_F(ValueFilter, SelectedFragment) {
    // The blanks around the fragment are trimmed before the stars are added. The condition is in
    // upper case, while the display text keeps the letters as typed.
    auto r = grid::setvaluefilter3({}, name, QStringLiteral(" тол "));
    EXPECT_EQ(r.column.Filtr_Value, QStringLiteral("LIKE('*ТОЛ*',UPPER(ALLTRIM(t.name)))"));
    EXPECT_EQ(r.column.Filtr_Column, QStringLiteral("*тол*"));
    EXPECT_EQ(rows(r.column.Filtr_Value), (rows_t{1, 3}));
    // The stored filter came from the fragment with blanks around it. Both give the same
    // condition, so this second call removes it.
    EXPECT_EQ(grid::setvaluefilter3(r.column, name, QStringLiteral("тол")).column.Filtr_Value, QString());

    r = grid::setvaluefilter3({}, name, QStringLiteral("тол"), true);
    EXPECT_TRUE(r.column.Filtr_Not);
    EXPECT_EQ(r.column.Filtr_Value, QStringLiteral("!LIKE('*ТОЛ*',UPPER(ALLTRIM(t.name)))"));
    EXPECT_EQ(r.column.Filtr_Column, r.column.Filtr_Value);

    // A lone apostrophe moves the literal to double quotes. Here setvaluefilter would use square
    // brackets, so the two functions' texts can't be swapped in these checks.
    r = grid::setvaluefilter3({}, name, QStringLiteral("'"));
    EXPECT_EQ(r.column.Filtr_Value, QStringLiteral("LIKE(\"*'*\",UPPER(ALLTRIM(t.name)))"));
    EXPECT_EQ(rows(r.column.Filtr_Value), (rows_t{7, 10}));

    // For a negated date the condition and the display text differ: the first puts ! before the
    // comparison, the second writes <>.
    r = grid::setvaluefilter3({}, day, QStringLiteral("15.06.2015"), true);
    EXPECT_EQ(r.column.Filtr_Value, QStringLiteral("!t.day={^2015.6.15}"));
    EXPECT_EQ(r.column.Filtr_Column, QStringLiteral("t.day<>{^2015.6.15}"));
    r = grid::setvaluefilter3({}, day, QStringLiteral("15.06.2015"));
    EXPECT_EQ(r.column.Filtr_Column, QStringLiteral("t.day={^2015.6.15}"));
    r = grid::setvaluefilter3({}, amount, QStringLiteral("50"));
    EXPECT_EQ(r.column.Filtr_Value, QStringLiteral("t.amount=50"));
    // The time is typed without seconds and still finds row 4, which holds 10:30:00.
    r = grid::setvaluefilter3({}, stamp, QStringLiteral("15.06.2015 10:30"));
    EXPECT_EQ(rows(r.column.Filtr_Value), rows_t{4});

    // An empty fragment asks for empty cells rather than for a LIKE that would match every row.
    EXPECT_EQ(grid::setvaluefilter3({}, name, QString()).column.Filtr_Value,
              QStringLiteral("EMPTY(UPPER(ALLTRIM(t.name)))"));
    EXPECT_EQ(grid::setvaluefilter3({}, name, QString(), true).column.Filtr_Value,
              QStringLiteral("!EMPTY(UPPER(ALLTRIM(t.name)))"));
    EXPECT_EQ(grid::setvaluefilter3({}, name, QStringLiteral("+")).column.Filtr_Value,
              QStringLiteral("UPPER(ALLTRIM(t.name))=='+'"));
    // A logical column gives no condition, negated or not, and never a lone "!".
    EXPECT_EQ(grid::setvaluefilter3({}, flag, QStringLiteral(".T."), true).column.Filtr_Value, QString());
}

TEST_F(ValueFilter, TypedTextWholeOrWordByWord) {
    // The fourth argument negates and the fifth splits the text into words. A leading < or > in
    // the text becomes the comparison sign, with or without a blank after it.
    auto r = grid::setvaluefilter4({}, amount, QStringLiteral(">20"), false, false);
    EXPECT_EQ(r.column.Filtr_Value, QStringLiteral("t.amount>20"));
    EXPECT_EQ(r.column.Filtr_Column, r.column.Filtr_Value);
    r = grid::setvaluefilter4({}, day, QStringLiteral("< 01.01.2016"), false, false);
    EXPECT_EQ(r.column.Filtr_Value, QStringLiteral("t.day<{^2016.1.1}"));
    // Row 6 has an empty date, which sorts before any real one and so passes the < test.
    EXPECT_EQ(rows(r.column.Filtr_Value), (rows_t{4, 6, 7, 9}));
    r = grid::setvaluefilter4({}, day, QStringLiteral("15.06.2015"), true, false);
    EXPECT_EQ(r.column.Filtr_Value, QStringLiteral("!t.day={^2015.6.15}"));
    EXPECT_EQ(r.column.Filtr_Column, QStringLiteral("t.day<>{^2015.6.15}"));

    // Without the word split the text is one phrase, so only row 4 matches; split into words, a
    // row needs just one of them.
    r = grid::setvaluefilter4({}, name, QStringLiteral("ооо ромашка"), false, false);
    EXPECT_EQ(r.column.Filtr_Value, QStringLiteral("LIKE('*ООО РОМАШКА*',UPPER(ALLTRIM(t.name)))"));
    EXPECT_EQ(rows(r.column.Filtr_Value), rows_t{4});

    r = grid::setvaluefilter4({}, name, QStringLiteral("ооо береза"), false, true);
    EXPECT_EQ(r.column.Filtr_Value, QStringLiteral("(LIKE([*ООО*],UPPER(t.name)) OR LIKE([*БЕРЕЗА*],UPPER(t.name)))"));
    EXPECT_EQ(r.total_filtr, r.column.Filtr_Value);
    EXPECT_EQ(r.column.Filtr_Column, QStringLiteral("ооо береза"));
    // total_filtr2 carries the same search in SQL form, with % in place of the stars.
    EXPECT_EQ(r.total_filtr2, QStringLiteral("(UPPER(t.name) LIKE '%ООО%' OR UPPER(t.name) LIKE '%БЕРЕЗА%')"));
    EXPECT_EQ(rows(r.column.Filtr_Value), (rows_t{4, 5}));

    // Two blanks in a row give the words о'б, an empty one and ]. The empty word becomes [**],
    // which matches anything, so the OR lets all rows through. In the SQL form the apostrophe is
    // doubled.
    r = grid::setvaluefilter4({}, name, QStringLiteral("о'б  ]"), false, true);  // an empty middle word
    EXPECT_EQ(
        r.column.Filtr_Value,
        QStringLiteral("(LIKE([*О'Б*],UPPER(t.name)) OR LIKE([**],UPPER(t.name)) OR LIKE([*]+']'+[*],UPPER(t.name)))"));
    EXPECT_EQ(r.total_filtr2,
              QStringLiteral("(UPPER(t.name) LIKE '%О''Б%' OR UPPER(t.name) LIKE '%%' OR UPPER(t.name) LIKE '%]%')"));
    EXPECT_EQ(rows(r.column.Filtr_Value), all_but({}));

    r = grid::setvaluefilter4({}, amount, QStringLiteral("5 7"), false, true);
    // Numbers are searched as text here, not compared: row 11 holds 2.5 and is found by the 5.
    EXPECT_EQ(rows(r.column.Filtr_Value), (rows_t{2, 4, 6, 7, 11, 12}));
    r = grid::setvaluefilter4({}, flag, QStringLiteral("a b"), false, true);
    EXPECT_EQ(r.column.Filtr_Value, QString());
}

}  // namespace
