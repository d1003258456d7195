// The IAS 7 line items as data: every page's rows, the characters that reach
// the journals, and the classification value.

#include "core/codepage.h"
#include "ifrs/line_items.h"
#include "ifrs/reference_texts.h"
#include "line_items_fixture.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using ifrs::line_item;

// The table hands out string views; this makes an owned QString that the tests can cut with mid,
// print with toStdString and pass on.
QString s(QStringView v) { return v.toString(); }

TEST(LineItems, EachPageHasItsRowsWithTheGivenValueLengths) {
    // Indexed by page - 1; the three counts add up to the 59 checked after the loop.
    const int expected[] = {20, 23, 16};
    int all = 0;
    for (int page = 1; page <= 3; ++page) {
        const auto items = ifrs::page_items(page);
        ASSERT_EQ(int(items.size()), expected[page - 1]) << page;
        std::set<QString> values, boxes;
        // Rows count from 1 within their page, so items[0] must carry row 1.
        for (size_t i = 0; i < items.size(); ++i) {
            const line_item& it = items[i];
            EXPECT_EQ(it.row, int(i) + 1);
            const QString v = ifrs::classification_value(it);
            // The lengths given for the rows check the copy of every caption and text.
            if (it.length >= 0) {
                // A negative length means that none is given for the row. The size covers the
                // whole value, with the "#" between caption and text.
                EXPECT_EQ(v.size(), it.length) << v.toStdString();
            }
            EXPECT_EQ(v.count(u'#'), 1);
            EXPECT_FALSE(v.contains(u'"'));
            values.insert(v);
            // mid(7) cuts off the seven letters of "Command", so "Command13" gives 13. A name
            // without a number there gives 0, which fails the check for an odd number.
            boxes.insert(s(it.box));
            // The execute button is numbered one above its paragraph button.
            const int p = s(it.paragraph).mid(7).toInt(), e = s(it.execute).mid(7).toInt();
            EXPECT_EQ(p % 2, 1) << s(it.paragraph).toStdString();
            EXPECT_EQ(e, p + 1);
            EXPECT_TRUE(ifrs::has_text(s(it.reference))) << s(it.reference).toStdString();
            // Compares addresses, not contents: the lookup must return the very element that
            // page_items shows, not an equal copy.
            EXPECT_EQ(ifrs::find_line_item(page, it.execute), &it);
        }
        // A set drops duplicates, so a size below the number of rows means that two rows of the
        // page share a value.
        EXPECT_EQ(values.size(), items.size()) << "every value of a page differs";
        EXPECT_EQ(boxes.size(), items.size());
        all += int(items.size());
    }
    EXPECT_EQ(all, 59);
    // Together with the sum over the pages this shows that the whole table holds no row outside
    // pages 1 to 3.
    EXPECT_EQ(ifrs::line_items().size(), 59u);
}

// The program's table against the one written from the item tables: every
// control, caption, text and value length, letter for letter.
TEST(LineItems, MatchTheWrittenDownItemsLetterForLetter) {
    const std::vector<ifrs_test::expected_line_item> items = ifrs_test::expected_line_items();
    // The loop below walks the fixture only, so a row that the program has beyond it shows up just
    // here, as a differing count.
    ASSERT_EQ(items.size(), ifrs::line_items().size());
    for (const ifrs_test::expected_line_item& e : items) {
        // The page is part of the key because button names repeat: Command2 stands on page 1 and
        // on page 3.
        const line_item* it = ifrs::find_line_item(e.page, e.execute);
        ASSERT_TRUE(it) << e.execute.toStdString() << " page " << e.page;
        const std::string where = e.execute.toStdString() + " page " + std::to_string(e.page);
        EXPECT_EQ(s(it->box), e.box) << where;
        EXPECT_EQ(s(it->paragraph), e.paragraph) << where;
        EXPECT_EQ(s(it->caption), e.caption) << where;
        EXPECT_EQ(s(it->text), e.text) << where;
        // The fixture joins caption and text without trimming, while classification_value trims
        // both. The two agree only if neither part has outer blanks in the tables.
        EXPECT_EQ(ifrs::classification_value(*it), e.value()) << where;
        // Rows without a given length must say so in both tables, with -1.
        EXPECT_EQ(it->length, e.length) << where;
    }
}

