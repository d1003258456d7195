// Reading sheet "Лист1" of .xls and .xlsx workbooks and converting them into one text file.
#include "filetools/workbook.h"
#include "filetools/xls_cells.h"

#include "core/codepage.h"
#include "core/error.h"
#include "support/esc_at_poll.h"
#include "ui/scripted_prompts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include "core/zip_archive.h"

namespace {

// Several tests spell out what this fixture holds: Лист1 has three rows, a heading that starts
// with Сумма and two data rows. A changed fixture therefore means changed cells, lines and counts
// in the expectations below. AD_FIXTURES has to be a string literal, as it is joined to the path
// at compile time.
const QString xls_fixture = QStringLiteral(AD_FIXTURES "/filetools/sheets.xls");

// A workbook with a decoy sheet before "Лист1": shared, rich and inline
// strings, a formula's text, a logical, dates by a built-in and a custom
// format, and a number in a money format that is not a date.
void write_xlsx(const QString& path) {
    // Лист1 is reached by name, then rId2, then an absolute target, while the decoy's target is
    // relative to xl/. A cell's s is a zero-based index into cellXfs: s="1" gives format 14 and
    // s="2" the custom 164, so 45292 is 1 January 2024 and 45292.5 noon of that day, while s="3"
    // gives format 4 and stays a number. The last row and its first cell carry no reference, so
    // their place follows from order alone.
    const QList<QPair<QString, QByteArray>> parts = {
        {"[Content_Types].xml",
         R"(<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>)"},
        {"xl/workbook.xml",
         R"(<?xml version="1.0" encoding="UTF-8"?>
<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"
 xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets>
<sheet name="Итоги" sheetId="1" r:id="rId1"/><sheet name="Лист1" sheetId="2" r:id="rId2"/></sheets></workbook>)"},
        {"xl/_rels/workbook.xml.rels",
         R"(<?xml version="1.0" encoding="UTF-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="worksheet" Target="worksheets/sheet1.xml"/>
<Relationship Id="rId2" Type="worksheet" Target="/xl/worksheets/sheet2.xml"/></Relationships>)"},
        {"xl/sharedStrings.xml",
         R"(<?xml version="1.0" encoding="UTF-8"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">
<si><t>Сумма</t></si><si><r><t>бо</t></r><r><rPr><b/></rPr><t>льшой</t></r></si>
<si><t xml:space="preserve">  с пробелами  </t></si></sst>)"},
        {"xl/styles.xml",
         R"(<?xml version="1.0" encoding="UTF-8"?><styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">
<numFmts count="1"><numFmt numFmtId="164" formatCode="dd/mm/yyyy\ hh:mm"/></numFmts>
<cellXfs count="4"><xf numFmtId="0"/><xf numFmtId="14"/><xf numFmtId="164"/><xf numFmtId="4"/></cellXfs></styleSheet>)"},
        {"xl/worksheets/sheet1.xml",
         R"(<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>
<row r="1"><c r="A1"><v>99</v></c></row><row r="2"><c r="A2"><v>99</v></c></row></sheetData></worksheet>)"},
        {"xl/worksheets/sheet2.xml",
         R"(<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>
<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>2</v></c></row>
<row r="2"><c r="A2"><v>12.6</v></c><c r="B2" t="s"><v>1</v></c><c r="D2" s="1"><v>45292</v></c></row>
<row r="3"><c r="A3" s="3"><v>1234.5</v></c><c r="B3" t="inlineStr"><is><t>строка</t></is></c>
<c r="D3" s="2"><v>45292.5</v></c></row>
<row><c t="b"><v>1</v></c><c r="C4" t="str"><f>"фор"&amp;"мула"</f><v>формула</v></c></row>
</sheetData></worksheet>)"},
    };
    QList<QPair<QString, QByteArray>> list;
    for (const auto& [name, bytes] : parts) list.append({name, bytes});
    // ASSERT_TRUE leaves only this helper, not its caller, and compiles only because the helper
    // returns void. The failure is fatal all the same, so a failed write during SetUp keeps the
    // test body from running.
    ASSERT_TRUE(core::write_zip(path, list));
}

// GoogleTest builds a new object for each test, so each has its own folder, its own workbook and
// its own record of message boxes. The folder goes when the object is destroyed.
class WorkbookTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // Whatever text the scripted prompts hand to this callback becomes a test failure, but a
        // non-fatal one, so the test runs on to its other checks.
        prompts = std::make_shared<ui::ScriptedPrompts>([](const QString& w) { ADD_FAILURE() << w.toStdString(); });
        ui::set_prompts(prompts);
        xlsx = dir.path() + QStringLiteral("/книга.xlsx");
        write_xlsx(xlsx);
    }
    // Runs even when an ASSERT has cut the body short, so the prompts of one test are not left
    // installed for the next.
    void TearDown() override { ui::set_prompts(nullptr); }
    // A file that cannot be opened reads as "<missing>" and not as empty bytes; otherwise the
    // check for an emptied target would also pass with no target at all.
    QByteArray read(const QString& path) const {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    QTemporaryDir dir;
    QString xlsx;
    // The test shares ownership with the installed prompts, so it can look through boxes() after a
    // conversion.
    std::shared_ptr<ui::ScriptedPrompts> prompts;
};

