/*
 * Parses expression texts, evaluates them against two in-memory tables and compares the outcome, a
 * value or an error number, with an expected string. The fixture opens the tables in a fake
 * session, declares variables and fixes the clock; most tests then pass a list of cases to check,
 * which calls run and render for each row. Some tests change session settings, table state or
 * global registries halfway, so the cases below such a change depend on it. The tests of literal
 * at the end go the other way: they turn values into source text, parse that and expect the same
 * value back without a session.
 */
#include "core/clock.h"
#include "core/error.h"
#include "core/vars.h"
#include "platform/tables/fake_tables.h"
#include "tables/expr.h"
#include "tables/literal.h"
#include "tables/program_functions.h"

#include <QDate>
#include <optional>
#include <gtest/gtest.h>

using core::Value;
using namespace tables;

namespace {

// A currency gets a dollar sign and four decimals, so price * 2 gives "$5.0000" and can't pass for
// the plain number 5. Numbers and integers both come out bare, so a case can't tell 3 the integer
// from 3 the number; type_of is used for that.
QString render(const Value& v) {
    switch (v.kind()) {
        case Value::Kind::Number: return QString::number(v.as_double(), 'g', 15);
        case Value::Kind::Integer: return QString::number(v.as_int());
        case Value::Kind::Currency: return QStringLiteral("$") + QString::number(v.as_double(), 'f', 4);
        default: return v.debug();
    }
}

// Both members point to string literals. The expression is read as UTF-8 by run, so Cyrillic can
// be written directly in the cases.
struct Case {
    const char* expr;
    const char* want;  // rendered value, or "!<error number>"
};

// The test library builds a new fixture object for each test, so tables and session settings start
// afresh. Variables and the clock are reached through global functions and need SetUp and
// TearDown.
class Expressions : public ::testing::Test {
protected:
    void SetUp() override {
        core::vars().clear_for_tests();
        // Tests of DATE, TIME and SECONDS rely on this moment: 9 * 3600 + 8 * 60 + 7 = 32887
        // seconds since midnight.
        core::set_clock(std::make_shared<core::FixedClock>(QDateTime(QDate(2024, 6, 15), QTime(9, 8, 7))));
        // Values stand in the order of the fields declared for this table below. add does not pad,
        // so the character values are written out to their full width here: NAME has 11 characters
        // and 9 blanks to make 20. Several cases depend on these blanks.
        t.add({Value::text(QStringLiteral("Ромашка ООО         ")), Value::text(QStringLiteral("  зао ромашка  ")),
               Value::number(12.5, 10, 2), Value::integer(3), Value::date(QDate(2024, 3, 5)),
               Value::datetime(QDateTime(QDate(2024, 3, 5), QTime(10, 20, 30))), Value::logical(true),
               Value::memo(QStringLiteral("line1\r\n")), Value::null('N'), Value::text(QStringLiteral("     ")),
               Value::currency(2.5)});
        b.add({Value::text(QStringLiteral("60.1      ")), Value::number(7, 5, 0)});
        // The order of opening matters: B becomes area 1 and T area 2, and the table opened last
        // is the selected one. Bare field names in the cases therefore mean fields of T.
        s.open(&b);
        s.open(&t);
        core::vars().declare_public(QStringLiteral("x"), Value::number(5));
        // Shares its name with the field NAME on purpose, so the cases can show which of the two
        // wins.
        core::vars().declare_public(QStringLiteral("name"), Value::text(QStringLiteral("variable")));
        core::vars().declare_public(QStringLiteral("txt"), Value::text(QStringLiteral("abc")));
        auto arr = core::vars().dimension(QStringLiteral("arr"), 2, 2);
        // Subscripts count from 1 and the row comes first. In this 2 by 2 array arr[3,1] is out of
        // range and gives error 11.
        arr->at(2, 1) = Value::text(QStringLiteral("r2c1"));
    }
    // The variables and the clock outlive the fixture object, so they are reset here to keep them
    // out of later tests.
    void TearDown() override {
        core::set_clock(nullptr);
        core::vars().clear_for_tests();
    }

    // Parsing and evaluation share one try block, so a syntax error and a runtime error both come
    // back as "!" and a number. Exceptions other than core::Error pass through and fail the test.
    // No table is given to eval, so bare names go to the table selected in the session.
    QString run(const char* text) {
        try {
            return render(Expr::parse(QString::fromUtf8(text)).eval(&s));
        } catch (const core::Error& e) {
            return QStringLiteral("!%1").arg(e.number());
        }
    }
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the expression
    // text is printed to show which row failed.
    void check(std::initializer_list<Case> cases) {
        for (const Case& c : cases) EXPECT_EQ(run(c.expr).toStdString(), std::string(c.want)) << c.expr;
    }

