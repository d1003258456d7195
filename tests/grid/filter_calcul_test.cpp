/*
 * Checks how a typed pattern becomes a condition on a field, comparing both the exact text and the
 * records it selects. setfilter() takes a whole comma-separated pattern and joins the conditions
 * of its elements, while evalfilter() and evalfilter2() turn one value into a comparison according
 * to the field's type letter. The fixture's rows() gives the numbers of the matching records and
 * parses() tells whether a text is readable as a condition. Checking both sides matters because a
 * text can look right and still select the wrong records.
 */
#include "filter_fixture.h"

#include "grid/filter_calcul.h"

using grid::calculfilter;
using grid_test::FilterTable;
using grid_test::rows_t;

namespace {

// One pattern with the field and type it is applied to, the exact condition text expected and the
// numbers of the records that text must select.
struct PatternCase {
    const char* pattern;
    const char* field;
    char type;
    const char* text;
    rows_t rows;
};

class SetFilter : public FilterTable {};

TEST_F(SetFilter, PatternListExamplesGiveTheirTextsAndRows) {
    // A plain element is joined with OR and a negated one with AND, so "1,2,!3" becomes A OR B AND
    // !C. A colon is a range for numbers and dates, open when one side is missing: ":0" gives <=0.
    // For text, "ст:" means begins with and ":ов" ends with. A text range also gets a LIKE on its
    // upper bound, so that "а:в" takes in values that begin with "В".
    const PatternCase cases[] = {
        {"10:20,50", "t.amount", 'N', "BETWEEN((t.amount),10,20) OR (t.amount)=50", {1, 2, 3, 4}},
        {":0", "t.amount", 'N', "(t.amount)<=0", {5, 6}},
        {"20:", "t.amount", 'N', "(t.amount)>=20", {3, 4, 7, 8}},
        {"1,2,!3", "t.amount", 'N', "(t.amount)=1 OR (t.amount)=2 AND !(t.amount)=3", {10}},
        {"ст*,!стол",
         "t.name",
         'C',
         "LIKE('СТ*',UPPER(ALLTRIM((t.name)))) AND !LIKE('СТОЛ',UPPER(ALLTRIM((t.name))))",
         {2, 3}},
        {"а:в", "t.name", 'C', "(BETWEEN(UPPER((t.name)),'А','В~~~~~~~~~~') OR LIKE('В*',UPPER((t.name))))", {10}},
        {"а:с,!стол",
         "t.name",
         'C',
         "(BETWEEN(UPPER((t.name)),'А','С~~~~~~~~~~') OR LIKE('С*',UPPER((t.name)))) AND "
         "!LIKE('СТОЛ',UPPER(ALLTRIM((t.name))))",
         {2, 3, 4, 5, 7, 8, 9, 10, 12}},
        {":ов", "t.name", 'C', "LIKE('*ОВ',UPPER(ALLTRIM((t.name))))", {12}},
        {"ст:", "t.name", 'C', "LIKE('СТ*',UPPER(ALLTRIM((t.name))))", {1, 2, 3}},
        {"о?", "t.name", 'C', "LIKE('О?',UPPER(ALLTRIM((t.name))))", {12}},
        {"ооо ромашка", "t.name", 'C', "LIKE('ООО РОМАШКА',UPPER(ALLTRIM((t.name))))", {4}},
        {"01.01.2020:31.03.2020", "t.day", 'D', "BETWEEN((t.day),{^2020.1.1},{^2020.3.31})", {1, 2, 11, 12}},
        {"15.06.2015", "t.day", 'D', "(t.day)={^2015.6.15}", {4}},
        {"3:4", "t.qty", 'I', "BETWEEN((t.qty),3,4)", {3, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        QString got = calculfilter().setfilter(QString::fromUtf8(c.pattern), QString::fromUtf8(c.field), c.type);
        EXPECT_EQ(got, QString::fromUtf8(c.text));
        EXPECT_EQ(rows(got), c.rows);
    }
}

TEST_F(SetFilter, ElementWithoutConditionGetsNoJoiner) {
    // For a number, an empty, lone "!" or ":" or unreadable element yields no condition, and no OR
    // may be left hanging beside it. For text the empty element is a value of its own: "1,,2"
    // keeps LIKE('',...), which finds the record with an empty name.
    const PatternCase cases[] = {
        {"1,,10", "t.amount", 'N', "(t.amount)=1 OR (t.amount)=10", {1, 10}},
        {"!,10", "t.amount", 'N', "(t.amount)=10", {1}},
        {":,10", "t.amount", 'N', "(t.amount)=10", {1}},
        {"abc,10", "t.amount", 'N', "(t.amount)=10", {1}},
        {"10,!", "t.amount", 'N', "(t.amount)=10", {1}},
        {"1:2,:", "t.flag", 'L', "", {}},
        {"1,,2",
         "t.name",
         'C',
         "LIKE('1',UPPER(ALLTRIM((t.name)))) OR LIKE('',UPPER(ALLTRIM((t.name)))) OR "
         "LIKE('2',UPPER(ALLTRIM((t.name))))",
         {6}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        QString got = calculfilter().setfilter(QString::fromUtf8(c.pattern), QString::fromUtf8(c.field), c.type);
        EXPECT_EQ(got, QString::fromUtf8(c.text));
        // An empty condition is not run, so the empty row list of the "1:2,:" case is never
        // compared.
        if (!got.isEmpty()) {
            EXPECT_EQ(rows(got), c.rows);
        }
    }
    EXPECT_EQ(calculfilter().setfilter(QString(), QStringLiteral("t.name"), 'C'), QString());
    EXPECT_EQ(calculfilter().setfilter(QStringLiteral("a"), QString(), 'C'), QString());
}

TEST_F(SetFilter, QuotesAndBracketsInAnElementStayLiteral) {
    // "!" is read as negation anywhere, so the value keeps its other characters.
    QString got = calculfilter().setfilter(QStringLiteral("все ' \" ] [*"), QStringLiteral("t.name"), 'C');
    // The value holds both kinds of quote and a closing bracket, so no single delimiter can
    // enclose it whole. Whether the text can be read is checked first, then that it finds the one
    // record.
    EXPECT_TRUE(parses(got)) << got.toStdString();
    EXPECT_EQ(rows(got), rows_t{10});
    got = calculfilter().setfilter(QStringLiteral("о'б*,кавычка \"q\""), QStringLiteral("t.name"), 'C');
    // The delimiter follows the content: an element with an apostrophe is put in double quotes,
    // one with double quotes in apostrophes. The asterisk still works as a wildcard.
    EXPECT_EQ(got, QStringLiteral(
                       "LIKE(\"О'Б*\",UPPER(ALLTRIM((t.name)))) OR LIKE('КАВЫЧКА \"Q\"',UPPER(ALLTRIM((t.name))))"));
    EXPECT_EQ(rows(got), (rows_t{7, 9}));
}

TEST_F(SetFilter, EvalFilterByType) {
    calculfilter cf;
    EXPECT_EQ(cf.evalfilter(QStringLiteral(".ISNULL."), QStringLiteral("t.flag"), 'L'),
              QStringLiteral("ISNULL(t.flag)"));
    // A logical field accepts the null test above; an ordinary value gives it no condition.
    EXPECT_EQ(cf.evalfilter(QStringLiteral("x"), QStringLiteral("t.flag"), 'L'), QString());
    EXPECT_EQ(rows(cf.evalfilter(QStringLiteral(".ISNULL."), QStringLiteral("t.opt"), 'C')), (rows_t{3, 6}));
    // Enclosing brackets are removed and a decimal comma becomes a point, while "2+2" is not
    // worked out and gives an empty text.
    EXPECT_EQ(cf.evalfilter(QStringLiteral("[25]"), QStringLiteral("t.amount"), 'N'), QStringLiteral("t.amount=25"));
    EXPECT_EQ(cf.evalfilter(QStringLiteral("2,5"), QStringLiteral("t.amount"), 'N'), QStringLiteral("t.amount=2.5"));
    EXPECT_EQ(cf.evalfilter(QStringLiteral("2+2"), QStringLiteral("t.amount"), 'N'), QString());
    EXPECT_EQ(cf.evalfilter(QStringLiteral("15.06.2015"), QStringLiteral("t.day"), 'D'),
              QStringLiteral("t.day={^2015.6.15}"));
    // Text that is not a date compares with the empty date instead of dropping the condition.
    EXPECT_EQ(cf.evalfilter(QStringLiteral("нет"), QStringLiteral("t.day"), 'D'), QStringLiteral("t.day={}"));
    EXPECT_EQ(rows(cf.evalfilter(QStringLiteral("15.06.2015 10:30"), QStringLiteral("t.stamp"), 'T')), rows_t{4});
    // The last two arguments are put before and after the value inside the pattern, which turns an
    // exact match into a search anywhere in the field.
    EXPECT_EQ(
        cf.evalfilter(QStringLiteral("ab"), QStringLiteral("t.name"), 'C', QStringLiteral("*"), QStringLiteral("*")),
        QStringLiteral("LIKE('*AB*',UPPER(ALLTRIM(t.name)))"));
}

TEST_F(SetFilter, EvalFilter2ComparesNumbersAndDates) {
    calculfilter cf;
    QString gt = cf.evalfilter2(QStringLiteral("20"), QStringLiteral("t.amount"), 'N', QStringLiteral(">"));
    EXPECT_EQ(gt, QStringLiteral("t.amount>20"));
    EXPECT_EQ(rows(gt), (rows_t{4, 7, 8}));
    // Without an operator numbers are compared with "=". Dates have no such default: the same
    // omission below gives an empty text.
    EXPECT_EQ(cf.evalfilter2(QStringLiteral("20"), QStringLiteral("t.amount"), 'N'), QStringLiteral("t.amount=20"));
    QString before = cf.evalfilter2(QStringLiteral("01.01.2016"), QStringLiteral("t.day"), 'D', QStringLiteral("<"));
    EXPECT_EQ(before, QStringLiteral("t.day<{^2016.1.1}"));
    EXPECT_EQ(cf.evalfilter2(QStringLiteral("01.01.2016"), QStringLiteral("t.day"), 'D'), QString());
    EXPECT_EQ(cf.evalfilter2(QStringLiteral("x"), QStringLiteral("t.day"), 'D', QStringLiteral(") OR .T. OR (")),
              QString());
    EXPECT_EQ(cf.evalfilter2(QStringLiteral("x"), QStringLiteral("t.flag"), 'L', QStringLiteral(">")), QString());
    // Only readability is required for this operator; the exact text is left open.
    EXPECT_TRUE(parses(cf.evalfilter2(QStringLiteral("5"), QStringLiteral("t.amount"), 'N', QStringLiteral("*"))));
}

}  // namespace
