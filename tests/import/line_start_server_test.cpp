// Records by line start into a new server table (order2, order4, order8)
// against the test server: layouts, keys, cells cut to the server column,
// the closing message and the server table reference.
#include "import_fixture.h"

#include "../platform/server/pg_server.h"

#include "import/imported_table.h"
#include "import/line_start.h"
#include "import/line_start_server.h"
#include "server/connection.h"
#include "server/connection_string.h"

#include <QComboBox>
#include <QToolButton>

using import_test::cp;
using import_test::ImportTest;

namespace {

// Each server test calls run() to import through the window, then rows() to read the table back
// over the test's own connection. TearDown drops the table over that same connection, and does so
// only if rows() has opened it. Tests that need the server begin with REQUIRE_PG_SERVER; the row
// tests and the empty-name test work without one.
class LineStartServer : public ImportTest {
protected:
    // Runs the import of bytes into a new table; false when the window did not open.
    bool run(const pgtest::Server& s, int nfiltype, const QByteArray& bytes, bool back_quote) {
        w = open_window(s.database, true);
        if (!w) return false;
        w->Combo9->setCurrentIndex(1);
        w->Combo9_click();
        // The file type is looked up by its data, so its place in the list does not matter.
        w->Combo1->setCurrentIndex(w->Combo1->findData(nfiltype));
        w->Combo1_click();
        // Kept in a member because rows(), TearDown and the expected texts all need the same name.
        table = pgtest::table_name(QStringLiteral("ls"));
        w->Text1->setText(table);
        w->Text8->setText(s.dsn);
        w->tabl_str->setText(write_file("export.txt", bytes));
        // The answer is queued before the click, since the click runs the import and asks the
        // question. Yes selects back-quote cells, No selects TAB cells.
        prompts->expect("импорт производить по карретке {`}?", back_quote ? ui::Answer::Yes : ui::Answer::No);
        w->Command8_click();
        return true;
    }
    // Ordering by num makes the row index follow the record keys; without it the server may return
    // rows in another order. The checks are EXPECT because ASSERT cannot be used in a function
    // that returns a value.
    server::Rows rows(const pgtest::Server& s) {
        server::Rows r;
        EXPECT_TRUE(con.connect(s.dsn));
        EXPECT_TRUE(con.execute("select * from " + con.dialect().dbo_table(table) + " order by num", &r));
        return r;
    }
    void TearDown() override {
        // The drop needs the open connection, so it comes before disconnect.
        if (con.is_open()) con.execute("drop table " + con.dialect().dbo_table(table));
        con.disconnect();
        ImportTest::TearDown();
    }
    // Picks the first box that names a server table. An empty result means that no such box was
    // shown.
    QString closing() const {
        for (const auto& b : prompts->boxes())
            if (b.text.contains("dbo.")) return b.text;
        return {};
    }
    static QString cell(const server::Rows& r, size_t row, const QString& column) {
        const int i = int(r.columns.indexOf(column));
        return i < 0 || row >= r.rows.size() ? QStringLiteral("<none>") : r.rows[row][size_t(i)].as_string().trimmed();
    }
    textimport::Importexp* w = nullptr;
    QString table;
    server::Connection con;
};

}  // namespace

TEST(LineStartServerRow, KeysStayUniqueAndRising) {
    // Records closed at lines 2 and 4, then a last one that starts on line 4, the last line.
    qint64 key = 0;
    bool first = true;
    std::vector<qint64> keys;
    for (qint64 line : {2, 4, 4}) {
        key = textimport::next_record_key(line, key, first);
        first = false;
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<qint64>{2, 4, 5}));
    // With first set, the 0 passed as previous key does not count as used, so key 0 is accepted.
    EXPECT_EQ(textimport::next_record_key(0, 0, true), 0);  // the empty file's one row
}

