// The fixed texts of report rows 4 to 6 of the reports page: the IAS 1
// reference texts and the model templates of the notes and of the two
// statements of profit or loss and other comprehensive income.

#include "core/codepage.h"
#include "ifrs/reference_texts.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <vector>

// googletest finds this printer by argument-dependent lookup, so it has to stand in the global
// namespace beside QString; inside the unnamed namespace below it would not be picked up. Failed
// comparisons then show the text as UTF-8 instead of a list of its characters.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// The tests tell the templates apart by comparing these pointers, not the characters, so a table
// or loop must use the constants themselves and never repeat the literal.
const char* const kRefNotes = "ref_ias1_notes";
const char* const kRefSingle = "ref_ias1_income_single";
const char* const kRefTwo = "ref_ias1_income_two";
const char* const kModelNotes = "model_notes";
const char* const kModelFunction = "model_income_by_function";
const char* const kModelNature = "model_income_by_nature";

QStringList lines_of(const char* name) { return ifrs::text_lines(QString::fromLatin1(name)); }

// The columns of a template line, padded to `width` (a shorter line leaves
// the later columns empty).
QStringList cells(const QString& line, int width) {
    // Empty parts are kept, so an index is a column number: "a", TAB, TAB, "b" at width 5 gives a,
    // empty, b, empty, empty. A line with more cells than the width comes back longer, not cut.
    QStringList c = line.split(QChar(u'\t'));
    while (c.size() < width) c.append(QString());
    return c;
}

// Which of the five columns a statement line fills, e.g. "11011".
QString filled(const QString& line) {
    QString p;
    // A sixth non-empty cell would add a sixth digit and so match none of the patterns in the
    // tables below.
    for (const QString& c : cells(line, 5)) p += c.isEmpty() ? u'0' : u'1';
    while (p.endsWith(u'0')) p.chop(1);
    return p;
}

// An amount as printed: "1,234", "(1,234)", "-" for nil.
std::optional<long long> amount(const QString& text) {
    // Group 1 is the opening parenthesis, 2 the digits, 3 the closing one. Thousands must be
    // separated: "1,234" matches and "1234" does not, which also keeps a bare year from passing as
    // an amount.
    static const QRegularExpression re(QStringLiteral("^(\\()?(\\d{1,3}(?:,\\d{3})*)(\\))?$"));
    // Nil is a real zero, distinct from nullopt, which means the text is no amount.
    if (text == u"-") return 0;
    const auto m = re.match(text);
    // Both parentheses or neither: "(5" matches the expression but has group 1 without group 3,
    // and is rejected.
    if (!m.hasMatch() || m.captured(1).isEmpty() != m.captured(3).isEmpty()) return std::nullopt;
    const long long v = QString(m.captured(2)).remove(u',').toLongLong();
    // Parentheses mean a negative amount, so "(1,234)" becomes -1234 and the sums below can simply
    // add.
    return m.captured(1).isEmpty() ? v : -v;
}

TEST(ReportRowsTexts, EveryTextHasItsLinesInWindows1251WithoutTrailingBlanks) {
    struct Case {
        const char* name;
        int lines;
    };
    // These counts tie in with the other tests: the income texts are 51 common lines plus 13 or 2
    // closing notes, which gives 64 and 53.
    const Case cases[] = {{kRefNotes, 25},    {kRefSingle, 64},     {kRefTwo, 53},
                          {kModelNotes, 100}, {kModelFunction, 54}, {kModelNature, 68}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList lines = lines_of(c.name);
        // An ASSERT leaves the whole test, so a wrong count in one text also skips the texts after
        // it.
        ASSERT_EQ(lines.size(), c.lines);
        for (const QString& l : lines) {
            bool ok = true;
            // The flag reports a character that Windows-1251 cannot hold, for example a stray
            // symbol pasted into a template.
            core::to_cp1251(l, &ok);
            EXPECT_TRUE(ok) << l.toStdString();
            EXPECT_FALSE(l.endsWith(u' ')) << l.toStdString();
            EXPECT_FALSE(l.contains(u'\r'));
        }
    }
}