TEST_F(WorkbookTest, BothKindsGiveTheTypedCellsOfTheSheetNamedLист1) {
    QString error;
    const auto xls = filetools::read_sheet(xls_fixture, QStringLiteral("Лист1"), &error);
    ASSERT_TRUE(xls) << error.toStdString();
    // The size is an ASSERT because the lines below index the rows without checks; a short result
    // has to end the test here.
    ASSERT_EQ(xls->rows.size(), 3u);
    EXPECT_EQ(xls->rows[0][0].as_string(), "Сумма");
    EXPECT_DOUBLE_EQ(xls->rows[1][0].as_double(), 12.6);
    // An empty cell keeps its place as a null, which is why the date in column D is found at index
    // 3.
    EXPECT_TRUE(xls->rows[1][2].is_null());
    EXPECT_EQ(xls->rows[1][3].as_qdate(), QDate(2024, 1, 1));

    // The name is asked for in lower case although the workbook spells it Лист1: sheet names match
    // without regard to case.
    const auto x = filetools::read_sheet(xlsx, QStringLiteral("лист1"), &error);
    ASSERT_TRUE(x) << error.toStdString();
    ASSERT_EQ(x->rows.size(), 4u);
    // The cell holds 2, the zero-based index of the third shared string, and the spaces at both
    // ends have to survive.
    EXPECT_EQ(x->rows[0][1].as_string(), "  с пробелами  ");
    // The shared string is split into two formatted runs, "бо" and "льшой", which are joined with
    // nothing between them.
    EXPECT_EQ(x->rows[1][1].as_string(), "большой");
    EXPECT_EQ(x->rows[1][3].as_qdate(), QDate(2024, 1, 1));
    EXPECT_EQ(x->rows[2][3].as_qdatetime(), QDateTime(QDate(2024, 1, 1), QTime(12, 0)));
    EXPECT_DOUBLE_EQ(x->rows[2][0].as_double(), 1234.5);  // a money format is no date
    // The row has no number and the cell no reference, so they land after row 3 and in column A.
    EXPECT_TRUE(x->rows[3][0].as_bool());
    // The reference C4 skips column B, and the value is the stored result of the formula, not its
    // source text.
    EXPECT_EQ(x->rows[3][2].as_string(), "формула");

    // A sheet that is not there gives no result, and the message has to name the sheet that was
    // asked for.
    EXPECT_FALSE(filetools::read_sheet(xlsx, QStringLiteral("Лист3"), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("Лист3")));
    // The error argument may be left out; a missing file then simply gives no result.
    EXPECT_FALSE(filetools::read_sheet(dir.path() + QStringLiteral("/нет.xls"), QStringLiteral("Лист1")));
}

