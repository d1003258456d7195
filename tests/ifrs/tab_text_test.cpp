// The tab-separated text loader: columns counted over the whole file, whole
// lines, cells kept as written, the refusals and Esc.
#include "tab_text_fixture.h"

#include "ifrs/tab_text.h"
#include "support/esc_at_poll.h"

#include <QRandomGenerator>

using ifrs::tab_text_import;

namespace {

// Adds row and cursor helpers to the shared fixture, which supplies the temporary folder, the
// scripted prompts and session 1, and closes the cursors and clears the globals after each test.
class TabText : public ifrs_test::TabTextTest {
protected:
    // The cells pole1..poleN of every row, joined by "|".
    static QStringList rows_of(tables::Cursor& c, int n) {
        QStringList out;
        // The walk ends with the cursor at end of file, so a caller that reads a record afterwards
        // has to go to it first.
        for (c.go_top(); !c.eof(); c.skip()) {
            QStringList cells;
            // Columns are numbered from 1, and n must not exceed the cursor's own count.
            for (int i = 1; i <= n; ++i) cells << c.value(QStringLiteral("pole%1").arg(i)).as_string();
            out << cells.join(u'|');
        }
        return out;
    }
    int cursor_count() { return int(s().cursors().size()); }
};

TEST_F(TabText, CellsAreKeptAsWrittenUnderAnyLineEnd) {
    // CR LF, a lone LF and a lone CR; a leading TAB, a trailing TAB, blanks,
    // back-quotes, commas and an empty line.
    QByteArray b = core::to_cp1251(QStringLiteral("Счет\tСумма\tПримечание\r\n"));
    // The leading TAB makes an empty first cell, so 01 lands in pole2; this line ends in a lone
    // LF.
    b += core::to_cp1251(QStringLiteral("\t01\t1,5\n"));
    // The CR stands alone because the next piece begins with a blank, not with LF.
    b += "p\tq\t\r";
    b += core::to_cp1251(QStringLiteral(" `текст, с запятой` \t  \tконец \r\n"));
    // The line before has its own CR LF, so this pair is an empty line and must still yield a
    // record.
    b += "\r\n";
    // This widest line sets the count to four, and its last cell is kept as pole4.
    b += "a\tb\tc\td";  // more cells than N: the last is dropped; no line end
    const QString path = write_bytes(QStringLiteral("mixed.txt"), b);

    const ifrs::tab_text_result r = tab_text_import(s(), path);
    ASSERT_FALSE(r.alias.isEmpty()) << r.error.toStdString();
    EXPECT_EQ(r.columns, 4);  // the last line's four cells
    // Five ended lines and the last one without an end; taking the CR LF pairs as two ends each
    // would give more.
    EXPECT_EQ(r.rows, 6);
    tables::Cursor& c = s().get(r.alias);
    // layout() gives lower-case names. Each column is a memo field, so a cell's length is not
    // bound by a field width, and num follows the last of them.
    EXPECT_EQ(layout(c), (QStringList{"pole1:M4", "pole2:M4", "pole3:M4", "pole4:M4", "num:N20"}));
    // Shorter lines are filled up with empty cells: "p", "q" and the empty cell after the trailing
    // TAB give p|q|| with pole4 added. Blanks and back-quotes come through untouched.
    EXPECT_EQ(rows_of(c, 4), (QStringList{
                                 QStringLiteral("Счет|Сумма|Примечание|"),
                                 QStringLiteral("|01|1,5|"),
                                 QStringLiteral("p|q||"),
                                 QStringLiteral(" `текст, с запятой` |  |конец |"),
                                 QStringLiteral("|||"),
                                 QStringLiteral("a|b|c|d"),
                             }));
    // Selected, ordered on num, num the line number.
    EXPECT_EQ(s().selected_area(), c.area());
    EXPECT_EQ(c.order_tag().toLower(), QStringLiteral("num"));
    for (qint64 k = 1; k <= 6; ++k) {
        c.go(k);
        EXPECT_EQ(qint64(c.value(QStringLiteral("num")).as_double()), k);
    }
    // A fresh alias of ten characters beginning with "_", and the globals.
    EXPECT_EQ(r.alias.size(), 10);
    EXPECT_TRUE(r.alias.startsWith(u'_'));
    const core::Vars& v = core::vars();
    EXPECT_EQ(v.text(QStringLiteral("C_TABLE")), r.alias);
    EXPECT_EQ(v.get(QStringLiteral("N_TAB")).as_double(), 4);
    // n_alias counts the fields with num included, one more than N_TAB.
    EXPECT_EQ(v.get(QStringLiteral("n_alias")).as_double(), 5);
    EXPECT_TRUE(boxes().isEmpty());
}

TEST_F(TabText, ColumnsAreCountedOverTheWholeFileAndLongLinesStayWhole) {
    QStringList lines;
    for (int i = 0; i < 1200; ++i) lines << QStringLiteral("a\tb");
    // The only five-column line comes after 1200 narrow ones, so a count taken from a sample at
    // the start of the file would miss it. Its first cell of 10000 characters checks that long
    // lines are not split.
    lines << QString(10000, u'ж') + QStringLiteral("\t2\t3\t4\t5");  // line 1201
    for (int i = 0; i < 10; ++i) lines << QStringLiteral("z");
    const ifrs::tab_text_result r = tab_text_import(s(), write_lines(QStringLiteral("wide.txt"), lines));
    ASSERT_FALSE(r.alias.isEmpty());
    EXPECT_EQ(r.columns, 5);
    // 1200 + 1 + 10 lines; a long line cut in pieces would raise the number.
    EXPECT_EQ(r.rows, 1211);
    tables::Cursor& c = s().get(r.alias);
    EXPECT_EQ(c.reccount(), 1211);
    EXPECT_EQ(cell(c, 1201, QStringLiteral("pole1")), QString(10000, u'ж'));
    EXPECT_EQ(cell(c, 1201, QStringLiteral("pole5")), QStringLiteral("5"));
    // The record after the long line shows that the line numbering has not slipped.
    EXPECT_EQ(cell(c, 1202, QStringLiteral("pole1")), QStringLiteral("z"));
    c.go(1211);
    EXPECT_EQ(c.value(QStringLiteral("num")).as_double(), 1211);
    // Both wait messages, paced rather than one a line.
    int scan = 0, read = 0;
    // Messages are told apart by their fixed beginnings, since the figures after them depend on
    // the pacing.
    for (const QString& w : waits()) {
        scan += w.startsWith(QStringLiteral("первый этап (анализ структуры записей)\rобработано байт "));
        read += w.startsWith(QStringLiteral("Обработано записей\rначало файла"));
    }
    EXPECT_GE(scan, 1);
    EXPECT_GE(read, 1);
    // Each pass goes over 1211 lines, so even one message per line in a single pass would reach
    // this bound.
    EXPECT_LT(scan + read, 1211);
}

TEST_F(TabText, ALineEndSplitAcrossReadBlocksEndsOneLine) {
    // The CR is the last byte of the reader's first 4 MB block, its LF the first of the next.
    const qsizetype block = 4 << 20;
    // 4 << 20 is 4194304. With one byte less of text, the CR falls on offset 4194303, the last of
    // the block, and the LF on offset 4194304.
    QByteArray b(block - 1, 'x');
    b += "\r\nend\tlast";
    const ifrs::tab_text_result r = tab_text_import(s(), write_bytes(QStringLiteral("block.txt"), b));
    ASSERT_FALSE(r.alias.isEmpty());
    // If the reader forgot the CR at the block boundary, the LF would end an extra empty line and
    // there would be 3 rows.
    EXPECT_EQ(r.rows, 2);
    tables::Cursor& c = s().get(r.alias);
    EXPECT_EQ(cell(c, 1, QStringLiteral("pole1")).size(), block - 1);
    EXPECT_EQ(cell(c, 2, QStringLiteral("pole1")), QStringLiteral("end"));
    EXPECT_EQ(cell(c, 2, QStringLiteral("pole2")), QStringLiteral("last"));
}

TEST_F(TabText, AnEmptyFileGivesNumAloneAndASecondImportMakesASecondCursor) {
    const ifrs::tab_text_result empty = tab_text_import(s(), write_bytes(QStringLiteral("empty.txt"), {}));
    ASSERT_FALSE(empty.alias.isEmpty());
    // No lines means no columns, yet the import succeeds: the alias is set and the table has num
    // alone, which makes n_alias 0 + 1.
    EXPECT_EQ(empty.columns, 0);
    tables::Cursor& e = s().get(empty.alias);
    EXPECT_EQ(layout(e), QStringList{"num:N20"});
    EXPECT_EQ(e.reccount(), 0);
    EXPECT_EQ(core::vars().get(QStringLiteral("n_alias")).as_double(), 1);

    const ifrs::tab_text_result second =
        tab_text_import(s(), write_lines(QStringLiteral("two.txt"), {QStringLiteral("1\t2\t"), QStringLiteral("3\t")}));
    ASSERT_FALSE(second.alias.isEmpty());
    // Every line ends in a TAB: the empty last cell is not a column.
    EXPECT_EQ(layout(s().get(second.alias)), (QStringList{"pole1:M4", "pole2:M4", "num:N20"}));
    EXPECT_NE(second.alias, empty.alias);
    // The second import leaves the first cursor open; only the selection and the globals move on
    // to the new one.
    EXPECT_TRUE(s().used(empty.alias));
    EXPECT_EQ(s().selected_area(), s().get(second.alias).area());
    EXPECT_EQ(core::vars().text(QStringLiteral("C_TABLE")), second.alias);
    EXPECT_EQ(core::vars().get(QStringLiteral("N_TAB")).as_double(), 2);
    EXPECT_EQ(core::vars().get(QStringLiteral("n_alias")).as_double(), 3);
}

TEST_F(TabText, MoreColumnsThanACursorHoldsAreRefusedAndNoOtherTableIsTouched) {
    // A bystander table with one record, used below to show that the refusal neither changes,
    // indexes nor deselects it.
    tables::Cursor& keep = s().create_cursor(QStringLiteral("keep"), {tables::make_field(QStringLiteral("a"), 'C', 5)});
    keep.append({core::Value::text(QStringLiteral("x"))});
    const QString widest = QStringList(QVector<QString>(254, QStringLiteral("c"))).join(u'\t');
    const QString too_wide = widest + QStringLiteral("\tc");

    // 254 columns fit ...
    const ifrs::tab_text_result fits = tab_text_import(s(), write_lines(QStringLiteral("254.txt"), {widest}));
    ASSERT_FALSE(fits.alias.isEmpty());
    // 254 columns and num make 255 fields, the most that is accepted here.
    EXPECT_EQ(int(s().get(fits.alias).fields().size()), 255);
    // Closed so that the later count concerns the refused import alone; the globals go on naming
    // this alias even though its cursor is gone.
    s().close(fits.alias);
    s().select(QStringLiteral("keep"));

    // ... 255 do not: the error box, no cursor, the globals still the last import's.
    const int before = cursor_count();
    const ifrs::tab_text_result r =
        tab_text_import(s(), write_lines(QStringLiteral("255.txt"), {QStringLiteral("a"), too_wide}));
    EXPECT_TRUE(r.alias.isEmpty());
    // The width is still reported after a refusal, although no table was made. The wide line is
    // the second, so the count again covers more than the first line.
    EXPECT_EQ(r.columns, 255);
    EXPECT_FALSE(r.error.isEmpty());
    ASSERT_EQ(prompts->boxes().size(), 1u);
    const auto box = prompts->boxes()[0];
    EXPECT_EQ(box.title, QStringLiteral("ошибка"));
    EXPECT_EQ(box.message.icon, ui::Icon::Stop);
    EXPECT_EQ(box.message.buttons, ui::Buttons::Ok);
    const QStringList lines = box.text.split(u'\r');
    ASSERT_EQ(lines.size(), 5);
    const QString indent(8, u' ');
    // The number is right-aligned in ten places: 11 is preceded by eight blanks, and the 6 of the
    // next line by nine.
    EXPECT_EQ(lines[0], indent + QStringLiteral("Ошибка:  ") + QStringLiteral("%1").arg(11, 10));
    EXPECT_EQ(lines[1], indent + QStringLiteral("Линия:     ") + QStringLiteral("%1").arg(6, 10));
    EXPECT_EQ(lines[2], indent + QStringLiteral("Сообщение: ") + r.error);
    EXPECT_EQ(lines[3], indent + QStringLiteral("Процедура: analiz70"));
    EXPECT_TRUE(lines[4].startsWith(indent + QStringLiteral("LineContents:  CREATE CURSOR ")));
    EXPECT_EQ(cursor_count(), before);
    // keep was selected before the call, so a refused import must leave the selection where it
    // was.
    EXPECT_EQ(s().selected_area(), keep.area());
    EXPECT_EQ(keep.reccount(), 1);
    EXPECT_FALSE(keep.has_tag(QStringLiteral("num")));
    EXPECT_EQ(core::vars().text(QStringLiteral("C_TABLE")), fits.alias);
    EXPECT_EQ(core::vars().get(QStringLiteral("N_TAB")).as_double(), 254);
}

TEST_F(TabText, AFileThatCannotBeOpenedGivesAMessageAndNoCursor) {
    // A value planted beforehand shows that a failed import does not overwrite the globals.
    core::vars().declare_public(QStringLiteral("C_TABLE"), core::Value::text(QStringLiteral("earlier")));
    // The second path is the folder itself: it exists but cannot be read as a file.
    for (const QString& path : {dir.path() + QStringLiteral("/missing.txt"), dir.path()}) {
        // Without this the second pass would find two boxes and fail the count.
        prompts->clear_records();
        const ifrs::tab_text_result r = tab_text_import(s(), path);
        EXPECT_TRUE(r.alias.isEmpty());
        EXPECT_TRUE(r.error.contains(path)) << r.error.toStdString();
        ASSERT_EQ(prompts->boxes().size(), 1u);
        EXPECT_EQ(prompts->boxes()[0].title, QStringLiteral("ошибка"));
        // Here the box holds just the error text, not the five-line form used when the cursor
        // cannot be created.
        EXPECT_EQ(prompts->boxes()[0].text, r.error);
    }
    EXPECT_TRUE(s().cursors().empty());
    EXPECT_EQ(core::vars().text(QStringLiteral("C_TABLE")), QStringLiteral("earlier"));
}

// Bytes that are no Windows-1251 text make no table: random bytes, a NUL,
// the one byte the code page lacks, a file in UTF-8.
TEST_F(TabText, AFileThatIsNotWindows1251TextIsRefusedByName) {
    QByteArray noise(1 << 20, Qt::Uninitialized);
    // The fixed seed gives the same megabyte of noise in each run, so a failure can be repeated.
    QRandomGenerator gen(35);
    for (char& b : noise) b = char(gen.bounded(256));
    // The NUL case gives its array an explicit length of 5, because a plain C string would end at
    // the zero byte and lose the rest.
    const struct {
        const char* name;
        QByteArray bytes;
        const char* reason;
    } cases[] = {
        {"noise.txt", noise, ""},
        {"nul.txt", core::to_cp1251(QStringLiteral("Актив\t1\r\nПассив\t2\r\n")) + QByteArray("x\0y\r\n", 5),
         "в строке 3 нулевой байт"},
        {"hole.txt", QByteArray("a\tb\r\nc\x98\r\n"), "в строке 2 байт 0x98"},
        {"utf8.txt", QStringLiteral("Актив\t1\r\n").toUtf8(), "UTF-8"},
    };
    for (const auto& c : cases) {
        prompts->clear_records();
        const QString path = write_bytes(QLatin1String(c.name), c.bytes);
        const ifrs::tab_text_result r = tab_text_import(s(), path);
        EXPECT_TRUE(r.alias.isEmpty()) << c.name;
        EXPECT_TRUE(r.error.contains(path)) << r.error.toStdString();
        EXPECT_TRUE(r.error.contains(QString::fromUtf8(c.reason))) << r.error.toStdString();
        // Comparing the whole list also proves that exactly one box was shown.
        EXPECT_EQ(boxes(), QStringList{QStringLiteral("ошибка|") + r.error}) << c.name;
    }
    EXPECT_TRUE(s().cursors().empty());
}

TEST_F(TabText, EscDuringTheReadClosesTheHalfMadeCursor) {
    QStringList lines;
    for (int i = 0; i < 300; ++i) lines << QStringLiteral("a\tb");
    const QString path = write_lines(QStringLiteral("esc.txt"), lines);
    core::vars().declare_public(QStringLiteral("C_TABLE"), core::Value::text(QStringLiteral("earlier")));
    // 300 polls in the scan, then the read's.
    for (int at : {10, 400}) {
        const bool stopped = test_support::stopped_at_poll(at, [&] { tab_text_import(s(), path); });
        EXPECT_TRUE(stopped) << at;
        EXPECT_TRUE(s().cursors().empty()) << at;
        // The globals keep the earlier alias, so a stopped import never leaves them naming a
        // closed cursor.
        EXPECT_EQ(core::vars().text(QStringLiteral("C_TABLE")), QStringLiteral("earlier")) << at;
    }
}

TEST(TabTextProgress, TextsOfTheTwoPasses) {
    // 1234 of 10000 bytes is 12.34%, shown with two decimals, while the read pass below shows
    // whole percents.
    EXPECT_EQ(ifrs::tab_text_scan_progress(1234, 10000),
              QStringLiteral("первый этап (анализ структуры записей)\rобработано байт 12.34%"));
    // The numbers are padded on the left to keep the message from shifting: 500 comes after seven
    // blanks and 0 after nine, ten places in both cases.
    EXPECT_EQ(ifrs::tab_text_read_progress(500, 1000),
              QStringLiteral("Обработано записей\rначало файла       500 конец файла       1000\r50%\r500"));
    // With no records at all the share is shown as 0%, so a total of zero must not be divided by.
    EXPECT_EQ(ifrs::tab_text_read_progress(0, 0),
              QStringLiteral("Обработано записей\rначало файла         0 конец файла          0\r0%\r0"));
}

}  // namespace
