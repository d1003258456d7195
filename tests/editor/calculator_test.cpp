// The calculator: what it writes for a selection, and what it refuses.
#include "text_tools_fixture.h"

#include "editor/calculator.h"
#include "editor/editor_forms.h"
#include "shell/vtxt_dialogs.h"

namespace {

using editor::CalcStyle;

TEST(Calculator, WritesTheResultAfterTheExpression) {
    struct Case {
        const char* selection;
        CalcStyle style;
        const char* written;
    } cases[] = {
        {"2,5*3", CalcStyle::table, "2.5*3 = 7.5000 "},  // a decimal comma becomes a point
        {" 10/4 ", CalcStyle::table, "10/4 = 2.5000 "},
        {"2+3", CalcStyle::result, "2+3 = 5.0000 "},
        {"-1/3", CalcStyle::table, "-1/3 = -0.3333 "},
        {"2 > 1 OR .F.", CalcStyle::record, nullptr},  // a logical value is no number
        {"ABS(-2)+INT(7,5)", CalcStyle::table, "ABS(-2)+INT(7.5) = 9.0000 "},
        {"MOD(7,3)", CalcStyle::table, nullptr},  // its comma became a point
        // A date difference: DATE's commas stay; the weekend days from the date after the minus.
        {"DATE(2024,1,8)-DATE(2024,1,1)", CalcStyle::table,
         "DATE(2024,1,8)-DATE(2024,1,1) = 7 \r выходных дней в промежутке 2"},
        {"DATE(2024,1,20)-DATE(2024,1,1)", CalcStyle::result,
         "DATE(2024,1,20)-DATE(2024,1,1) = 19 \r выходных дней в промежутке          4"},
        {"DATE(2024,1,1)-DATE(2024,1,8)", CalcStyle::table,
         "DATE(2024,1,1)-DATE(2024,1,8) = -7 \r выходных дней в промежутке 0"},
        {"DATE(2024,1,1)+10", CalcStyle::table, "DATE(2024,1,1)+10 = 11.01.2024 \r выходных дней в промежутке 0"},
        // The record editor: the date path only for a text beginning with DATE, and no weekend line.
        {"DATE(2024,1,8)-DATE(2024,1,1)", CalcStyle::record, "DATE(2024,1,8)-DATE(2024,1,1) = 7 "},
        {" DATE(2024,1,8)-DATE(2024,1,1)", CalcStyle::record, "DATE(2024,1,8)-DATE(2024,1,1) = 7.0000 "},
    };
    for (const Case& c : cases) {
        const QString sel = QString::fromUtf8(c.selection);
        if (!c.written) {
            EXPECT_THROW(editor::calculate_text(sel, c.style), core::Error) << c.selection;
            continue;
        }
        const editor::Calculation r = editor::calculate_text(sel, c.style);
        EXPECT_EQ(r.written, QString::fromUtf8(c.written)) << c.selection;
        const qsizetype end = r.written.contains(u'\r') ? r.written.indexOf(u'\r') - 1 : r.written.size() - 1;
        EXPECT_EQ(r.selected, end) << c.selection;
    }
}

TEST(Calculator, RefusesAnythingButNumbersDatesAndItsFunctions) {
    core::vars().declare_public(QStringLiteral("secret"), core::Value::number(1));
    for (const char* text : {"", "   ", "pole1 + 1", "m.secret", "secret", "t_trud.cod", "FILE('/etc/passwd')",
                             "EVALUATE('1+1')", "LEN(SPACE(3))", "auditmain.caption", "arr[1]", "1 +", "DBF()"})
        EXPECT_THROW(editor::evaluate_restricted(QString::fromUtf8(text)), core::Error) << text;
    EXPECT_EQ(editor::evaluate_restricted(QStringLiteral("YEAR(GOMONTH(CTOD('31.01.2024'), 1))")).as_double(), 2024);
    EXPECT_EQ(editor::weekend_days(QDate(2024, 1, 6), 1), 1);  // a Saturday alone
    EXPECT_EQ(editor::weekend_days(QDate(2024, 1, 1), 700), 200);
    core::vars().clear_for_tests();
}

class CalculatorTool : public tools_test::ToolsTest {};

TEST_F(CalculatorTool, ReplacesTheSelectionAndSelectsTheResult) {
    select(QStringLiteral("итого 2,5*3 руб"), QStringLiteral("2,5*3"));
    editor::calculate(host);
    EXPECT_EQ(host.box->text(), QStringLiteral("итого 2.5*3 = 7.5000  руб"));
    EXPECT_EQ(host.box->sel_start(), 6);
    EXPECT_EQ(host.box->selected_text(), QStringLiteral("2.5*3 = 7.5000"));
    EXPECT_EQ(host.window->get(QStringLiteral("assele")).as_double(), 14);
    EXPECT_EQ(host.window->get(QStringLiteral("exp")).as_double(), 6);

    // Refused text is reported and left as it was.
    select(QStringLiteral("a FILE('x') b"), QStringLiteral("FILE('x')"));
    editor::calculate(host);
    EXPECT_EQ(host.box->text(), QStringLiteral("a FILE('x') b"));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(QStringLiteral("FILE")));
}

}  // namespace

// The text boxes' calculator is this one once the editors are registered:
// its functions work there, and what it refuses is refused there too.
TEST(Calculator, IsTheTextBoxesCalculator) {
    editor::register_editor_forms();
    EXPECT_EQ(shell::calculate(QStringLiteral("ROUND(10/3, 2) + ABS(-1)")).number, 4.33);
    const shell::Calculated refused = shell::calculate(QStringLiteral("FILE('x')"));
    EXPECT_FALSE(refused.number);
    EXPECT_FALSE(refused.problem.isEmpty());
    EXPECT_FALSE(shell::calculate(QStringLiteral("'текст'")).number) << "a text is no number";
}
