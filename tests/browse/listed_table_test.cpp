// The roads to the write-back that a user of this program alone can take: a
// table file the audit file lists, opened from the audit-file viewer in a
// browse window whose target is that file, then a drill-down result of it
// whose "Обновить" offers the same write-back; and the result windows'
// export button writing the shown table as TAB-delimited text.
#include "browse_fixture.h"

#include "browse/grid_br2.h"
#include "core/cancel.h"
#include "core/codepage.h"
#include "suite/audit_tables.h"
#include "suite/expor.h"
#include "suite/treebrow5n.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

using namespace browse_test;
using browse::frmTest2;

namespace {

// Tests may swap suite::expor::choose_file, a global function object, for one that answers without
// a dialog. The fixture keeps the original in dialog and puts it back afterwards, because the
// tests' lambdas capture locals by reference and would dangle once the test body has returned.
class ListedTable : public BrowseTest {
protected:
    void SetUp() override {
        BrowseTest::SetUp();
        suite::register_treebrow5n();
        suite::register_expor();
        dialog = suite::expor::choose_file;
    }
    void TearDown() override {
        suite::expor::choose_file = dialog;
        BrowseTest::TearDown();
    }
    // t_trud in session 1 with one node that names `tabl_str`.
    void audit_file_listing(const QString& tabl_str) {
        auto& t = tables::session(1).create_table(dir.path() + QStringLiteral("/t_trud.dbf"), suite::t_trud_fields(),
                                                  {.alias = QStringLiteral("t_trud"), .area = 0});
        t.append_blank();
        t.replace(QStringLiteral("cod"), Value::number(1, 10, 0));
        t.replace(QStringLiteral("parent"), Value::number(0, 10, 0));
        t.replace(QStringLiteral("name"), Value::text(QStringLiteral("Карточка")));
        t.replace(QStringLiteral("tabl_str"), Value::text(tabl_str));
        t.table_update();
    }
    // The viewer as the import window opens it; Enter on the node.
    frmTest2* open_from_viewer() {
        auto* v = qobject_cast<suite::treebrow5n*>(ui::forms().open(
            QStringLiteral("treebrow5n"),
            {Value::text(QStringLiteral("auditmain")), Value::number(1), Value::text(QStringLiteral("\"/work/\"")),
             Value::text("\"/prog/\""), Value::number(0), Value::number(0), Value::text(QStringLiteral("tkname1"))}));
        // audit_file_listing wrote one node, so a tree with another count means the viewer did not
        // read the table as expected. The null return leaves the failure to the caller's
        // ASSERT_TRUE.
        if (!v || v->tree()->topLevelItemCount() != 1) return nullptr;
        v->tree()->setCurrentItem(v->tree()->topLevelItem(0));
        // keyClick delivers the key before it returns, so the new window can be looked up at once.
        // value(0) gives null when no brow11 is open.
        QTest::keyClick(v->tree(), Qt::Key_Return);
        auto* w = qobject_cast<frmTest2*>(ui::forms().find_by_class(QStringLiteral("brow11")).value(0));
        if (w) settle(w->grdlistdocum());
        return w;
    }
    static void set_name(tables::Cursor& c, qint64 num, const QString& name) {
        // A failed ASSERT leaves only this helper, so the calling test runs on with the name
        // unchanged and fails at its later check of the column.
        ASSERT_TRUE(c.locate(QStringLiteral("num = %1").arg(num)));
        c.replace(QStringLiteral("name"), Value::text(name));
    }
    std::function<QString(const QString&, const QString&)> dialog;
};

}  // namespace

