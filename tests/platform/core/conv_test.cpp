/*
 * Checks the conversions between values and text: reading and printing numbers, rounding, date and
 * time texts, and trimming. Most tests walk a table of inputs with exact expected results and
 * stream the input on a mismatch, so a failing row can be found. The default forms of numbers and
 * dates depend on the process-wide settings behind text_forms(). Tests that change those settings
 * hold a FormsGuard, so the order in which tests run does not matter.
 */
#include "core/conv.h"
#include "core/codepage.h"

#include <QDate>
#include <gtest/gtest.h>

using namespace core;

namespace {

// Restores the current text forms after a test changes them.
struct FormsGuard {
    // A copy, not a reference, taken when the guard is built. The guard must therefore stand
    // before the first change; its destructor also runs when a test returns early.
    TextForms saved = text_forms();
    ~FormsGuard() { set_text_forms(saved); }
};

// Expected days come from Qt's calendar, so they do not rest on the conversions under test.
qint64 jd(int y, int m, int d) { return QDate(y, m, d).toJulianDay(); }

}  // namespace

// Reading stops at the first character that cannot continue the number: 1,5 gives 1 and 1e3 gives
// 1, as neither comma nor exponent is known. Leading blanks are skipped but a tab is not, and a
// sign must touch its digits. Text with no number gives 0.
TEST(Conv, ValReadsTheLeadingNumber) {
    struct Case {
        const char16_t* text;
        double want;
    } cases[] = {{u"12.5", 12.5}, {u"  -3.5x", -3.5}, {u"1,5", 1.0}, {u"", 0.0},     {u"   ", 0.0},
                 {u"abc", 0.0},   {u"+7", 7.0},       {u"-", 0.0},   {u".25", 0.25}, {u"12.", 12.0},
                 {u"007", 7.0},   {u"1e3", 1.0},      {u"\t5", 0.0}, {u"- 5", 0.0},  {u"-0", 0.0}};
    for (auto c : cases) {
        const QString text = QString::fromUtf16(c.text);
        EXPECT_EQ(val(text), c.want) << text.toStdString();
        // The same over the text's Windows-1251 bytes, a letter and a zero byte after the number too.
        EXPECT_EQ(val_bytes(to_cp1251(text)), c.want) << text.toStdString();
        // The explicit length 2 keeps the zero byte, which would otherwise end the literal. For
        // 12.5 both readers get 12.5 followed by №9, a zero and 9, and must stop at the same
        // place.
        EXPECT_EQ(val_bytes(to_cp1251(text + QString::fromUtf8("№9")) + QByteArray("\0\x39", 2)),
                  val(text + QString::fromUtf8("№9") + QChar(0) + u'9'))
            << text.toStdString();
    }
    // Negative zero compares equal to zero, so the table above cannot see a stray sign; the sign
    // bit is checked on its own.
    EXPECT_FALSE(std::signbit(val(u"-0")));
    EXPECT_FALSE(std::signbit(val_bytes("-0")));
}

TEST(Conv, StrRoundsAlignsAndOverflows) {
    struct Case {
        double n;
        int len, dec;
        const char* want;
    } cases[] = {{5, 10, 0, "         5"},
                 {2.5, 10, 0, "         3"},
                 {-2.5, 10, 0, "        -3"},
                 {-0.4, 10, 0, "         0"},
                 {1234.5678, 10, 2, "   1234.57"},
                 {3.14159, 10, 5, "   3.14159"},
                 {0.125, 6, 2, "  0.13"},
                 {123.456, 5, 2, "123.5"},  // decimals that do not fit are dropped first
                 {123.456, 4, 2, " 123"},
                 {12345, 4, 0, "****"},  // the whole part does not fit
                 {-1000, 4, 0, "****"},
                 {99.99, 4, 1, " 100"},
                 {1e300, 10, 0, "**********"},
                 {42, 0, 0, ""},
                 {1234567890123.0, 16, 0, "   1234567890123"},
                 {2.675, 20, 2, "                2.68"}};
    for (auto c : cases) EXPECT_EQ(str(c.n, c.len, c.dec).toStdString(), c.want) << c.n;
}