// Each reference line by kind: a paragraph by its number, an item by its
// letter in parentheses, "+" a paragraph's unnumbered continuation, "X" a
// layout line of an illustrative analysis, "-" the empty line after it and
// "T" a line without a TAB (the standard's name, a heading, a note).
QStringList shape(const QStringList& lines) {
    static const QRegularExpression para(QStringLiteral("^(\\d+)\\t\\S"));
    // Roman sub-items such as (i) and (ii) match here as well, since the letters may repeat.
    static const QRegularExpression item(QStringLiteral("^(\\([a-z]+\\))\\t\\S"));
    static const QRegularExpression layout(QStringLiteral("^[^\\t]+\\t(X|\\(X\\))$"));
    QStringList s;
    for (const QString& l : lines) {
        // The order of the branches matters: a line "(a)", TAB, "X" fits both the item and the
        // layout expression and counts as an item because that is tried first. The final "?"
        // occurs in no expected shape, so a line of an unforeseen form fails the comparison.
        if (l.isEmpty())
            s << QStringLiteral("-");
        else if (const auto m = para.match(l); m.hasMatch())
            s << m.captured(1);
        else if (const auto m = item.match(l); m.hasMatch())
            s << m.captured(1);
        else if (l.startsWith(u'\t') && !l.mid(1).contains(u'\t'))
            s << QStringLiteral("+");
        else if (layout.match(l).hasMatch())
            s << QStringLiteral("X");
        else if (!l.contains(u'\t'))
            s << QStringLiteral("T");
        else
            s << QStringLiteral("?");
    }
    return s;
}

QStringList words(const char* text) { return QString::fromLatin1(text).split(u' ', Qt::SkipEmptyParts); }

