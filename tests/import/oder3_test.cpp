// Records over several lines made into one line each by the template line.
#include "import_fixture.h"

#include <QDir>

#include "import/oder3.h"
#include "shell/ponstatus.h"
#include "suite/brow41n.h"
#include "tables/cursor.h"

using import_test::cp;
using import_test::ImportTest;

namespace {

QList<QByteArray> records(const char* text) {
    QList<QByteArray> lines = QByteArray(text).split('\n');
    return textimport::template_records(lines);
}

}  // namespace

TEST(TemplateRecords, StartLinesOpenRecordsOfTheTemplatesCells) {
    EXPECT_TRUE(textimport::is_template_start_line("01.02.2024 10:11:12\tx"));
    EXPECT_TRUE(textimport::is_template_start_line(" 01.02.2024 10:11:12"));
    EXPECT_FALSE(textimport::is_template_start_line("01.02.2024 10:11\tx"));  // no seconds: three marks
    // Lines before the first start line extend the template's cells; every
    // record is written, a start line alone too.
    EXPECT_EQ(records("a\tb\tc\nd\t\te\n01.01.2024 10:00:00\tp\n02.01.2024 10:00:00\tq\tr\ns\tt\tu\tv"),
              (QList<QByteArray>{"a#d\tb\tc#e", "01.01.2024 10:00:00\tp\t", "02.01.2024 10:00:00#s\tq#t\tr#u\tv"}));
    // A template without a TAB gives records of one cell.
    EXPECT_EQ(records("head\n01.01.2024 10:00:00 x\ny\tz"), (QList<QByteArray>{"head", "01.01.2024 10:00:00 x#y\tz"}));
}

class Oder3 : public ImportTest {};

TEST_F(Oder3, ImportsOneRowPerRecordAndKeepsTheIntermediateFile) {
    auto* w = open_window();
    ASSERT_TRUE(w);
    const QString file = write_file("multi.txt", cp("Дата\tСумма\r\n01.01.2024 10:00:00\t5\r\nоснование\t\r\n"
                                                    "02.01.2024 11:00:00\t7\tлишнее\r\n"));
    w->tabl_str->setText(file);
    core::vars().declare_public("obar", core::Value::object(w->Ponstatus1));
    core::vars().declare_public("c_eof", core::Value::number(0));
    core::vars().declare_public("c_bof");
    core::set_default_folder(workdir);
    prompts->expect("импорт произвести?", ui::Answer::Yes);
    textimport::oder3(*w);
    const auto viewers = ui::forms().find_by_class("brow41n");
    ASSERT_EQ(viewers.size(), 1);
    tables::Cursor* c = qobject_cast<suite::brow41n*>(viewers[0])->cursor();
    ASSERT_TRUE(c);
    ASSERT_EQ(c->reccount(), 3);
    c->go(2);
    EXPECT_EQ(c->value("pole1").as_string().trimmed(), "01.01.2024 10:00:00#основание");
    EXPECT_EQ(c->value("pole2").as_string().trimmed(), "5");
    c->go(3);
    EXPECT_EQ(c->value("pole3").as_string().trimmed(), "лишнее");  // the last cell's TAB makes a cell
    EXPECT_EQ(c->value("num").as_double(), 3);
    EXPECT_EQ(QDir(workdir).entryList({"_*.txt"}).size(), 1);
}