// The double nearest to 2.675 lies slightly below it, so rounding the binary value would give
// 2.67; going by the decimal digits gives 2.68. A negative n rounds to the left of the point: 1250
// with -2 becomes 1300.
TEST(Conv, RoundIsHalfAwayFromZeroOnTheDecimalForm) {
    struct Case {
        double x;
        int n;
        double want;
    } cases[] = {{2.675, 2, 2.68},   {-2.675, 2, -2.68}, {1.005, 2, 1.01}, {2.5, 0, 3},        {-2.5, 0, -3},
                 {0.5, 0, 1},        {1234.5, -1, 1230}, {1250, -2, 1300}, {-1250, -2, -1300}, {0.0001, 2, 0},
                 {999.995, 2, 1000}, {1e20, 2, 1e20},    {0.07, 1, 0.1}};
    for (auto c : cases) EXPECT_EQ(round_half_away(c.x, c.n), c.want) << c.x << " " << c.n;
}

// A number made with a width and decimals keeps them, so 12.5 prints as 12.50. A computed one is
// rounded to the current decimals setting and loses trailing zeros, so 0.001 prints as 0. Empty
// dates give empty text, while the numeric null gives one blank.
TEST(Conv, DefaultTextForm) {
    FormsGuard g;
    struct Case {
        Value v;
        const char* want;
    } cases[] = {{Value::number(12.5, 10, 2), "12.50"},
                 {Value::number(-3, 5, 0), "-3"},
                 {Value::number(1.0 / 3.0), "0.33"},  // computed: at most DECIMALS
                 {Value::number(2.5), "2.5"},
                 {Value::number(10), "10"},
                 {Value::number(0.001), "0"},
                 {Value::integer(-42), "-42"},
                 {Value::currency(12.3), "12.3000"},
                 {Value::currency(-0.5), "-0.5000"},
                 {Value::logical(true), ".T."},
                 {Value::logical(false), ".F."},
                 {Value::text("abc  "), "abc  "},
                 {Value::date_jd(jd(2024, 3, 5)), "05.03.2024"},
                 {Value::empty_date(), ""},
                 {Value::datetime(QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9))), "05.03.2024 07:08:09"},
                 {Value::empty_datetime(), ""},
                 {Value::null('N'), " "}};
    for (const auto& c : cases) EXPECT_EQ(transform(c.v).toStdString(), c.want) << c.v.debug().toStdString();
    text_forms().decimals = 4;
    EXPECT_EQ(transform(Value::number(1.0 / 3.0)), QStringLiteral("0.3333"));
}

TEST(Conv, DateTextsInBothMarks) {
    FormsGuard g;
    qint64 d = jd(2023, 1, 31);
    EXPECT_EQ(dtoc(d), QStringLiteral("31.01.2023"));
    EXPECT_EQ(dtos(d), QStringLiteral("20230131"));
    // Day 0 is the empty date. Here it keeps the eight-character width as blanks, whereas dtoc
    // gives an empty string.
    EXPECT_EQ(dtos(0), QStringLiteral("        "));
    EXPECT_EQ(dtoc(0), QString());
    text_forms().date_mark = TextForms::DateMark::British;
    EXPECT_EQ(dtoc(d), QStringLiteral("31/01/2023"));
    EXPECT_EQ(ttoc(Value::datetime(QDateTime(QDate(2023, 1, 31), QTime(23, 0, 1)))),
              QStringLiteral("31/01/2023 23:00:01"));
    text_forms().century = false;
    EXPECT_EQ(dtoc(d), QStringLiteral("31/01/23"));
    // Reading does not depend on the mark in force.
    EXPECT_EQ(ctod(u"31.01.2023").julian_day(), d);
}