TEST(ReportRowsTexts, ReferenceTextsFollowTheParagraphsOfIas1InOrder) {
    // The 51 kinds that both income texts share; each case below appends only its own closing
    // notes.
    const QString income = QStringLiteral(
        "T T 88 89 T 90 91 (a) (b) + 92 93 94 95 96 T 97 98 (a) (b) (c) (d) (e) (f) (g) 99 100 101 102 "
        "X X X X X X X X X - 103 X X X X X X X X - 104 105");
    struct Case {
        const char* name;
        QString shape;
    };
    const Case cases[] = {
        {kRefNotes, QStringLiteral("T T 112 (a) (b) (c) 113 114 (a) (b) (c) (d) (i) (ii) 115 116 T "
                                   "137 (a) (b) 138 (a) (b) (c) (d)")},
        {kRefSingle, income + QStringLiteral(" T T T T T T T T T T T T T")},
        {kRefTwo, income + QStringLiteral(" T T")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList lines = lines_of(c.name);
        // One joined string compares kind, order and number of lines at once, and a failure prints
        // both sequences in full.
        EXPECT_EQ(shape(lines).join(u' '), c.shape);
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_TRUE(lines[0].startsWith(QStringLiteral("МСФО (IAS) 1 ")));
        // A paragraph line names the paragraph and the standard it explains.
        for (const QString& l : lines) {
            // A line without a TAB is returned whole, so a heading that began with a digit would
            // be checked too; items begin with a parenthesis and are passed over.
            const QString n = l.section(u'\t', 0, 0);
            if (!n.isEmpty() && n.front().isDigit()) {
                EXPECT_TRUE(l.contains(QStringLiteral("Пункт %1 МСФО (IAS) 1").arg(n))) << l.toStdString();
            }
        }
    }
    // The two income texts agree line for line up to paragraph 105 and
    // differ in their closing notes only.
    const QStringList single = lines_of(kRefSingle), two = lines_of(kRefTwo);
    // The sizes are asserted because the fixed indexes below, up to 52, would otherwise run past
    // the end.
    ASSERT_EQ(single.size(), 64);
    ASSERT_EQ(two.size(), 53);
    // Indexes 0 to 50 are the common part, and index 50 is paragraph 105, the last of it.
    EXPECT_EQ(single.mid(0, 51), two.mid(0, 51));
    EXPECT_TRUE(two[50].startsWith(QStringLiteral("105\t")));
    EXPECT_NE(single[51], two[51]);
    EXPECT_TRUE(two[52].contains(QStringLiteral("10A")));
}

TEST(ReportRowsTexts, ModelTemplatesKeepTheLoadersLimits) {
    for (const char* name : {kModelNotes, kModelFunction, kModelNature}) {
        SCOPED_TRACE(name);
        // Notes have a number and a text; statements have reference, title, note and two years.
        const int width = name == kModelNotes ? 2 : 5;
        for (const QString& l : lines_of(name)) {
            EXPECT_FALSE(l.isEmpty());
            // Later columns that are empty are left off together with their TABs, which is why
            // cells() pads the line.
            EXPECT_FALSE(l.endsWith(u'\t')) << l.toStdString();
            EXPECT_FALSE(l.contains(u'`'));
            // The limit is on encoded bytes, TABs included, not on the UTF-16 length of the
            // QString.
            EXPECT_LE(core::to_cp1251(l).size(), 161) << l.toStdString();
            EXPECT_LE(l.count(u'\t'), width - 1) << l.toStdString();
        }
    }
}

TEST(ReportRowsTexts, NotesTemplateListsTheNotesThenTheAbbreviationsInOrder) {
    const QStringList lines = lines_of(kModelNotes);
    // 100 lines are a heading, 53 notes, a second heading and 45 abbreviations.
    ASSERT_EQ(lines.size(), 100);
    QStringList numbers;
    for (int n = 1; n <= 52; ++n) {
        numbers << QString::number(n);
        // The extra entry makes 53 numbers out of 52, so index 21 is note 20А and index 22 is note
        // 21. A Latin A would look the same and fail the comparison.
        if (n == 20) numbers << QStringLiteral("20А");  // Cyrillic А
    }
    // The ranges run over А to я in Unicode, which leaves out Ё and ё.
    static const QRegularExpression abbreviation(QStringLiteral("^[А-Я][А-Яа-я. ]*$"));
    QString previous;
    for (int i = 0; i < 100; ++i) {
        const QStringList c = lines[i].split(u'\t');
        ASSERT_EQ(c.size(), 2) << i + 1;
        EXPECT_FALSE(c[1].isEmpty()) << i + 1;
        // Indexes 0 and 54 are the two headings: they have a text but nothing in the first column.
        if (i == 0 || i == 54) {
            EXPECT_TRUE(c[0].isEmpty()) << i + 1;
        } else if (i < 54) {
            EXPECT_EQ(c[0], numbers[i - 1]);
        } else {
            EXPECT_TRUE(abbreviation.match(c[0]).hasMatch()) << c[0].toStdString();
            // Strictly less, so a repeated abbreviation fails as well as one out of order. Upper
            // case makes the comparison ignore case, and the null string at the start sorts before
            // any abbreviation.
            EXPECT_LT(previous, core::upper(c[0])) << c[0].toStdString();
            previous = core::upper(c[0]);
        }
    }
}

// What one statement template must look like. Adding or removing a template line shifts the
// records after it, so lines, kinds, pinned and sums have to be revised together.
struct Statement {
    const char* name;
    int lines;
    // The counts add up to `lines`: 4 + 13 + 6 + 1 + 1 + 16 + 9 + 4 = 54 for the statement by
    // function.
    std::map<QString, int> kinds;  // filled columns -> lines
    std::vector<std::pair<int, QString>> pinned;  // record -> filled columns
    // A list and not a map because a total may be checked twice: record 43 must equal 41 + 42, the
    // split of the profit, and also record 22, the profit itself.
    std::vector<std::pair<int, std::vector<int>>> sums;  // total record -> its items
};

// Records are numbered from 1, as `num` numbers them.
const Statement kStatements[] = {
    {kModelFunction,
     54,
     {{"11", 4}, {"11111", 13}, {"01", 6}, {"011", 1}, {"1", 1}, {"11011", 16}, {"01011", 9}, {"00011", 4}},
     {{1, "11"}, {2, "11111"}, {20, "1"}, {29, "00011"}},
     {{6, {4, 5}},
      {16, {6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
      {18, {16, 17}},
      {22, {18, 21}},
      {29, {25, 26, 27, 28}},
      {37, {31, 32, 33, 34, 35, 36}},
      {38, {29, 37}},
      {39, {22, 38}},
      {43, {41, 42}},
      {43, {22}},
      {47, {45, 46}},
      {47, {39}}}},
    {kModelNature,
     68,
     {{"11", 3}, {"1", 2}, {"11111", 13}, {"01", 9}, {"011", 1}, {"11011", 19}, {"01011", 15}, {"00011", 6}},
     {{1, "11"}, {2, "1"}, {3, "11111"}, {26, "1"}},
     {{22, {5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21}},
      {24, {22, 23}},
      {28, {24, 27}},
      {32, {30, 31}},
      {32, {28}},
      {40, {28}},  // the profit carried into the statement of comprehensive income
      {46, {42, 43, 44, 45}},
      {51, {49, 50}},
      {55, {53, 54}},
      {60, {57, 58, 59}},
      {63, {46, 51, 55, 60, 61, 62}},
      {64, {40, 63}},
      {68, {66, 67}},
      {68, {64}}}},
};

TEST(ReportRowsTexts, StatementTemplatesHaveTheirLineKindsAndAddUp) {
    std::set<QString> notes;
    // The first column also brings in the abbreviations and the headings' empty cell; the empty
    // one plays no part, as lines without a note are skipped below.
    for (const QString& l : lines_of(kModelNotes)) notes.insert(l.section(u'\t', 0, 0));
    // Per-share figures have one decimal after a point, such as "(0.5)", which amount() does not
    // accept.
    static const QRegularExpression per_share(QStringLiteral("^\\(?\\d+\\.\\d\\)?$"));
    for (const Statement& s : kStatements) {
        SCOPED_TRACE(s.name);
        const QStringList lines = lines_of(s.name);
        ASSERT_EQ(lines.size(), s.lines);
        // The statement by nature has one more line, record 2, between its title and the column
        // heads, so its heads are record 3.
        const int heads = s.name == kModelNature ? 3 : 2;
        const QStringList h = cells(lines[heads - 1], 5);
        EXPECT_TRUE(h[1].contains(QStringLiteral("тысячах рублей")));
        EXPECT_EQ(h[2], QStringLiteral("Прим."));
        EXPECT_EQ(h[3], QStringLiteral("2015"));
        EXPECT_EQ(h[4], QStringLiteral("2014"));
        EXPECT_TRUE(cells(lines[0], 5)[1].startsWith(QStringLiteral("Консолидированный отчет")));
        EXPECT_EQ(cells(lines[0], 5)[1].contains(QStringLiteral("2015")), s.name == kModelNature);

        std::map<QString, int> kinds;
        for (const QString& l : lines) ++kinds[filled(l)];
        // Comparing whole maps also catches a kind that is not in the table, not only a wrong
        // count.
        EXPECT_EQ(kinds, s.kinds);
        for (const auto& [rec, pattern] : s.pinned) EXPECT_EQ(filled(lines[rec - 1]), pattern) << rec;

        // Starts after the column heads, whose "Прим." and "2015" are neither a note number nor an
        // amount.
        for (int i = heads; i < lines.size(); ++i) {
            const QStringList c = cells(lines[i], 5);
            if (!c[2].isEmpty()) {
                EXPECT_TRUE(notes.count(c[2])) << c[2].toStdString();
            }
            for (int col : {3, 4}) {
                if (!c[col].isEmpty()) {
                    EXPECT_TRUE(amount(c[col]) || per_share.match(c[col]).hasMatch())
                        << i + 1 << ": " << c[col].toStdString();
                }
            }
        }
        // A cell that is no amount becomes minus a billion instead of zero, so it upsets the sum
        // rather than passing for nil.
        auto value = [&](int rec, int col) { return amount(cells(lines[rec - 1], 5)[col]).value_or(-1'000'000'000); };
        for (const auto& [total, items] : s.sums) {
            for (int col : {3, 4}) {
                long long sum = 0;
                for (int r : items) sum += value(r, col);
                EXPECT_EQ(value(total, col), sum) << "record " << total << ", column " << col + 1;
            }
        }
    }
    // One group, one year: both formats end in the same profit and the same
    // total comprehensive income.
    const QStringList f = lines_of(kModelFunction), n = lines_of(kModelNature);
    // Indexes are one below the records: 22 and 28 hold the profit, 39 and 64 the total
    // comprehensive income. From column 3 on, only the two years are compared, as printed.
    EXPECT_EQ(cells(f[21], 5).mid(3), cells(n[27], 5).mid(3));
    EXPECT_EQ(cells(f[38], 5).mid(3), cells(n[63], 5).mid(3));
}

TEST(ReportRowsTexts, StatementReferencesCiteTheParagraphsOfTheirStandards) {
    // Groups are the family, the standard's number, the paragraph with an optional capital, and
    // sub-items such as (a)(ii).
    static const QRegularExpression full(
        QStringLiteral("^МСФО \\((IAS|IFRS)\\) (\\d+)\\.(\\d+[A-Z]?)((?:\\([a-z]+\\))*)$"));
    static const QRegularExpression bare(QStringLiteral("^(\\d+[A-Z]?)((?:\\([a-z]+\\))*)$"));
    std::set<QString> cited;
    for (const char* name : {kModelFunction, kModelNature}) {
        for (const QString& l : lines_of(name)) {
            const QString ref = l.section(u'\t', 0, 0);
            if (ref.isEmpty()) continue;
            // Reset for each line, so a bare paragraph number must follow a full reference in the
            // same cell. "МСФО (IAS) 1.82(a), 85" yields IAS 1.82 and IAS 1.85.
            QString standard;
            for (const QString& piece : ref.split(QStringLiteral(", "))) {
                if (const auto m = full.match(piece); m.hasMatch()) {
                    standard = m.captured(1) + u' ' + m.captured(2);
                    // Sub-items are matched but dropped, so only whole paragraphs are compared.
                    cited.insert(standard + u'.' + m.captured(3));
                } else if (const auto b = bare.match(piece); b.hasMatch() && !standard.isEmpty()) {
                    cited.insert(standard + u'.' + b.captured(1));
                } else {
                    ADD_FAILURE() << name << ": " << ref.toStdString();
                }
            }
        }
    }
    std::set<QString> expected;
    for (const QString& p : words("10 10A 51 81A 81B 82 82A 85 91 99 113")) expected.insert("IAS 1." + p);
    expected.insert("IAS 33.66");
    expected.insert("IAS 33.67A");
    expected.insert("IFRS 5.33");
    // Equality works both ways: a paragraph cited beyond the list fails, and so does a listed one
    // that neither template cites.
    EXPECT_EQ(cited, expected);
}

}  // namespace
