/*
 * Checks the sort-key, colour, SQL literal, session and INI helpers of the shell by exact results.
 * NumToStr turns numbers into texts that sort in numeric order, and Revers turns a text into one
 * that sorts the other way, using NumToStr for numbers. Both are also reachable by name from table
 * expressions once install_shell has run. The INI tests use the shell fixture for its temporary
 * folder; the others are plain tests.
 */
#include "shell_fixture.h"

#include "core/codepage.h"
#include "shell/ini_file.h"
#include "shell/utils.h"
#include "tables/program_functions.h"
#include "tables/session.h"
#include "core/conv.h"

#include <QFile>

namespace {

using core::Value;
using shell::NumToStr;
using shell::Revers;

TEST(Utils, NumToStrSortsLikeTheNumbers) {
    // Sign letter plus 18 characters with two decimals. The padding matters: a blank sorts before
    // a digit, so 5 comes before 12345.67.
    EXPECT_EQ(NumToStr(5.0), QStringLiteral("Z") + QString(14, u' ') + QStringLiteral("5.00"));
    // "A" sorts before "Z", which puts negatives first. The digits are a complement, about 10^14
    // less the magnitude, so -10 gets a smaller text than -5.
    EXPECT_EQ(NumToStr(-5.0), QStringLiteral("A-99999999999994.98"));
    EXPECT_EQ(NumToStr(Value()), NumToStr(0.0));  // null counts as 0
    // A width that is not a number falls back to 18 and null decimals fall back to 2.
    EXPECT_EQ(NumToStr(Value::number(5), Value::text("x"), Value()), NumToStr(5.0, 18, 2));
    // Comparing neighbours is enough, since the order is transitive.
    const double ordered[] = {-1000.5, -10, -5, -0.01, 0, 0.01, 5, 12345.67};
    for (size_t i = 1; i < std::size(ordered); ++i)
        EXPECT_LT(NumToStr(ordered[i - 1]), NumToStr(ordered[i])) << ordered[i];
}

TEST(Utils, ReversMirrorsTextsAndReversesOrder) {
    // The partners the list gives, the quote and "э" among them.
    const std::pair<QString, QString> partners[] = {{" ", "я"}, {"!", "ю"}, {"\"", "э"}, {"0", "п"}, {"9", "ж"},
                                                    {"A", "Ю"}, {"Z", "Е"}, {"a", "ё"},  {"z", "g"}, {"Ё", "b"},
                                                    {"А", "_"}, {"а", "?"}, {"p", "q"}};
    for (const auto& [a, b] : partners) {
        // Checked in both directions because the characters are swapped in pairs: applying Revers
        // twice must return the original.
        EXPECT_EQ(Revers(a), b) << a.toStdString();
        EXPECT_EQ(Revers(b), a) << b.toStdString();
    }
    // Characters without a partner pass through unchanged.
    EXPECT_EQ(Revers(QStringLiteral("XЖ\t")), "XЖ\t");

    // Printable ASCII, then the Windows-1251 range from А to я, then three characters that lie
    // outside that range.
    QString list;
    for (int c = 0x20; c < 0x7F; ++c) list += QChar(c);
    for (int b = 0xC0; b <= 0xFF; ++b) list += core::cp1251_char(static_cast<unsigned char>(b));
    list += QStringLiteral("Ёё№");
    EXPECT_EQ(Revers(Revers(list)), list);
    EXPECT_GT(Revers(QStringLiteral("abc")), Revers(QStringLiteral("abd")));
    EXPECT_GT(Revers(QStringLiteral("Иванов")), Revers(QStringLiteral("Петров")));
}

TEST(Utils, ReversOfDatesNumbersAndOtherTypes) {
    const QString dec31 = Revers(Value::date(QDate(2023, 12, 31)));
    EXPECT_LT(dec31, Revers(Value::date(QDate(2023, 1, 1))));
    // Digits of a date become 9 minus the digit, unlike digits in a text, where "0" turns into
    // "п". So 20231231 gives 79768768, after two blanks.
    EXPECT_EQ(dec31, QStringLiteral("  79768768"));
    // Treated as eight zeros, so an empty date comes after real dates in the reversed order.
    EXPECT_EQ(Revers(Value::empty_date()), QStringLiteral("  99999999"));
    EXPECT_GT(Revers(Value::number(5)), Revers(Value::number(10)));
    EXPECT_EQ(Revers(Value::number(-5)), Revers(NumToStr(-5.0)));
    // A date with time goes the way of a text, as fourteen digits from year to second.
    EXPECT_EQ(Revers(Value::datetime(QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)))),
              Revers(QStringLiteral("20240102030405")));
    EXPECT_EQ(Revers(Value()), "");
    EXPECT_EQ(Revers(Value::logical(true)), "");
}