// Day and month take one or two digits, the year exactly two or four, and outer blanks are
// allowed. Anything left over, or a day the calendar lacks, gives the empty date. Two-digit years
// split at 50: 49 is 2049 and 50 is 1950.
TEST(Conv, CtodIsStrict) {
    FormsGuard g;
    struct Case {
        const char16_t* text;
        qint64 want;
    } cases[] = {{u"31.01.2023", jd(2023, 1, 31)},
                 {u" 5.3.2024 ", jd(2024, 3, 5)},
                 {u"05/03/2024", jd(2024, 3, 5)},
                 {u"05-03-2024", jd(2024, 3, 5)},
                 {u"01.02.49", jd(2049, 2, 1)},
                 {u"01.02.50", jd(1950, 2, 1)},
                 {u"01.02.05", jd(2005, 2, 1)},
                 {u"01.02.05 x", 0},
                 {u"29.02.2024", jd(2024, 2, 29)},
                 {u"31.02.2023", 0},
                 {u"29.02.2023", 0},
                 {u"01.13.2023", 0},
                 {u"00.01.2023", 0},
                 {u"01.01.202", 0},
                 {u"01.01.20233", 0},
                 {u"31.01.2023x", 0},
                 {u"31.01.2023 10:00", 0},
                 {u"31.01", 0},
                 {u"2023.01.31", 0},
                 {u"", 0},
                 {u"  .  .    ", 0},
                 {u"1.2.3", 0},
                 {u"111.02.2023", 0}};
    for (auto c : cases) {
        Value v = ctod(QStringView(c.text));
        // A text that cannot be read still yields a Date value, with day 0.
        EXPECT_EQ(v.kind(), Value::Kind::Date);
        EXPECT_EQ(v.julian_day(), c.want) << QString::fromUtf16(c.text).toStdString();
    }
    // With the split moved to 30, year 31 falls on the 1900s side; at the earlier split it would
    // be 2031.
    text_forms().rollover = 30;
    EXPECT_EQ(ctod(u"01.02.31").julian_day(), jd(1931, 2, 1));
}

TEST(Conv, CtotReadsDateAndTime) {
    // Expected times are built through the same Value type, so the test does not depend on where
    // datetime_ms starts counting.
    auto ms = [](int y, int mo, int d, int h, int mi, int s) {
        return Value::datetime(QDateTime(QDate(y, mo, d), QTime(h, mi, s))).datetime_ms();
    };
    EXPECT_EQ(ctot(u"31.01.2023 10:20:30").datetime_ms(), ms(2023, 1, 31, 10, 20, 30));
    EXPECT_EQ(ctot(u"31.01.2023 7:05").datetime_ms(), ms(2023, 1, 31, 7, 5, 0));
    EXPECT_EQ(ctot(u"31.01.2023").datetime_ms(), ms(2023, 1, 31, 0, 0, 0));
    // A bad time part empties the whole value instead of falling back to midnight of a good date.
    // An hour needs its minutes; only the seconds may be left out.
    for (const char16_t* bad : {u"31.01.2023 24:00", u"31.01.2023 10", u"31.01.2023 10:61", u"x", u"31.02.2023 10:00",
                                u"31.01.2023 10:00:00 PM"})
        EXPECT_TRUE(ctot(QStringView(bad)).is_empty_date()) << QString::fromUtf16(bad).toStdString();
}

// Only the ordinary space counts as a blank: tabs and the no-break space U+00A0 stay, even at the
// ends.
TEST(Conv, TrimsRemoveBlanksOnly) {
    EXPECT_EQ(alltrim(u"  a b  "), QStringLiteral("a b"));
    EXPECT_EQ(alltrim(u"\ta\t"), QStringLiteral("\ta\t"));
    EXPECT_EQ(alltrim(u"\u00a0a "), QStringLiteral("\u00a0a"));
    EXPECT_EQ(ltrim(u"  a "), QStringLiteral("a "));
    EXPECT_EQ(rtrim(u"  a "), QStringLiteral("  a"));
    EXPECT_EQ(alltrim(u"    "), QString());
}
