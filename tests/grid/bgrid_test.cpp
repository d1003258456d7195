// The older grid class on a fixture table: its hot keys, the help, the cell
// description of each move and the action log written once per record.
#include "filter_fixture.h"
#include "grid_fixture.h"

#include "core/vars.h"
#include "grid/bgrid.h"
#include "grid/bgrid_filter_form.h"
#include "grid/column_dialogs.h"
#include "shell/vtxt_dialogs.h"
#include "grid/grid_model.h"
#include "suite/audit_tables.h"
#include "ui/form.h"
#include "ui/hot_keys.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QElapsedTimer>

using core::Value;

namespace {

class BgridTest : public grid_test::GridTest {
protected:
    void SetUp() override {
        GridTest::SetUp();
        auto& log =
            tables::session(1).create_table(path("t_proc"), suite::t_proc_fields(), {.alias = "t_proc", .area = 0});
        log.go_top();
        auto& c = tables::session(1).create_table(
            path("b"), {{"name", 'C', 20}, {"amount", 'N', 10, 2}, {"d", 'D'}, {"note", 'M'}, {"flag", 'L'}},
            {.alias = "b", .area = 0});
        const char* names[] = {"Лютик", "", "Астра", "Лютик"};
        for (int i = 0; i < 4; ++i)
            c.append({Value::text(QString::fromUtf8(names[i])), Value::number(10.0 * (i + 1)),
                      Value::date(QDate(2024, 1, i + 1)), Value::memo(QStringLiteral("заметка %1").arg(i + 1)),
                      Value::logical(i % 2 == 0)});
        c.go_top();
        tables::session(1).select("b");
        host = std::make_unique<ui::Form>(QStringLiteral("bhost"));
        host->set_name(QStringLiteral("bhost"));
        host->set_caption(QStringLiteral("Просмотр"));
        host->set("PageN", Value::number(1));
        host->set("fform", Value::text("main1"));
        host->set("cselect", Value::text("b"));
        host->set("TmpSubst", Value::text(""));
        host->set("ak", Value::text("K7"));
        host->set("ak1", Value::text("Аудит\\Касса"));
        host->resize(600, 400);
        g = new grid::bgrid(host.get());
        g->resize(580, 380);
        host->show();
        settle();
    }
    void TearDown() override {
        ui::unbind_key(QKeySequence(Qt::CTRL | Qt::Key_Return));
        host.reset();
        GridTest::TearDown();
    }
    // The count goes on from the event loop once it starts.
    void settle() {
        QElapsedTimer t;
        t.start();
        while (!g->grid_model()->complete() && t.elapsed() < 10000) QApplication::processEvents();
    }
    std::vector<qint64> rows() {
        settle();
        std::vector<qint64> out;
        for (int r = 0; r < g->grid_model()->rowCount(); ++r) out.push_back(g->grid_model()->recno_at(r));
        return out;
    }
    qint64 log_count() { return tables::session(1).get("t_proc").reccount(); }
    void move(int row, int col) { g->setCurrentIndex(g->grid_model()->index(row, col)); }

    std::unique_ptr<ui::Form> host;
    grid::bgrid* g = nullptr;
};

}  // namespace

TEST_F(BgridTest, InitBindsTheSelectedAliasAndTellsTheHostItsColumns) {
    EXPECT_EQ(g->RecordSource().toLower(), "b");
    EXPECT_EQ(g->ColumnCount(), 5);
    EXPECT_EQ(host->get("ncolumn").as_double(), 5);
    EXPECT_TRUE(core::vars().exists("kname"));
}

