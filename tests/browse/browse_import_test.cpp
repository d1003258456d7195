// An import driven through the import window ends in a browse window of this
// program: the result viewer holds the frame with the smart grid over the
// imported table, and its exit prompt is there.
#include "import/import_fixture.h"

#include "browse/browse_windows.h"
#include "browse/grid_br2.h"
#include "core/vars.h"
#include "grid/grid_model.h"
#include "grid/itog_grid.h"
#include "grid/scolumn.h"
#include "grid/smart_grid.h"
#include "suite/brow41n.h"
#include "tables/cursor.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>

using import_test::cp;
using import_test::ImportTest;

namespace {

class ImportedBrowse : public ImportTest {
protected:
    void SetUp() override {
        ImportTest::SetUp();
        browse::register_browse_forms();
    }
    void TearDown() override {
        ImportTest::TearDown();
        suite::set_result_grid({});
    }
};

}  // namespace

TEST_F(ImportedBrowse, TheImportEndsInTheBrowseWindowWithTheSmartGrid) {
    auto* w = open_window();
    ASSERT_TRUE(w);
    w->tabl_str->setText(write_file(QStringLiteral("export.txt"), cp("Лютик\t300\r\nАстра\t100\r\nРомашка\t200\r\n")));
    prompts->expect("импорт производить по карретке {`}?", ui::Answer::No);
    w->Command8_click();
    auto* viewer = qobject_cast<suite::brow41n*>(ui::forms().find_by_class("brow41n").value(0));
    ASSERT_TRUE(viewer);
    viewer->resize(900, 500);
    viewer->show();
    QApplication::processEvents();
    auto* frame = viewer->findChild<browse::brow41*>();
    ASSERT_TRUE(frame) << "the viewer shows the table in the browse window";
    auto* g = qobject_cast<grid::smart_grid*>(viewer->grid());
    ASSERT_TRUE(g);
    EXPECT_EQ(g, frame->grdlistdocum());
    EXPECT_EQ(g->objectName(), "grdlistdocum");
    for (int i = 0; i < 100 && !g->grid_model()->complete(); ++i) QApplication::processEvents();
    EXPECT_EQ(g->grid_model()->rowCount(), 3);
    EXPECT_EQ(g->RecordSource().toLower(), viewer->shown_alias().toLower());
    EXPECT_EQ(g->Columns(1)->Caption_Original().toLower(), "pole1");
    EXPECT_TRUE(g->Columns(1)->ReadOnly);
    EXPECT_TRUE(frame->Grid_br21);
    EXPECT_EQ(g->model()->data(g->model()->index(0, 0)).toString().trimmed(), "Лютик");
    // The embedded window knows the audit file's main window and the folders,
    // which the cell editor and its log rows take from it.
    const QString a1 = w->get(QStringLiteral("a1")).as_string();
    ASSERT_FALSE(a1.isEmpty());
    EXPECT_EQ(frame->fform, a1);
    EXPECT_EQ(frame->caption(), viewer->caption());
    EXPECT_EQ(frame->tmpsubst, core::vars().text(QStringLiteral("tmpsubst")));
    // The totals row shows between the grid and the button bar, one row high,
    // and a new layout of the window (its activation) does not cover it.
    g->setaggregatecolumnall(nullptr, true);
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass ? "after a new layout" : "when shown");
        grid::itog_grid* t = g->totals_grid();
        ASSERT_TRUE(t && t->isVisible());
        const int bar_top = frame->Grid_br21->geometry().top();
        EXPECT_GE(t->height(), g->RowHeight() - 2);
        EXPECT_GE(t->geometry().top(), g->geometry().bottom());
        EXPECT_LE(t->geometry().bottom(), bar_top);
        frame->Resize();
    }
    EXPECT_EQ(g->totals_grid()->model()->data(g->totals_grid()->model()->index(0, 0)).toString().trimmed(), "3");
    g->clearaggregate();
    EXPECT_EQ(g->height(), frame->height() - 56) << "the grid takes its room back";
    // "Выход", then "да": the viewer goes with the browse window it holds.
    QPointer<suite::brow41n> alive(viewer);
    frame->cmdClose_click();
    frame->Command1_click();
    for (int i = 0; i < 5 && alive; ++i) QApplication::processEvents();
    EXPECT_FALSE(alive && alive->isVisible()) << "an empty viewer frame stays";
}

TEST_F(ImportedBrowse, ARegisterImportEndsInTheRealBrow41) {
    auto* w = open_window(QStringLiteral("auditdb"), true);
    ASSERT_TRUE(w);
    w->Combo1->setCurrentIndex(4);
    w->Combo1_click();
    w->TXTDate1->setDate(QDate(2023, 1, 1));
    w->TXTDate2->setDate(QDate(2023, 3, 31));
    w->tabl_str->setText(QStringLiteral(AD_FIXTURES "/import/register/register.txt"));
    prompts->expect("полнотекстный поиск добавить в таблицу", ui::Answer::No);
    w->Command8_click();
    auto* b = qobject_cast<browse::brow41*>(ui::forms().find_by_class("brow41").value(0));
    ASSERT_TRUE(b) << "the register table opens in the browse window";
    EXPECT_TRUE(b->caption().startsWith("имп.файл")) << b->caption().toStdString();
    EXPECT_EQ(b->PageN(), 1);
    tables::Cursor* c = tables::session(1).cursor(b->cselect);
    ASSERT_TRUE(c);
    EXPECT_EQ(b->grdlistdocum()->ColumnCount(), c->field_count());
    EXPECT_EQ(b->parentable(1).as_string().toLower(), b->cselect.toLower());
    EXPECT_FALSE(b->file_target());
    // Its exit prompt's "да" closes it: brow41 has no write-back.
    QPointer<browse::brow41> alive(b);
    b->cmdClose_click();
    b->Command1_click();
    QApplication::processEvents();
    EXPECT_FALSE(alive);
}