// Values whose characters are easy to get wrong.
TEST(LineItems, ValuesKeepTheirLettersBlanksAndTypos) {
    struct Case {
        int page;
        const char* execute;
        const char* value_start;  // the whole caption and "#"
        const char* inside;  // a piece of the text
    };
    // The misspellings and uneven blanks are part of the data: "(7.16 d)" and "(7.16d)" are two
    // different captions. Correcting one here or in the program's table alone makes the test fail.
    const Case cases[] = {
        {1, "Command2", "(7.14а)#", "товаров и оказания услуг"},
        {1, "Command14", "(7.14с)#", "Платежи поставщикам"},
        {1, "Command20", "(7.14e)#", "аннутитеты и другие преимуществ"},
        {1, "Command26", "(7.31)#", "класифицированные"},
        {1, "Command32", "(7.10,7.50d)#", "Поступления от роялти, сборов"},
        {1, "Command38", "(7.14f,7.35)#", "классифицируется"},
        {2, "Command4", "(7.16 d)#", "организаций, классифицированных"},
        {2, "Command6", "(7.16d)#", "совместных"},
        {2, "Command8", "(7.16b)#", "основных средств"},
        {2, "Command18", "(7.16c)#", "совместныз"},
        {2, "Command26", "(IAS 20.28)#", "субсидий,классифицированных"},
        {2, "Command28", "(7.16f)#", "погащения"},
        {2, "Command30", "(7.16h)#", "своп- контрактов"},
        {2, "Command36", "(7.16q)#", "контктам"},
        {2, "Command40", "(7.35,7.14 f)#", "Подоходные налоги,уплаченные (возврат),"},
        {2, "Command44", "(7.31)#", "Полученные проценты"},
        {3, "Command2", "(7.42а,b)#", "потери котроля"},
        {3, "Command14", "(7.42a,b)#", "потери котроля"},
        {3, "Command34", "(7.31)#", "Дивиденды,уплаченные, классифицируется"},
        {3, "Command38", "(7.14 f,7.35)#", "финансовая операция"},
        {3, "Command26", "(7.21)#", "Другие оттоки денежных средств,классифицированные как финансовая операция"},
    };
    for (const Case& c : cases) {
        const line_item* it = ifrs::find_line_item(c.page, QString::fromLatin1(c.execute));
        ASSERT_TRUE(it) << c.execute;
        const QString v = ifrs::classification_value(*it);
        // The "#" at the end of value_start pins the end of the caption too: "(7.31)#" would not
        // match a caption with a blank after its bracket.
        EXPECT_TRUE(v.startsWith(QString::fromUtf8(c.value_start))) << v.toStdString();
        EXPECT_TRUE(v.contains(QString::fromUtf8(c.inside))) << v.toStdString();
    }
    // Cyrillic а and с among Latin letters, as the journals hold them (Windows-1251 bytes).
    auto caption_bytes = [](int page, const char* button) {
        // The buttons passed here are the odd, paragraph ones, so this also relies on
        // find_line_item knowing a row by either of its two buttons.
        return core::to_cp1251(ifrs::find_line_item(page, QString::fromLatin1(button))->caption);
    };
    // The hex escape ends at the first character that is no hex digit, here the bracket. A letter
    // from a to f straight after it would be read as part of the number.
    EXPECT_EQ(caption_bytes(1, "Command1"), QByteArray("(7.14\xE0)"));
    EXPECT_EQ(caption_bytes(1, "Command13"), QByteArray("(7.14\xF1)"));
    EXPECT_EQ(caption_bytes(3, "Command1"), QByteArray("(7.42\xE0,b)"));
    // On screen this caption looks like that of Command1 on the same page, but its first letter is
    // the Latin a, not the Cyrillic one.
    EXPECT_EQ(caption_bytes(3, "Command13"), QByteArray("(7.42a,b)"));
    // 6 characters of "(7.21)", 1 for "#" and 73 of text make 80.
    EXPECT_EQ(ifrs::classification_value(*ifrs::find_line_item(3, u"Command26")).size(), 80);
    // The longest and the shortest values the window writes.
    qsizetype longest = 0, shortest = 1000;
    // The start values lie outside the expected results, so an empty table would leave 0 and 1000
    // and fail both checks.
    for (const line_item& it : ifrs::line_items()) {
        longest = std::max(longest, ifrs::classification_value(it).size());
        shortest = std::min(shortest, ifrs::classification_value(it).size());
    }
    EXPECT_EQ(longest, 168);
    EXPECT_EQ(shortest, 35);
}

TEST(LineItems, TheClassCaptionsDifferWhereTheWindowOverridesThem) {
    int differing = 0;
    for (const line_item& it : ifrs::line_items())
        if (it.caption != it.class_caption) ++differing;
    EXPECT_EQ(differing, 3 + 14);  // page 1: Command1, 13, 37; page 2: the 14 without a blank
    // The caption itself has no blank here: its bytes are checked above as "(7.14", the Cyrillic
    // letter and the bracket.
    EXPECT_EQ(s(ifrs::find_line_item(1, u"Command1")->class_caption), QStringLiteral("(7.14 а)"));
    EXPECT_EQ(s(ifrs::find_line_item(2, u"Command39")->class_caption), QStringLiteral("(7.35, 7.14 f)"));
    // This one differs by more than a blank: the value of the same row, reached above through
    // Command8, starts with "(7.16b)".
    EXPECT_EQ(s(ifrs::find_line_item(2, u"Command7")->class_caption), QStringLiteral("(7.17 b)"));
}

TEST(LineItems, TheValueTrimsOuterBlanksOnly) {
    // Caption and text are trimmed each on its own, before they are joined. The blank inside the
    // caption and the double blank inside the text stay.
    EXPECT_EQ(ifrs::classification_value(QStringLiteral("  (7.14 f,7.35) "), QStringLiteral(" а  б ")),
              QStringLiteral("(7.14 f,7.35)#а  б"));
    // With nothing on either side the separator remains, so the value is not empty even then.
    EXPECT_EQ(ifrs::classification_value(QString(), QString()), QStringLiteral("#"));
}

TEST(LineItems, PagesAndTheirHelp) {
    // Six pages have a caption, though only the first three have line items; page p is found at p
    // - 1.
    const char* captions[] = {"Операционная деятельность",
                              "Инвестиционная деятельность",
                              "Финансовая деятельность",
                              "Отчеты",
                              "Трансформация",
                              "Аудит (МСА)"};
    for (int p = 1; p <= 6; ++p) EXPECT_EQ(ifrs::page_caption(p), QString::fromUtf8(captions[p - 1]));
    EXPECT_EQ(s(ifrs::page_info(2).help_button), QStringLiteral("Command47"));
    EXPECT_TRUE(ifrs::page_info(2).help_tip.isEmpty());
    EXPECT_TRUE(ifrs::page_info(1).tab_tip.isEmpty());
    // Each overview name given by a page with line items must lead to a text that exists.
    for (int p = 1; p <= 3; ++p) EXPECT_TRUE(ifrs::has_text(s(ifrs::page_info(p).overview)));
}

}  // namespace