TEST_F(ListedTable, ATableFileOfTheAuditFileIsWrittenBackWhenItsWindowCloses) {
    table(QStringLiteral("card"), 3);
    // With the cursor closed, the window has to reach the table by the path stored in tabl_str,
    // not through a table still open in session 1.
    tables::session(1).close(QStringLiteral("card"));
    audit_file_listing(path(QStringLiteral("card")));
    frmTest2* w = open_from_viewer();
    ASSERT_TRUE(w) << "Enter on the node opens its table";
    EXPECT_TRUE(w->file_target());
    EXPECT_FALSE(w->server_target());
    EXPECT_EQ(w->file3.as_string(), path(QStringLiteral("card")));
    EXPECT_EQ(w->grdlistdocum()->grid_model()->rowCount(), 3);
    // The window shows a copy: the file is untouched until the answer.
    tables::Cursor* shown = w->shown_cursor();
    ASSERT_TRUE(shown);
    EXPECT_NE(shown->file().path(), path(QStringLiteral("card")));
    // The edit goes to the window's copy. The column read from the file right after must still
    // have the old text at index 1, the row with num 2.
    set_name(*shown, 2, QStringLiteral("правка"));
    EXPECT_EQ(column(QStringLiteral("card"), QStringLiteral("name"))[1], "имя 2");

    // A QPointer turns null when its object is destroyed, so the test can ask whether the window
    // is gone without touching freed memory.
    QPointer<frmTest2> alive(w);
    // The order of clicks matters: cmdClose and Command1 lead to the question, Command3 agrees to
    // it, and only then are the rows written and the window closed.
    QTest::mouseClick(w->Grid_br21->cmdClose, Qt::LeftButton);
    QTest::mouseClick(w->Command1, Qt::LeftButton);
    ASSERT_TRUE(w->writeback_prompt_shown());
    EXPECT_EQ(w->Label1->text(), "Обновить данные в таблице");
    QTest::mouseClick(w->Command3, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_FALSE(alive) << "asked to close, the window closes once the rows are written";
    EXPECT_EQ(column(QStringLiteral("card"), QStringLiteral("name")), (QStringList{"имя 1", "правка", "имя 3"}));
}

TEST_F(ListedTable, ADrillDownResultOfThatTableOffersTheWriteBackOnUpdate) {
    table(QStringLiteral("card"), 3);
    tables::session(1).close(QStringLiteral("card"));
    audit_file_listing(path(QStringLiteral("card")));
    frmTest2* w = open_from_viewer();
    ASSERT_TRUE(w);
    // A selection of row 3 into a result table, shown one level down.
    tables::Cursor* shown = w->shown_cursor();
    ASSERT_TRUE(shown);
    tables::Cursor& res = tables::session(1).create_cursor(QStringLiteral("res"), shown->fields());
    // locate moves the shown cursor to row 3, and field_value reads from that row; without the
    // move the loop would copy whichever row was current.
    ASSERT_TRUE(shown->locate(QStringLiteral("num = 3")));
    std::vector<Value> row;
    for (int i = 0; i < shown->field_count(); ++i) row.push_back(shown->field_value(i));
    res.append(row);
    res.go_top();
    // open_result_window is given just the opener and a title, so the table to show has to be the
    // one selected in the session.
    tables::session(1).select(QStringLiteral("res"));
    frmTest2* r = browse::open_result_window(*w, QStringLiteral("выборка"));
    ASSERT_TRUE(r);
    settle(r->grdlistdocum());
    EXPECT_TRUE(r->file_target()) << "the chain carries its opener's table file";
    // This edits the result's cursor, two steps from the file: card was copied for w, and one row
    // of that copy went into res. The write-back must find that row in card again and leave rows 1
    // and 2, absent from the result, as they are.
    set_name(*r->shown_cursor(), 3, QStringLiteral("из выборки"));

    QPushButton* update = r->Grid_br21->Command5;
    EXPECT_EQ(update->text(), "Обновить");
    QTest::mouseClick(update, Qt::LeftButton);
    ASSERT_TRUE(r->writeback_prompt_shown()) << "\"Обновить\" asks the write-back question";
    EXPECT_TRUE(update->isHidden());
    QTest::mouseClick(r->Command3, Qt::LeftButton);
    EXPECT_FALSE(r->writeback_prompt_shown());
    EXPECT_FALSE(update->isHidden());
    EXPECT_EQ(column(QStringLiteral("card"), QStringLiteral("name")), (QStringList{"имя 1", "имя 2", "из выборки"}));
}

TEST_F(ListedTable, TheExportButtonWritesTheShownTableAsTabDelimitedText) {
    tables::Cursor& c = table(QStringLiteral("shown"), 2, QStringLiteral("  "));
    // One row gets a true flag so that the output shows both logical values, F in row 1 and T in
    // row 2.
    c.go(2);
    c.replace(QStringLiteral("flag"), Value::logical(true));
    c.go_top();
    tables::session(1).select(QStringLiteral("shown"));
    const QString out = dir.path() + QStringLiteral("/выгрузка.txt");
    QStringList asked;
    suite::expor::choose_file = [&](const QString& title, const QString&) {
        asked << title;
        return out;
    };
    auto* w = open<frmTest2>(QStringLiteral("test_form2ns"),
                             std::vector<Value>(10, Value::logical(false)));  // a result window without targets
    ASSERT_TRUE(w);
    QTest::mouseClick(w->Grid_br21->cmdSave, Qt::LeftButton);
    EXPECT_EQ(asked, QStringList{"Экспорт таблицы"});
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Numbers and logicals are written bare, text in double quotes, the third field with two
    // decimals, and both lines end in CRLF. The comparison is on bytes, so it also fixes the
    // encoding as windows-1251.
    EXPECT_EQ(f.readAll(), core::to_cp1251(QStringLiteral("1\t\"имя 1\"\t10.00\tF\r\n"
                                                          "2\t\"имя 2\"\t20.00\tT\r\n")));
    ASSERT_EQ(boxes_titled(QStringLiteral("Экспорт таблицы")).size(), 1u);
    EXPECT_TRUE(boxes_titled(QStringLiteral("Экспорт таблицы"))[0].text.startsWith("Записано строк: 2"));

    // A file that cannot be written is named; the one there stays, and no part is left beside it.
    QFile::remove(out);
    // A directory under the chosen name makes the write fail whatever the user's file permissions
    // are.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("занято.txt")));
    const QString busy = dir.path() + QStringLiteral("/занято.txt");
    suite::expor::choose_file = [&](const QString&, const QString&) { return busy; };
    // Drops the box of the first export, so the count of one below belongs to the failed one.
    prompts->clear_records();
    QTest::mouseClick(w->Grid_br21->cmdSave, Qt::LeftButton);
    ASSERT_EQ(boxes_titled(QStringLiteral("Экспорт таблицы")).size(), 1u);
    EXPECT_TRUE(boxes_titled(QStringLiteral("Экспорт таблицы"))[0].text.contains(busy));
    EXPECT_TRUE(QFileInfo(busy).isDir());
    QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    left = left.filter(QStringLiteral(".part"));
    EXPECT_TRUE(left.isEmpty()) << left.join(',').toStdString();
}

TEST_F(ListedTable, AfterTheImportWindowOpenedTheExportGoesThroughExporn) {
    table(QStringLiteral("shown"), 1);
    tables::session(1).select(QStringLiteral("shown"));
    // The public variable lasin turns the button from expor to exporn. After the export lf is true
    // as well, and the test releases both at the end because they are global.
    core::vars().declare_public(QStringLiteral("lasin"), Value::logical(true));
    QString written;
    suite::expor::choose_file = [&](const QString&, const QString&) {
        // written gets its path only inside this function, so the later isFile check also shows
        // that the dialog was asked.
        written = dir.path() + QStringLiteral("/n.txt");
        return written;
    };
    auto* w = open<frmTest2>(QStringLiteral("test_form2ns"), std::vector<Value>(10, Value::logical(false)));
    ASSERT_TRUE(w);
    w->cmdSave_click();
    EXPECT_TRUE(core::vars().get(QStringLiteral("lf")).as_bool());
    EXPECT_TRUE(QFileInfo(written).isFile());
    ASSERT_EQ(ui::forms().find_by_class(QStringLiteral("exporn")).size(), 1);
    EXPECT_TRUE(ui::forms().find_by_class(QStringLiteral("expor")).isEmpty());
    core::vars().release(QStringLiteral("lasin"));
    core::vars().release(QStringLiteral("lf"));
}

namespace {

// Presses Esc as soon as the export shows its progress.
class EscOnProgress : public ui::ScriptedPrompts {
public:
    // The base call comes first so that the message is recorded before the cancel is requested;
    // the test reads these records later.
    void wait(const QString& text, double timeout_s) override {
        ui::ScriptedPrompts::wait(text, timeout_s);
        if (text.startsWith(QStringLiteral("Экспорт в файл"))) core::request_cancel();
    }
};

}  // namespace

TEST_F(ListedTable, EscStopsTheExportOfManyRowsAndLeavesTheOldFileAsItWas) {
    auto& c = tables::session(1).create_cursor(QStringLiteral("big"), {{"num", 'N', 10}, {"name", 'C', 40}});
    {
        tables::Cursor::Appender app(c);
        for (int i = 1; i <= 60000; ++i)
            app.add({Value::number(i, 10, 0), Value::text(QStringLiteral("строка номер %1").arg(i))});
        app.flush();
    }
    const QString out = dir.path() + QStringLiteral("/big.txt");
    {
        // The QFile destructor closes the file at the brace, so the old text is on disk before the
        // export starts.
        QFile old(out);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old\r\n");
    }
    auto esc = std::make_shared<EscOnProgress>();
    ui::set_prompts(esc);
    core::set_cancel_handler([] { return true; });
    const bool written = suite::expor::write(1, QStringLiteral("big"), out);
    // The handler, the cancel request and the prompts are shared by the whole program, so they are
    // put back before the first ASSERT that follows, which could leave the test early.
    core::set_cancel_handler({});
    core::clear_cancel();
    ui::set_prompts(prompts);
    EXPECT_FALSE(written);
    QStringList waits;
    for (const auto& r : esc->records())
        if (r.kind == ui::ScriptedPrompts::Record::Wait) waits << r.text;
    EXPECT_TRUE(waits.contains("Экспорт прерван, файл не записан")) << waits.join('|').toStdString();
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "old\r\n");
    EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden).isEmpty());
}

