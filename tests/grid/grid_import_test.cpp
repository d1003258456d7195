// After a flat import the result viewer shows the imported table in the
// smart grid: sorting by header and the totals row work on it there.
#include "import/import_fixture.h"

#include "grid/grid_model.h"
#include "grid/grid_window.h"
#include "grid/itog_grid.h"
#include "grid/smart_grid.h"
#include "suite/brow41n.h"
#include "tables/cursor.h"

#include <QApplication>
#include <QHeaderView>
#include <QTest>

using import_test::cp;
using import_test::ImportTest;

namespace {

class ImportedGrid : public ImportTest {
protected:
    void SetUp() override {
        ImportTest::SetUp();
        grid::register_grid_window();
    }
    void TearDown() override {
        ImportTest::TearDown();
        suite::set_result_grid({});
    }
    // Imports the lines (TAB cells) and answers the viewer's smart grid.
    grid::smart_grid* import(const QByteArray& bytes) {
        auto* w = open_window();
        if (!w) return nullptr;
        w->tabl_str->setText(write_file(QStringLiteral("export.txt"), bytes));
        prompts->expect("импорт производить по карретке {`}?", ui::Answer::No);
        w->Command8_click();
        viewer = qobject_cast<suite::brow41n*>(ui::forms().find_by_class("brow41n").value(0));
        if (!viewer) return nullptr;
        viewer->resize(900, 500);
        viewer->show();
        QApplication::processEvents();
        return qobject_cast<grid::smart_grid*>(viewer->grid());
    }
    static void dbl_header(grid::smart_grid* g, int column) {
        QHeaderView* h = g->horizontalHeader();
        const QPoint p(h->sectionViewportPosition(column - 1) + h->sectionSize(column - 1) / 2, h->height() / 2);
        QTest::mousePress(h->viewport(), Qt::LeftButton, {}, p);
        QTest::mouseRelease(h->viewport(), Qt::LeftButton, {}, p);
        QTest::mouseDClick(h->viewport(), Qt::LeftButton, {}, p);
    }
    static QStringList column_texts(grid::smart_grid* g, int column) {
        EXPECT_TRUE(QTest::qWaitFor([g] { return g->grid_model()->complete(); }, 10000));
        QStringList out;
        for (int r = 0; r < g->grid_model()->rowCount(); ++r)
            out << g->grid_model()->data(g->grid_model()->index(r, column - 1), Qt::DisplayRole).toString();
        return out;
    }
    suite::brow41n* viewer = nullptr;
};

}  // namespace

TEST_F(ImportedGrid, TheViewerShowsTheTableInTheSmartGridAndSortsAndTotalsIt) {
    grid::smart_grid* g = import(cp("Лютик\t300\r\nАстра\t100\r\nРомашка\t200\r\nБазилик\t\r\n"));
    ASSERT_TRUE(g);
    EXPECT_EQ(g->objectName(), "grdlistdocum");
    tables::Cursor* c = viewer->cursor();
    ASSERT_TRUE(c);
    EXPECT_EQ(g->RecordSource(), viewer->shown_alias());
    EXPECT_EQ(g->Columns(1)->ControlSource(), c->alias().toLower() + ".pole1");
    EXPECT_EQ(g->Columns(1)->Caption_Original(), "pole1");
    // The table arrives ordered by num on its first row.
    EXPECT_EQ(column_texts(g, 1), (QStringList{"Лютик", "Астра", "Ромашка", "Базилик"}));
    EXPECT_EQ(g->CurrentRow(), 1);

    // A header double-click sorts by the cells; a second one turns the order round.
    dbl_header(g, 1);
    EXPECT_EQ(column_texts(g, 1), (QStringList{"Астра", "Базилик", "Лютик", "Ромашка"}));
    dbl_header(g, 1);
    EXPECT_EQ(column_texts(g, 1), (QStringList{"Ромашка", "Лютик", "Базилик", "Астра"}));
    EXPECT_EQ(c->order_tag(), "SCOLUMN1");

    // Totals: the count of a text column and the sum of num.
    grid::SColumn* num = g->column_named(QStringLiteral("SColumn%1").arg(c->field_index("num") + 1));
    ASSERT_TRUE(num);
    g->setaggregatecolumn(g->Columns(2), true);
    g->setaggregatecolumn(num, true);
    ASSERT_TRUE(g->totals_grid());
    EXPECT_EQ(g->totals_grid()->total(2), "4");
    EXPECT_EQ(g->totals_grid()->total(num->index()), "10");
    g->Columns(1)->Filtr_Value = QStringLiteral("UPPER(pole1) = 'Р'");
    g->setaggregatecolumn(num, true);
    EXPECT_EQ(g->totals_grid()->total(num->index()), "3");
    EXPECT_EQ(g->totals_grid()->total(2), "1");

    // Closing the viewer lets the grid go before the table closes.
    const QString alias = c->alias();
    viewer->close();
    QApplication::processEvents();
    EXPECT_FALSE(tables::session(1).used(alias));
}
