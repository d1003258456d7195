// The designer's stand-in on a small definition made by the test: what it
// lists, which edits it takes, "save as" read back through the table engine,
// and the question when it closes with edits not saved.
#include "report/designer_window.h"
#include "report/frx_fields.h"
#include "tables/cursor.h"
#include "tables/session.h"
#include "ui/prompts.h"
#include "ui/scripted_prompts.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTableWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using core::Value;
using report::DesignerWindow;

// Each test gets a folder of its own with r.frx, a definition of five records, and a window that
// has loaded it. The prompts and the name picker are shared by the whole process, so they are
// taken back after each test.
class Designer : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        prompts = std::make_shared<ui::ScriptedPrompts>();
        ui::set_prompts(prompts);
        // Header, title band with its field, detail band with a box.
        tables::Cursor& c = tables::session(1).create_table(path("r.frx"), report::frx_fields(),
                                                            {.alias = QStringLiteral("r"), .area = 0});
        // Appends one record with the five fields the tests start from; the fields not named here
        // are left to append.
        auto rec = [&](int type, int code, double vpos, double height, const QString& expr) {
            QHash<QString, Value> r;
            r.insert(QStringLiteral("OBJTYPE"), Value::number(type));
            r.insert(QStringLiteral("OBJCODE"), Value::number(code));
            r.insert(QStringLiteral("VPOS"), Value::number(vpos));
            r.insert(QStringLiteral("HEIGHT"), Value::number(height));
            r.insert(QStringLiteral("EXPR"), Value::memo(expr));
            c.append(r);
        };
        rec(report::frx_header, report::frx_header_objcode, 1, 0, QStringLiteral("ORIENTATION=2\r\n"));
        rec(report::frx_band, report::band_title, 0, 6980, {});
        rec(report::frx_field, 0, 6833.333, 6145.833, QStringLiteral("\"Заголовок\""));
        rec(report::frx_band, report::band_detail, 0, 1770, {});
        rec(report::frx_box, report::frx_box_objcode, 14896, 1875, {});
        // Closed before the window loads it, so the window opens the finished table by itself.
        tables::session(1).close(QStringLiteral("r"));
        // Held by a QPointer because a window may be destroyed by closing; the pointer then turns
        // null instead of dangling.
        w = new DesignerWindow;
        w->load(path("r.frx"));
    }
    void TearDown() override {
        // The window goes first, while the session and the prompts still exist. If it is already
        // gone the pointer is null and delete does nothing.
        delete w.data();
        tables::session(1).close_all();
        // A picker set by a test captures the fixture by reference and must not outlive it.
        DesignerWindow::set_name_picker({});
        ui::set_prompts(nullptr);
    }
    QString path(const QString& name) const { return dir.path() + u'/' + name; }
    // Rows count the objects and leave out the header, while value() counts the records from the
    // header on. Row 1 here is therefore the same field as value(2, ...) in the tests below.
    QTableWidgetItem* cell(int row, int column) const { return w->grdObjects->item(row, column); }

    QTemporaryDir dir;
    std::shared_ptr<ui::ScriptedPrompts> prompts;
    QPointer<DesignerWindow> w;
};

TEST_F(Designer, ListsTheObjectsWithTheirBands) {
    ASSERT_EQ(w->object_count(), 4);  // the header record is not an object
    const QString kinds[] = {report::object_kind(report::frx_band, report::band_title),
                             report::object_kind(report::frx_field, 0),
                             report::object_kind(report::frx_band, report::band_detail),
                             report::object_kind(report::frx_box, report::frx_box_objcode)};
    // A band's own row names that band, and an object's row the band it lies in: the first two
    // rows belong to the title, the last two to the detail band.
    const QString bands[] = {report::band_name(0), report::band_name(0), report::band_name(4), report::band_name(4)};
    for (int row = 0; row < 4; ++row) {
        EXPECT_EQ(cell(row, DesignerWindow::col_kind)->text(), kinds[row]);
        EXPECT_EQ(cell(row, DesignerWindow::col_band)->text(), bands[row]);
    }
    EXPECT_EQ(cell(1, DesignerWindow::col_expr)->text(), "\"Заголовок\"");
    EXPECT_EQ(cell(1, DesignerWindow::col_vpos)->text(), "6833.333");
    // Only fields have an expression to edit; a band has only its height.
    EXPECT_FALSE(cell(3, DesignerWindow::col_expr)->flags() & Qt::ItemIsEditable);
    EXPECT_FALSE(cell(0, DesignerWindow::col_vpos)->flags() & Qt::ItemIsEditable);
    EXPECT_TRUE(cell(0, DesignerWindow::col_height)->flags() & Qt::ItemIsEditable);
}

