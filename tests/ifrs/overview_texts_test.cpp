#include "core/codepage.h"
#include "ifrs/reference_texts.h"

#include <QStringList>
#include <algorithm>
#include <vector>
#include <gtest/gtest.h>

namespace {

// The line kinds of the three overview texts, one token a line:
// T1/T7 title of the standard, H heading, Pn "п. n ..." paragraph,
// Nn paragraph under its bare number, X paragraph without number,
// C continuation, Ix item "(x) ...", Dx deletion "x [Удален]", B blank.
const char* const kHead =
    "T1 H P1 H H P9 Ia Ib Ic Id Ie If C H P10 Ia Ib Ic Id Ie Iea If C H P49 P50 P51 Ia Ib Ic Id Ie "
    "P52 P53 H H P112 Ia Ib Ic P113 P114 Ia Ib Ic Id P115 B T7 H X P1 P2 P3 H P4 C P5 P6 C C P7 P9 "
    "P10 P11 P12 C";
const char* const kOperating = "P13 C C C C C H P18 Ia Ib P19 Ia Ib Ii Iii Iiii P20 Ib Ic";
const char* const kInvesting = "P16 Ia Ib Ic Id Ie If Ig";
const char* const kFinancing = "P17 Ia Ib Id Ie";
const char* const kNetBasis = "H P21 H P22 Ia Ib P23 Ib Ic P23A Ia Ib Ic P24 Ia Ib Ic";
const char* const kTailA = "H P25 P26 P27 P28 D29 D30 H P37 P38";
const char* const kNonCash = "H P43 P44 C Ia Ib Ic";
const char* const kTailB = "H P45 P46 P47 H P48 P49 P50 Ia D(b) Ic Id P51 N52";

QStringList tokens(std::initializer_list<const char*> parts) {
    QStringList out;
    for (const char* p : parts) out += QString::fromLatin1(p).split(QChar(u' '), Qt::SkipEmptyParts);
    return out;
}

// Empty when `line` is of `kind`, else what is wrong.
QString kind_fault(const QString& kind, const QString& line) {
    const QString arg = kind.mid(1);
    if (kind[0] != u'B' && line.isEmpty()) return QStringLiteral("empty");
    const bool numbered = line.startsWith(QStringLiteral("п. ")) || line.startsWith(QChar(u'('));
    switch (kind[0].toLatin1()) {
        case 'T':
            if (line.startsWith(QStringLiteral("МСФО (IAS) ") + arg + QStringLiteral(" «")) &&
                line.endsWith(QChar(u'»')))
                return {};
            return QStringLiteral("not the title of IAS ") + arg;
        case 'H':
            if (!numbered && line.size() < 100 && line[0].isUpper() && !line.back().isPunct()) return {};
            return QStringLiteral("not a heading");
        case 'P':
            if (line.startsWith(QStringLiteral("п. ") + arg + QChar(u' '))) return {};
            return QStringLiteral("not paragraph ") + arg;
        case 'N':
            if (line.startsWith(arg + QChar(u' ')) && line.size() > 100) return {};
            return QStringLiteral("not paragraph ") + arg + QStringLiteral(" under its bare number");
        case 'X':
        case 'C':
            if (!numbered && line[0].isLetter()) return {};
            return QStringLiteral("not a continuation");
        case 'I':
            if (line.startsWith(QChar(u'(') + arg + QStringLiteral(") ")) && !line.contains(QStringLiteral("[Удален]")))
                return {};
            return QStringLiteral("not item ") + arg;
        case 'D':
            if (line == arg + QStringLiteral(" [Удален]")) return {};
            return QStringLiteral("not the deletion of ") + arg;
        case 'B':
            if (line.isEmpty()) return {};
            return QStringLiteral("not blank");
    }
    return QStringLiteral("unknown kind ") + kind;
}

struct Overview {
    const char* name;
    QStringList kinds;
    int chars;  // the size the text should come near
    std::vector<std::pair<int, const char*>> inline_items;  // line, item standing on it
};

TEST(OverviewTexts, FollowTheStructureOfTheirPages) {
    const std::vector<std::pair<int, const char*>> head_inline = {{46, "(i) "}, {46, "(ii) "}, {62, "п. 8 "}};
    const Overview texts[] = {
        {"overview_operating", tokens({kHead, kOperating, kTailA, kTailB}), 23600, {{84, "(a) "}}},
        {"overview_investing",
         tokens({kHead, kInvesting, kNetBasis, kTailA, kNonCash, kTailB}),
         25900,
         {{75, "(h) "}, {82, "(a) "}}},
        {"overview_financing",
         tokens({kHead, kFinancing, kNetBasis, kTailA, kNonCash, kTailB}),
         24300,
         {{70, "(c) "}, {79, "(a) "}}},
    };
    const qsizetype sizes[] = {110, 123, 120};
    std::vector<QStringList> all;
    for (int t = 0; t < 3; ++t) {
        const Overview& o = texts[t];
        SCOPED_TRACE(o.name);
        const QString name = QString::fromLatin1(o.name);
        const QStringList lines = ifrs::text_lines(name);
        ASSERT_EQ(o.kinds.size(), sizes[t]);
        ASSERT_EQ(lines.size(), sizes[t]);
        all.push_back(lines);

        qsizetype longest = 0;
        for (int i = 0; i < lines.size(); ++i) {
            const QString& line = lines[i];
            EXPECT_EQ(kind_fault(o.kinds[i], line).toStdString(), "") << "line " << i + 1 << ": " << line.toStdString();
            EXPECT_EQ(line.size(), line.trimmed().size()) << "blanks around line " << i + 1;
            if (i != 61) longest = std::max(longest, line.size());
        }
        EXPECT_EQ(lines.count(QString()), 1);
        // The heading on cash and cash equivalents closes the definitions.
        EXPECT_TRUE(lines[60].endsWith(QStringLiteral(". Денежные средства и их эквиваленты")));
        // Paragraphs 7 and 8 on the one long line, the longest of the text.
        EXPECT_EQ(lines[61].size(), 1276);
        EXPECT_LT(longest, lines[61].size());
        auto items = head_inline;
        items.insert(items.end(), o.inline_items.begin(), o.inline_items.end());
        for (const auto& [line, item] : items)
            EXPECT_TRUE(lines[line - 1].contains(QString::fromUtf8(item))) << "line " << line << " lacks " << item;
        if (t == 0) {  // paragraph 13 broken into lines of about a hundred characters
            for (int i = 67; i < 73; ++i) EXPECT_NEAR(lines[i].size(), 100, 20) << "line " << i + 1;
        }

        const QString text = ifrs::text_resource(name);
        EXPECT_NEAR(text.size(), o.chars, o.chars / 4);
        bool ok = true;
        core::to_cp1251(text, &ok);
        EXPECT_TRUE(ok) << "a character outside Windows-1251";
    }

    const QStringList &op = all[0], &inv = all[1], &fin = all[2];
    // Lines first..first+count-1 (from 1) of a equal those from b_first of b.
    auto same = [](const QStringList& a, int a_first, const QStringList& b, int b_first, int count) {
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(a[a_first - 1 + i].toStdString(), b[b_first - 1 + i].toStdString())
                << "lines " << a_first + i << " and " << b_first + i;
    };
    same(inv, 1, op, 1, 67);
    same(fin, 1, op, 1, 67);
    // Paragraphs 21 to 24 and the non-cash section, shared by investing and financing.
    same(inv, 76, fin, 73, 17);
    same(inv, 103, fin, 100, 7);
    // The tail outside the non-cash section.
    same(inv, 93, op, 87, 10);
    same(fin, 90, op, 87, 10);
    same(inv, 110, op, 97, 14);
    same(fin, 107, op, 97, 14);
}

}  // namespace