TEST_F(WorkbookTest, ACellOrRowReferenceNoSheetHoldsPutsItNext) {
    // "7" names no column, XFE is past the last one, row 0 and row 99999999 no row.
    const QByteArray sheet = R"(<?xml version="1.0"?><worksheet><sheetData>
<row r="1"><c r="A1"><v>1</v></c><c r="7"><v>2</v></c><c r="XFE1"><v>3</v></c></row>
<row r="0"><c><v>4</v></c></row><row r="99999999"><c r="A9"><v>5</v></c></row></sheetData></worksheet>)";
    const QString path = dir.path() + QStringLiteral("/refs.xlsx");
    // The package has no styles and no shared strings. Plain numbers need neither, so their
    // absence must not make the book unreadable.
    ASSERT_TRUE(core::write_zip(
        path, QList<QPair<QString, QByteArray>>{
                  {"xl/workbook.xml",
                   R"(<workbook xmlns:r="r"><sheets><sheet name="Лист1" r:id="rId1"/></sheets></workbook>)"},
                  {"xl/_rels/workbook.xml.rels",
                   R"(<Relationships><Relationship Id="rId1" Target="worksheets/s.xml"/></Relationships>)"},
                  {"xl/worksheets/s.xml", sheet}}));
    QString error;
    const auto x = filetools::read_sheet(path, QStringLiteral("Лист1"), &error);
    ASSERT_TRUE(x) << error.toStdString();
    ASSERT_EQ(x->rows.size(), 3u);
    std::vector<std::vector<double>> got;
    for (const filetools::SheetRow& r : x->rows) {
        got.emplace_back();
        // A null is turned into 0 so that whole rows compare at once. No cell of the sheet holds
        // 0, so a 0 in the result can only mean an empty cell.
        for (const core::Value& v : r) got.back().push_back(v.is_null() ? 0 : v.as_double());
    }
    // In the first row "7" falls to column B after A1, and XFE1 to column C after that. Rows 0 and
    // 99999999 become the second and third, so no gap of millions of rows appears. The shorter
    // rows are filled with nulls to the three columns of the widest.
    EXPECT_EQ(got, (std::vector<std::vector<double>>{{1, 2, 3}, {4, 0, 0}, {5, 0, 0}}));
}

TEST_F(WorkbookTest, ALineIsEachValuesTextAndASemicolonEndedByCr) {
    // A null writes nothing but its semicolon, so the values after it keep their column. 12.6 gets
    // six leading spaces and 13 gets eight, to make ten characters each.
    const filetools::SheetRow row{core::Value::number(12.6), core::Value::text(QStringLiteral("текст ")),
                                  core::Value::null(), core::Value::number(13)};
    // Numbers keep their decimals, right-aligned in ten characters; texts are not trimmed.
    EXPECT_EQ(filetools::sheet_line(row), core::to_cp1251(QStringLiteral("      12.6;текст ;;        13;\r")));
}

TEST_F(WorkbookTest, ConversionWritesTheDataRowsOfEveryWorkbookInOrderIntoOneFile) {
    filetools::ConvertRequest r;
    // The mask is in upper case and names only .XLS, yet both marked books are converted, the
    // .xlsx one included.
    r.type_mask = QStringLiteral("*.XLS");
    r.marked = {xls_fixture, xlsx};
    r.target = dir.path() + QStringLiteral("/итог.txt");

    const auto result = filetools::convert_workbooks(r);

    EXPECT_EQ(result.workbooks, 2);
    // The first row of each sheet is taken as a heading and not written: 3 - 1 rows from the .xls
    // book and 4 - 1 from the .xlsx book make 5.
    EXPECT_EQ(result.lines, 5);
    // A date at midnight is written without a time and the one at noon with it; a true logical
    // becomes T. The last row ends in two semicolons because the sheet is four columns wide and
    // its column D is empty there.
    EXPECT_EQ(read(r.target), core::to_cp1251(QStringLiteral("      12.6;текст;;01.01.2024;\r"
                                                             "         7;строка два;      3.25;;\r"
                                                             "      12.6;большой;;01.01.2024;\r"
                                                             "    1234.5;строка;;01.01.2024 12:00:00;\r"
                                                             "T;;формула;;\r")));
}

TEST_F(WorkbookTest, ConversionEmptiesTheTargetAndListsWorkbooksThatGaveNothing) {
    filetools::ConvertRequest r;
    r.type_mask = QStringLiteral("*.doc");
    r.sub_folders = true;
    r.found = {xls_fixture};
    r.target = dir.path() + QStringLiteral("/пусто.txt");
    // The target starts with old content, so an empty file afterwards shows that it was cleared
    // even though the mask let no workbook through.
    QFile old(r.target);
    old.open(QIODevice::WriteOnly);
    old.write("old");
    old.close();
    filetools::convert_workbooks(r);
    EXPECT_EQ(read(r.target), "");

    r.type_mask = QStringLiteral("*.xlsx");
    QFile bad(dir.path() + QStringLiteral("/bad.xls"));
    bad.open(QIODevice::WriteOnly);
    bad.write("not a workbook");
    bad.close();
    // The unreadable book comes first, so the count of 1 also shows that a failure does not stop
    // the books after it. The *.xlsx mask lets the .xls name through as well, since that book ends
    // up in the failed list.
    r.found = {bad.fileName(), xlsx};
    const auto result = filetools::convert_workbooks(r);
    EXPECT_EQ(result.workbooks, 1);
    EXPECT_EQ(result.lines, 3);
    ASSERT_EQ(result.failed.size(), 1);
    // The failures are told in one box at most per run, and the first conversion showed none, so
    // one box is the total for both.
    ASSERT_EQ(prompts->boxes().size(), 1u);
    EXPECT_TRUE(prompts->boxes()[0].text.contains(QStringLiteral("bad.xls")));
}

}  // namespace

