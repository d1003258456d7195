// The reference texts behind the paragraph buttons of the cash-flow window
// and the reports page: their shape is fixed (line counts, the lines shared
// between texts, where each paragraph and item starts), their wording is not.

#include "core/codepage.h"
#include "ifrs/reference_texts.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <vector>

namespace {

// One expectation about a single line of a text. For Starts the text is a prefix, for Is the whole
// line, for Holds a part anywhere in it; a Heading carries no text and is judged by what the line
// must not look like.
struct Mark {
    enum Kind { Starts, Is, Holds, Heading } kind;
    int line;  // 1-based
    QString text;
};

Mark starts(int line, const char* text) { return {Mark::Starts, line, QString::fromUtf8(text)}; }
Mark holds(int line, const char* text) { return {Mark::Holds, line, QString::fromUtf8(text)}; }
Mark heading(int line) { return {Mark::Heading, line, {}}; }

// Item lines "(a) ", "(b) ", ... one a line from `first`, with Latin letters.
std::vector<Mark> items(int first, const char* letters, const char* before = "") {
    std::vector<Mark> out;
    for (int i = 0; letters[i]; ++i)
        out.push_back({Mark::Starts, first + i,
                       QString::fromUtf8(before) + QStringLiteral("(") + QChar(letters[i]) + QStringLiteral(") ")});
    return out;
}

// Takes the left side by value, so a shared list such as p14 can be extended in several rows
// without changing. The rows spell out std::vector<Mark>{...} because a bare braced list cannot be
// an operand of +.
std::vector<Mark> operator+(std::vector<Mark> a, const std::vector<Mark>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The expected form of one text, found by its resource name. A row that stops after its marks gets
// the defaults below: no shared beginning, no empty line, no upper length and no limit on the
// total.
struct Shape {
    const char* name;
    int lines;
    std::vector<Mark> marks;
    const char* opens_with = nullptr;  // a text whose lines this one begins with
    int shortest = 1, longest = 0;  // line lengths; 0: any
    // Both bounds are looked at only when total_max is set; a total_min on its own would have no
    // effect.
    int total_min = 0, total_max = 0;  // characters without line breaks; 0: any
};

std::vector<Shape> shapes() {
    const std::vector<Mark> p14 =
        std::vector<Mark>{starts(1, "п. 14 "), holds(14, "п. 68A МСФО (IAS) 16")} + items(4, "abcdefg");
    return {
        {"ias7_p14", 17, p14},
        {"ias7_p14_15", 23, p14 + std::vector<Mark>{starts(18, "п. 15 ")}, "ias7_p14"},
        {"ias7_p14_35_36", 30, p14 + std::vector<Mark>{starts(18, "п. 35 "), starts(21, "п. 36 ")}, "ias7_p14"},
        {"ias7_p31_34",
         6,
         {starts(1, "п. 31 "), starts(4, "п. 32 "), holds(4, "МСФО (IAS) 23"), starts(5, "п. 33 "),
          starts(6, "п. 34 ")}},
        {"ias7_p10_50",
         12,
         {starts(1, "п. 10 "),
          starts(3, "п. 50 "),
          starts(6, "(a) "),
          {Mark::Is, 8, QString::fromUtf8("(b) [удален]")},
          starts(9, "(c) "),
          starts(11, "(d) "),
          holds(11, "МСФО (IFRS) 8")}},
        {"ias7_p39", 1, {starts(1, "п. 39 ")}},
        {"ias7_p16", 8, std::vector<Mark>{starts(1, "п. 16 "), holds(8, "; (h) ")} + items(2, "abcdefg")},
        {"ias20_p28", 1, {starts(1, "28\t")}},
        {"ias7_p21_22_24", 8,
         std::vector<Mark>{starts(1, "п. 21 "), starts(2, "п. 22 "), starts(5, "п. 24 ")} + items(3, "ab") +
             items(6, "abc")},
        {"ias7_p37_42b", 16,
         std::vector<Mark>{heading(1), starts(2, "п. 37 "), starts(3, "п. 38 "), heading(4), starts(5, "п. 39 "),
                           starts(6, "п. 40 "), starts(11, "п. 40A "), starts(12, "п. 41 "), starts(13, "п. 42 "),
                           starts(14, "п. 42A "), starts(16, "п. 42B ")} +
             items(7, "abcd")},
        {"ias7_p17", 5, std::vector<Mark>{starts(1, "п. 17 "), starts(3, "(b) "), holds(3, "; (c) ")} + items(4, "de")},
        {"ias7_reports_page", 30,
         std::vector<Mark>{heading(1), starts(2, "п.18 "), starts(5, "п.19 "), holds(7, ": (i) "), holds(7, "; (ii) "),
                           starts(8, "(iii) "), starts(9, "п.20 "), heading(13), starts(14, "п.21 "), heading(15),
                           starts(16, "п.22 "), starts(19, "п.23 "), starts(23, "п.23A "), starts(27, "п.24 ")} +
             items(3, "ab") + items(6, "ab") + items(10, "ab") + items(12, "c", "и ") + items(17, "a") +
             items(18, "b", "и ") + items(20, "ab") + items(22, "c", "и ") + items(24, "ab") + items(26, "c", "и ") +
             items(28, "ab") + items(30, "c", "и "),
         nullptr, 38, 423, 3250, 5400},  // about 4,325 characters
    };
}

TEST(ParagraphTexts, EachTextHasItsFixedShapeAndFitsTheCodePage) {
    for (const Shape& s : shapes()) {
        SCOPED_TRACE(s.name);
        const QStringList lines = ifrs::text_lines(QString::fromLatin1(s.name));
        // Stops the test here on a wrong count, because the marks below index into the lines
        // without a check of their own.
        ASSERT_EQ(lines.size(), s.lines);
        qsizetype total = 0;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QString& l = lines[i];
            SCOPED_TRACE(i + 1);
            EXPECT_GE(l.size(), s.shortest);
            if (s.longest) {
                EXPECT_LE(l.size(), s.longest);
            }
            total += l.size();
            // No blanks at either end of a line. The tab in "28\t" passes only because more text
            // follows it on the same line.
            EXPECT_EQ(l, l.trimmed());
            // A tab is allowed in one text alone, exactly one on its line; a tab in another text
            // fails.
            EXPECT_EQ(l.count(QChar(u'\t')), QLatin1String(s.name) == QLatin1String("ias20_p28") ? 1 : 0);
            bool ok = true;
            // The converted bytes are dropped; what counts is that the flag is still true, so each
            // character of the line has a place in the code page.
            core::to_cp1251(l, &ok);
            EXPECT_TRUE(ok);
        }
        if (s.total_max) {
            EXPECT_GE(total, s.total_min);
            EXPECT_LE(total, s.total_max);
        }
        if (s.opens_with) {
            const QStringList head = ifrs::text_lines(QString::fromLatin1(s.opens_with));
            // With an empty beginning the loop below would compare nothing and pass.
            ASSERT_FALSE(head.isEmpty());
            for (qsizetype i = 0; i < head.size(); ++i)
                EXPECT_EQ(lines.value(i).toStdString(), head[i].toStdString()) << "line " << i + 1;
        }
        for (const Mark& m : s.marks) {
            SCOPED_TRACE(m.line);
            const QString& l = lines[m.line - 1];
            switch (m.kind) {
                case Mark::Starts: EXPECT_TRUE(l.startsWith(m.text)) << l.toStdString(); break;
                case Mark::Is: EXPECT_EQ(l.toStdString(), m.text.toStdString()); break;
                case Mark::Holds: EXPECT_TRUE(l.contains(m.text)) << l.toStdString(); break;
                // The wording is free, so a heading is known only by exclusion: it opens neither a
                // paragraph nor a bracketed item, and ends neither as a sentence nor as the
                // lead-in to a list.
                case Mark::Heading:
                    EXPECT_FALSE(l.startsWith(QStringLiteral("п.")) || l.startsWith(QChar(u'(')) ||
                                 l.endsWith(QChar(u'.')) || l.endsWith(QChar(u':')))
                        << l.toStdString();
                    break;
            }
        }
    }
}

}  // namespace
