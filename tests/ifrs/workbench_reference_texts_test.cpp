// The reference texts of the policies, transformation and audit pages: their
// layout is what the viewer shows and what users compare with the standards,
// so line counts, paragraph numbers with their separators, TABs and the lines
// shared between texts are pinned here.
#include "core/codepage.h"
#include "ifrs/reference_texts.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// "117-124" or "54A" with the separator that follows each number.
using Numbers = std::vector<std::pair<const char*, const char*>>;

QStringList expand(const Numbers& numbers) {
    QStringList out;
    for (const auto& [range, sep] : numbers) {
        const QString r = QString::fromUtf8(range);
        const QStringList ends = r.split(QChar(u'-'));
        if (ends.size() == 2) {
            for (int n = ends[0].toInt(); n <= ends[1].toInt(); ++n) out << QString::number(n) + QString::fromUtf8(sep);
        } else {
            out << r + QString::fromUtf8(sep);
        }
    }
    return out;
}

// Every line that opens with a paragraph number, as number plus separator.
QStringList paragraph_openings(const QStringList& lines) {
    static const QRegularExpression re(QStringLiteral("^(\\d+[A-E]?|\\d+–\\d+)( \\t|\\t| +)"));
    QStringList out;
    for (const QString& l : lines) {
        const auto m = re.match(l);
        if (m.hasMatch()) out << m.captured(0);
    }
    return out;
}

int count_matching(const QStringList& lines, const QString& pattern) {
    const QRegularExpression re(pattern);
    int n = 0;
    for (const QString& l : lines) n += re.match(l).hasMatch() ? 1 : 0;
    return n;
}

struct Expected {
    const char* name;
    int lines;
    int target_chars;  // the catalogue's size; the text stays within a quarter of it
    int tabs;
    std::vector<int> blank_lines;
    const char* first_line;  // its beginning
    Numbers numbers;  // paragraph openings in order
    std::vector<std::pair<const char*, int>> kinds;  // line pattern and how many lines match
};

