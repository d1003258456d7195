// After a flat import the result viewer shows the new table in the smart
// grid; its filters work there: a value filter from a cell and the find and
// filter box typed into a read-only cell.
#include "import/import_fixture.h"

#include "grid/filter_find_box.h"
#include "grid/grid_model.h"
#include "grid/grid_window.h"
#include "grid/smart_grid.h"
#include "suite/brow41n.h"
#include "tables/cursor.h"

#include <QApplication>
#include <QTest>

using import_test::cp;

namespace {

class FilterAfterImport : public import_test::ImportTest {
protected:
    void SetUp() override {
        ImportTest::SetUp();
        grid::register_grid_window();
    }
    void TearDown() override {
        suite::set_result_grid({});
        ImportTest::TearDown();
    }
    static std::vector<qint64> shown(grid::smart_grid* g) {
        for (int i = 0; i < 1000 && !g->grid_model()->complete(); ++i) QApplication::processEvents();
        std::vector<qint64> out;
        for (int r = 0; r < g->grid_model()->rowCount(); ++r) out.push_back(g->recno_of_row(r));
        return out;
    }
};

TEST_F(FilterAfterImport, ValueFilterAndFindBoxInTheViewersGrid) {
    auto* w = open_window();
    ASSERT_TRUE(w);
    const QString file = write_file(QStringLiteral("export.txt"), cp(QStringLiteral("Касса\t100,50\tООО «Ромашка»\r\n"
                                                                                    "Банк\t20\tО'Нил [ИП]\r\n"
                                                                                    "Касса\t7\tЗАО \"Берёза\"\r\n"
                                                                                    "Склад\t5\tООО «Лютик»\r\n")));
    w->tabl_str->setText(file);
    prompts->expect(QStringLiteral("импорт производить по карретке {`}?"), ui::Answer::No);
    w->Command8_click();
    auto* viewer = qobject_cast<suite::brow41n*>(ui::forms().find_by_class("brow41n").value(0));
    ASSERT_TRUE(viewer);
    viewer->show();
    auto* g = qobject_cast<grid::smart_grid*>(viewer->grid());
    ASSERT_TRUE(g) << "the result viewer shows its table in the smart grid";
    ASSERT_EQ(shown(g).size(), 4u);
    grid::SColumn* pole1 = g->Columns(1);
    grid::SColumn* pole3 = g->Columns(3);

    // The value filter of the cell under the cursor: Касса.
    g->go_record(1);
    g->setCurrentIndex(g->grid_model()->index(0, 0));
    g->setvaluefilter(pole1, core::Value::text(QStringLiteral("Касса")));
    EXPECT_EQ(g->Total_Filtr,
              QStringLiteral("LIKE([*КАССА*],UPPER(ALLTRIM(%1.pole1)))").arg(g->RecordSource().toLower()));
    EXPECT_EQ(shown(g), (std::vector<qint64>{1, 3}));

    // Typing into a read-only cell of the third column opens the box; its
    // words (quotes and brackets are ordinary characters) join the filter.
    g->setFocus();
    g->setCurrentIndex(g->grid_model()->index(0, 2));
    QTest::keyClick(g, 'o');
    auto* box = qobject_cast<grid::viewfiltrfind*>(g->host()->Ctl_FF());
    ASSERT_TRUE(box && box->isVisible());
    box->Text1->setText(QStringLiteral("\"берёза\" [ип]"));
    QTest::keyClick(box->Text1, Qt::Key_Return);
    EXPECT_EQ(shown(g), (std::vector<qint64>{3}));
    EXPECT_EQ(g->cursor()->filter_text(), g->Total_Filtr);
    EXPECT_FALSE(pole3->Filtr_Value.isEmpty());

    // Clearing every filter shows all rows again.
    g->clearfiltr();
    EXPECT_EQ(shown(g).size(), 4u);
    viewer->close();
}

}  // namespace
