#include "table_fixture.h"

#include "core/codepage.h"
#include "core/conv.h"
#include "core/error.h"
#include "core/textfile.h"
#include "tables/cursor.h"
#include "tables/dbf_file.h"
#include "tables/text_transfer.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QStringEncoder>

using tables::DbfFile;
using tables::DelimitedOptions;
using tables::TextProblem;
using tables_test::TableTest;

namespace {

class TextTransferTest : public TableTest {
protected:
    // A text file in Windows-1251 (or raw bytes), written as given.
    QString text_file(const QString& name, const QString& text) { return byte_file(name, core::to_cp1251(text)); }
    QString byte_file(const QString& name, const QByteArray& bytes) {
        const QString p = path(name);
        QFile f(p);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return p;
    }
    std::shared_ptr<DbfFile> table(const QString& name, const tables::FieldList& fields) {
        return DbfFile::create(path(name + ".dbf"), fields);
    }
    // Each record's non-memo values as short texts: C right-trimmed, N as a
    // number, D as yyyy-MM-dd, L as T/F; "|" between them.
    static QStringList rows(DbfFile& f) {
        QStringList out;
        QByteArray rec(f.record_length(), '\0');
        for (qint64 r = 1; r <= f.record_count(); ++r) {
            f.read_record(r, rec.data());
            QStringList cells;
            for (int i = 0; i < f.field_count(); ++i) {
                const core::Value v = f.decode(rec.constData(), i);
                switch (f.field(i).type) {
                    case 'M': continue;
                    case 'C': cells << core::rtrim(v.as_string()); break;
                    case 'D': cells << v.as_qdate().toString(QStringLiteral("yyyy-MM-dd")); break;
                    case 'L': cells << (v.as_bool() ? "T" : "F"); break;
                    default: cells << QString::number(v.as_double(), 'g', 15); break;
                }
            }
            out << cells.join(u'|');
        }
        return out;
    }
    static std::vector<TextProblem::Kind> kinds(const tables::TransferResult& r) {
        std::vector<TextProblem::Kind> k;
        for (const auto& p : r.problems) k.push_back(p.kind);
        return k;
    }
};

// The quote-mode rule one case at a time, on a table whose memo sits between
// the text and the number columns.
TEST_F(TextTransferTest, QuoteModeFillsNonMemoColumnsCaseByCase) {
    struct Case {
        const char* what;
        QString line;
        QString row;  // a|b|n|d|l
    };
    const std::vector<Case> cases = {
        {"plain values, memo skipped", "x\ty\t12.5\t20240131\tT", "x|y|12.5|2024-01-31|T"},
        {"quoted value keeps its TABs", "\"p\tq\"\tz", "p\tq|z|0||F"},
        {"text after the closing quote is dropped", "\"ab\"cd\tz", "ab|z|0||F"},
        {"unquoted value keeps a trailing quote", "ab\"\tcd\"", "ab\"|cd\"|0||F"},
        {"empty pieces are left out", "\t\tx\t\ty\t\t", "x|y|0||F"},
        {"a quoted empty value takes its column", "\"\"\ty\t7", "|y|7||F"},
        {"text cut to the column width", "абвгдежз\tклмнопрстуфхцчшщ", "абвгде|клмнопрстуфх|0||F"},
        {"number read by VAL", "a\tb\t  -1234.567abc", "a|b|-1234.57||F"},
        {"VAL stops at a blank or a comma", "a\tb\t1 234,5", "a|b|1||F"},
        {"text into a number gives 0", "a\tb\tabc", "a|b|0||F"},
        {"date in the session form, logical .T.", "a\tb\t1\t31.01.2024\t.T.", "a|b|1|2024-01-31|T"},
        {"values beyond the last column dropped", "1\t2\t3\t20240101\tY\textra\t\"more\"", "1|2|3|2024-01-01|T"},
        {"empty line gives a blank row", "", "||0||F"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto t = table("q", {{"a", 'C', 6}, {"b", 'C', 12}, {"memo", 'M'}, {"n", 'N', 10, 2}, {"d", 'D'}, {"l", 'L'}});
        const auto r = tables::append_delimited(*t, text_file("q.txt", c.line + "\r\n"));
        EXPECT_EQ(r.rows, 1);
        EXPECT_TRUE(r.clean()) << r.summary().toStdString();
        EXPECT_EQ(rows(*t), QStringList{c.row});
    }
}

// Header cells written with a quote before each TAB come back one value per
// cell, each after the first with its quote; the other value keeps its TABs.
TEST_F(TextTransferTest, HeaderCellsComeBackOnePerCell) {
    auto t = table("h", {{"cname1", 'C', 20}, {"cname2", 'C', 20}, {"cname3", 'C', 20}, {"cname4", 'C', 20}});
    const auto r = tables::append_delimited(*t, text_file("h.txt", "\"12.01.24\"\tПриход\"\t500\"\t\"a\tb\"\r\n"));
    EXPECT_EQ(r.rows, 1);
    EXPECT_EQ(rows(*t), QStringList{"12.01.24|Приход\"|500\"|a\tb"});
}

TEST_F(TextTransferTest, MarkModeSplitsAtEveryDelimiterAndDropsOneLeadingQuote) {
    auto t = table(
        "m", {{"cname1", 'C', 5}, {"cname2", 'C', 10}, {"cname3", 'C', 10}, {"cname4", 'C', 10}, {"cname5", 'C', 4}});
    DelimitedOptions o;
    o.quotes = DelimitedOptions::Quotes::Mark;
    const QString text =
        "\t\t17\t\"01.02.2024\t\"\t\"ООО\t\"Ромашка и сыновья\r\n"  // the marked left file: empty cell kept
        "3\t\"a\tb\"\t\t\"\"c\r\n";  // no running to a closing quote
    tables::append_delimited(*t, text_file("m.txt", text), o);
    EXPECT_EQ(rows(*t), (QStringList{"17|01.02.2024||ООО|Рома", "3|a|b\"|\"c|"}));
}

TEST_F(TextTransferTest, OtherDelimiterAndCodePages) {
    auto t = table("c", {{"a", 'C', 10}, {"b", 'C', 10}, {"n", 'N', 5}});
    DelimitedOptions o;
    o.delimiter = u';';
    o.codepage = 65001;
    tables::append_delimited(*t, byte_file("u.txt", QStringLiteral("\"Иван;ов\";Пётр;5\r\n").toUtf8()), o);
    o.codepage = 866;
    QStringEncoder dos("IBM866");
    tables::append_delimited(*t, byte_file("d.txt", dos.encode(QStringLiteral("Ёж;Щука;12\n"))), o);
    EXPECT_EQ(rows(*t), (QStringList{"Иван;ов|Пётр|5", "Ёж|Щука|12"}));

    o.codepage = 4242;
    EXPECT_THROW(tables::append_delimited(*t, path("d.txt"), o), core::Error);
    EXPECT_THROW(tables::append_delimited(*t, path("missing.txt")), core::Error);
}

// A line longer than 8192 bytes comes in as several rows; one of exactly 8192
// bytes is one row.
TEST_F(TextTransferTest, LongLinesAreSplitAndReported) {
    auto t = table("l", {{"a", 'C', 254}, {"b", 'C', 10}});
    const QByteArray exact(8192, 'e');
    const QByteArray longer = QByteArray(8192, 'x') + "\tyz";
    const auto r = tables::append_delimited(*t, byte_file("l.txt", exact + "\r\n" + longer + "\r\nlast\r\n"));
    EXPECT_EQ(r.lines, 3);
    EXPECT_EQ(r.rows, 4);
    const QStringList got = rows(*t);
    ASSERT_EQ(got.size(), 4);
    EXPECT_EQ(got[0], QString(254, u'e') + "|");
    EXPECT_EQ(got[1], QString(254, u'x') + "|");
    EXPECT_EQ(got[2], "yz|");  // the piece after the split starts at the TAB
    EXPECT_EQ(got[3], "last|");
    EXPECT_EQ(r.problem_lines, 1);
    ASSERT_EQ(r.problems.size(), 1u);
    EXPECT_EQ(r.problems[0].line, 2);
    EXPECT_EQ(r.problems[0].kind, TextProblem::Kind::LongLine);
}

// Bad lines go in as far as they can be read; each is reported by its line.
TEST_F(TextTransferTest, BadInputIsImportedAndReported) {
    auto t = table("b", {{"a", 'C', 10}, {"n", 'N', 3}});
    QByteArray bytes = core::to_cp1251(QStringLiteral("хорошо\t1\r\n"));
    bytes += QByteArray("nu\0l\t2\r\n", 8);  // line 2: NUL
    bytes += core::to_cp1251(QStringLiteral("\"открыта\t3\r\n"));  // line 3: no closing quote
    bytes += QStringLiteral("Привет\t4\r\n").toUtf8();  // line 4: UTF-8
    bytes += "big\t12345\r\n";  // line 5: overflow
    bytes += "end\t5\r\n\x1A";  // end-of-file mark: no row
    const auto r = tables::append_delimited(*t, byte_file("b.txt", bytes));
    EXPECT_EQ(r.rows, 6);
    EXPECT_EQ(r.problem_lines, 4);
    EXPECT_EQ(kinds(r), (std::vector<TextProblem::Kind>{TextProblem::Kind::Nul, TextProblem::Kind::UnterminatedQuote,
                                                        TextProblem::Kind::Encoding, TextProblem::Kind::BadValue}));
    std::vector<qint64> lines;
    for (const auto& p : r.problems) lines.push_back(p.line);
    EXPECT_EQ(lines, (std::vector<qint64>{2, 3, 4, 5}));
    const QStringList got = rows(*t);
    ASSERT_EQ(got.size(), 6);
    EXPECT_EQ(got[0], "хорошо|1");
    EXPECT_EQ(got[1], "nu l|2");
    EXPECT_EQ(got[2], "открыта\t3|0");
    EXPECT_EQ(got[5], "end|5");
    EXPECT_TRUE(r.summary().contains(QStringLiteral("Строк с ошибками: 4")));

    auto empty = table("e", {{"a", 'C', 10}});
    EXPECT_EQ(tables::append_delimited(*empty, byte_file("e.txt", {})).rows, 0);
}

// A stop from the progress call (Esc) keeps the rows already written, and the
// table's count says exactly those.
TEST_F(TextTransferTest, StopFromProgressKeepsWrittenRows) {
    tables::FieldList wide;
    for (int i = 1; i <= 16; ++i) wide.push_back({QStringLiteral("c%1").arg(i), 'C', 250});
    auto t = table("w", wide);
    QByteArray text;
    for (int i = 0; i < 5000; ++i) text += "cell\t" + QByteArray::number(i) + "\r\n";
    DelimitedOptions o;
    qint64 calls = 0;
    o.progress = [&](qint64 done, qint64 total) {
        EXPECT_LT(done, total);
        if (++calls == 1) throw core::Abandon{};
    };
    EXPECT_THROW(tables::append_delimited(*t, byte_file("w.txt", text), o), core::Abandon);
    const qint64 n = t->record_count();
    EXPECT_GT(n, 0);
    EXPECT_LT(n, 5000);
    EXPECT_EQ(rows(*t).last(), QStringLiteral("cell|%1").arg(n - 1) + QString(14, u'|'));
}

TEST_F(TextTransferTest, FixedWidthTakesEachColumnsWidth) {
    auto t = table("f", {{"a", 'C', 3}, {"memo", 'M'}, {"n", 'N', 5, 1}, {"d", 'D'}, {"l", 'L'}, {"b", 'C', 4}});
    const QString text =
        "абв 12.520240131Tтекст и ещё\r\n"  // a long line is cut
        "xy\r\n"  // a short line leaves the rest blank
        "a\tb"
        "  -3 "
        "        "
        "Fz\n"  // TABs are characters; a blank date stays blank
        "ddd  1.0202X1301Y\r";  // an impossible date stays blank
    const auto r = tables::append_fixed(*t, text_file("f.txt", text));
    EXPECT_EQ(r.rows, 4);
    EXPECT_EQ(rows(*t), (QStringList{"абв|12.5|2024-01-31|T|текс", "xy|0||F|", "a\tb|-3||F|z", "ddd|1||T|"}));
    EXPECT_EQ(tables::sdf_width('T', 8), 14);
}

// The rows of the table as a delimited copy writes them, byte for byte.
TEST_F(TextTransferTest, CopyToDelimitedByteForByte) {
    auto t = table("out", {{"name", 'C', 12},
                           {"memo", 'M'},
                           {"sum", 'N', 10, 2},
                           {"d", 'D'},
                           {"ok", 'L'},
                           {"at", 'T'},
                           {"cnt", 'I'},
                           {"nul", 'C', 3, 0, true}});
    auto add = [&](const std::vector<core::Value>& v, bool deleted = false) {
        QByteArray rec = t->blank_record();
        for (int i = 0; i < int(v.size()); ++i) t->encode(rec.data(), i, v[size_t(i)]);
        if (deleted) rec[0] = '*';
        t->append_record(rec.constData());
    };
    using core::Value;
    const QDateTime at(QDate(2024, 3, 5), QTime(7, 8, 9));
    add({Value::text("  Иванов  "), Value::memo("note"), Value::number(-1234.5), Value::date(QDate(2024, 1, 31)),
         Value::logical(true), Value::datetime(at), Value::integer(42), Value::null('C')});
    add({Value::text("gone"), Value::memo(""), Value::number(1)}, true);
    add({Value::text("a\"b"), Value::memo("m"), Value::number(0), Value::empty_date(), Value::logical(false),
         Value::empty_datetime(), Value::integer(-7), Value::text("z")});

    const auto r = tables::copy_delimited(*t, path("out.txt"));
    EXPECT_EQ(r.rows, 2);
    EXPECT_EQ(core::read_file_bytes(path("out.txt")),
              core::to_cp1251(QStringLiteral("\"  Иванов\"\t-1234.50\t31.01.2024\tT\t05.03.2024 07:08:09\t42\t\"\"\r\n"
                                             "\"a\"b\"\t0.00\t\tF\t\t-7\t\"z\"\r\n")));

    tables::CopyOptions o;
    o.delimiter = u',';
    o.quote = QChar();
    o.header = true;
    o.fields = QStringList{"memo", "NAME", "sum"};
    tables::copy_delimited(*t, path("out2.txt"), o);
    EXPECT_EQ(core::read_file_bytes(path("out2.txt")),
              core::to_cp1251(QStringLiteral("MEMO,NAME,SUM\r\nnote,  Иванов,-1234.50\r\nm,a\"b,0.00\r\n")));

    o.fields = QStringList{"nosuch"};
    EXPECT_THROW(tables::copy_delimited(*t, path("out3.txt"), o), core::Error);
}

// A copy for a spreadsheet: quotes inside a text doubled, so that it reads
// back whole, and texts a spreadsheet would run as formulas held as text by a
// leading apostrophe; texts that read as numbers and number columns stay.
TEST_F(TextTransferTest, CopyForASpreadsheetDoublesQuotesAndGuardsFormulas) {
    auto t = table("sheet", {{"txt", 'C', 40}, {"sum", 'N', 10, 2}});
    const struct {
        const char* text;
        double sum;
        const char* line;
    } cases[] = {
        {"=HYPERLINK(\"http://x\")", 1, "\"'=HYPERLINK(\"\"http://x\"\")\",1.00"},
        {"+7 495", 2, "\"'+7 495\",2.00"},
        {"-x", -3, "\"'-x\",-3.00"},
        {"@SUM(A1)", 0, "\"'@SUM(A1)\",0.00"},
        {"-12,5", -0.5, "\"-12,5\",-0.50"},
        {"+3.25", 4, "\"+3.25\",4.00"},
        {"a=b \"q\"", 5, "\"a=b \"\"q\"\"\",5.00"},
        {"", 6, "\"\",6.00"},
    };
    QByteArray expected = "\"TXT\",\"SUM\"\r\n";
    for (const auto& c : cases) {
        QByteArray rec = t->blank_record();
        t->encode(rec.data(), 0, core::Value::text(QString::fromUtf8(c.text)));
        t->encode(rec.data(), 1, core::Value::number(c.sum));
        t->append_record(rec.constData());
        expected += QByteArray(c.line) + "\r\n";
    }
    tables::CopyOptions o;
    o.delimiter = u',';
    o.header = true;
    o.spreadsheet = true;
    tables::copy_delimited(*t, path("sheet.csv"), o);
    EXPECT_EQ(core::read_file_bytes(path("sheet.csv")), expected);
}

// A copy that fails half-way (past its first megabyte, or at once) or is
// stopped leaves the earlier file as it was and nothing beside it.
TEST_F(TextTransferTest, AFailedOrStoppedCopyLeavesTheEarlierFile) {
    tables::RowSource src;
    src.fields = {{"t", 'C', 20}};
    for (const qint64 fail_at : {qint64(300000), qint64(1)}) {
        for (const bool stop : {false, true}) {
            const QString out = byte_file(QStringLiteral("kept.txt"), "earlier");
            src.walk = [&](const std::function<bool(const std::vector<core::Value>&)>& row) {
                for (qint64 i = 1;; ++i) {
                    if (i == fail_at) {
                        if (stop) throw core::Abandon{};
                        throw core::Error(core::err::access_denied, QStringLiteral("no room"));
                    }
                    if (!row({core::Value::text(QStringLiteral("строка %1").arg(i))})) return;
                }
            };
            if (stop)
                EXPECT_THROW(tables::copy_delimited(src, out), core::Abandon);
            else
                EXPECT_THROW(tables::copy_delimited(src, out), core::Error);
            EXPECT_EQ(core::read_file_bytes(out), QByteArray("earlier")) << fail_at << stop;
            EXPECT_EQ(QDir(QFileInfo(out).path()).entryList(QDir::Files | QDir::Hidden),
                      QStringList{QStringLiteral("kept.txt")});
        }
    }
}

// What a copy writes in quotes, the quote-mode append reads back into the
// same columns: the round trip the card imports make through a text file.
TEST_F(TextTransferTest, CopyThenAppendRoundTrip) {
    auto src = table("src", {{"c1", 'C', 30}, {"c2", 'C', 30}});
    QByteArray rec = src->blank_record();
    src->encode(rec.data(), 0, core::Value::text("12.01.24\"\tПриход\"\t500"));
    src->encode(rec.data(), 1, core::Value::text("60.01\t51"));
    src->append_record(rec.constData());
    tables::copy_delimited(*src, path("rt.txt"));

    auto back = table("back", {{"cname1", 'C', 20}, {"cname2", 'C', 20}, {"cname3", 'C', 20}, {"cname4", 'C', 20}});
    tables::append_delimited(*back, path("rt.txt"));
    EXPECT_EQ(rows(*back), QStringList{"12.01.24|Приход\"|500\"|60.01\t51"});
}

// The cursor forms: a copy honours the filter and leaves the pointer; an
// append keeps the cursor's orders up to date.
TEST_F(TextTransferTest, CursorSourcesAndTargets) {
    auto& c = s().create_table(path("cur"), {{"num", 'N', 5}, {"name", 'C', 10}}, {.alias = "cur", .area = 0});
    for (int i = 1; i <= 4; ++i) c.append({core::Value::number(i), core::Value::text(QStringLiteral("r%1").arg(i))});
    c.set_filter("num > 2");
    c.go(3);
    tables::CopyOptions o;
    o.quote = QChar();
    tables::copy_delimited(c, path("cur.txt"), o);
    EXPECT_EQ(core::read_file_bytes(path("cur.txt")), QByteArray("3\tr3\r\n4\tr4\r\n"));
    EXPECT_EQ(c.recno(), 3);

    c.set_filter("");
    c.index_on("name", "name");
    const auto r = tables::append_delimited(c, text_file("more.txt", "9\tnew\r\n10\taaa\r\n"));
    EXPECT_EQ(r.rows, 2);
    EXPECT_EQ(c.reccount(), 6);
    EXPECT_TRUE(c.seek(core::Value::text("aaa")));
    EXPECT_EQ(c.recno(), 6);
    c.go_top();
    EXPECT_EQ(c.value("name").as_string().trimmed(), "aaa");
}

}  // namespace