namespace {

TEST_F(WorkbookTest, AWorkbookChosenAsTheTargetIsRefusedAndKept) {
    // Taken before the conversion, since opening the target for writing would empty the very book
    // that is to be read. The whole content is compared, not just the file's presence.
    const QByteArray before = read(xlsx);
    core::ErrorScope silent(core::ErrorMode::Silencing);
    filetools::ConvertRequest r;
    r.type_mask = QStringLiteral("*.xlsx");
    r.marked = {xlsx};
    r.target = xlsx;
    const auto result = filetools::convert_workbooks(r);
    EXPECT_EQ(result.workbooks, 0);
    EXPECT_EQ(read(xlsx), before);
    EXPECT_TRUE(prompts->boxes().empty());  // nothing was read, so no list of unread books
}

}  // namespace

namespace {

TEST_F(WorkbookTest, AStoppedConversionKeepsTheOldTarget) {
    filetools::ConvertRequest r;
    r.type_mask = QStringLiteral("*.xls");
    // Two books are needed: the stop has to fall between them, when some output exists but the
    // conversion is not finished.
    r.marked = {xls_fixture, xlsx};
    r.target = dir.path() + QStringLiteral("/итог.txt");
    QFile old(r.target);
    old.open(QIODevice::WriteOnly);
    old.write("old");
    old.close();
    // The second poll comes after the first workbook was written.
    EXPECT_TRUE(test_support::stopped_at_poll(2, [&] { filetools::convert_workbooks(r); }));
    // The first book's lines were already written by then, so they must have gone somewhere other
    // than the target, which is replaced only by a finished conversion.
    EXPECT_EQ(read(r.target), "old");
    // The pattern ends in a star, so a leftover work file named after the target with a further
    // suffix would be listed too.
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*.txt*")}, QDir::Files), QStringList({"итог.txt"}));
}

}  // namespace

namespace {

// A book of a few KB whose sheet unpacks to megabytes of blanks: refused by
// name, with no line of it in the converted file, while a real book beside it
// converts.
TEST_F(WorkbookTest, ABookThatUnpacksPastWhatItsSizeCanHoldIsRefusedByName) {
    const QString bomb = dir.path() + QStringLiteral("/бомба.xlsx");
    // 8 << 20 is 8 MB of blanks, with a row on either side. The first row can be read long before
    // the size gives the book away, so rows already taken must be dropped as well.
    const QByteArray sheet = "<worksheet><sheetData><row><c><v>1</v></c></row>" + QByteArray(8 << 20, ' ') +
                             "<row><c><v>2</v></c></row></sheetData></worksheet>";
    ASSERT_TRUE(core::write_zip(
        bomb, QList<QPair<QString, QByteArray>>{
                  {"xl/workbook.xml",
                   R"(<workbook xmlns:r="r"><sheets><sheet name="Лист1" r:id="rId1"/></sheets></workbook>)"},
                  {"xl/_rels/workbook.xml.rels",
                   R"(<Relationships><Relationship Id="rId1" Target="worksheets/s.xml"/></Relationships>)"},
                  {"xl/worksheets/s.xml", sheet}}));
    // Checks the premise of the test: if the packed book were not under 16 KB, a refusal would say
    // nothing about the ratio of packed to unpacked size.
    ASSERT_LT(QFileInfo(bomb).size(), 16 << 10);
    QString error;
    EXPECT_FALSE(filetools::read_sheet(bomb, QStringLiteral("Лист1"), &error));
    EXPECT_TRUE(error.contains(bomb)) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("распаковываются больше чем в 1 МБ"))) << error.toStdString();

    filetools::ConvertRequest r;
    r.type_mask = QStringLiteral("*.xlsx");
    r.marked = {bomb, xlsx};
    r.target = dir.path() + QStringLiteral("/итог.txt");
    const auto result = filetools::convert_workbooks(r);
    EXPECT_EQ(result.workbooks, 1);
    EXPECT_EQ(result.lines, 3);
    // The conversion must list the same message that read_sheet gave for this book, word for word.
    EXPECT_EQ(result.failed, QStringList{error});
    // Each line ends in one CR, so counting them in the file itself confirms that the three lines
    // reported are the only ones there.
    EXPECT_EQ(read(r.target).count('\r'), 3);
}

