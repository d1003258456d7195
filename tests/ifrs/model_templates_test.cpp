// The model statements, outlines and the IAS 1 reference text of the IFRS
// window: their shape (lines, cells, pinned rows), the code page, and that
// every total of the model statements adds up, also across statements.

#include "core/codepage.h"
#include "ifrs/reference_texts.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <vector>

namespace {

const QChar tab(u'\t');

// Empty cells are kept: two tabs in a row give an empty cell between them, a leading tab an empty
// first cell, and an empty line gives one empty cell rather than none.
QStringList cells(const QString& line) { return line.split(tab); }

// "5-13,17" -> 5, 6, ..., 13, 17
std::vector<int> line_set(const char* ranges) {
    // The numbers come out in the order written and count lines from 1, so callers subtract 1
    // before they index a list.
    std::vector<int> out;
    for (const QString& part : QString::fromLatin1(ranges).split(QChar(u','))) {
        const QStringList ends = part.split(QChar(u'-'));
        const int from = ends[0].toInt();
        // A part without a dash is a range of one line: "17" gives from = to = 17.
        const int to = ends.size() > 1 ? ends[1].toInt() : from;
        for (int n = from; n <= to; ++n) out.push_back(n);
    }
    return out;
}

// An amount as the statements write it: "12,345", "(1,234)", "-" for nil.
std::optional<long long> amount(const QString& text) {
    // Thousands must be grouped and nil must be a dash, so "1234" and "0" are both refused. The
    // two brackets are optional independently of each other, which is why they are compared
    // further down.
    static const QRegularExpression form(QStringLiteral("^(-|\\(?[1-9]\\d{0,2}(,\\d{3})*\\)?)$"));
    // No value is different from nil: the caller can report a cell that is no amount instead of
    // adding 0 for it.
    if (!form.match(text).hasMatch()) return std::nullopt;
    if (text == QStringLiteral("-")) return 0;
    const bool negative = text.startsWith(QChar(u'('));
    // "(1,234" and "1,234)" pass the pattern; here they are refused because only one of their
    // brackets is there.
    if (negative != text.endsWith(QChar(u')'))) return std::nullopt;
    QString digits = text;
    // "(1,234)" becomes "1234" and is returned as -1234, so that a column can be summed without
    // knowing which lines are deductions.
    digits.remove(QChar(u',')).remove(QChar(u'(')).remove(QChar(u')'));
    const long long v = digits.toLongLong();
    return negative ? -v : v;
}

// What one text must look like. The number of lines and the highest number of cells in a line are
// exact; the longest line has a lower and an upper limit, and equal limits, as with 670 and 670,
// make it exact too.
struct Shape {
    const char* name;
    int lines;
    int most_cells;
    int longest_min;  // characters of the longest line: at least, at most
    int longest_max;
};

TEST(ModelTemplates, HaveTheirLinesCellsAndCodePage) {
    const Shape shapes[] = {
        {"model_cashflow_direct", 51, 5, 1, 120},    {"model_cashflow_indirect", 83, 5, 1, 120},
        {"model_financial_position", 62, 6, 1, 120}, {"model_changes_in_equity", 34, 14, 1, 8191},
        {"model_policies", 96, 3, 670, 670},         {"model_notes_outline", 85, 2, 1, 8191},
        {"model_audit_index", 73, 2, 168, 168},
    };
    for (const Shape& s : shapes) {
        SCOPED_TRACE(s.name);
        const QStringList lines = ifrs::text_lines(QString::fromLatin1(s.name));
        // The pinned line numbers in the other tests hold only while this count does: a line added
        // or removed shifts those after it.
        ASSERT_EQ(lines.size(), s.lines);
        int most = 0;
        qsizetype longest = 0;
        for (int n = 0; n < lines.size(); ++n) {
            const QString& l = lines[n];
            SCOPED_TRACE(n + 1);
            bool ok = true;
            // Gives two things at once: ok tells whether the whole line can be written in
            // Windows-1251, and the bytes, one for each character, give its length.
            const QByteArray bytes = core::to_cp1251(l, &ok);
            EXPECT_TRUE(ok);
            // A trailing tab would add an empty last cell and so change the cell counts. Lines
            // therefore end at their last filled cell and may be shorter than the header of their
            // table.
            EXPECT_FALSE(l.endsWith(tab));
            EXPECT_FALSE(l.startsWith(QChar(u' ')) || l.endsWith(QChar(u' ')));
            // A carriage return left over from a CRLF line end would stick to the last cell and
            // spoil its comparison.
            EXPECT_FALSE(l.contains(QChar(u'\r')));
            most = std::max(most, int(cells(l).size()));
            longest = std::max(longest, bytes.size());
        }
        // The widest line decides, and it must match exactly; narrower lines, such as headings,
        // are allowed.
        EXPECT_EQ(most, s.most_cells);
        EXPECT_GE(longest, s.longest_min);
        EXPECT_LE(longest, s.longest_max);
    }
}

// Lines the window and its viewer rely on, cell for cell (1-based line).
TEST(ModelTemplates, PinnedLinesHoldTheirCells) {
    const QString ias113 = QStringLiteral("МСФО (IAS) 1.113");
    struct Pin {
        const char* name;
        int line;
        // Compared whole, with blanks and empty cells: QString() between two texts stands for two
        // tabs in a row, and a list of one QString() for an empty line.
        QStringList cells;
    };
    const Pin pins[] = {
        {"model_cashflow_direct",
         3,
         {ias113, QString(), QStringLiteral("Прим."), QStringLiteral("2015"), QStringLiteral("2014")}},
        {"model_cashflow_indirect",
         2,
         {ias113, QStringLiteral("(в тысячах рублей)"), QStringLiteral("Примечание"), QStringLiteral("2015"),
          QStringLiteral("2014")}},
        {"model_cashflow_indirect", 82, {QString()}},
        {"model_financial_position",
         2,
         {ias113, QStringLiteral("(в тысячах рублей)"), QStringLiteral("Прим."), QStringLiteral("31/12/15"),
          QStringLiteral("31/12/14"), QStringLiteral("01/01/14")}},
        {"model_changes_in_equity",
         1,
         {QStringLiteral("Консолидированный отчет"), QStringLiteral(" об изменениях в собственном "),
          QStringLiteral("капитале"), QStringLiteral(" за 2015 год")}},
        {"model_policies",
         14,
         {QStringLiteral("Положение учетной политики"), QStringLiteral("Утвержденный вариант"),
          QStringLiteral("Основание")}},
    };
    for (const Pin& p : pins) {
        SCOPED_TRACE(QStringLiteral("%1:%2").arg(QString::fromLatin1(p.name)).arg(p.line).toStdString());
        const QStringList lines = ifrs::text_lines(QString::fromLatin1(p.name));
        // Stops before the index below could run past the end of a text that is too short.
        ASSERT_GE(lines.size(), p.line);
        EXPECT_EQ(cells(lines[p.line - 1]), p.cells);
    }

    // Titles: the reference of the presentation paragraphs, then the title.
    struct Title {
        const char* name;
        QString title;
    };
    const Title titles[] = {
        {"model_cashflow_direct", QStringLiteral("Консолидированный отчет о движении денежных средств (прямой метод)")},
        {"model_cashflow_indirect",
         QStringLiteral("Консолидированный отчет о движении денежных средств [удельный вес]")},
        {"model_financial_position", QStringLiteral("Консолидированный отчет о финансовом положении")},
    };
    for (const Title& t : titles) {
        // value(0) gives an empty string for a text without lines. That makes one cell, so the
        // size check fails before first[1] is read.
        const QStringList first = cells(ifrs::text_lines(QString::fromLatin1(t.name)).value(0));
        ASSERT_EQ(first.size(), 2) << t.name;
        EXPECT_TRUE(first[0].startsWith(QStringLiteral("МСФО (IAS) 1."))) << t.name;
        EXPECT_EQ(first[1], t.title) << t.name;
    }

    // One-field lines: the run-on of the direct statement's title reference
    // and the closing notes of both cash-flow statements.
    const QStringList direct = ifrs::text_lines(QStringLiteral("model_cashflow_direct"));
    const QStringList indirect = ifrs::text_lines(QStringLiteral("model_cashflow_indirect"));
    for (const QString& l : {direct[1], direct[50], indirect[82]}) {
        EXPECT_FALSE(l.isEmpty());
        EXPECT_FALSE(l.contains(tab)) << l.toStdString();
    }
    EXPECT_TRUE(direct[50].contains(QStringLiteral("прямым методом")));
    EXPECT_TRUE(indirect[82].contains(QStringLiteral("косвенным методом")));

    // Section headings of the statements.
    struct Sections {
        const char* name;
        const char* lines;
        QString reference;
    };
    const Sections sections[] = {
        {"model_cashflow_direct", "4,18,33", QStringLiteral("МСФО (IAS) 7.10")},
        {"model_cashflow_indirect", "3,50,65", QStringLiteral("МСФО (IAS) 7.10")},
        {"model_financial_position", "4,17,39,49", QStringLiteral("МСФО (IAS) 1.60")},
    };
    for (const Sections& s : sections) {
        const QStringList lines = ifrs::text_lines(QString::fromLatin1(s.name));
        // A heading consists of the reference and the title, with no amount cells. value() turns a
        // line that is not there into an empty one, so it is reported as a mismatch.
        for (int n : line_set(s.lines)) {
            const QStringList c = cells(lines.value(n - 1));
            EXPECT_EQ(c.size(), 2) << s.name << ":" << n;
            EXPECT_EQ(c.value(0), s.reference) << s.name << ":" << n;
        }
    }

    // Subtotal lines of the financial position: amounts only.
    const QStringList position = ifrs::text_lines(QStringLiteral("model_financial_position"));
    // The three leading cells are empty but present, which keeps the amounts in cells 4 to 6, the
    // same columns as in the lines they sum up.
    for (int n : {26, 36, 58}) {
        const QStringList c = cells(position[n - 1]);
        ASSERT_EQ(c.size(), 6) << n;
        EXPECT_TRUE(c[0].isEmpty() && c[1].isEmpty() && c[2].isEmpty()) << n;
    }

    // The equity header: fragments aligned to the bottom line, which carries
    // the unit; the cell counts of the six header lines.
    const QStringList equity = ifrs::text_lines(QStringLiteral("model_changes_in_equity"));
    const int header_cells[] = {12, 12, 12, 13, 13, 14};
    for (int h = 0; h < 6; ++h) EXPECT_EQ(cells(equity[h + 1]).size(), header_cells[h]) << h + 2;
    EXPECT_EQ(cells(equity[6])[0], QStringLiteral("(в тысячах рублей)"));
    // One label and 13 amounts on every line of the body; the sums in
    // TotalsAddUpAndStatementsAgree read cells 2 to 14 of these lines.
    for (int n = 8; n <= 34; ++n) EXPECT_EQ(cells(equity[n - 1]).size(), 14) << n;

    // The policy: one-cell order lines, the signature, entries of three
    // cells whose further lines leave the first cell empty.
    const QStringList policy = ifrs::text_lines(QStringLiteral("model_policies"));
    for (int n : line_set("1-7,9-13")) EXPECT_EQ(cells(policy[n - 1]).size(), 1) << n;
    const QStringList signature = cells(policy[7]);
    ASSERT_EQ(signature.size(), 3);
    // The middle cell holds one blank and is not empty, so trimming the cells would break this
    // line.
    EXPECT_EQ(signature[1], QStringLiteral(" "));
    // Exactly two leading blanks: the third character must be something else.
    EXPECT_TRUE(signature[2].startsWith(QStringLiteral("  ")) && signature[2][2] != QChar(u' '));
    EXPECT_TRUE(policy[3].startsWith(QStringLiteral("Дата: ")));
    struct Entry {
        int first, last;
    };
    // The entries that run over several lines, by first and last line; any other line from 15 on
    // is an entry of its own. A line added to the policy moves all the numbers behind it.
    const Entry several[] = {{26, 28}, {39, 40}, {60, 64}, {65, 74}, {76, 96}};
    int entries = 0;
    // Goes from entry to entry, not from line to line: after the entry 26 to 28 the next n is 29.
    for (int n = 15; n <= 96;) {
        int last = n;
        for (const Entry& e : several)
            if (e.first == n) last = e.last;
        SCOPED_TRACE(n);
        const QStringList head = cells(policy[n - 1]);
        // An entry on one line has its title, its text and its basis side by side, and the text
        // closes with a full stop.
        if (last == n) {
            ASSERT_EQ(head.size(), 3);
            EXPECT_TRUE(head[1].endsWith(QChar(u'.')));
        } else {
            // The first line of a longer entry ends with a colon and has no basis yet. The lines
            // after it end with semicolons, and the last one closes with a full stop and brings
            // the basis as its third cell.
            ASSERT_EQ(head.size(), 2);
            EXPECT_TRUE(head[1].endsWith(QChar(u':')));
            for (int m = n + 1; m <= last; ++m) {
                const QStringList c = cells(policy[m - 1]);
                ASSERT_EQ(c.size(), m == last ? 3 : 2) << m;
                EXPECT_TRUE(c[0].isEmpty()) << m;
                EXPECT_TRUE(c[1].endsWith(m == last ? QChar(u'.') : QChar(u';'))) << m;
            }
        }
        EXPECT_FALSE(head[0].isEmpty());
        // For an entry on one line, last equals n, so the same expression finds the basis in both
        // forms.
        const QString basis = cells(policy[last - 1]).value(2);
        EXPECT_TRUE(basis.startsWith(QStringLiteral("IAS ")) || basis.startsWith(QStringLiteral("IFRS ")))
            << basis.toStdString();
        ++entries;
        n = last + 1;
    }
    EXPECT_EQ(entries, 46);
    EXPECT_EQ(cells(policy[95]).value(2), QStringLiteral("IFRS 1"));
    const QString company = QStringLiteral("АО \"");
    // Looks for the legal form and the opening quote only, so the name behind them can change
    // without touching the test.
    for (int n : {2, 6, 7, 8, 11, 13}) EXPECT_TRUE(policy[n - 1].contains(company)) << n;
}

TEST(ModelTemplates, OutlinesFollowTheirNumbering) {
    const QStringList notes = ifrs::text_lines(QStringLiteral("model_notes_outline"));
    ASSERT_EQ(notes.size(), 85);
    EXPECT_TRUE(notes[0].startsWith(tab));
    EXPECT_TRUE(notes[39].startsWith(tab));
    // With the heading at index 0, note k stands at index k, so notes[33] below is note 33.
    for (int k = 1; k <= 38; ++k) {
        const QString& l = notes[k];
        EXPECT_TRUE(l.startsWith(QStringLiteral("%1. ").arg(k))) << l.toStdString();
        EXPECT_FALSE(l.contains(tab) || l.endsWith(QChar(u'.')));
    }
    EXPECT_TRUE(notes[33].contains(QStringLiteral("(IFRS 16)")));
    // The ranges leave out the letter ё, which lies outside them in Unicode; an abbreviation with
    // it would not match.
    static const QRegularExpression abbreviation(QStringLiteral("^[А-Яа-я]{2,7}$"));
    QString before;
    for (int n = 40; n < 85; ++n) {
        const QStringList c = cells(notes[n]);
        ASSERT_EQ(c.size(), 2) << n + 1;
        EXPECT_TRUE(abbreviation.match(c[0]).hasMatch()) << c[0].toStdString();
        EXPECT_TRUE(c[1][0].isUpper() && !c[1].endsWith(QChar(u'.'))) << c[1].toStdString();
        const QString key = core::lower(c[0]);
        // Strictly rising, so a repeated abbreviation fails as well, even when it differs only in
        // case. The first one is compared with the empty string, which sorts before it.
        EXPECT_LT(before, key) << "line " << n + 1;
        before = key;
    }

    // The index labels in outline order: sections, items, sub-items.
    const QStringList index = ifrs::text_lines(QStringLiteral("model_audit_index"));
    // The labels run their levels together without a separator, so 110 follows 19 and 1111 belongs
    // under 111. Neither sorting by number nor by text gives this order, so it is written out.
    const char* order =
        "1,11,12,13,14,15,16,161,162,17,18,19,110,111,1111,1112,"
        "2,21,22,23,24,25,26,27,28,29,210,211,212,213,214,215,216,"
        "3,31,32,33,331,332,333,34,341,342,343,344,35,351,352,353,354,355,356,357,358,359,3510,"
        "4,41,42,421,422,423,424,5,51,52,6,61,62,63,64,65,66";
    const QStringList labels = QString::fromLatin1(order).split(QChar(u','));
    // Must hold before the loop, which takes labels[n] for each line of the index.
    ASSERT_EQ(index.size(), labels.size());
    std::map<QString, QString> entry;
    for (int n = 0; n < index.size(); ++n) {
        const QStringList c = cells(index[n]);
        ASSERT_EQ(c.size(), 2) << n + 1;
        EXPECT_EQ(c[0], QStringLiteral("Индекс ") + labels[n]);
        EXPECT_FALSE(c[1].isEmpty());
        entry[labels[n]] = c[1];
    }
    // Entries keyed to one standard: the ISA table.
    const std::map<int, const char*> isa = {
        {200, "28"},
        {210, "11,13"},
        {220, "17,18"},
        {260, "14,214,52"},
        {265, "51"},
        {300, "12,16,162,19,21,210,213"},
        {315, "110,25,26,27,29,211,212,32,353"},
        {320, "22,23"},
        {330, "341,342,343,351,358"},
        {450, "24,359,421,422,423,424"},
        {500, "354"},
        {501, "331,332,333"},
        {505, "65"},
        {510, "1111,1112,31"},
        {520, "352,41"},
        {530, "344,355,356,357,3510"},
        {580, "64,66"},
        {610, "215"},
        {620, "216"},
        {700, "63"},
        {710, "62"},
        {720, "61"},
    };
    int keyed = 0;
    for (const auto& [number, where] : isa) {
        for (const QString& label : QString::fromLatin1(where).split(QChar(u','))) {
            // The blank after the number keeps a longer number from matching. A label that the
            // index lacks makes operator[] add an empty text, which fails here and does not count
            // below.
            EXPECT_TRUE(entry[label].startsWith(QStringLiteral("МСА %1 ").arg(number))) << label.toStdString();
            ++keyed;
        }
    }
    EXPECT_EQ(keyed, 60);
    // Counts from the other side: as many entries cite a standard as the table lists. An entry
    // that cites one without being in the table would raise this count above 60.
    int cited = 0;
    for (const auto& [label, text] : entry) cited += text.startsWith(QStringLiteral("МСА ")) ? 1 : 0;
    EXPECT_EQ(cited, 60);
    EXPECT_TRUE(entry[QStringLiteral("15")].startsWith(QStringLiteral("МКК1 «")));
    EXPECT_TRUE(entry[QStringLiteral("161")].endsWith(QStringLiteral(", пункт 123")));
    // The two blanks before the figure are part of the text, so collapsing repeated blanks would
    // break this entry.
    EXPECT_TRUE(entry[QStringLiteral("111")].endsWith(QStringLiteral("  8")));
    EXPECT_TRUE(entry[QStringLiteral("25")].endsWith(QStringLiteral("» пп 11-12, 29, 32 МСА")));
    EXPECT_TRUE(entry[QStringLiteral("26")].endsWith(QChar(u':')));
    EXPECT_EQ(entry[QStringLiteral("27")], QStringLiteral("МСА 315 пп 14-19"));
}

// Amount cells of one line, from cell `first` (0-based); an absent cell is 0.
std::vector<long long> amounts(const QStringList& lines, int line, int first, int count) {
    // A line number past the end gives an empty line, which has one cell and so counts as zeros
    // like any other short line.
    const QStringList c = cells(lines.value(line - 1));
    std::vector<long long> out;
    for (int k = 0; k < count; ++k) {
        // A line that stops before the amount columns, such as a heading, counts as 0 in each of
        // them. A line that reaches them must hold an amount in every one, with nil written as a
        // dash: an empty cell there is reported.
        if (c.size() <= first) {
            out.push_back(0);
            continue;
        }
        const std::optional<long long> v = amount(c.value(first + k));
        EXPECT_TRUE(v.has_value()) << "line " << line << " cell " << first + k + 1 << ": "
                                   << c.value(first + k).toStdString();
        // A cell that is no amount still takes its place as 0, so the result has `count` elements
        // and callers can index it without checking.
        out.push_back(v.value_or(0));
    }
    return out;
}

// Works on signed amounts: deductions in brackets come back negative from amount(), so each check
// is a plain sum.
TEST(ModelTemplates, TotalsAddUpAndStatementsAgree) {
    struct Sum {
        const char* name;
        int total;
        const char* parts;
    };
    const Sum sums[] = {
        {"model_cashflow_direct", 14, "5-13"},       {"model_cashflow_direct", 17, "14-16"},
        {"model_cashflow_direct", 32, "19-31"},      {"model_cashflow_direct", 46, "34-45"},
        {"model_cashflow_direct", 47, "17,32,46"},   {"model_cashflow_direct", 50, "47-49"},
        {"model_cashflow_indirect", 31, "4,6-30"},   {"model_cashflow_indirect", 46, "31,33-45"},
        {"model_cashflow_indirect", 49, "46-48"},    {"model_cashflow_indirect", 64, "51-63"},
        {"model_cashflow_indirect", 77, "66-76"},    {"model_cashflow_indirect", 78, "49,64,77"},
        {"model_cashflow_indirect", 81, "78-80"},    {"model_financial_position", 16, "5-15"},
        {"model_financial_position", 26, "18-25"},   {"model_financial_position", 28, "26-27"},
        {"model_financial_position", 29, "16,28"},   {"model_financial_position", 36, "32-35"},
        {"model_financial_position", 38, "36-37"},   {"model_financial_position", 48, "40-47"},
        {"model_financial_position", 58, "50-57"},   {"model_financial_position", 60, "58-59"},
        {"model_financial_position", 61, "48,60"},   {"model_financial_position", 62, "38,61"},
        {"model_changes_in_equity", 10, "8-9"},      {"model_changes_in_equity", 13, "11-12"},
        {"model_changes_in_equity", 16, "10,13-15"}, {"model_changes_in_equity", 19, "17-18"},
        {"model_changes_in_equity", 34, "16,19-33"},
    };
    struct Columns {
        // `first` counts cells from 0, so 3 is the fourth cell. The cash-flow statements have two
        // years, the financial position three dates, equity 13 amounts behind its label.
        int first, count;
    };
    const std::map<QString, Columns> columns = {
        {QStringLiteral("model_cashflow_direct"), {3, 2}},
        {QStringLiteral("model_cashflow_indirect"), {3, 2}},
        {QStringLiteral("model_financial_position"), {3, 3}},
        {QStringLiteral("model_changes_in_equity"), {1, 13}},
    };
    for (const Sum& s : sums) {
        const QString name = QString::fromLatin1(s.name);
        SCOPED_TRACE(QStringLiteral("%1:%2").arg(name).arg(s.total).toStdString());
        const QStringList lines = ifrs::text_lines(name);
        // at() throws for a name that is not in the map, so a statement added to the sums needs
        // its columns here too.
        const Columns col = columns.at(name);
        std::vector<long long> expected(col.count, 0);
        for (int n : line_set(s.parts)) {
            const std::vector<long long> v = amounts(lines, n, col.first, col.count);
            for (int k = 0; k < col.count; ++k) expected[k] += v[k];
        }
        // Each year, date or component must add up by itself, so errors in two columns cannot
        // cancel each other.
        EXPECT_EQ(amounts(lines, s.total, col.first, col.count), expected);
    }

    // Along each line of the equity statement: the parent's share is the sum
    // of the ten components, the total adds the non-controlling interests.
    const QStringList equity = ifrs::text_lines(QStringLiteral("model_changes_in_equity"));
    for (int n = 8; n <= 34; ++n) {
        // v[0] is cell 2 of the line. v[0] to v[9] are the components, v[10] the parent's share,
        // v[11] the non-controlling interests and v[12] the total.
        const std::vector<long long> v = amounts(equity, n, 1, 13);
        long long parent = 0;
        for (int k = 0; k < 10; ++k) parent += v[k];
        EXPECT_EQ(v[10], parent) << n;
        EXPECT_EQ(v[12], v[10] + v[11]) << n;
    }

    // Figures that one statement carries over from another.
    struct Same {
        const char* a;
        int line_a, cell_a;  // 1-based cell
        const char* b;
        int line_b, cell_b;
    };
    const Same same[] = {
        // The two methods reach the same cash flows.
        {"model_cashflow_direct", 14, 4, "model_cashflow_indirect", 46, 4},
        {"model_cashflow_direct", 14, 5, "model_cashflow_indirect", 46, 5},
        {"model_cashflow_direct", 50, 4, "model_cashflow_indirect", 81, 4},
        {"model_cashflow_direct", 50, 5, "model_cashflow_indirect", 81, 5},
        // Cash: the opening of 2015 is the closing of 2014.
        {"model_cashflow_direct", 48, 4, "model_cashflow_direct", 50, 5},
        // Cash at the three dates of the financial position.
        {"model_financial_position", 25, 4, "model_cashflow_direct", 50, 4},
        {"model_financial_position", 25, 5, "model_cashflow_direct", 50, 5},
        {"model_financial_position", 25, 6, "model_cashflow_direct", 48, 5},
        // Profit for the year, in the indirect method and in equity.
        {"model_cashflow_indirect", 4, 4, "model_changes_in_equity", 17, 14},
        {"model_cashflow_indirect", 4, 5, "model_changes_in_equity", 11, 14},
        // Equity at 31/12/15, 31/12/14 and 01/01/14 (after adjustments).
        {"model_financial_position", 32, 4, "model_changes_in_equity", 34, 2},
        {"model_financial_position", 35, 4, "model_changes_in_equity", 34, 11},
        {"model_financial_position", 36, 4, "model_changes_in_equity", 34, 12},
        {"model_financial_position", 37, 4, "model_changes_in_equity", 34, 13},
        {"model_financial_position", 38, 4, "model_changes_in_equity", 34, 14},
        {"model_financial_position", 38, 5, "model_changes_in_equity", 16, 14},
        {"model_financial_position", 38, 6, "model_changes_in_equity", 10, 14},
        {"model_financial_position", 36, 5, "model_changes_in_equity", 16, 12},
        {"model_financial_position", 36, 6, "model_changes_in_equity", 10, 12},
    };
    for (const Same& s : same) {
        // The cells are compared as text, not as amounts, so both statements must write a figure
        // the same way.
        const QString a = cells(ifrs::text_lines(QString::fromLatin1(s.a)).value(s.line_a - 1)).value(s.cell_a - 1);
        const QString b = cells(ifrs::text_lines(QString::fromLatin1(s.b)).value(s.line_b - 1)).value(s.cell_b - 1);
        // Lines or cells that are not there come back empty, and two of them would be equal; this
        // check keeps a wrong position from passing.
        EXPECT_FALSE(a.isEmpty());
        EXPECT_EQ(a, b) << s.a << ":" << s.line_a << " / " << s.b << ":" << s.line_b;
    }
    // Total assets equal total equity and liabilities at every date.
    const QStringList position = ifrs::text_lines(QStringLiteral("model_financial_position"));
    EXPECT_EQ(amounts(position, 29, 3, 3), amounts(position, 62, 3, 3));
}

TEST(ReferenceTexts, Ias1PositionFollowsItsParagraphs) {
    const QStringList lines = ifrs::text_lines(QStringLiteral("ref_ias1_position"));
    EXPECT_GE(lines.size(), 80);
    EXPECT_LE(lines.size(), 120);
    // Counts the characters of the whole text, not of one line; the limits leave room for changes
    // in wording, while the numbering below is exact.
    const qsizetype size = ifrs::text_resource(QStringLiteral("ref_ias1_position")).size();
    EXPECT_GE(size, 14175);
    EXPECT_LE(size, 23625);
    ASSERT_GE(lines.size(), 3);
    EXPECT_TRUE(lines[0].contains(QStringLiteral("(IAS) 1")));
    EXPECT_TRUE(lines[1].contains(QStringLiteral("финансовом положении")));

    // A number, an optional A and then a tab with text right behind it. The capture keeps the A,
    // so 55A is told apart from 55.
    static const QRegularExpression paragraph(QStringLiteral("^(\\d+A?)\\t\\S"));
    // One Latin letter or a small Roman numeral in brackets, followed by a tab; items written
    // inside a running line do not count.
    static const QRegularExpression item(QStringLiteral("^\\(([a-z]|[ivx]+)\\)\\t\\S"));
    QStringList numbers;
    int items = 0, empty = 0;
    for (const QString& l : lines) {
        bool ok = true;
        core::to_cp1251(l, &ok);
        EXPECT_TRUE(ok) << l.toStdString();
        EXPECT_FALSE(l.endsWith(QChar(u' ')));
        if (const auto m = paragraph.match(l); m.hasMatch()) numbers << m.captured(1);
        items += item.match(l).hasMatch() ? 1 : 0;
        empty += l.isEmpty() ? 1 : 0;
    }
    QStringList expected;
    // Builds 54 to 80 with 55A after 55 and 80A after 80, 29 numbers in all. Comparing the lists
    // catches a missing, repeated or misplaced paragraph.
    for (int n = 54; n <= 80; ++n) {
        expected << QString::number(n);
        if (n == 55 || n == 80) expected << QString::number(n) + QChar(u'A');
    }
    EXPECT_EQ(numbers, expected);
    EXPECT_GE(items, 18);  // at least the line items of paragraph 54
    EXPECT_GE(empty, 1);
    // Sub-headings in their order, then the closing note.
    const QStringList headings = {
        QStringLiteral("Информация, представляемая в отчете о финансовом положении"),
        QStringLiteral("Разграничение оборотных и внеоборотных активов и обязательств"),
        QStringLiteral("Оборотные активы"),
        QStringLiteral("Краткосрочные обязательства"),
        QStringLiteral("Информация, представляемая в отчете о финансовом положении или в примечаниях"),
    };
    qsizetype at = 0;
    for (const QString& h : headings) {
        // Finds whole lines only, so a heading quoted within a paragraph does not match. The
        // search starts at the heading before, which is what enforces the order.
        const qsizetype found = lines.indexOf(h, at);
        EXPECT_GT(found, at) << h.toStdString();
        // A heading that is not found gives -1; max keeps the last good position, so the headings
        // after it are still checked in their order.
        at = std::max(at, found);
    }
    const qsizetype note = lines.indexOf(QStringLiteral("Примечание:"));
    // The note's label is the last line but one, so exactly one line of text follows it. A missing
    // label gives -1 and cannot match, since the text has at least three lines.
    EXPECT_EQ(note, lines.size() - 2);
    EXPECT_TRUE(lines.last().contains(QStringLiteral("Третий отчет о финансовом положении")));
}

}  // namespace