TEST(Utils, ModifyColorShadesAndPicksComponents) {
    const Value white = Value::number(16777215), none;
    // The third argument picks the component: 0 for the whole colour, 1 to 3 for red, green and
    // blue, with red in the lowest byte. Here 255 + 10 is held at 255 in each.
    EXPECT_EQ(shell::ModifyColor(white, Value::number(10), Value::number(0)), 16777215);
    EXPECT_EQ(shell::ModifyColor(white, Value::number(-10), Value::number(0)), 245 + 256 * 245 + 65536 * 245);
    const Value c = Value::number(10 + 256 * 20 + 65536 * 30);
    EXPECT_EQ(shell::ModifyColor(c, Value::number(5), Value::number(1)), 15);
    EXPECT_EQ(shell::ModifyColor(c, Value::number(5), Value::number(3)), 35);
    // 20 - 50 is held at 0.
    EXPECT_EQ(shell::ModifyColor(c, Value::number(-50), Value::number(2)), 0);
    EXPECT_EQ(shell::ModifyColor(Value::text("x"), none, none), 0);
}

// Blank text, zero, an empty date and both logical values count as no value and give NULL. Text is
// trimmed and its quotes doubled; numbers lose their decimals, with halves rounded away from zero,
// so 12.5 gives 13 and -2.5 gives -3.
TEST(Utils, NullifWritesSqlLiterals) {
    const std::pair<Value, QString> cases[] = {
        {Value(), "NULL"},
        {Value::text("   "), "NULL"},
        {Value::text(" O'Brien "), "'O''Brien'"},
        {Value::number(0), "NULL"},
        {Value::number(12.5), "13"},
        {Value::number(-2.5), "-3"},
        {Value::empty_date(), "NULL"},
        {Value::date(QDate(2024, 1, 31)), "'31.01.2024'"},
        {Value::logical(false), "NULL"},
        {Value::logical(true), "NULL"},
    };
    for (const auto& [v, out] : cases) EXPECT_EQ(shell::NULLIF(v), out) << v.debug().toStdString();
}

TEST(Utils, SortKeysAreProgramFunctionsOfExpressions) {
    shell::install_shell();
    // The two lookups use different letter case on purpose: names are found regardless of it.
    const auto* f = tables::find_function(QStringLiteral("REVERS"));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->fn({Value::text(QStringLiteral("\""))}).as_string(), "э");
    const auto* n = tables::find_function(QStringLiteral("numtostr"));
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->fn({Value::number(-5), Value::number(18), Value::number(2)}).as_string(), NumToStr(-5.0));
}

TEST(Utils, SetDSessionGivesTheDocumentedEnvironment) {
    tables::Session& s = tables::session(1);
    // Session 1 is shared by the whole process, so its settings are put back at the end. The
    // checks in between are EXPECTs, which do not return early and skip that.
    const tables::SessionSettings saved = s.settings();
    tables::SessionSettings odd = saved;
    odd.forms.date_mark = core::TextForms::DateMark::British;
    odd.near = true;
    odd.exact = true;
    s.set_settings(odd);
    EXPECT_TRUE(shell::SetDSession());
    EXPECT_EQ(tables::current_session().id(), 1);
    EXPECT_EQ(s.settings().forms.date_mark, core::TextForms::DateMark::German);
    EXPECT_FALSE(s.settings().near);
    EXPECT_FALSE(s.settings().exact);
    EXPECT_TRUE(s.settings().ansi);
    // dtoc follows the settings of the current session, so this shows that they are in effect and
    // not just stored.
    EXPECT_EQ(core::dtoc(Value::date(QDate(2024, 1, 31))), "31.01.2024");
    s.set_settings(saved);
}

class IniTest : public ShellTest {};

TEST_F(IniTest, ReadsAndWritesProfileEntries) {
    const QString file = dir.path() + QStringLiteral("/set.ini");
    EXPECT_EQ(shell::ReadFromINIFile(QStringLiteral("top"), QStringLiteral("Form1"), file), "");  // no file
    shell::SaveToINIFile(QStringLiteral("top"), QStringLiteral("Form1"), QStringLiteral("120"), file);
    shell::SaveToINIFile(QStringLiteral("left"), QStringLiteral("Form1"), QStringLiteral("  Окно  "), file);
    // Section and key match without regard to case, so this overwrites the first entry, and the
    // file keeps the spelling it was first written with.
    shell::SaveToINIFile(QStringLiteral("TOP"), QStringLiteral("form1"), QStringLiteral("130"), file);
    shell::SaveToINIFile(QStringLiteral("top"), QStringLiteral("Other"), QString(150, u'x'), file);
    EXPECT_EQ(shell::ReadFromINIFile(QStringLiteral("Top"), QStringLiteral("FORM1"), file), "130");
    // The blanks stay in the file and are trimmed on reading.
    EXPECT_EQ(shell::ReadFromINIFile(QStringLiteral("left"), QStringLiteral("Form1"), file), "Окно");
    // Reading gives at most 100 characters, although all 150 are stored, as the file content below
    // shows.
    EXPECT_EQ(shell::ReadFromINIFile(QStringLiteral("top"), QStringLiteral("Other"), file), QString(100, u'x'));
    EXPECT_EQ(shell::ReadFromINIFile(QStringLiteral("missing"), QStringLiteral("Form1"), file), "");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(),
              core::to_cp1251(QStringLiteral("[Form1]\r\ntop=130\r\nleft=  Окно  \r\n\r\n[Other]\r\ntop=") +
                              QString(150, u'x') + QStringLiteral("\r\n")));
}

}  // namespace
