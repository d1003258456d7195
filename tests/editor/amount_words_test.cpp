// Amounts in words by both methods.
#include "text_tools_fixture.h"

#include "editor/amount_words.h"

namespace {

// Blanks between digits are skipped, and a comma or dot starts the kopecks, which are written with
// two digits: 1,1 is 10 kopecks. Longer fractions round, with a carry into the roubles: 999,995
// becomes 1000,00. Without a digit before the separator, or with a sign or letter, the amount is
// refused.
TEST(AmountWords, RoublesAndKopecks) {
    struct Case {
        const char* amount;
        const char* words;  // nullptr: refused
    } cases[] = {
        {"1234,56", "Одна тысяча двести тридцать четыре рубля 56 копеек"},
        {"1 234,56", "Одна тысяча двести тридцать четыре рубля 56 копеек"},
        {"0,05", "Ноль рублей 05 копеек"},
        {"0", "Ноль рублей 00 копеек"},
        {"21000", "Двадцать одна тысяча рублей 00 копеек"},
        {"101,01", "Сто один рубль 01 копейка"},
        {"1000001", "Один миллион один рубль 00 копеек"},
        {"14.04", "Четырнадцать рублей 04 копейки"},
        {"1000000.1", "Один миллион рублей 10 копеек"},
        {"11000000", "Одиннадцать миллионов рублей 00 копеек"},
        {"1,1", "Один рубль 10 копеек"},
        {"22 002 310", "Двадцать два миллиона две тысячи триста десять рублей 00 копеек"},
        {"2000000000", "Два миллиарда рублей 00 копеек"},
        {"113,12", "Сто тринадцать рублей 12 копеек"},
        {"2,345", "Два рубля 35 копеек"},  // more decimals round to whole kopecks
        {"999,995", "Одна тысяча рублей 00 копеек"},
        {"", nullptr},
        {"abc", nullptr},
        {",50", nullptr},
        {"-5", nullptr},
        {"12a", nullptr},
        {"1000000000000000000000000000000000000", nullptr},  // 37 digits
    };
    for (const Case& c : cases) {
        const QString a = QString::fromUtf8(c.amount);
        if (c.words)
            EXPECT_EQ(editor::amount_in_words_rub(a), QString::fromUtf8(c.words)) << c.amount;
        else
            EXPECT_THROW(editor::amount_in_words_rub(a), core::Error) << c.amount;
    }
}

// Text without a leading number counts as zero here and is not refused. The listed values agree
// with rounding to two decimals and then cutting to whole roubles: 12.999 becomes 13.00 and gives
// 13, while 12.99 gives 12. The sign is dropped, the words end in a blank, and 16 digits are
// refused while 15 pass.
TEST(AmountWords, NumberTables) {
    struct Case {
        const char* amount;
        const char* words;  // nullptr: refused
    } cases[] = {
        {"1234.56", "одна тысяча двести тридцать четыре белорусских рубля "},
        {"1 234,56", "один белорусский рубль "},  // reading stops at the blank
        {"0,05", "нуль белорусских рублей "},  // and at the comma
        {"1", "один белорусский рубль "},
        {"21000", "двадцать одна тысяча белорусских рублей "},
        {"2000000000", "два мильярда белорусских рублей "},
        {"0", "нуль белорусских рублей "},
        {"12.999", "тринадцать белорусских рублей "},
        {"12.99", "двенадцать белорусских рублей "},
        {"12,56", "двенадцать белорусских рублей "},
        {"-5", "пять белорусских рублей "},
        {"текст", "нуль белорусских рублей "},
        {"1000001", "один миллион один белорусский рубль "},
        {"1000", "одна тысяча белорусских рублей "},
        {"312000000000000", "триста двенадцать триллионов белорусских рублей "},
        {"1000000000000000", nullptr},
    };
    for (const Case& c : cases) {
        const QString a = QString::fromUtf8(c.amount);
        if (c.words)
            EXPECT_EQ(editor::amount_in_words_byn(a), QString::fromUtf8(c.words)) << c.amount;
        else
            EXPECT_THROW(editor::amount_in_words_byn(a), core::Error) << c.amount;
    }
}

// GoogleTest does not let TEST and TEST_F share a suite name, so the test with a fixture gets a
// class of its own.
class AmountWordsTool : public tools_test::ToolsTest {};

TEST_F(AmountWordsTool, WritesTheWordsAfterTheTrimmedSelection) {
    // The selection ends in a blank, which the tool drops before adding one blank and the words.
    // That is why the words run straight into the following text. exp keeps the selection
    // untrimmed, and assele becomes the length of the whole new piece, amount included.
    select(QStringLiteral("сумма 1 234,56 итог"), QStringLiteral("1 234,56 "));
    editor::amount_in_words(host);
    const QString words = QStringLiteral("1 234,56 Одна тысяча двести тридцать четыре рубля 56 копеек");
    EXPECT_EQ(host.box->text(), QStringLiteral("сумма ") + words + QStringLiteral("итог"));
    EXPECT_EQ(host.window->get(QStringLiteral("assele")).as_double(), words.size());
    EXPECT_EQ(host.window->get(QStringLiteral("exp")).as_string(), QStringLiteral("1 234,56 "));

    select(QStringLiteral("12.999"), QStringLiteral("12.999"));
    editor::amount_in_words_by_tables(host);
    EXPECT_EQ(host.box->text(), QStringLiteral("12.999 тринадцать белорусских рублей "));

    // With nothing selected there is no amount, so the text stays as it was and an error is
    // reported.
    select(QStringLiteral("нет суммы"), QString());
    editor::amount_in_words(host);
    EXPECT_EQ(host.box->text(), QStringLiteral("нет суммы"));
    EXPECT_EQ(errors.size(), 1);
}

}  // namespace