TEST_F(Designer, SaveAsWritesTheEditedDefinitionAndLeavesTheOpenedOneAlone) {
    // setText makes the table report the change at once, so the window has already taken or
    // refused the edit when the next line looks at the cell. A refused edit must not mark the
    // definition as modified.
    cell(1, DesignerWindow::col_vpos)->setText(QStringLiteral("abc"));
    EXPECT_EQ(cell(1, DesignerWindow::col_vpos)->text(), "6833.333");  // not a number: the old value stays
    EXPECT_FALSE(w->modified());
    // A decimal comma is accepted: the position is read back below as 7000.5.
    cell(1, DesignerWindow::col_vpos)->setText(QStringLiteral("7000,5"));
    cell(1, DesignerWindow::col_expr)->setText(QStringLiteral("ALLTRIM(plan2.name)"));
    EXPECT_TRUE(w->modified());
    // The opened definition cannot be the target.
    EXPECT_THROW(w->save_as(path("r")), core::Error);
    // Stands in for the file dialog. It is offered the opened file's name and answers without an
    // extension, so the window has to add .frx itself.
    DesignerWindow::set_name_picker([&](QWidget*, const QString& start) {
        EXPECT_EQ(start, "r.frx");
        return path("copy");
    });
    ASSERT_TRUE(w->cmdSaveAs_click());
    EXPECT_FALSE(w->modified());
    // The memo file goes with the table: EXPR is a memo field, so a copy without it would lose the
    // expressions.
    EXPECT_TRUE(QFile::exists(path("copy.frt")));

    // A second window reads the copy from disk, so the checks do not rest on what the first window
    // holds in memory.
    DesignerWindow back;
    back.load(path("copy.frx"));
    ASSERT_EQ(back.object_count(), 4);
    EXPECT_EQ(back.value(2, QStringLiteral("EXPR")).as_string(), "ALLTRIM(plan2.name)");
    EXPECT_DOUBLE_EQ(back.value(2, QStringLiteral("VPOS")).as_double(), 7000.5);
    EXPECT_EQ(back.value(0, QStringLiteral("EXPR")).as_string(), "ORIENTATION=2\r\n");
    // The opened file must still have its first expression, since the edits went to the copy
    // alone.
    DesignerWindow opened;
    opened.load(path("r.frx"));
    EXPECT_EQ(opened.value(2, QStringLiteral("EXPR")).as_string(), "\"Заголовок\"");
}

TEST_F(Designer, SaveWritesTheEditsBackOverTheOpenedDefinitionAndLeavesNoOtherFile) {
    // Compared with the same listing after saving: a temporary or backup file left in the folder
    // would make the two differ.
    const QStringList before = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
    // A font of a field: face, size and style bits; sizes and styles out of range are refused.
    EXPECT_TRUE(cell(1, DesignerWindow::col_font)->flags() & Qt::ItemIsEditable);
    EXPECT_FALSE(cell(0, DesignerWindow::col_font)->flags() & Qt::ItemIsEditable);
    // The blanks around the name are dropped, as the value read back below is plain Arial.
    cell(1, DesignerWindow::col_font)->setText(QStringLiteral(" Arial "));
    cell(1, DesignerWindow::col_fontsize)->setText(QStringLiteral("0"));
    EXPECT_EQ(cell(1, DesignerWindow::col_fontsize)->text(), "0");  // the stored value (none) stays
    cell(1, DesignerWindow::col_fontsize)->setText(QStringLiteral("14"));
    // 256 is refused and 3 is then taken, so a refused value does not block the next edit of the
    // same cell.
    cell(1, DesignerWindow::col_fontstyle)->setText(QStringLiteral("256"));
    cell(1, DesignerWindow::col_fontstyle)->setText(QStringLiteral("3"));
    cell(1, DesignerWindow::col_expr)->setText(QStringLiteral("\"Новый\""));
    ASSERT_TRUE(w->cmdSave_click());
    EXPECT_FALSE(w->modified());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files, QDir::Name), before);

    DesignerWindow back;
    back.load(path("r.frx"));
    ASSERT_EQ(back.object_count(), 4);
    EXPECT_EQ(back.value(2, QStringLiteral("EXPR")).as_string(), "\"Новый\"");
    EXPECT_EQ(back.value(2, QStringLiteral("FONTFACE")).as_string(), "Arial");
    EXPECT_EQ(back.value(2, QStringLiteral("FONTSIZE")).as_int(), 14);
    EXPECT_EQ(back.value(2, QStringLiteral("FONTSTYLE")).as_int(), 3);
    EXPECT_EQ(back.value(0, QStringLiteral("EXPR")).as_string(), "ORIENTATION=2\r\n");
    // Saved twice over itself: still whole.
    cell(1, DesignerWindow::col_expr)->setText(QStringLiteral("\"Еще\""));
    // Saved from the same window without loading again, so the window must be able to go on
    // working after it has replaced its own file.
    ASSERT_TRUE(w->cmdSave_click());
    DesignerWindow again;
    again.load(path("r.frx"));
    EXPECT_EQ(again.value(2, QStringLiteral("EXPR")).as_string(), "\"Еще\"");
}

TEST_F(Designer, ClosingWithEditsNotSavedAsks) {
    cell(1, DesignerWindow::col_expr)->setText(QStringLiteral("\"другой\""));
    // Shown first, so that the visibility checks below can tell a window that stayed open from one
    // that closed.
    w->show();
    // Cancel keeps the window; No closes it without saving.
    prompts->expect(QStringLiteral("Конструктор отчета"), ui::Answer::Cancel);
    w->close();
    QApplication::processEvents();
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->isVisible());
    // The answer has to be queued before close(), which asks its question while it runs.
    prompts->expect(QStringLiteral("Конструктор отчета"), ui::Answer::No);
    w->close();
    QApplication::processEvents();
    // Both queued answers were used, so the window asked on each of the two attempts.
    EXPECT_TRUE(prompts->all_answered());
    // Closing may destroy the window or merely hide it; either counts as closed.
    EXPECT_TRUE(!w || !w->isVisible());
    EXPECT_TRUE(prompts->failures().isEmpty());
}

}  // namespace