TEST(WorkbenchReferenceTexts, KeepTheirLayout) {
    const char* item = "^\\((?:[a-h]|[ivx]+)\\)\\t";
    const std::vector<Expected> texts = {
        {"ref_changes_in_equity",
         28,
         5758,
         19,
         {},
         "МСФО (IAS) 1",
         {{"106", " "}, {"106A", "  "}, {"107-110", "\t"}, {"134", " "}, {"136", " "}},
         {{item, 15}, {"^134 .* 135 ", 1}}},
        {"ref_ias8_policies",
         182,
         38115,
         141,
         {},
         "МСФО (IAS) 1",
         {{"117-124", "\t"},
          {"1-21", "\t"},
          {"22", " "},
          {"23-53", "\t"},
          {"54", " \t"},
          {"54A", " \t"},
          {"54B", " \t"},
          {"54C", " \t"},
          {"54D", "       "},
          {"54E", "       "},
          {"55-56", "\t"}},
         {{item, 75}, {"^МСФО \\(IAS\\) 8$", 1}, {"^«.*»$", 1}, {"^54[ABDE]\\s+\\[", 4}}},
        {"ref_reports_general",
         155,
         35909,
         113,
         {},
         "1\t",
         {{"1", "\t"},    {"2", " \t"},    {"3-8", "\t"},  {"8A", " "},     {"9", "\t"},      {"10", " \t"},
          {"10A", " "},   {"11-24", "\t"}, {"25", " \t"},  {"26-35", "\t"}, {"36", " "},      {"37-38", "\t"},
          {"38A", " \t"}, {"38B", " \t"},  {"38C", " \t"}, {"38D", " \t"},  {"39–40", " \t"}, {"40A", " \t"},
          {"40B", "\t"},  {"40C", " "},    {"40D", " "},   {"41-53", "\t"}},
         {{"^\\t?\\((?:[a-f]|ea)\\) *\\t", 55},
          {"^\\t\\(ea\\)  \\t", 1},
          {"^12\\t\\[", 1},
          {"^39–40 \\t\\[", 1},
          {"^ ", 5},
          {"^\\([a-f]\\)\\t.*; \\([b-f]\\) ", 4}}},
        {"ref_chart_of_accounts",
         80,
         10467,
         61,
         {},
         "Трансформация",
         {},
         {{"^\\d\\.\\S", 12},
          {"^ ?\\([a-zа-я]\\)\\t", 11},
          {"^\\t?-\\x{a0}{21} \\S", 25},
          {"^-\\x{a0}", 1},
          {"\\t(МСФО )?IAS \\d+$", 20},
          {"\\tМСФО IAS \\d+$", 17},
          {"\\tМСФО IAS \\d+\\tМСФО IAS \\d+$", 1},
          {"^\\t[^-]", 5},
          {"^\\(a\\)\\t", 1},
          {"^\\(g\\)\\t", 1}}},
        {"ref_procedures_listing", 6, 464, 0, {}, "* Листинг трансформации", {}, {{"^ ", 3}}},
        {"ref_transformation_general", 79, 12101, 0, {}, "Прежде чем", {}, {{"^\\d\\.\\S", 35}, {"^МСФО: ", 32}}},
        {"ref_audit_general",
         102,
         11511,
         8,
         {57},
         "Подготовка отчетности",
         {},
         {{"^·\\S", 62},
          {"^[1-4]\\.  \\S", 4},
          {"^5\\. \\S", 1},
          {"^\\t- \\S", 2},
          {"^\\t-\\S", 6},
          {"^1\\.\\S", 2},
          {"^[2-5]\\.\\S", 4},
          {"^6\\.     \\S", 1}}},
        {"ref_audit_sections", 29, 5176, 0, {}, "Подготовка отчетности", {}, {{"^· {9}\\S", 12}}},
    };

    for (const Expected& e : texts) {
        const QString name = QString::fromUtf8(e.name);
        SCOPED_TRACE(e.name);
        ASSERT_TRUE(ifrs::has_text(name));
        const QStringList lines = ifrs::text_lines(name);
        ASSERT_EQ(lines.size(), e.lines);
        EXPECT_TRUE(lines[0].startsWith(QString::fromUtf8(e.first_line))) << lines[0].toStdString();

        qsizetype chars = 0;
        int tabs = 0;
        std::vector<int> blanks;
        for (int i = 0; i < lines.size(); ++i) {
            const QString& l = lines[i];
            chars += l.size();
            tabs += int(l.count(QChar(u'\t')));
            if (l.isEmpty()) blanks.push_back(i);
            EXPECT_FALSE(l.endsWith(QChar(u' ')) || l.endsWith(QChar(u'\t'))) << "line " << i + 1;
            bool ok = true;
            core::to_cp1251(l, &ok);
            EXPECT_TRUE(ok) << "line " << i + 1 << " leaves the code page";
        }
        EXPECT_GE(chars, e.target_chars * 3 / 4);
        EXPECT_LE(chars, e.target_chars * 5 / 4);
        EXPECT_EQ(tabs, e.tabs);
        EXPECT_EQ(blanks, e.blank_lines);
        if (!e.numbers.empty()) {
            EXPECT_EQ(paragraph_openings(lines), expand(e.numbers));
        }
        for (const auto& [pattern, n] : e.kinds)
            EXPECT_EQ(count_matching(lines, QString::fromUtf8(pattern)), n) << pattern;
    }

    // The audit row's text is the general audit text's title and introduction,
    // the title again, and its audit stage from the first bullet to the closing
    // line, with nine blanks after each bullet's dot.
    const QStringList general = ifrs::text_lines(QStringLiteral("ref_audit_general"));
    const QStringList sections = ifrs::text_lines(QStringLiteral("ref_audit_sections"));
    ASSERT_EQ(general.size(), 102);
    ASSERT_EQ(sections.size(), 29);
    EXPECT_EQ(sections[0], general[0]);
    EXPECT_EQ(sections[1], general[1]);
    EXPECT_EQ(sections[2], general[0]);
    EXPECT_TRUE(general[30].startsWith(QStringLiteral("5. ")));
    for (int i = 3; i < sections.size(); ++i) {
        QString expected = general[28 + i];
        if (expected.startsWith(QChar(u'·'))) expected.insert(1, QString(9, QChar(u' ')));
        EXPECT_EQ(sections[i], expected) << "line " << i + 1;
    }
    const QString excerpt = sections.join(QChar(u'\n'));
    EXPECT_TRUE(excerpt.contains(QStringLiteral("МСФО (IFRS) 1")));
    EXPECT_FALSE(excerpt.contains(QStringLiteral("IAS")));

    // Adjustments are numbered within their groups, each followed by its IFRS
    // treatment; the restarts of the numbering give the group sizes.
    const QStringList guide = ifrs::text_lines(QStringLiteral("ref_transformation_general"));
    ASSERT_EQ(guide.size(), 79);
    EXPECT_TRUE(guide[7].startsWith(QStringLiteral("Типовые корректировки")));
    std::vector<int> groups;
    int explanations = 0;
    static const QRegularExpression numbered(QStringLiteral("^(\\d+)\\.\\S"));
    for (int i = 8; i < guide.size(); ++i) {
        const auto m = numbered.match(guide[i]);
        if (m.hasMatch()) {
            if (m.captured(1).toInt() == 1) groups.push_back(0);
            ASSERT_FALSE(groups.empty());
            EXPECT_EQ(m.captured(1).toInt(), ++groups.back()) << "line " << i + 1;
            ASSERT_LT(i + 1, guide.size());
            EXPECT_TRUE(guide[i + 1].startsWith(QStringLiteral("МСФО: "))) << "line " << i + 2;
        } else if (!guide[i].startsWith(QStringLiteral("МСФО: "))) {
            ++explanations;
        }
    }
    EXPECT_EQ(groups, (std::vector<int>{3, 3, 3, 2, 2, 1, 1, 2, 4, 2, 2, 1, 1, 1, 2, 2}));
    EXPECT_EQ(explanations, 7);

    // The listing carries the four amounts into pole4 to pole7 and empties
    // pole8 and pole9, joined on the trimmed account, with no tree window.
    const QString listing = ifrs::text_resource(QStringLiteral("ref_procedures_listing"));
    EXPECT_TRUE(listing.contains(
        QStringLiteral("pole4=b.pole5, pole5=b.pole6, pole6=b.pole9, pole7=b.pole10, pole8=\"\", pole9=\"\"")));
    EXPECT_TRUE(listing.contains(QStringLiteral("ALLTRIM(a.pole2)==ALLTRIM(b.pole2)")));
    EXPECT_FALSE(listing.contains(QStringLiteral("tkname")));
}

}  // namespace