    // The field order must match the row added in SetUp. NUL is declared as N and holds a null, so
    // tests can tell the declared type from the missing value.
    test::FakeTable t{QStringLiteral("T"),
                      {{"NAME", 'C', 20, 0},
                       {"POLE3", 'C', 15, 0},
                       {"SUMMA", 'N', 10, 2},
                       {"QTY", 'I', 4, 0},
                       {"DT", 'D', 8, 0},
                       {"TM", 'T', 8, 0},
                       {"FLAG", 'L', 1, 0},
                       {"NOTE", 'M', 4, 0},
                       {"NUL", 'N', 10, 2},
                       {"BLANK", 'C', 5, 0},
                       {"PRICE", 'Y', 8, 4}}};
    test::FakeTable b{QStringLiteral("B"), {{"KORR", 'C', 10, 0}, {"CNT", 'N', 5, 0}}};
    // Holds plain pointers to t and b. Being declared after them, it is destroyed before them.
    test::FakeSession s;
};

// Powers group from the left, so 2 ** 3 ** 2 is 8 ** 2 = 64 and not 2 ** 9. A leading minus binds
// tighter than the power, so -2 ^ 2 is 4. The remainder takes the sign of the divisor: -7 % 3 is
// -7 + 9 = 2. AND binds tighter than OR.
TEST_F(Expressions, OperatorsAndPrecedence) {
    // Minus between texts moves the trailing blanks of the left one to the end: 'ab  ' - 'c' gives
    // 'abc  '. A number added to a date counts days, but added to a datetime it counts seconds, so
    // 10:00:00 + 90 is 10:01:30. An empty date stays empty. Operands of mismatched types give
    // error 107 instead of being converted.
    check({
        {"1 + 2 * 3", "7"},
        {"(1 + 2) * 3", "9"},
        {"2 ^ 3", "8"},
        {"2 ** 3 ** 2", "64"},
        {"-2 ^ 2", "4"},
        {"7 % 3", "1"},
        {"-7 % 3", "2"},
        {"7 / 2", "3.5"},
        {"1 / 0", "!1307"},
        {"--3", "3"},
        {".T. OR .F. AND .F.", ".T."},
        {"NOT .T. OR .T.", ".T."},
        {"!.T.", ".F."},
        {".NOT. .F.", ".T."},
        {"1 = 1 .AND. 2 > 1", ".T."},
        {"1=1.and.2<1", ".F."},
        {"3 # 4", ".T."},
        {"3 != 3", ".F."},
        {"3 <> 4", ".T."},
        {"2 <= 2 AND 2 >= 3", ".F."},
        {"summa + qty", "15.5"},
        {"price * 2", "$5.0000"},
        {"'ab  ' + 'c'", "\"ab  c\""},
        {"'ab  ' - 'c'", "\"abc  \""},
        {"{^2024-03-05} + 1", "2024-03-06"},
        {"1 + {^2024.3.5}", "2024-03-06"},
        {"{^2024-03-05} - {^2024-01-01}", "64"},
        {"{^2024-03-05 10:00:00} + 90", "2024-03-05T10:01:30"},
        {"tm - {^2024-03-05 10:20:00}", "30"},
        {"{} + 5", "{}"},
        {"{^2024/01/31}", "2024-01-31"},
        {"{/:}", "{/:}"},
        {"{^2023-02-31}", "!10"},
        {"1 + 'a'", "!107"},
        {"'a' = 1", "!107"},
        {"dt + 'x'", "!107"},
        {"NOT 1", "!107"},
        {".T. AND 1", "!107"},
        {"1.50 + 1", "2.5"},
        {"1e3", "1000"},
        {".5 * 2", "1"},
    });
}

// The error number tells what failed: 12 for an unknown variable or field, 13 for an unknown
// alias, 1001 for an unknown function, 11 for a bad subscript and 10 for text that does not parse.
// Thus b.nosuch gives 12 because B is open, while zz.korr gives 13.
TEST_F(Expressions, NamesFieldsAndVariables) {
    // A dot and an arrow both qualify a field, and an array takes square or round brackets. B->CNT
    // + x mixes a field of an unselected table with a variable: 7 + 5 = 12.
    check({
        {"name", "\"Ромашка ООО         \""},  // a field wins over a variable
        {"m.name", "\"variable\""},  // m. forces the variable
        {"T.qty", "3"},
        {"t->qty", "3"},
        {"b.korr", "\"60.1      \""},
        {"B->CNT + x", "12"},
        {"x * 2", "10"},
        {"arr[2,1]", "\"r2c1\""},
        {"arr(2,1)", "\"r2c1\""},
        {"m.arr[2,1]", "\"r2c1\""},
        {"nosuch", "!12"},
        {"m.nosuch", "!12"},
        {"b.nosuch", "!12"},
        {"zz.korr", "!13"},
        {"nosuchfn(1)", "!1001"},
        {"arr[3,1]", "!11"},
        {"1 +", "!10"},
        {"(1", "!10"},
        {"'open", "!10"},
        {"1 2", "!10"},
        {"", "!10"},
        {"a &b", "!10"},
        {"{^2024-01-01", "!10"},
    });
}

// Logic has three values. A null gives way when the other operand decides the result, so .NULL.
// AND .F. is false, but .NULL. AND .T. stays null. Functions differ: UPPER passes the null on,
// while BETWEEN and EMPTY answer false.
TEST_F(Expressions, NullPropagation) {
    check({
        {"nul + 1", ".NULL."},
        {"nul = 1", ".NULL."},
        {".NULL. AND .F.", ".F."},
        {".NULL. AND .T.", ".NULL."},
        {".NULL. OR .T.", ".T."},
        {"NOT .NULL.", ".NULL."},
        {"ISNULL(nul)", ".T."},
        {"NVL(nul, 7)", "7"},
        {"UPPER(.NULL.)", ".NULL."},
        {"BETWEEN(nul, 1, 2)", ".F."},
        {"EMPTY(nul)", ".F."},
        {"IIF(nul = 1, 'y', 'n')", "\"n\""},
    });
    // A null condition counts as false.
    EXPECT_FALSE(Expr::parse(QStringLiteral("nul > 0")).test(&s));
    // The first comparison is null, but qty is 3, so the second operand makes the whole condition
    // true.
    EXPECT_TRUE(Expr::parse(QStringLiteral("nul > 0 OR qty = 3")).test(&s));
    // test accepts a logical or null result only in these cases; a numeric field as a condition is
    // an error and is not read as "not zero".
    EXPECT_THROW(Expr::parse(QStringLiteral("qty")).test(&s), core::Error);
}

// With EXACT off the operands of = are not interchangeable: 'abc' = 'ab' holds, 'ab' = 'abc' does
// not. Blanks on the right count, so 'ab' = 'ab ' is false. The field "60.1      " starts with
// '60.1' but its fifth character is a blank, which rules out '60.12'. INLIST follows the same rule
// as =, and == compares the whole text.
TEST_F(Expressions, TextComparisonByExactSetting) {
    // EXACT off: = compares up to the length of the right-hand text.
    check({
        {"'abc' = 'ab'", ".T."},
        {"'ab' = 'abc'", ".F."},
        {"'abc' = ''", ".T."},
        {"'abc' == 'ab'", ".F."},
        {"'ab  ' = 'ab'", ".T."},
        {"'ab' = 'ab '", ".F."},
        {"'ab' < 'ab '", ".T."},
        {"'ab' == 'ab '", ".F."},
        {"b.korr = '60.1'", ".T."},
        {"b.korr = '60.12'", ".F."},
        {"'abc' <> 'ab'", ".F."},
        {"INLIST('abc', 'x', 'ab')", ".T."},
    });
    s.settings_.exact = true;  // padded: trailing blanks ignored, otherwise whole
    check({{"'abc' = 'ab'", ".F."},
           {"'ab  ' = 'ab'", ".T."},
           {"'ab' = 'ab  '", ".T."},
           {"b.korr = '60.1'", ".T."},
           {"INLIST('abc', 'x', 'ab')", ".F."}});
    // The SQL mapping follows ANSI: off compares over the shorter text.
    s.settings_.ansi = false;
    // exact is still on from the cases above. A true result here therefore shows that the SQL
    // mapping looks at ansi instead: over the shorter length of 2, 'ab' equals the start of 'abc'.
    ParseOptions sql;
    sql.sql = true;
    EXPECT_TRUE(Expr::parse(QStringLiteral("'ab' = 'abc'"), sql).eval(&s).as_bool());
    // With ansi on the extra 'c' counts, so the same comparison turns false.
    s.settings_.ansi = true;
    EXPECT_FALSE(Expr::parse(QStringLiteral("'ab' = 'abc'"), sql).eval(&s).as_bool());
}

// The default collation ignores case for = and for ordering, while == and $ stay case-sensitive.
// Blanks sort before punctuation, digits before Latin and Latin before Cyrillic, with Ё between Е
// and Ж. MAX and BETWEEN use this order too. An empty text is not contained in anything.
TEST_F(Expressions, RussianCollationInComparisons) {
    check({
        {"'абв' = 'АБВ'", ".T."},
        {"'абв' == 'АБВ'", ".F."},
        {"'Ёж' > 'Еж'", ".T."},
        {"'ёж' < 'Жук'", ".T."},
        {"'Я' < 'а'", ".F."},
        {"'Z' < 'а'", ".T."},
        {"'9' < 'A'", ".T."},
        {"' ' < '!'", ".T."},
        {"'Б' $ 'абв'", ".F."},
        {"'б' $ 'абв'", ".T."},
        {"'' $ 'абв'", ".F."},
        {"'<3>' $ '<1><3>'", ".T."},
        {"MAX('б', 'А', 'В')", "\"В\""},
        {"BETWEEN('Ё', 'Е', 'Ж')", ".T."},
    });
    // Machine order goes by character code. Capital Я comes just before small а, so 'Я' < 'а'
    // becomes true, and Ё has a lower code than Е, so 'Ёж' > 'Еж' becomes false.
    s.settings_.collation = Collation::Machine;
    check({{"'абв' = 'АБВ'", ".F."}, {"'Я' < 'а'", ".T."}, {"'Ёж' > 'Еж'", ".F."}});
}

// LIKE must match the whole text and is case-sensitive. An asterisk stands for any run of
// characters, even none, a question mark for exactly one, and square brackets are ordinary
// characters.
TEST_F(Expressions, LikeAndCaseFolding) {
    // The same cases run twice, as a table may hand out a field as a text value or as its stored
    // bytes. Both ways must give the same answers.
    for (bool bytes : {false, true}) {
        SCOPED_TRACE(bytes ? "on stored bytes" : "on texts");
        t.lend_bytes = bytes;
        // Blanks at both ends of the field count. pole3 begins with two blanks, so 'ЗАО*' needs
        // ALLTRIM to match, and ATC finds 'РОМ' at 7, after two blanks, three letters and one more
        // blank.
        check({
            {"LIKE([*РОМАШКА*], UPPER(ALLTRIM(pole3)))", ".T."},
            {"LIKE('*РОМАШКА*', pole3)", ".F."},
            {"LIKE('*ромашка*', LOWER(name))", ".T."},
            {"LIKE('ЗАО*', UPPER(ALLTRIM(pole3)))", ".T."},
            {"LIKE('ЗАО*', UPPER(pole3))", ".F."},  // no implicit trimming
            {"LIKE('?ао ромашка', ALLTRIM(pole3))", ".T."},
            {"LIKE('a?c', 'abc')", ".T."},
            {"LIKE('a?c', 'ac')", ".F."},
            {"LIKE('a*c', 'abbbc')", ".T."},
            {"LIKE('a*c', 'abcd')", ".F."},
            {"LIKE('*', '')", ".T."},
            {"LIKE('abc', 'ABC')", ".F."},
            {"LIKE('[x]*', '[x]yz')", ".T."},
            {"LIKE('**b**', 'abc')", ".T."},
            {"LIKE(UPPER('*ёж*'), UPPER('ЁЖИК ЁЖ'))", ".T."},
            {"LIKE('*Ё*', UPPER('елка'))", ".F."},
            {"UPPER('ёлка ЇЄІЎҐ abc')", "\"ЁЛКА ЇЄІЎҐ ABC\""},
            {"LOWER('ЁЛКА ЇЄІЎҐ')", "\"ёлка їєіўґ\""},
            {"ATC('РОМ', pole3)", "7"},
            {"AT('РОМ', pole3)", "0"},
            {"PROPER('иван ИВАНОВ')", "\"Иван Иванов\""},
        });
        // Takes the pattern from a variable, so its text is not part of the expression itself.
        // "*Ш?А*" matches the ШКА in РОМАШКА once the field is in capitals.
        core::vars().declare_public(QStringLiteral("pat"), Value::text(QStringLiteral("*Ш?А*")));
        check({{"LIKE(pat, UPPER(pole3))", ".T."},
               {"LIKE(pat, pole3)", ".F."},
               {"LIKE('*\u4e2d*', pole3)", ".F."},
               {"LIKE('*ОО*', RTRIM(UPPER(LOWER(name))))", ".T."},
               {"UPPER(ALLTRIM(pole3)) + '|'", "\"ЗАО РОМАШКА|\""},
               {"LOWER(RTRIM(name))", "\"ромашка ооо\""},
               {"LTRIM(pole3)", "\"зао ромашка  \""},
               {"'ромашка' $ pole3", ".T."},
               {"'Ромашка' $ pole3", ".F."},
               {"'' $ pole3", ".F."},
               {"'\u4e2d' $ pole3", ".F."},
               {"'ООО ' $ name", ".T."},
               {"LIKE('* ', name)", ".T."},
               {"LIKE('*Ґ*', UPPER('ґ'))", ".T."}});
    }
}

// Trimming removes blanks only, so a leading tab stops ALLTRIM from reaching the blank behind it.
// OCCURS counts matches that don't overlap, hence 2 for 'aa' in 'aaaa'. RAT counts occurrences
// from the right but returns a position from the left.
TEST_F(Expressions, TextFunctions) {
    // PADC puts the odd fill character on the right: three asterisks around 'ab' split into one
    // and two. CHRTRAN drops characters that have no partner in the third argument, so 'b'
    // vanishes from 'abc'. STREXTRACT needs its closing mark unless the flag 2 is given. An
    // oversized REPLICATE is refused with error 11.
    check({
        {"ALLTRIM(CHR(9) + ' a ')", "\"\t a\""},
        {"LTRIM('  a ')", "\"a \""},
        {"RTRIM('  a ')", "\"  a\""},
        {"TRIM(' a ')", "\" a\""},
        {"ALLT('  a ')", "\"a\""},
        {"SUBS('abcdef', 2, 3)", "\"bcd\""},
        {"SUBSTR('abc', 2)", "\"bc\""},
        {"SUBSTR('abc', 5)", "\"\""},
        {"LEFT('abc', 5)", "\"abc\""},
        {"RIGHT('abc', 2)", "\"bc\""},
        {"LEN(note)", "7"},
        {"AT('a', 'banana', 2)", "4"},
        {"RAT('a', 'banana')", "6"},
        {"RAT('an', 'banana', 2)", "2"},
        {"ATC('aB', 'xAbyab', 2)", "5"},
        {"ATC('ЁЖ', 'еж ёж')", "4"},
        {"ATC('1', 'a1')", "2"},
        {"ATC('abc', 'ab')", "0"},
        {"STRTRAN('AbAB', 'ab', 'x', 1, -1, 1)", "\"xx\""},
        {"OCCURS('aa', 'aaaa')", "2"},
        {"STRTRAN('a.b.c', '.', '')", "\"abc\""},
        {"STRTRAN('aXbXc', 'X', '-', 2)", "\"aXb-c\""},
        {"CHRTRAN('abc', 'ab', 'x')", "\"xc\""},
        {"STREXTRACT('k=v;x=y', '=', ';')", "\"v\""},
        {"STREXTRACT('k=v;x=y', '=', ';', 2)", "\"\""},
        {"STREXTRACT('k=v;x=y', '=', ';', 2, 2)", "\"y\""},
        {"PADR('ab', 4) + '|'", "\"ab  |\""},
        {"PADL('ab', 4, '0')", "\"00ab\""},
        {"PADC('ab', 5, '*')", "\"*ab**\""},
        {"PADR('abcdef', 3)", "\"abc\""},
        {"PADR(12, 4)", "\"12  \""},
        {"REPLICATE('ab', 3)", "\"ababab\""},
        {"SPACE(3)", "\"   \""},
        {"CHR(192) + CHR(168)", "\"АЁ\""},
        {"ASC('Я')", "223"},
        {"ASC('')", "0"},
        {"CHR(256)", "!11"},
        {"ISDIGIT('1a')", ".T."},
        {"ISDIGIT('a1')", ".F."},
        {"ISALPHA('жук')", ".T."},
        {"ISALPHA('_a')", ".F."},
        {"STUFF('abcdef', 2, 3, 'XY')", "\"aXYef\""},
        {"UPPER(1)", "!11"},
        {"REPLICATE('x', 100000000)", "!11"},
    });
}

// STR defaults to a width of 10 without decimals and fills the field with asterisks if the number
// doesn't fit. ROUND rounds halves away from zero. 2.675 is stored slightly below its decimal
// value, yet must give 2.68, so plain scaling and rounding of the double is not enough.
TEST_F(Expressions, NumberAndConversionFunctions) {
    // MOD follows the sign of the divisor, like the % operator: for 7 and -3 the result is 7 - 9 =
    // -2. INT cuts toward zero, while FLOOR goes down. TRANSFORM takes the number of decimals from
    // the value, so summa shows two and price four.
    check({
        {"STR(12.5)", "\"        13\""},
        {"STR(summa, 10, 2)", "\"     12.50\""},
        {"STR(123456, 4)", "\"****\""},
        {"VAL('  -3.5x')", "-3.5"},
        {"VAL('1,5')", "1"},
        {"ROUND(2.675, 2)", "2.68"},
        {"ROUND(-2.5, 0)", "-3"},
        {"ROUND(1250, -2)", "1300"},
        {"INT(-2.7)", "-2"},
        {"CEILING(2.1)", "3"},
        {"FLOOR(-2.1)", "-3"},
        {"ABS(-4)", "4"},
        {"MOD(-7, 3)", "2"},
        {"MOD(7, -3)", "-2"},
        {"MIN(3, 1, 2)", "1"},
        {"MAX(dt, {^2020-01-01})", "2024-03-05"},
        {"MAX(1, 'a')", "!107"},
        {"TRANSFORM(summa)", "\"12.50\""},
        {"TRANSFORM(10/3)", "\"3.33\""},
        {"TRANSFORM(qty)", "\"3\""},
        {"TRANSFORM(price)", "\"2.5000\""},
        {"TRANSFORM(dt)", "\"05.03.2024\""},
        {"TRANSFORM(flag)", "\".T.\""},
        {"TRANSFORM(nul)", "\" \""},
        {"TRAN(1234.5, '9,999.99')", "\"1,234.50\""},
        {"TRANSFORM('abc', '@!')", "\"ABC\""},
        {"BETWEEN(5, 1, 5)", ".T."},
        {"BETWEEN(6, 1, 5)", ".F."},
        {"INLIST(2, 1, 2, 3)", ".T."},
        {"INLIST(4, 1, 2, 3)", ".F."},
        {"EVL(0, 9)", "9"},
        {"EVL(1, 9)", "1"},
    });
}

// Tabs and line ends count as blank along with spaces, but character 160 does not. The zero of a
// computed result counts like a literal zero: qty - 3 is empty because qty is 3.
TEST_F(Expressions, EmptyOfEachType) {
    check({
        {"EMPTY(blank)", ".T."},
        {"EMPTY(CHR(9) + CHR(13) + CHR(10) + ' ')", ".T."},
        {"EMPTY(CHR(160))", ".F."},
        {"EMPTY(name)", ".F."},
        {"EMPTY(0)", ".T."},
        {"EMPTY(summa)", ".F."},
        {"EMPTY({})", ".T."},
        {"EMPTY({/:})", ".T."},
        {"EMPTY(dt)", ".F."},
        {"EMPTY(.F.)", ".T."},
        {"EMPTY(flag)", ".F."},
        {"EMPTY(qty - 3)", ".T."},
        {"EMPTY(price - price)", ".T."},
        {"EMPTY('')", ".T."},
    });
}

// Invalid parts are treated differently: DATE(2023, 2, 29) raises error 11, while CTOD of an
// impossible date returns an empty one. Two-digit years split at 50, so 49 is 2049 and 50 is 1950.
// GOMONTH keeps within the month, taking January 31 to February 29. DOW counts from Sunday as 1.
TEST_F(Expressions, DatesAndTimes) {
    check({
        {"DATE()", "2024-06-15"},
        {"DATE(2024, 2, 29)", "2024-02-29"},
        {"DATE(2023, 2, 29)", "!11"},
        {"DATETIME()", "2024-06-15T09:08:07"},
        {"TIME()", "\"09:08:07\""},
        {"SECONDS()", "32887"},
        {"DTOC(dt)", "\"05.03.2024\""},
        {"DTOC({})", "\"\""},
        {"DTOC(dt, 1)", "\"20240305\""},
        {"DTOS({})", "\"        \""},
        {"TTOC(tm)", "\"05.03.2024 10:20:30\""},
        {"TTOC(tm, 1)", "\"20240305102030\""},
        {"TTOC({/:})", "\"\""},
        {"CTOD('31.01.2023')", "2023-01-31"},
        {"CTOD('31.02.2023')", "{}"},
        {"CTOD('01/02/49')", "2049-02-01"},
        {"CTOD('01.02.50')", "1950-02-01"},
        {"CTOD('01.02.2023 x')", "{}"},
        {"CTOT('31.01.2023 10:20')", "2023-01-31T10:20:00"},
        {"TTOD(tm)", "2024-03-05"},
        {"DTOT(dt)", "2024-03-05T00:00:00"},
        {"DAY(dt)", "5"},
        {"MONTH(dt)", "3"},
        {"YEAR(dt)", "2024"},
        {"YEAR({})", "0"},
        {"DOW({^2024-06-16})", "1"},
        {"DOW({^2024-06-15})", "7"},
        {"GOMONTH({^2024-01-31}, 1)", "2024-02-29"},
        {"GOMONTH({}, 1)", "{}"},
        {"{} < dt", ".T."},
        {"dt = {^2024-03-05}", ".T."},
        {"tm > dt", ".T."},
        {"DAY('x')", "!11"},
    });
    // The text forms are global and TearDown does not restore them, so a copy is kept and put back
    // at the end.
    core::TextForms saved = core::text_forms();
    // The mark changes how dates are written, but CTOD still reads one with dots.
    core::text_forms().date_mark = core::TextForms::DateMark::British;
    check({{"DTOC(dt)", "\"05/03/2024\""}, {"CTOD('05.03.2024')", "2024-03-05"}});
    core::set_text_forms(saved);
}

TEST_F(Expressions, EngineStateFunctions) {
    // The fake table returns these strings unchanged from its overrides. Nothing is filtered,
    // sorted or related by them.
    t.filter = QStringLiteral("qty > 1");
    t.tag = QStringLiteral("NAME");
    t.key = QStringLiteral("UPPER(name)");
    t.relation = QStringLiteral("korr");
    // Without an argument the functions describe the selected table T; a number picks an area and
    // a text picks an alias. Area 9 does not exist and gives 0, but an unknown alias gives error
    // 13, except in USED. VARTYPE is coarser than type_of: a memo is C and an integer N.
    check({
        {"RECNO()", "1"},
        {"RECCOUNT()", "1"},
        {"RECCOUNT('b')", "1"},
        {"RECNO(1)", "1"},
        {"RECNO(9)", "0"},
        {"RECNO('zz')", "!13"},
        {"EOF()", ".F."},
        {"BOF()", ".F."},
        {"DELETED()", ".F."},
        {"FOUND()", ".F."},
        {"ALIAS()", "\"T\""},
        {"ALIAS(1)", "\"B\""},
        {"DBF('b')", "\"/data/b.dbf\""},
        {"USED('b')", ".T."},
        {"USED('zz')", ".F."},
        {"FIELD(1)", "\"NAME\""},
        {"FIELD(2, 'b')", "\"CNT\""},
        {"FIELD(99)", "\"\""},
        {"FCOUNT()", "11"},
        {"FILTER()", "\"qty > 1\""},
        {"ORDER()", "\"NAME\""},
        {"KEY()", "\"UPPER(name)\""},
        {"TAG()", "\"NAME\""},
        {"RELATION(1)", "\"korr\""},
        {"TARGET(1)", "\"B\""},
        {"RELATION(2)", "\"\""},
        {"EVALUATE('qty + 1')", "4"},
        {"EVALUATE('b.korr')", "\"60.1      \""},
        {"EVALUATE('1 +')", "!10"},
        {"VARTYPE(note)", "\"C\""},
        {"VARTYPE(nul)", "\"X\""},
        {"VARTYPE(nul, .T.)", "\"N\""},
        {"VARTYPE(dt)", "\"D\""},
        {"VARTYPE(qty)", "\"N\""},
        {"VARTYPE(price)", "\"Y\""},
    });
    // A bare name follows the table the expression is evaluated for.
    EXPECT_EQ(Expr::parse(QStringLiteral("cnt")).eval(&s, &b).as_double(), 7);
    EXPECT_EQ(Expr::parse(QStringLiteral("RECCOUNT()")).eval(&s, &b).as_double(), 1);
    // Without tables, engine state reads as empty.
    EXPECT_EQ(Expr::parse(QStringLiteral("RECNO()")).eval(nullptr).as_double(), 0);
}

// Both kinds of slash separate folders, and ADDBS adds the kind the path already uses. An
// extension is looked for in the file name only, so the dot in '/a/b.x/c' does not count. JUSTSTEM
// cuts at the last dot and leaves "c.tar".
TEST_F(Expressions, PathFunctions) {
    // AD_SOURCE_DIR is joined to its neighbours by the compiler, so the build must define it as a
    // string literal. The file case needs CMakeLists.txt in that folder; the folder itself does
    // not count as a file.
    check({
        {"JUSTPATH('/a/b/c.dbf')", "\"/a/b\""},
        {"JUSTPATH('c:\\a\\c.dbf')", "\"c:\\a\""},
        {"JUSTPATH('c.dbf')", "\"\""},
        {"JUSTFNAME('/a/b/c.dbf')", "\"c.dbf\""},
        {"JUSTEXT('/a/b.x/c.dbf')", "\"dbf\""},
        {"JUSTEXT('/a/b.x/c')", "\"\""},
        {"JUSTSTEM('/a/b/c.tar.gz')", "\"c.tar\""},
        {"ADDBS('/a/b')", "\"/a/b/\""},
        {"ADDBS('c:\\a')", "\"c:\\a\\\""},
        {"ADDBS('/a/')", "\"/a/\""},
        {"FILE('" AD_SOURCE_DIR "/CMakeLists.txt')", ".T."},
        {"FILE('/no/such/file')", ".F."},
        {"FILE('" AD_SOURCE_DIR "')", ".F."},
        {"FILE('q:\\nomap\\x.dbf')", ".F."},
    });
}

TEST_F(Expressions, IifEvaluatesOnlyTheChosenBranch) {
    int calls = 0;
    // Counts its calls to reveal whether an operand was evaluated. Without arguments it returns
    // true, so it can serve as a condition. It holds a reference to the local counter and must be
    // unregistered before the test returns.
    register_function(QStringLiteral("counted"), [&](const std::vector<Value>& a) {
        ++calls;
        return a.empty() ? Value::logical(true) : a[0];
    });
    // The unchosen branch may even contain a division by zero: qty is 3, so 1 / 0 is skipped and
    // the result is 2.
    check({{"IIF(qty = 3, 'yes', counted('no'))", "\"yes\""}, {"IIF(qty = 4, 1 / 0, 2)", "2"}});
    EXPECT_EQ(calls, 0);
    // AND and OR stop at the first operand that decides, left to right.
    EXPECT_FALSE(Expr::parse(QStringLiteral("qty = 4 AND counted()")).test(&s));
    EXPECT_TRUE(Expr::parse(QStringLiteral("qty = 3 OR counted()")).test(&s));
    EXPECT_EQ(calls, 0);
    // A true left side does not decide an AND, so the function runs here, and exactly once.
    EXPECT_TRUE(Expr::parse(QStringLiteral("qty = 3 AND counted()")).test(&s));
    EXPECT_EQ(calls, 1);
    unregister_function(QStringLiteral("counted"));
}

TEST_F(Expressions, ProgramFunctionsAndMembers) {
    // The last argument describes the function. It lets type_of report C, and a call without
    // arguments is refused with error 11 before the body runs; at(0) on the empty list would throw
    // an exception that run does not catch.
    register_function(QStringLiteral("Revers"),
                      [](const std::vector<Value>& a) {
                          QString s = a.at(0).as_string();
                          std::reverse(s.begin(), s.end());
                          return Value::text(s);
                      },
                      {true, 'C', 1, 3});
    check({{"Revers('abc') + 'd'", "\"cbad\""}, {"REVERS(ALLTRIM(b.korr))", "\"1.06\""}, {"revers()", "!11"}});
    EXPECT_EQ(type_of(QStringLiteral("Revers(name)"), &s), QStringLiteral("C"));
    EXPECT_EQ(type_of(QStringLiteral("Revers()"), &s), QStringLiteral("U"));
    EXPECT_TRUE(Expr::parse(QStringLiteral("Revers(name)")).deterministic());

    int draws = 0;
    QStringList seen;
    // args is null for a plain member such as frm.caption and points to the argument list for a
    // call. Recording the path shows how the dotted name was split.
    set_member_resolver([&](const QStringList& path, const std::vector<Value>* args) {
        seen = path;
        if (path.value(0) == u"nowin")
            throw core::Error(core::err::var_not_found, QStringLiteral("Object is not found."));
        if (args) {
            ++draws;
            return Value::logical(true);
        }
        return Value::text(QStringLiteral("caption"));
    });
    // A call through two objects, with arguments that need the current table. The left side holds
    // for the test row, so AND goes on to the call.
    const QString cond = QStringLiteral("qty = 3 AND tkname1.ponstatus1.drawstatus(RECNO(), RECCOUNT(), 'T', '', 0)");
    EXPECT_TRUE(Expr::parse(cond).test(&s));
    EXPECT_EQ(draws, 1);
    EXPECT_EQ(seen, QStringList({"tkname1", "ponstatus1", "drawstatus"}));
    // TYPE never runs the progress call, yet knows the condition is logical.
    EXPECT_EQ(type_of(cond, &s), QStringLiteral("L"));
    EXPECT_EQ(draws, 1);
    // The result of a member call may change from one evaluation to the next, so it makes the
    // whole condition non-deterministic.
    EXPECT_FALSE(Expr::parse(cond).deterministic());
    check({{"frm.caption", "\"caption\""}, {"nowin.x(1)", "!12"}});
    // Without a resolver the part before the dot is taken for an alias, and frm.caption fails with
    // 13. The resolver refers to local variables, so it has to go before the test ends.
    set_member_resolver(nullptr);
    check({{"frm.caption", "!13"}});
    unregister_function(QStringLiteral("Revers"));
}

// type_of reports a text that can't be parsed, resolved or typed as U and does not throw. It keeps
// finer types than VARTYPE, such as M and I, and uses the declared type of a null field. IIF takes
// the type of its first branch, even if the second differs.
TEST_F(Expressions, TypeOfValidAndInvalidTexts) {
    struct T {
        const char* text;
        const char* want;
    } cases[] = {
        {"name", "C"},
        {"note", "M"},
        {"summa", "N"},
        {"qty", "I"},
        {"price", "Y"},
        {"dt", "D"},
        {"tm", "T"},
        {"flag", "L"},
        {"nul", "N"},
        {"x", "N"},
        {"m.name", "C"},
        {"b.korr", "C"},
        {"b->cnt", "N"},
        {"qty > 1 AND LIKE('*a*', UPPER(name))", "L"},
        {"TYPE('x')", "C"},
        {"IIF(flag, 1, 2)", "N"},
        {"IIF(flag, 1, 'a')", "N"},
        {"EVALUATE('dt')", "D"},
        {"dt - 1", "D"},
        {"dt - dt", "N"},
        {"{^2024-01-01}", "D"},
        {"name = 1", "U"},
        {"1 +", "U"},
        {"nosuch", "U"},
        {"zz.korr", "U"},
        {"b.nosuch", "U"},
        {"UPPER(qty)", "U"},
        {"nosuchfn()", "U"},
        {"flag AND 1", "U"},
        {"dt + dt", "U"},
        {"", "U"},
        {"'abc", "U"},
        {"SUBSTR('a')", "U"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(type_of(QString::fromUtf8(c.text), &s).toStdString(), std::string(c.want)) << c.text;
    // Unqualified names resolve against the given table.
    EXPECT_EQ(type_of(QStringLiteral("korr = '60'"), &s, &b), QStringLiteral("L"));
    // KORR belongs to B, but T is selected, so the bare name resolves only when B is passed along.
    EXPECT_EQ(type_of(QStringLiteral("korr = '60'"), &s), QStringLiteral("U"));
    // From inside an expression too.
    check({{"TYPE('summa > 1') = 'L'", ".T."}, {"TYPE('1 +')", "\"U\""}});
}

TEST_F(Expressions, AnotherTableInTheSamePlaceIsNotMistaken) {
    // A cursor closed and another opened at the same address with the same stamp.
    std::optional<test::FakeTable> slot;
    // The optional keeps its table inside itself, so the second emplace destroys the first table
    // and builds the next at the same address.
    slot.emplace(QStringLiteral("C"), std::vector<test::FakeField>{{"A", 'N', 5, 0}, {"B", 'N', 5, 0}});
    slot->stamp = 7;
    slot->add({Value::number(1), Value::number(2)});
    // Parsed once and used for both tables, so anything it remembers about field positions from
    // the first evaluation is put to the test in the second.
    Expr e = Expr::parse(QStringLiteral("b"));
    EXPECT_EQ(e.eval(&s, &*slot).as_double(), 2);
    // The fields change places while alias, address and stamp stay the same. Field B moves from
    // index 1 to index 0, so a remembered index would read 4 where 3 is right.
    slot.emplace(QStringLiteral("C"), std::vector<test::FakeField>{{"B", 'N', 5, 0}, {"A", 'N', 5, 0}});
    slot->stamp = 7;
    slot->add({Value::number(3), Value::number(4)});
    EXPECT_EQ(e.eval(&s, &*slot).as_double(), 3);
}

// Parsing already computes parts that depend on neither data nor session. The root is then a plain
// literal, which shows that no function or operator is left to evaluate.
TEST_F(Expressions, ConstantsAreFoldedOnce) {
    Expr e = Expr::parse(QStringLiteral("UPPER('ab') + 'c'"));
    EXPECT_EQ(e.root().kind, NodeKind::Literal);
    EXPECT_EQ(e.root().value.as_string(), QStringLiteral("ABc"));
    // Text comparisons follow the session, so they stay.
    EXPECT_EQ(Expr::parse(QStringLiteral("'a' = 'A'")).root().kind, NodeKind::Binary);
    // A constant error waits until it is evaluated.
    EXPECT_EQ(Expr::parse(QStringLiteral("IIF(.T., 1, 1/0)")).eval(nullptr).as_double(), 1);
}

TEST_F(Expressions, EvaluateNestingIsBounded) {
    // The variable holds an expression that evaluates the variable again, so only a depth limit
    // can end it. The limit shows up as error 1306, and as U from type_of.
    core::vars().declare_public(QStringLiteral("loop"), Value::text(QStringLiteral("EVALUATE(loop)")));
    EXPECT_EQ(run("EVALUATE(loop)").toStdString(), "!1306");
    EXPECT_EQ(type_of(QStringLiteral("EVALUATE(loop)"), &s), QStringLiteral("U"));
    // Nesting in the parser is limited as well. The brackets are unclosed, but the depth error
    // 1306 comes before the syntax error 10 that "(1" gives.
    std::string deep(5000, '(');
    EXPECT_EQ(run(deep.c_str()).toStdString(), "!1306");
}

TEST(Literal, TextsReadBackUnchanged) {
    const QString texts[] = {
        QString(),
        QStringLiteral("plain"),
        QStringLiteral("it's"),
        QStringLiteral("say \"hi\" it's"),
        QStringLiteral("a'b\"c"),
        QStringLiteral("]"),
        QStringLiteral("'\"]"),
        QStringLiteral("a'b\"c]d[e"),
        QStringLiteral("]]''\"\"[["),
        QStringLiteral("Ромашка 'ООО' \"ЗАО\" [1] и ]"),
        QStringLiteral("\r\n\t"),
    };
    // Evaluates without a session, so the literal must carry the whole value by itself.
    for (const QString& t : texts) {
        QString lit = literal(t);
        Value v = Expr::parse(lit).eval(nullptr);
        EXPECT_EQ(v.as_string(), t) << lit.toStdString();
    }
    // The delimiter depends on the content: an apostrophe calls for double quotes, and both quotes
    // together call for square brackets.
    EXPECT_EQ(literal(QStringLiteral("it's")), QStringLiteral("\"it's\""));
    EXPECT_EQ(literal(QStringLiteral("a'b\"c")), QStringLiteral("[a'b\"c]"));
    // With both quotes and a closing bracket no single delimiter will do, so the text is split
    // into ['"] and ']' and joined by a plus.
    EXPECT_EQ(literal(QStringLiteral("'\"]")), QStringLiteral("['\"]+']'"));
    // Inside a condition the value stays a value.
    QString cond = QStringLiteral("name = ") + literal(QStringLiteral("x' OR .T. OR '"));
    // The quoted text contains OR. Had it ended the literal early, the root would be an OR instead
    // of the comparison.
    EXPECT_EQ(Expr::parse(cond).root().op, Op::Eq);
}

// Numbers must come back exactly, not nearly: one third has to be written with enough digits to
// give the same double again.
TEST(Literal, OtherValuesReadBackEqual) {
    const Value values[] = {
        Value::number(0.1),      Value::number(-12.345),
        Value::number(1e20),     Value::number(1.0 / 3.0),
        Value::integer(-7),      Value::date(QDate(2024, 3, 5)),
        Value::empty_date(),     Value::datetime(QDateTime(QDate(2024, 3, 5), QTime(1, 2, 3))),
        Value::empty_datetime(), Value::logical(true),
        Value::logical(false),   Value::currency(12.3456),
    };
    for (const Value& v : values) {
        QString lit = literal(v);
        Value back = Expr::parse(lit).eval(nullptr);
        // Numeric values are compared by amount alone, so their kind and width need not survive
        // the trip. Other values must be the same in full.
        if (v.is_numeric())
            EXPECT_EQ(back.as_double(), v.as_double()) << lit.toStdString();
        else
            EXPECT_TRUE(back.same_as(v)) << lit.toStdString();
    }
    EXPECT_EQ(literal(Value::date(QDate(2024, 3, 5))), QStringLiteral("{^2024.3.5}"));
    // A default value is null, and its literal must parse back to a null.
    EXPECT_TRUE(Expr::parse(literal(Value())).eval(nullptr).is_null());
}

}  // namespace
