/*
 * Checks what report expressions print and which texts they refuse. Each test passes a text
 * through the fixture's print, which evaluates it against a fresh session, the cursor plan2 if
 * there is one, and a pair of page numbers. A failure comes back as a marker string, so results
 * and refusals are compared alike.
 */
#include "report/report_expression.h"

#include "core/vars.h"
#include "tables/session.h"

#include <QDateTime>
#include <gtest/gtest.h>

namespace {

using report::PageNumbers;
using report::ReportExpression;

struct ReportExpressionTest : ::testing::Test {
    tables::Session& s = tables::new_session();
    ~ReportExpressionTest() override { tables::release_session(s.id()); }

    // The default pair is what _PAGENO and _PAGETOTAL give: page 3 of 9. The expression is built
    // outside the try because bad text does not throw there; it is kept as an error, and printed
    // throws it.
    QString print(const QString& text, PageNumbers pages = {3, 9}) {
        ReportExpression e(text);
        try {
            return e.printed(&s, s.cursor(QStringLiteral("plan2")), pages);
        } catch (const core::Error&) {
            return QStringLiteral("<failed>");
        }
    }
};

TEST_F(ReportExpressionTest, EveryFieldTypePrintsAndNumbersKeepTheirDecimals) {
    auto& c = s.create_cursor(QStringLiteral("plan2"), {{QStringLiteral("n"), 'N', 12, 2},
                                                        {QStringLiteral("i"), 'I'},
                                                        {QStringLiteral("y"), 'Y'},
                                                        {QStringLiteral("t"), 'T'},
                                                        {QStringLiteral("d"), 'D'},
                                                        {QStringLiteral("l"), 'L'},
                                                        {QStringLiteral("m"), 'M'},
                                                        {QStringLiteral("c"), 'C', 10}});
    c.append({core::Value::number(12.5, 12, 2), core::Value::integer(7), core::Value::currency(3.25),
              core::Value::datetime(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9))),
              core::Value::date(QDate(2024, 3, 5)), core::Value::logical(true),
              core::Value::memo(QStringLiteral("длинный текст")), core::Value::text(QStringLiteral("abc"))});
    // The blanks on both sides are there for ALLTRIM to remove.
    core::vars().declare_public(QStringLiteral("repFooter"), core::Value::text(QStringLiteral("  итог  ")));
    struct Case {
        const char* expr;
        const char* printed;
    };
    // Printing follows the field's type, not the shortest form: 12.5 in a field with two decimals
    // gives 12.50, currency shows four decimals, and a text of 3 letters in a field of 10 keeps
    // its 7 blanks.
    const Case cases[] = {
        {"plan2.n", "12.50"},
        {"plan2.i", "7"},
        {"plan2.y", "3.2500"},
        {"plan2.t", "05.03.2024 14:07:09"},
        {"plan2.d", "05.03.2024"},
        {"plan2.l", ".T."},
        {"IIF(plan2.l,\"+\",\"-\")", "+"},
        {"plan2.m", "длинный текст"},
        {"plan2.c", "abc       "},
        {"'Итоги \"за\" год'", "Итоги \"за\" год"},
        {"[it's]", "it's"},
        {"ALLTRIM(repFooter)", "итог"},
        {"_PAGENO", "3"},
        {"\"Стр. \"+ALLTRIM(STR(_PAGENO))+\" из \"+ALLTRIM(STR(_PAGETOTAL))", "Стр. 3 из 9"},
    };
    for (const Case& k : cases) EXPECT_EQ(print(QString::fromUtf8(k.expr)), QString::fromUtf8(k.printed)) << k.expr;
    // The current time can't be compared, only its length: 10 for the date, a blank and 8 for the
    // time.
    EXPECT_EQ(print("ttoc(DATETIME())").size(), 19);
}

TEST_F(ReportExpressionTest, AnythingBeyondReadingValuesIsRefused) {
    // Functions outside the permitted set, procedures, member chains, commands, empty text and an
    // unfinished sum are refused when the expression is built, before anything is evaluated.
    for (const char* text : {"FILE(\"/etc/passwd\")", "EVALUATE(\"1+1\")", "TYPE(\"x\")", "CREATEOBJECT(\"x\")",
                             "my_procedure(1)", "frm.member.value", "DO prog", "", "1 +"}) {
        ReportExpression e(QString::fromUtf8(text));
        EXPECT_FALSE(e.ok()) << text;
        EXPECT_FALSE(e.error().isEmpty()) << text;
        EXPECT_EQ(print(QString::fromUtf8(text)), "<failed>") << text;
    }
    // A qualified name of a table that is not open never falls back to a window's member.
    EXPECT_EQ(print("_screen.caption"), "<failed>");
}

}  // namespace