namespace {

// An export window that keeps what it was opened with.
class ExportStub : public ui::Form {
public:
    ExportStub() : ui::Form(QStringLiteral("expor")) {}
    // The list is static because the button creates the form itself and the test has no pointer to
    // it. Each opening overwrites what the last one left.
    static std::vector<Value>& got() {
        static std::vector<Value> g;
        return g;
    }

protected:
    bool Init(const std::vector<Value>& a) override {
        got() = a;
        return true;
    }
};

}  // namespace

// The export button hands the window's context to the export window, in
// its order: the shown table, the window's name, lcbotyp, the data session,
// the audit file's main window, the program folder, the window's top and
// left, and after the import window opened, xmlfile.
TEST_F(ListedTable, TheExportButtonPassesTheWindowsContextInOrder) {
    table(QStringLiteral("shown"), 1);
    tables::session(1).select(QStringLiteral("shown"));
    for (bool lasin : {false, true}) {
        SCOPED_TRACE(lasin ? "exporn" : "expor");
        // From here the button opens the stub under the class name expected in this pass, so the
        // arguments can be read without a real export.
        ui::forms().register_form(lasin ? QStringLiteral("exporn") : QStringLiteral("expor"),
                                  [] { return new ExportStub; });
        if (lasin) core::vars().declare_public(QStringLiteral("lasin"), Value::logical(true));
        auto* w = open<frmTest2>(QStringLiteral("test_form2ns"), std::vector<Value>(10, Value::logical(false)));
        ASSERT_TRUE(w);
        // Different values for left and top reveal a swap: a[6] has to be y, 70, and a[7] has to
        // be x, 30.
        w->move(30, 70);
        // Without this the second pass could read the first pass's arguments when its click opens
        // nothing.
        ExportStub::got().clear();
        w->cmdSave_click();
        const std::vector<Value>& a = ExportStub::got();
        ASSERT_EQ(a.size(), lasin ? 9u : 8u);
        EXPECT_EQ(a[0].as_string(), w->grdlistdocum()->RecordSource());
        EXPECT_EQ(a[1].as_string(), w->name());
        EXPECT_FALSE(a[2].as_bool());
        EXPECT_EQ(a[3].as_double(), w->PageN());
        EXPECT_EQ(a[4].as_string(), w->fform);
        EXPECT_EQ(a[5].as_string(), w->tmpsubst);
        EXPECT_EQ(a[6].as_double(), w->y());
        EXPECT_EQ(a[7].as_double(), w->x());
        if (lasin) {
            EXPECT_FALSE(a[8].as_bool()) << "xmlfile";
            core::vars().release(QStringLiteral("lasin"));
            core::vars().release(QStringLiteral("lf"));
        }
        w->Release();
        QApplication::processEvents();
    }
}