// The reader program's answer, decoded as it comes in pieces of any size;
// an answer cut short, with an unknown cell kind, bytes after its last cell
// or sizes no sheet has is not complete.
TEST(XlsAnswer, IsDecodedInAnyPiecesAndRefusedWhenItMakesNoSense) {
    // Copies the four bytes as they lie in memory, so the numbers are in the byte order of the
    // machine that runs the test.
    auto u32 = [](quint32 v) { return QByteArray(reinterpret_cast<const char*>(&v), 4); };
    const double d = 12.5;
    const QByteArray text = QStringLiteral("Сумма").toUtf8();
    // The layout is a status byte, two 32-bit sizes, then the cells row by row, each led by a kind
    // byte. A number is followed by its 8 raw bytes, a text or date by a length and its
    // characters, a null by nothing. The length counts UTF-8 bytes, not letters: Сумма has 5
    // letters and a length of 10.
    const QByteArray good = QByteArray(1, filetools::xls_read) + u32(2) + u32(2) + filetools::cell_number +
                            QByteArray(reinterpret_cast<const char*>(&d), 8) + filetools::cell_text +
                            u32(quint32(text.size())) + text + filetools::cell_date + u32(10) + "2024-01-31" +
                            filetools::cell_null;
    // Pieces of 1 byte split every longer field, and pieces of 3 cut across the 4-byte and 8-byte
    // ones. The answer is 49 bytes, so the latter take 16 full pieces and a last one of 1 byte.
    for (qsizetype piece : {qsizetype(1), qsizetype(3), good.size()}) {
        std::vector<filetools::SheetRow> rows;
        // Rows arrive through the callback as they are decoded; each is copied here so that it can
        // be checked after the feeding is over.
        filetools::XlsCellsDecoder dec([&](filetools::SheetRow& r) { rows.push_back(r); });
        for (qsizetype at = 0; at < good.size(); at += piece)
            dec.feed(QByteArrayView(good).sliced(at, std::min(piece, good.size() - at)));
        EXPECT_TRUE(dec.complete()) << piece;
        ASSERT_EQ(rows.size(), 2u) << piece;
        EXPECT_EQ(rows[0][0].as_double(), 12.5);
        EXPECT_EQ(rows[0][1].as_string(), QStringLiteral("Сумма"));
        EXPECT_EQ(rows[1][0].as_qdate(), QDate(2024, 1, 31));
        EXPECT_TRUE(rows[1][1].is_null());
    }
    // The fourth entry announces a text of 1 GB and brings none of it. In the fifth the two sizes
    // multiply to 2 to the power 60, which is 0 in 32 bits, so a product taken in that width would
    // look like an empty sheet.
    const QByteArray bad[] = {
        good.chopped(1),  // cut short
        good + filetools::cell_null,  // a cell too many
        QByteArray(1, filetools::xls_read) + u32(1) + u32(1) + "?",  // no such kind
        QByteArray(1, filetools::xls_read) + u32(1) + u32(1) + filetools::cell_text + u32(1u << 30),
        QByteArray(1, filetools::xls_read) + u32(1u << 30) + u32(1u << 30),
        QByteArray("x"),
        QByteArray(),
    };
    for (const QByteArray& b : bad) {
        filetools::XlsCellsDecoder dec([](filetools::SheetRow&) {});
        dec.feed(b);
        EXPECT_FALSE(dec.complete()) << b.toHex().left(40).toStdString();
    }
    filetools::XlsCellsDecoder none([](filetools::SheetRow&) {});
    // This status is an answer in itself: no sizes or cells follow it, and the decoder must not
    // wait for them.
    none.feed(QByteArray(1, filetools::xls_no_sheet));
    EXPECT_TRUE(none.complete());
    EXPECT_EQ(none.status(), filetools::xls_no_sheet);
}

}  // namespace