TEST_F(BgridTest, MovesDescribeTheCellAndLogOncePerRecord) {
    // Start on the last record, whatever cell the view made current when its
    // first rows arrived, so the first move below always changes the record.
    QApplication::processEvents();
    move(3, 0);
    QApplication::processEvents();
    const qint64 before = log_count();
    move(0, 0);
    EXPECT_EQ(core::vars().text("para_1"), "name");
    EXPECT_EQ(core::vars().text("para_5"), "name Строка 1 Лютик");
    EXPECT_TRUE(ui::key_bound(QKeySequence(Qt::CTRL | Qt::Key_Return)));
    ASSERT_EQ(log_count(), before + 1);
    tables::Cursor& log = tables::session(1).get("t_proc");
    log.go_bottom();
    EXPECT_EQ(log.value("proc").as_string(), "просмотp записи 1");
    EXPECT_EQ(log.value("cod").as_string().trimmed(), "K7");
    EXPECT_EQ(log.value("fullpath").as_string(), "активно Аудит\\Касса");
    EXPECT_EQ(log.value("form").as_string().trimmed(), "bhost к main1");
    // Another column of the same record logs nothing more.
    move(0, 1);
    EXPECT_EQ(core::vars().text("para_5"), "amount\r Строка 1 10");
    EXPECT_EQ(log_count(), before + 1);
    // A memo cell also names the alias and the column.
    move(1, 3);
    EXPECT_EQ(core::vars().text("para_5"), "note Строка 2\r заметка 2");
    EXPECT_EQ(core::vars().get("primo").as_double(), 4);
    EXPECT_EQ(log_count(), before + 2);
    // A logical or empty cell logs an empty text; a window tied to no node logs nothing.
    move(2, 4);
    log.go_bottom();
    EXPECT_EQ(log.value("text").as_string(), "");
    host->set("ak", Value::logical(false));
    move(3, 0);
    EXPECT_EQ(log_count(), before + 3);
    EXPECT_TRUE(ui::key_bound(QKeySequence(Qt::CTRL | Qt::Key_Return)));
}

TEST_F(BgridTest, FilterAndSortKeys) {
    move(0, 0);
    EXPECT_TRUE(g->tbkeypress(89, 1, 1));  // Shift+F6 on "Лютик"
    EXPECT_EQ(rows(), (std::vector<qint64>{1, 4}));
    EXPECT_TRUE(g->tbkeypress(99, 2, 1));  // Ctrl+F6
    EXPECT_EQ(rows().size(), 4u);
    move(1, 0);
    g->tbkeypress(89, 1, 1);  // an empty cell: the empty filter
    EXPECT_EQ(rows(), (std::vector<qint64>{2}));
    move(0, 4);
    g->tbkeypress(89, 1, 5);  // a logical column: filled values, with the empty name: none
    EXPECT_TRUE(rows().empty());
    EXPECT_TRUE(g->tbkeypress(93, 1, 1));  // Shift+F10: every filter goes
    EXPECT_EQ(rows().size(), 4u);
    // F5 sorts by the column, again the other way; Ctrl+End lands on the last row of that order.
    g->tbkeypress(-4, 0, 2);
    g->tbkeypress(-4, 0, 2);
    EXPECT_EQ(rows(), (std::vector<qint64>{4, 3, 2, 1}));
    g->tbkeypress(23, 2, 2);
    EXPECT_EQ(g->grid_model()->recno_at(g->currentIndex().row()), 1);
    g->tbkeypress(29, 2, 2);
    EXPECT_EQ(g->currentIndex().row(), 0);
    // With the switch off the filter keys do nothing.
    g->Is_Filterable = false;
    move(0, 0);
    g->tbkeypress(89, 1, 1);
    EXPECT_EQ(rows().size(), 4u);
}

TEST_F(BgridTest, MarkingEditingCopyAndHelpKeys) {
    move(0, 0);
    g->tbkeypress(22, 0, 1);  // Ins marks and goes down
    EXPECT_TRUE(g->marked().contains(1));
    EXPECT_EQ(g->currentIndex().row(), 1);
    g->tbkeypress(133, 0, 1);
    EXPECT_EQ(g->marked().size(), 4);
    g->tbkeypress(134, 0, 1);
    EXPECT_TRUE(g->marked().isEmpty());
    g->IsMULTISELECT = false;
    g->tbkeypress(22, 0, 1);
    EXPECT_TRUE(g->marked().isEmpty());
    // Ctrl+T and Ctrl+Y ask; No changes nothing.
    prompts->expect("Удаление записи", ui::Answer::No);
    g->tbkeypress(20, 2, 1);
    EXPECT_EQ(rows().size(), 4u);
    prompts->expect("Добавление записи", ui::Answer::Yes);
    g->tbkeypress(25, 2, 1);
    EXPECT_EQ(tables::session(1).get("b").reccount(), 5);
    // Ctrl+F5 copies the rows shown.
    g->tbkeypress(98, 2, 1);
    EXPECT_EQ(QApplication::clipboard()->text().split("\r\n").size(), 5);
    // F2: the help, one line per hot key, lines ended by LF CR.
    prompts->clear_records();
    g->tbkeypress(-1, 0, 1);
    ASSERT_EQ(prompts->boxes().size(), 1u);
    const QString text = prompts->boxes()[0].text;
    const QStringList lines = text.split("\n\r");
    ASSERT_EQ(lines.size(), 19);
    EXPECT_EQ(lines[0], "Помощь:\t\t\t\tF2 ");
    EXPECT_EQ(lines[18], "Копировать данные в буфер обмена:\tCtrl + F5");
    EXPECT_TRUE(prompts->all_answered());
    // Keys reach tbkeypress from the keyboard too.
    prompts->clear_records();
    QTest::keyClick(g, Qt::Key_F2);
    EXPECT_EQ(prompts->boxes().size(), 1u);
}

