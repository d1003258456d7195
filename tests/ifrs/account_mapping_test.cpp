// The account-mapping expansion into report_tmp6, and the mapping template
// that the transformation run expands.
#include "tab_text_fixture.h"

#include "core/error.h"
#include "ifrs/account_mapping.h"
#include "ifrs/reference_texts.h"
#include "ifrs/tab_text.h"
#include "support/esc_at_poll.h"

#include <QRegularExpression>
#include <QSet>
#include <map>

using ifrs::expand_account_mapping;

namespace {

// Feeds small mappings to expand_account_mapping and reads back what it made. mapping() creates
// the input cursor in the session, the expansion leaves its result under the alias report_tmp6,
// and expanded() turns that into one string a row, so that a test can compare content and order at
// once.
class AccountMapping : public ifrs_test::TabTextTest {
protected:
    // A mapping cursor of pole1..pole4 and num with the given first three cells.
    tables::Cursor& mapping(const QString& alias, const std::vector<QStringList>& rows) {
        tables::FieldList f;
        for (int i = 1; i <= 4; ++i) f.push_back(tables::make_field(QStringLiteral("pole%1").arg(i), 'M'));
        f.push_back(tables::make_field(QStringLiteral("num"), 'N', 20));
        tables::Cursor& c = s().create_cursor(alias, f);
        for (const QStringList& r : rows)
            c.append({core::Value::memo(r[0]), core::Value::memo(r[1]), core::Value::memo(r[2])});
        return c;
    }
    // The rows of report_tmp6 as "pole1|pole2|pole3", checking num on the way.
    QStringList expanded() {
        QStringList out;
        tables::Cursor& c = s().get(QStringLiteral("report_tmp6"));
        qint64 k = 0;
        // The walk starts from the top because the current record of report_tmp6 may be anywhere,
        // and it leaves the cursor at its end.
        for (c.go_top(); !c.eof(); c.skip()) {
            // num must run 1, 2, 3 without gaps in the order of the records. pole4 is checked here
            // too, since neither is part of the returned strings.
            EXPECT_EQ(qint64(c.value(QStringLiteral("num")).as_double()), ++k);
            EXPECT_TRUE(c.value(QStringLiteral("pole4")).as_string().isEmpty());
            // An empty pole3 leaves a trailing "|", so splitting a row at "|" gives three parts
            // even then.
            out << c.value(QStringLiteral("pole1")).as_string() + u'|' + c.value(QStringLiteral("pole2")).as_string() +
                       u'|' + c.value(QStringLiteral("pole3")).as_string();
        }
        return out;
    }
};

TEST_F(AccountMapping, RowsOfEachKindInOrder) {
    // Each mapping row with "#" in its section list gives one НСБУ row, then one МСФО row for each
    // entry. With several sections, each entry also gives one reclassification row for each
    // section. So #A#B# with #X#Y# makes 1 + 2 * (1 + 2) = 7 rows, and the whole mapping makes 7 +
    // 3 + 1 + 2 + 2 = 15. An empty third cell has no entries, while "##" has one empty entry and
    // so gets its МСФО row.
    mapping(QStringLiteral("map1"), {
                                        {"Raszdel", "Schot", "Schotmsfo"},  // no "#": no rows
                                        {"#A#B#", "76", "#X#Y#"},
                                        {"#A#", "01", "#X{имя (1)}#Y#"},
                                        {"##", "14", ""},
                                        {"#S#", "02", "##"},
                                        {"#S#", "05", "X#Y#"},  // no opening "#": X is not taken
                                    });
    s().select(QStringLiteral("map1"));
    EXPECT_EQ(expand_account_mapping(s(), QStringLiteral("map1")), QStringLiteral("report_tmp6"));
    // The worked example of #A#B#, 76, #X#Y# with the place after the last
    // "#" no entry: its two reclassification rows with an empty pole3 (one
    // for A, one for B) are not made, so it gives 7 rows, not 9.
    EXPECT_EQ(expanded(), (QStringList{
                              QStringLiteral("НСБУ##A#B#|76|"),
                              QStringLiteral("МСФО##A#B#|76|X"),
                              QStringLiteral("Реклассификация#МСФО##A#|76|X"),
                              QStringLiteral("Реклассификация#МСФО##B#|76|X"),
                              QStringLiteral("МСФО##A#B#|76|Y"),
                              QStringLiteral("Реклассификация#МСФО##A#|76|Y"),
                              QStringLiteral("Реклассификация#МСФО##B#|76|Y"),
                              QStringLiteral("НСБУ##A#|01|"),
                              QStringLiteral("МСФО##A#|01|X{имя (1)}"),
                              QStringLiteral("МСФО##A#|01|Y"),
                              QStringLiteral("НСБУ###|14|"),
                              QStringLiteral("НСБУ##S#|02|"),
                              QStringLiteral("МСФО##S#|02|"),
                              QStringLiteral("НСБУ##S#|05|"),
                              QStringLiteral("МСФО##S#|05|Y"),
                          }));
    tables::Cursor& out = s().get(QStringLiteral("report_tmp6"));
    EXPECT_EQ(layout(out), (QStringList{"pole1:M4", "pole2:M4", "pole3:M4", "pole4:M4", "num:N20"}));
    // The expansion closes the mapping it has read and leaves its result selected, so a caller
    // must not go on using the mapping's alias or count on the earlier selection.
    EXPECT_EQ(s().selected_area(), out.area());
    EXPECT_FALSE(s().used(QStringLiteral("map1")));
}

TEST_F(AccountMapping, ASecondRunReplacesTheFirstAndAMappingWithoutPole3IsAnError) {
    mapping(QStringLiteral("map1"), {{"#A#", "01", "#X#"}});
    expand_account_mapping(s(), QStringLiteral("map1"));
    mapping(QStringLiteral("map2"), {{"#B#", "02", "#Y#Z#"}});
    expand_account_mapping(s(), QStringLiteral("map2"));
    // Nothing of map1's rows may remain, and expanded() also checks that num starts again from 1.
    EXPECT_EQ(expanded(), (QStringList{QStringLiteral("НСБУ##B#|02|"), QStringLiteral("МСФО##B#|02|Y"),
                                       QStringLiteral("МСФО##B#|02|Z")}));
    // Only report_tmp6 is left: both mappings were closed by their own runs.
    EXPECT_EQ(s().cursors().size(), 1u);
    // A mapping that is itself called report_tmp6 is read before it gives way.
    s().close(QStringLiteral("report_tmp6"));
    mapping(QStringLiteral("report_tmp6"), {{"#C#", "03", "#W#"}});
    expand_account_mapping(s(), QStringLiteral("report_tmp6"));
    EXPECT_EQ(expanded(), (QStringList{QStringLiteral("НСБУ##C#|03|"), QStringLiteral("МСФО##C#|03|W")}));

    // This cursor has pole1 and pole2 but no pole3, so it is open and still cannot be expanded.
    // The alias in the second check is not open at all.
    s().create_cursor(QStringLiteral("narrow"), {tables::make_field(QStringLiteral("pole1"), 'M'),
                                                 tables::make_field(QStringLiteral("pole2"), 'M')});
    EXPECT_THROW(expand_account_mapping(s(), QStringLiteral("narrow")), core::Error);
    EXPECT_THROW(expand_account_mapping(s(), QStringLiteral("nosuch")), core::Error);
    // The earlier report_tmp6 stays when the mapping cannot be read.
    EXPECT_TRUE(s().used(QStringLiteral("report_tmp6")));
}

TEST_F(AccountMapping, EscLeavesTheMappingOpenAndNoHalfMadeReportTmp6) {
    mapping(QStringLiteral("map1"), {{"#A#", "01", "#X#"}, {"#B#", "02", "#Y#"}, {"#C#", "03", "#Z#"}});
    // Three polls while the mapping is read, then one a mapping row written.
    for (int at : {2, 5}) {
        EXPECT_TRUE(test_support::stopped_at_poll(at, [&] { expand_account_mapping(s(), QStringLiteral("map1")); }))
            << at;
        EXPECT_FALSE(s().used(QStringLiteral("report_tmp6"))) << at;
        // The second pass expands the same map1 again, so the test stops here if the first pass
        // has closed it.
        ASSERT_TRUE(s().used(QStringLiteral("map1"))) << at;
        EXPECT_EQ(s().get(QStringLiteral("map1")).reccount(), 3);
    }
}

// The template as the transformation run writes it: its lines and one CR LF
// after each, in Windows-1251, read by the loader and expanded.
TEST_F(AccountMapping, TheTemplateExpandsInto221Rows) {
    const QStringList lines = ifrs::text_lines(QStringLiteral("account_mapping"));
    ASSERT_EQ(lines.size(), 58);
    const ifrs::tab_text_result r = ifrs::tab_text_import(s(), write_lines(QStringLiteral("model.txt"), lines));
    ASSERT_FALSE(r.alias.isEmpty());
    // The nine columns come from the heading line. The other lines have two or three cells, so the
    // loader must accept lines shorter than the heading.
    EXPECT_EQ(r.columns, 9);
    EXPECT_EQ(r.rows, 58);
    ASSERT_EQ(expand_account_mapping(s(), r.alias), QStringLiteral("report_tmp6"));
    EXPECT_FALSE(s().used(r.alias));
    const QStringList rows = expanded();
    // 221 is 57 НСБУ rows, 86 МСФО rows and 78 reclassification rows, the three counts checked
    // further down.
    ASSERT_EQ(rows.size(), 221);

    std::map<QString, int> per_account, kinds;
    int empty_entries = 0;
    for (const QString& row : rows) {
        const QStringList p = row.split(u'|');
        // The kind is the text before the first "#" of pole1. A reclassification row has МСФО only
        // as its second part, so it is not counted as a МСФО row.
        const QString account = p[1], kind = p[0].section(u'#', 0, 0), entry = p[2];
        ++kinds[kind];
        // Two rows of account 04 are told apart by their section.
        ++per_account[account == QLatin1String("04") ? account + p[0].section(u'#', -2, -2) : account];
        // НСБУ rows have no entry by design, so an empty pole3 says something only in the other
        // two kinds.
        if (entry.isEmpty() && kind != QStringLiteral("НСБУ")) {
            ++empty_entries;
            EXPECT_TRUE(account == QLatin1String("60") || account == QLatin1String("62")) << row.toStdString();
        }
        static const QSet<QString> stock{"07", "10", "15", "16", "20", "21", "41", "42", "43", "97"};
        if (stock.contains(account) && kind == QStringLiteral("МСФО")) {
            EXPECT_EQ(p[0], QStringLiteral("МСФО##Запасы#"));
            EXPECT_EQ(entry, QStringLiteral("M10{Запасы}"));
        }
    }
    // The 58 lines less the heading give the 57 НСБУ rows, and the 86 МСФО rows match the 86
    // entries counted in the template test below.
    EXPECT_EQ(kinds, (std::map<QString, int>{{"НСБУ", 57}, {"МСФО", 86}, {"Реклассификация", 78}}));
    // One empty entry of 60 (its IFRS row and two reclassification rows),
    // one of 62 (its IFRS row and four).
    EXPECT_EQ(empty_entries, 8);
    // Accounts whose row count differs from the usual two. The count is 1 + entries * (1 +
    // sections), where sections counts only if there are several: account 60 has two sections and
    // seven entries, 1 + 7 * 3 = 22, and account 62 has four sections and five entries, 1 + 5 * 5
    // = 26.
    const std::map<QString, int> expected{
        {"01", 4},  {"02", 4},  {"08", 4},  {"03", 3}, {"66", 3},  {"67", 3},  {"06", 5},
        {"58", 5},  {"14", 1},  {"23", 1},  {"25", 1}, {"26", 1},  {"28", 1},  {"29", 1},
        {"44", 1},  {"45", 1},  {"70", 4},  {"71", 4}, {"73", 4},  {"80", 4},  {"86", 4},
        {"68", 10}, {"83", 10}, {"84", 10}, {"96", 7}, {"76", 19}, {"60", 22}, {"62", 26},
    };
    int one_section_rows = 0;
    // The loop walks the accounts found, so an expected account without rows shows only in the
    // total: 163 rows from the list above, 4 of the two 04 sections and 27 * 2 of the rest make
    // 221.
    for (const auto& [account, n] : per_account) {
        if (account.startsWith(QLatin1String("04"))) {
            EXPECT_EQ(n, 2) << account.toStdString();
        } else if (auto it = expected.find(account); it != expected.end()) {
            EXPECT_EQ(n, it->second) << account.toStdString();
        } else {
            EXPECT_EQ(n, 2) << account.toStdString();  // every other one-section row
            ++one_section_rows;
        }
    }
    EXPECT_EQ(one_section_rows, 27);
    // The first rows are account 01's; 84 keeps its order; 76 names its
    // finance-lease accounts twice, differently.
    EXPECT_EQ(rows[0], QStringLiteral("НСБУ##Основные средства#|01|"));
    EXPECT_TRUE(rows[3].startsWith(QStringLiteral("МСФО##Основные средства#|01|M01-3{")));
    QStringList m84, m76;
    for (const QString& row : rows) {
        const QStringList p = row.split(u'|');
        // Keeps one row for each entry. Reclassification rows repeat the entry for each section
        // and would multiply the lists below.
        if (!p[0].startsWith(QStringLiteral("МСФО"))) continue;
        if (p[1] == QLatin1String("84")) m84 << p[2].section(u'{', 0, 0);
        if (p[1] == QLatin1String("76") && p[2].startsWith(QLatin1String("M76-4"))) m76 << p[2];
    }
    EXPECT_EQ(m84, (QStringList{"M84-3", "M84-1", "M84-2"}));
    // The four entries are the same two codes, each occurring twice, so 0 and 2 share a code but
    // differ in the name in braces. The size must hold before they are indexed.
    ASSERT_EQ(m76.size(), 4);
    EXPECT_EQ(m76[0].section(u'{', 0, 0), m76[2].section(u'{', 0, 0));
    EXPECT_NE(m76[0], m76[2]);
}

// Checks the template text itself, without a session or the loader, so that a changed line is
// reported here by its layout and not only as a wrong row count after the expansion.
TEST(AccountMappingTemplate, HasTheLayoutTheTransformationReliesOn) {
    const QStringList lines = ifrs::text_lines(QStringLiteral("account_mapping"));
    ASSERT_EQ(lines.size(), 58);
    // The heading has no "#", which is what keeps it from giving rows when the template is
    // expanded.
    EXPECT_EQ(lines[0], QStringLiteral("Raszdel\tSchot\tSchotmsfo\tД-т\tК-т\tД-т\tК-т\tД-т\tК-т"));
    QStringList accounts, entries;
    int several_sections = 0, no_list = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString& l = lines[i];
        EXPECT_EQ(l, l.trimmed());
        const QStringList cells = l.split(u'\t');
        // Stops the test on any other cell count, because the checks below index the second and
        // third cells.
        ASSERT_TRUE(cells.size() == 2 || cells.size() == 3) << l.toStdString();
        EXPECT_TRUE(cells[0].startsWith(u'#') && cells[0].endsWith(u'#')) << l.toStdString();
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d$")).match(cells[1]).hasMatch());
        accounts << cells[1];
        // One section has two "#", as in "#A#", and each further one adds a "#", so three or more
        // mean several sections.
        several_sections += cells[0].count(u'#') >= 3;
        if (cells.size() == 2) {
            ++no_list;
            // Lines without an entry list also have no section name. Each of these eight expands
            // into its НСБУ row alone.
            EXPECT_EQ(cells[0], QStringLiteral("##"));
            continue;
        }
        EXPECT_TRUE(cells[2].startsWith(u'#') && cells[2].endsWith(u'#')) << l.toStdString();
        // The outer "#" signs are cut off first, since splitting "#X#Y#" whole would add an empty
        // entry at each end. Empty entries inside the list stay, and they are counted below.
        entries << cells[2].mid(1, cells[2].size() - 2).split(u'#');
    }
    // The order is checked as well as the set, since the expansion keeps it: 08 stands after 03,
    // and 04 occurs twice.
    EXPECT_EQ(accounts.join(u' '), QStringLiteral("01 02 03 08 04 04 05 06 07 09 10 11 14 15 16 18 20 21 23 25 26 "
                                                  "28 29 41 42 43 44 45 47 50 51 52 55 57 58 60 62 63 65 66 67 68 "
                                                  "69 70 71 73 75 76 80 82 83 84 86 94 96 97 98"));
    EXPECT_EQ(several_sections, 12);
    EXPECT_EQ(no_list, 8);
    ASSERT_EQ(entries.size(), 86);
    // A code is M and two digits, with an optional part of one or two digits after a hyphen, or
    // the single form M-09. The name in braces follows, and the capture takes the code without it.
    const QRegularExpression named(QStringLiteral("^(M(?:\\d\\d(?:-\\d{1,2})?|-09))\\{[^{}]+\\}$"));
    const QRegularExpression bare(QStringLiteral("^M\\d\\d(?:-\\d{1,2})?$"));
    QSet<QString> codes;
    int with_name = 0, bare_codes = 0, empty = 0;
    for (const QString& e : entries) {
        if (e.isEmpty()) {
            ++empty;
        } else if (const auto m = named.match(e); m.hasMatch()) {
            ++with_name;
            codes << m.captured(1);
        } else {
            // Whatever is neither empty nor named must be a plain code, so an entry with a broken
            // brace fails here. The three counts below add up to all entries, 82 + 2 + 2 = 86.
            EXPECT_TRUE(bare.match(e).hasMatch()) << e.toStdString();
            ++bare_codes;
            codes << e;
        }
    }
    EXPECT_EQ(with_name, 82);
    EXPECT_EQ(bare_codes, 2);
    EXPECT_EQ(empty, 2);
    // The 84 entries that have a code share 60 different ones, because several accounts map to the
    // same code.
    EXPECT_EQ(codes.size(), 60);
    EXPECT_TRUE(codes.contains(QStringLiteral("M-09")));
}

}  // namespace
