// The server road to the write-back, as a user of this program takes it: a
// flat import to the server, the audit-file viewer that follows it enters the
// new table in the audit file, Enter on its node opens the rows in a browse
// window whose server target is that table, and closing it with "да" writes
// a changed row back to the server.
#include "server_fixture.h"

#include "browse/browse_windows.h"
#include "browse/grid_br2.h"
#include "browse/write_back.h"
#include "suite/brow41n.h"
#include "suite/treebrow5n.h"
#include "tables/cursor.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QTest>
#include <QTreeWidget>

using import_test::cp;

namespace {

class ServerViewer : public import_test::ServerImportTest {
protected:
    void SetUp() override {
        ServerImportTest::SetUp();
        browse::register_browse_forms();
    }
    void TearDown() override {
        if (pg.present && !table.isEmpty()) db.execute("drop table if exists " + dbo(table));
        suite::set_result_grid({});
        browse::set_server_password(QString());
        ServerImportTest::TearDown();
    }
    QStringList server_rows() {
        server::Rows r;
        EXPECT_TRUE(db.execute("select num, column1, column2 from " + dbo(table) + " order by num", &r));
        QStringList out;
        for (const auto& row : r.rows)
            out << QStringLiteral("%1|%2|%3")
                       .arg(core::transform(row[0]).trimmed(), row[1].as_string().trimmed(),
                            row[2].as_string().trimmed());
        return out;
    }
    QString table;
};

}  // namespace

TEST_F(ServerViewer, ATableTheImportWroteToTheServerIsWrittenBackFromTheViewer) {
    REQUIRE_PG_SERVER(s);
    textimport::Importexp* w = server_window();
    ASSERT_TRUE(w);
    table = pgtest::table_name("view");
    w->Text1->setText(table);
    w->tabl_str->setText(write_file(QStringLiteral("export.txt"), cp("Лютик\t300\r\nАстра\t100\r\n")));
    prompts->expect("импорт произвести?", ui::Answer::Yes);
    prompts->expect("импорт производить по карретке {`}?", ui::Answer::No);
    w->Command8_click();
    ASSERT_EQ(server_rows(), (QStringList{"1|Лютик|300", "2|Астра|100"}));

    prompts->expect("в аудиторский файл?", ui::Answer::Yes);
    QTest::mouseClick(w->Command12, Qt::LeftButton);
    auto* v = qobject_cast<suite::treebrow5n*>(ui::forms().find_by_class("treebrow5n").value(0));
    ASSERT_TRUE(v);
    QTreeWidgetItem* node = nullptr;
    for (int i = 0; i < v->tree()->topLevelItemCount(); ++i)
        if (v->tree()->topLevelItem(i)->text(0) == "dbo." + table) node = v->tree()->topLevelItem(i);
    ASSERT_TRUE(node) << "the new table is a node of the audit file";
    v->tree()->setCurrentItem(node);
    QTest::keyClick(v->tree(), Qt::Key_Return);

    auto* b = qobject_cast<browse::frmTest2*>(ui::forms().find_by_class("brow11").value(0));
    ASSERT_TRUE(b) << "Enter on the node opens the table's rows";
    ASSERT_TRUE(b->server_target());
    EXPECT_FALSE(b->file_target());
    EXPECT_FALSE(b->connectionstring.as_string().contains(pg.password));
    EXPECT_FALSE(b->connectionstring.as_string().contains("pwd="));
    tables::Cursor* c = b->shown_cursor();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->reccount(), 2);
    // The copy keeps the server's widths: a longer text fits.
    ASSERT_TRUE(c->locate("num = 2"));
    c->replace("column1", core::Value::text(QStringLiteral("Астра садовая")));

    QPointer<browse::frmTest2> alive(b);
    QTest::mouseClick(b->Grid_br21->cmdClose, Qt::LeftButton);
    QTest::mouseClick(b->Command1, Qt::LeftButton);
    ASSERT_TRUE(b->writeback_prompt_shown());
    EXPECT_EQ(b->Label1->text(), "Обновить данные на сервере?");
    QTest::mouseClick(b->Command3, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_FALSE(alive);
    EXPECT_EQ(server_rows(), (QStringList{"1|Лютик|300", "2|Астра садовая|100"}));
    bool synced = false;
    for (const auto& r : prompts->boxes()) synced = synced || r.text == "Данные с сервером синхронизированы";
    EXPECT_TRUE(synced);
}