TEST(LineStartServerRow, CellsAreTrimmedCutToTheServerColumnAndCounted) {
    textimport::Slots r;
    r[0] = "  1 ";
    r[1] = QByteArray(200, 'x');
    // 300 characters exceed both limits, the 150 of a server column and the 245 of the work table,
    // while the 200 above exceed only the first. This shows which limit applies to the cells and
    // which to mtext2.
    r[2] = QByteArray(300, 'y');
    r[30] = "35.5";
    const auto row = textimport::line_start_server_row(r);
    ASSERT_EQ(row.cells.size(), 40);
    EXPECT_EQ(row.cells[0], "1");
    EXPECT_EQ(row.cells[1].size(), 150);
    EXPECT_EQ(row.cells[2].size(), 150);
    EXPECT_EQ(row.cut, 2);
    // mtext2: the first thirty as the work table held them (245), the amount area left out.
    EXPECT_EQ(row.mtext2, "1" + QString(200, 'x') + QString(245, 'y'));
}

// A name of blanks counts as empty. No connection string is set and no server is required, because
// the import must stop before it connects.
TEST_F(LineStartServer, EmptyTableNameStopsBeforeTheServer) {
    w = open_window("auditdesk", true);
    ASSERT_TRUE(w);
    w->Combo9->setCurrentIndex(1);
    w->Combo9_click();
    w->Combo1->setCurrentIndex(w->Combo1->findData(1));
    w->Combo1_click();
    w->Text1->setText("  ");
    w->tabl_str->setText(write_file("export.txt", cp("1\tа\r\n")));
    w->Command8_click();
    const auto boxes = prompts->boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "нет файла записи в sql server");
    EXPECT_EQ(boxes[0].title, "ошибка");
}

TEST_F(LineStartServer, DigitStartTabModeKeysRowsByLineAndLeavesTheReference) {
    REQUIRE_PG_SERVER(s);
    const QByteArray bytes = core::read_file_bytes(QStringLiteral(AD_FIXTURES "/import/line_start/numbered.txt"));
    ASSERT_TRUE(run(s, 1, bytes, false));
    const server::Rows r = rows(s);
    // num is the third column, which is why the tests read the key as index 2 of a row.
    QStringList want = {"pro", "primo", "num"};
    for (int i = 1; i <= 40; ++i) want << QString("column%1").arg(i);
    want << "da"
         << "net"
         << "otvet"
         << "inoe"
         << "oborus_d2"
         << "kurs2"
         << "oborus_k2"
         << "vib"
         << "doc"
         << "mtext2";
    QStringList got;
    for (const QString& c : r.columns) got << c.toLower();
    EXPECT_EQ(got, want);
    ASSERT_EQ(r.rows.size(), 4u);
    // The header lines, keyed by the first start line; then each record by the
    // line that closed it; the last one, begun on the last line, past the one before.
    std::vector<double> keys;
    for (const auto& row : r.rows) keys.push_back(row[2].as_double());
    EXPECT_EQ(keys, (std::vector<double>{2, 4, 6, 7}));
    EXPECT_EQ(cell(r, 0, "column1"), "Журнал операций за январь 2005");
    EXPECT_EQ(cell(r, 1, "column4"), "1000,50");
    // An amount with a comma is copied with a point into the slots from 35 on, while column4 keeps
    // the text with its comma.
    EXPECT_EQ(cell(r, 1, "column35"), "1000.50");
    // The cells are joined without a separator, so "1" and "01.02.2005" run into "101.02.2005".
    // The copy in column35 is not part of it.
    EXPECT_EQ(cell(r, 1, "mtext2"), "101.02.2005Оплата поставщику1000,50договор 5 от 10.01.2005");
    EXPECT_EQ(cell(r, 2, "column6"), "ООО Ромашка");
    // An amount already written with a point has its copy in the slots from 31 on.
    EXPECT_EQ(cell(r, 3, "column31"), "-150.25");
    EXPECT_EQ(r.rows[3][size_t(r.columns.indexOf("oborus_d2"))].as_double(), 0);

    // The closing box, every text in small letters as these imports write it.
    const QString text = closing();
    EXPECT_EQ(text, "добавлена успешно таблица dbo." + table + "\rв базу данных " + s.database +
                        "\rзаписано строк: 4\rне записано строк (ошибки): 0"
                        "\rвнесите в аудиторский файл следующие данные\rсерверные настройки \r" +
                        server::strip_password(s.dsn) + "\rфайл database \r" + table +
                        "\rуказанные данные добавляются по кнопке - добавить файл database")
        << text.toStdString();
    // Checked apart from the full text above, which is itself built with strip_password; the
    // password must not appear even if that function changes.
    EXPECT_FALSE(text.contains(s.password));
    EXPECT_EQ(core::vars().get("kid").as_double(), 6);
    EXPECT_EQ(core::vars().get("typ").as_string(), "q");
    const QString ex = core::vars().get("ex_file").as_string();
    EXPECT_TRUE(ex.endsWith(" -таблица-" + table)) << ex.toStdString();
    EXPECT_FALSE(ex.contains(s.password));
    // isHidden tells the button's own state, whereas isVisible would also depend on its parent
    // windows being shown.
    EXPECT_FALSE(w->Command12->isHidden());
}

