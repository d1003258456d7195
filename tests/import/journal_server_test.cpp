// The journal import to a server table, against the test server.
#include "server_fixture.h"

#include "../platform/server/pg_server.h"

#include "import/order15.h"
#include "import/order16.h"
#include "shell/ponstatus.h"
#include "suite/brow41n.h"
#include "tables/cursor.h"
#include "server/connection.h"
#include "server/connection_string.h"
#include "tables/session.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QToolButton>

using import_test::cp;
using import_test::ImportTest;
using textimport::Importexp;

namespace {

// Flattens a result for comparison as a list: one string per row, cells joined by '|'. A database
// null prints as NULL, so nothing between two bars means stored empty text. Numbers go through a
// double with QString's default six digits: 3920 prints as is, 1234567 would print as 1.23457e+06.
// A failed statement is recorded but does not stop the test.
QStringList query(server::Connection& c, const QString& sql) {
    server::Rows r;
    EXPECT_TRUE(c.execute(sql, &r)) << c.last_error().server_text.toStdString();
    QStringList out;
    for (const auto& row : r.rows) {
        QStringList cells;
        for (const core::Value& v : row)
            cells << (v.is_null()   ? QStringLiteral("NULL")
                      : v.is_text() ? v.as_string().trimmed()
                                    : QString::number(v.as_double()));
        out << cells.join(u'|');
    }
    return out;
}

QByteArray fixture(const char* name) {
    QFile f(QStringLiteral(AD_FIXTURES "/import/journal/") + QLatin1String(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

}  // namespace

// Widths 4, 2 and 3 give 8 cells, because the left width counts the record number, which is not
// returned. The right part offers 60, 100 and 51 for two places, so 51 is dropped; the quantity
// part has two cells for three places and is filled up with an empty one.
TEST(JournalRowCells, PartsFillTheirOwnPositions) {
    // Left cells keep an empty one by its mark; right and quantity cells skip empty
    // pieces, and a part's extra cells never spill into the next part.
    const QStringList c = textimport::journal_row_cells(cp("\t\t\"7\t\"01.01.2020\t\"\t\"Док"), cp("7\t60\t\t100\t51"),
                                                        cp("7\tКоличество\t\t3"), 4, 2, 3);
    EXPECT_EQ(c, (QStringList{"01.01.2020", "", "Док", "60", "100", "Количество", "3", ""}));
}

class JournalServer : public import_test::ServerImportTest {
protected:
    // Hides the base method to add a period of January 2020, which decides the lines that open
    // records, and the work folder in tmpworkdir. It can return null, so callers assert first.
    Importexp* server_window() {
        Importexp* w = ServerImportTest::server_window();
        if (!w) return nullptr;
        w->TXTDate1->setDate({2020, 1, 1});
        w->TXTDate2->setDate({2020, 1, 31});
        core::vars().set("tmpworkdir", w->get("a4"));
        return w;
    }
    // The answer is queued before order16 starts, since the question is asked while it runs.
    void run(Importexp* w, const QByteArray& bytes, const QString& table) {
        w->Text1->setText(table);
        w->tabl_str->setText(write_file("journal.txt", bytes));
        prompts->expect("импорт произвести?", ui::Answer::Yes);
        textimport::order16(*w);
    }
    // Only boxes with a lone Ok button are taken. The import question is left out, so a test can
    // demand exactly one message.
    QStringList box_texts() const {
        QStringList l;
        for (const auto& r : prompts->boxes())
            if (r.message.buttons == ui::Buttons::Ok) l << r.title + u':' + r.text;
        return l;
    }
};

TEST_F(JournalServer, OneRowPerRecordWithThePartsSideBySide) {
    REQUIRE_PG_SERVER(s);
    Importexp* w = server_window();
    ASSERT_TRUE(w);
    const QString t = pgtest::table_name("journal");
    run(w, fixture("journal.txt"), t);
    // N = 5 + 9 + 3: column2 to column17, 150 wide.
    const QStringList cols = query(db,
                                   "select column_name, coalesce(character_maximum_length, 0) from "
                                   "information_schema.columns where table_schema = 'dbo' and table_name = '" +
                                       t + "' order by ordinal_position");
    // Three leading columns, 16 for cells and 10 more. The left width of 5 includes the record
    // number, which has its own column num, so the cells are 4 + 9 + 3: column2 to column5 left,
    // column6 to column14 right, column15 to column17 quantity.
    ASSERT_EQ(cols.size(), 3 + 16 + 10);
    EXPECT_EQ(cols.mid(0, 4), (QStringList{"pro|10", "primo|0", "num|0", "column2|150"}));
    EXPECT_EQ(cols[3 + 15], "column17|150");
    EXPECT_EQ(cols.last(), "mtext2|0");
    // Missing cells come back as empty text, not NULL, and mtext2 has the same length in each row
    // however few cells are filled.
    EXPECT_EQ(
        query(db, "select num, column2, column3, column4, column6, column15, column16, column17, length(mtext2) from " +
                      dbo(t) + " order by num"),
        (QStringList{"1|01.01.2020||Платежное поручение 12|60|Количество|10|шт|3920",
                     "2|15.01.2020|||123|||"
                     "|3920",
                     "3|20.01.2020|1,50|Счет||||"
                     "|3920",
                     "4|25.01.2020|Безсчета|Клиент||||"
                     "|3920",
                     "5|31.01.2020|Счет-фактура||41|||"
                     "|3920"}));
    EXPECT_EQ(core::vars().get("kid").as_double(), 7);
    EXPECT_EQ(core::vars().get("typ").as_string(), "Q");
    EXPECT_FALSE(w->Command12->isHidden());
    const QStringList b = box_texts();
    ASSERT_EQ(b.size(), 1) << b.join('\n').toStdString();
    EXPECT_TRUE(b[0].startsWith(":Добавлена успешно таблица dbo." + t));
    EXPECT_FALSE(b[0].contains(pg.password));
    // The five intermediate files stay in the working folder.
    EXPECT_EQ(QDir(workdir).entryList({"_*.txt"}).size(), 5);
    EXPECT_FALSE(tables::current_session().used("TK"));
}

TEST_F(JournalServer, ExistingTableFailsAtCreationAndLongCellsAreCutAndCounted) {
    REQUIRE_PG_SERVER(s);
    Importexp* w = server_window();
    ASSERT_TRUE(w);
    const QString t = pgtest::table_name("jtwice");
    // The date and the 160 letters are left cells, 60 and the 150 letters right ones, so the long
    // cells are column3 and column5. Only the first counts as cut: the second exceeds 150 by three
    // trailing blanks alone.
    run(w, cp("01.01.2020\t" + QString(160, u'ж') + "\t60\t" + QString(150, u'щ') + "   \r\n"), t);
    EXPECT_EQ(query(db, "select num, length(column3), length(column5) from " + dbo(t)), QStringList{"1|150|150"});
    ASSERT_EQ(box_texts().size(), 1);
    EXPECT_TRUE(box_texts()[0].contains("Обрезано ячеек длиннее столбца сервера: 1"));

    // Otherwise the box of the first run would still be listed and the count of one below would
    // fail.
    prompts->clear_records();
    run(w, cp("02.01.2020\tx\t61\r\n"), t);
    ASSERT_EQ(box_texts().size(), 1);
    EXPECT_TRUE(box_texts()[0].startsWith("Ошибка:"));
    EXPECT_EQ(query(db, "select count(*) from " + dbo(t)), QStringList{"1"});
}

TEST_F(JournalServer, EveryCellLandsWhereTheLocalImportPutsIt) {
    REQUIRE_PG_SERVER(s);
    // The local import moves its work files to the trash: a trash of the test's own.
    const QByteArray saved_data_home = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", (dir.path() + "/data").toLocal8Bit());
    // A failed ASSERT returns from the test body, so a destructor restores the variable on that
    // path too. qgetenv gives an empty array for an unset variable, hence the unset.
    struct Restore {
        QByteArray v;
        ~Restore() {
            if (v.isEmpty())
                qunsetenv("XDG_DATA_HOME");
            else
                qputenv("XDG_DATA_HOME", v);
        }
    } restore{saved_data_home};
    Importexp* w = server_window();
    ASSERT_TRUE(w);
    // The second record's right part has an empty slot before its amount and
    // its quantity; the third has one inside its quantity part.
    const QByteArray bytes =
        cp("01.01.2020\tДок 1\t60\t100\tОплата\tКоличество\t5\tшт\r\n"
           "02.01.2020\tДок 2\t62\t\t\t200\t\t\tсчет\tКоличество\t7\r\n"
           "03.01.2020\tДок 3\t51\t300\tКоличество\t\t\t9\tкг\r\n");
    // The local import of the same file.
    w->tabl_str->setText(write_file("journal_local.txt", bytes));
    core::vars().declare_public("obar", core::Value::object(w->Ponstatus1));
    prompts->expect("импорт произвести?", ui::Answer::Yes);
    prompts->expect("Добавить поиск по всем столбцам в текущей таблице?", ui::Answer::Yes);
    textimport::order15(*w);
    const auto viewers = ui::forms().find_by_class("brow41n");
    ASSERT_EQ(viewers.size(), 1);
    tables::Cursor* local = qobject_cast<suite::brow41n*>(viewers[0])->cursor();
    ASSERT_TRUE(local);
    QStringList local_rows;
    int local_columns = 0;
    // Proc is the first column after the text cells, so stopping there counts the cell columns
    // alone: 2 left, 3 right and 3 quantity.
    for (const auto& f : local->fields()) {
        if (f.name.compare("Proc", Qt::CaseInsensitive) == 0) break;
        ++local_columns;
    }
    for (local->go_top(); !local->eof(); local->skip()) {
        QStringList cells;
        for (int i = 0; i < local_columns; ++i) cells << local->value(i).as_string().trimmed();
        local_rows << cells.join(u'|');
    }
    // An empty right or quantity slot takes no column in the local table.
    EXPECT_EQ(local_rows,
              (QStringList{"01.01.2020|Док 1|60|100|Оплата|Количество|5|шт",
                           "02.01.2020|Док 2|62|200|счет|Количество|7|", "03.01.2020|Док 3|51|300||Количество|9|кг"}));

    const QString t = pgtest::table_name("jcells");
    run(w, bytes, t);
    const QStringList cols = query(db,
                                   "select column_name from information_schema.columns where table_schema = 'dbo' "
                                   "and table_name = '" +
                                       t + "' and column_name like 'column%' order by ordinal_position");
    ASSERT_EQ(cols.size(), local_columns) << cols.join(',').toStdString();
    // Both sides are trimmed and joined by '|', so they compare directly; an empty cell stored as
    // null would print NULL and fail.
    EXPECT_EQ(query(db, "select " + cols.join(", ") + " from " + dbo(t) + " order by num"), local_rows);
    db.execute("drop table " + dbo(t));
}