// F6, F7 and Ctrl+F12 from the keyboard, in a cell of the older grid: the
// column's filter form, the search in the column and the columns shown.
TEST_F(BgridTest, FilterFormSearchAndVisibilityKeysOpenTheirWindows) {
    g->setFocus();
    move(0, 0);
    // F6: "содержит" with two words joined by OR.
    prompts->expect_modal(QStringLiteral("column_filter_form"), [](QWidget* w) {
        auto* d = static_cast<grid::column_filter_form*>(w);
        EXPECT_FALSE(d->Text1->isEnabled()) << "all values: no value to give";
        d->Combo1->setCurrentIndex(4);
        d->Text1->setText(QStringLiteral("астр лют"));
        d->Check1->setChecked(true);
        d->cmdOK->click();
    });
    QTest::keyClick(g, Qt::Key_F6);
    EXPECT_EQ(rows(), (std::vector<qint64>{1, 3, 4}));
    // Cancelled: the filter stays.
    move(0, 0);
    prompts->expect_modal(QStringLiteral("column_filter_form"), [](QWidget* w) {
        auto* d = static_cast<grid::column_filter_form*>(w);
        EXPECT_EQ(d->Combo1->currentIndex(), 4);
        EXPECT_EQ(d->Text1->text(), "астр лют");
        d->Combo1->setCurrentIndex(2);
        d->cmdCancel->click();
    });
    QTest::keyClick(g, Qt::Key_F6);
    EXPECT_EQ(rows(), (std::vector<qint64>{1, 3, 4}));
    g->tbkeypress(93, 1, 1);  // Shift+F10: every filter goes
    EXPECT_EQ(rows().size(), 4u);

    // F7: the view goes to each record found in the column.
    move(0, 0);
    prompts->expect_modal(QStringLiteral("vtxt_find"), [this](QWidget* w) {
        auto* d = static_cast<shell::vtxt_find*>(w);
        d->Text1->setText(QStringLiteral("лютик"));
        d->cmdFind->click();
        EXPECT_EQ(g->currentIndex().row(), 0);
        d->cmdNext->click();
        EXPECT_EQ(g->currentIndex().row(), 3);
        EXPECT_EQ(g->cursor()->recno(), 4);
        d->cmdClose->click();
    });
    QTest::keyClick(g, Qt::Key_F7);

    // Ctrl+F12: amount hidden, the date first.
    prompts->expect_modal(QStringLiteral("csetfisibility"), [](QWidget* w) {
        auto* d = static_cast<grid::csetfisibility*>(w);
        ASSERT_EQ(d->Listout->count(), 5);
        EXPECT_EQ(d->Listout->item(1)->text(), "amount");
        d->Listout->item(1)->setSelected(true);
        d->hide_selected();
        QListWidgetItem* day = d->Listout->takeItem(1);  // "d", after name
        d->Listout->insertItem(0, day);
        d->cmd_save->click();
        d->cmd_cancel->click();
    });
    g->setFocus();
    QTest::keyClick(g, Qt::Key_F12, Qt::ControlModifier);
    QHeaderView* h = g->horizontalHeader();
    EXPECT_TRUE(h->isSectionHidden(1));
    EXPECT_EQ(h->logicalIndex(0), 2);
    EXPECT_EQ(h->logicalIndex(1), 0);
    EXPECT_TRUE(prompts->all_answered());
}