TEST_F(LineStartServer, LetterStartBackQuoteModeHoldsTheRecordAsOneText) {
    REQUIRE_PG_SERVER(s);
    const QByteArray bytes = core::read_file_bytes(QStringLiteral(AD_FIXTURES "/import/line_start/text.txt"));
    ASSERT_TRUE(run(s, 2, bytes, true));
    const server::Rows r = rows(s);
    QStringList got;
    for (const QString& c : r.columns) got << c.toLower();
    // One text column replaces the forty cell columns, and it stands after num instead of at the
    // end. The key stays third.
    EXPECT_EQ(got, (QStringList{"pro", "primo", "num", "mtext2", "da", "net", "otvet", "inoe", "oborus_d2", "kurs2",
                                "oborus_k2", "vib", "doc"}));
    ASSERT_EQ(r.rows.size(), 3u);
    EXPECT_EQ(r.rows[0][2].as_double(), 3);
    EXPECT_EQ(cell(r, 0, "mtext2"), "Иванов И.И.табельный 15оклад12000,00премия3000");
    EXPECT_EQ(r.rows[2][2].as_double(), 5);
    EXPECT_EQ(cell(r, 2, "mtext2"), "Сидоровотпуск продолжение записи");
}

TEST_F(LineStartServer, DateStartKeepsQuotesAndCountsCutCells) {
    REQUIRE_PG_SERVER(s);
    const QByteArray bytes =
        cp("01.02.2005\tПриход\t\"ООО Вега\"\t") + QByteArray(160, '7') + "\r\n" + cp("1.02.2005\t'Расход'\r\n");
    ASSERT_TRUE(run(s, 3, bytes, false));
    const server::Rows r = rows(s);
    ASSERT_EQ(r.rows.size(), 2u);
    // The cell begins with a quote, not a letter, so it is cleaned like an amount and loses its
    // blank; the quotes stay.
    EXPECT_EQ(cell(r, 0, "column3"), "\"ОООВега\"");
    EXPECT_EQ(cell(r, 0, "column4").size(), 150);
    EXPECT_EQ(cell(r, 0, "column31"), "\"ОООВега\"");
    // The digits are the second cell copied to the amount area, after the quoted one in column31.
    // The copy is as long as column4's text, so both are cut and the count below is 2.
    EXPECT_EQ(cell(r, 0, "column32").size(), 150);
    EXPECT_EQ(cell(r, 1, "column2"), "'Расход'");
    EXPECT_TRUE(closing().contains("длиннее столбца сервера: 2"))
        << closing().toStdString();  // the cell and its copy in slot 31
}

TEST_F(LineStartServer, EmptyFileGivesOneRowKeyedZero) {
    REQUIRE_PG_SERVER(s);
    ASSERT_TRUE(run(s, 1, QByteArray(), false));
    const server::Rows r = rows(s);
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_EQ(r.rows[0][2].as_double(), 0);
    EXPECT_EQ(cell(r, 0, "column1"), "");
}

TEST_F(LineStartServer, CellsPastTheLastSlotAreToldAfterTheClosingBox) {
    REQUIRE_PG_SERVER(s);
    QStringList cells{"1"};
    // Forty-three cells for forty slots leave three over. Cells that begin with a letter make no
    // amount copies, so no copy competes for a slot.
    for (int i = 2; i <= 43; ++i) cells << QStringLiteral("c%1").arg(i);
    ASSERT_TRUE(run(s, 1, cp(cells.join(u'\t') + "\r\n"), false));
    ASSERT_EQ(rows(s).rows.size(), 1u);
    ASSERT_FALSE(closing().isEmpty());
    // The import still succeeds: the row is written, the closing box appears, and the loss is the
    // last wait message.
    EXPECT_EQ(prompts->current_wait(), textimport::cells_dropped_text(3));
}
