// The worksheet grid editexcel: a double-click hands a cell of the active
// page's cursor cExcel<n> to the form's EditCell.
#include "grid_fixture.h"

#include "grid/cell_box.h"
#include "grid/editexcel.h"
#include "grid/scolumn.h"
#include "shell/new_pageframe.h"

namespace {

using core::Value;
using grid_test::GridTest;

// A form that records the calls it receives. Q_OBJECT and Q_INVOKABLE make EditCell reachable by
// name through the meta-object system, and the pages are added before the grid because the grid is
// a child of page 1.
class ExcelForm : public ui::Form {
    Q_OBJECT
public:
    ExcelForm() : ui::Form(QStringLiteral("excelform")) {
        Frames = new shell::new_pageframe(this);
        Frames->setObjectName(QStringLiteral("Frames"));
        Frames->add_page();
        Frames->add_page();
        grdList = new grid::editexcel(Frames->page(1), QStringLiteral("grdList"));
    }
    // Logs a call as "order recno name"; a null column leaves the name empty instead of being
    // dereferenced.
    Q_INVOKABLE void EditCell(int order, double recno, QObject* column) {
        calls << QStringLiteral("%1 %2 %3").arg(order).arg(recno).arg(column ? column->objectName() : QString());
    }
    shell::new_pageframe* Frames;
    grid::editexcel* grdList;
    QStringList calls;
};

class EditExcelTest : public GridTest {};

TEST_F(EditExcelTest, DoubleClickPastTheFirstColumnReachesEditCellOnThePagesCursor) {
    tables::Session& s = tables::session(1);
    // Only cExcel1 gets records, three of them. cExcel2 stays empty and so stands at its end, the
    // case used for page 2.
    for (const char* alias : {"cExcel1", "cExcel2"}) {
        tables::Cursor& c = s.create_cursor(QLatin1String(alias), {{"a", 'C', 5}, {"b", 'C', 5}});
        if (QLatin1String(alias) == QLatin1String("cExcel1"))
            for (int i = 0; i < 3; ++i) c.append({Value::text(QStringLiteral("x")), Value::text(QStringLiteral("y"))});
    }
    // Starts from the other cursor, so the later check on the selected area proves that the
    // double-click switched it.
    s.select(QStringLiteral("cExcel2"));
    ExcelForm form;
    form.Frames->set_active_page(1);
    grid::editexcel* g = form.grdList;
    g->set_RecordSource(QStringLiteral("cExcel1"));
    ASSERT_EQ(g->ColumnCount(), 2);
    EXPECT_FALSE(g->verticalHeader()->isVisibleTo(g));  // no record marker column
    s.get(QStringLiteral("cExcel1")).go(2);

    g->Columns(2)->CurrentControl()->DblClick();
    ASSERT_EQ(form.calls.size(), 1);
    // Column order 2 and record 2, where go(2) left the cursor, followed by the column's object
    // name.
    EXPECT_EQ(form.calls[0], QStringLiteral("2 2 ") + g->Columns(2)->objectName());
    EXPECT_EQ(s.selected_area(), s.get(QStringLiteral("cExcel1")).area());

    // The first column, and a page whose cursor stands at its end, call nothing.
    g->Columns(1)->CurrentControl()->DblClick();
    form.Frames->set_active_page(2);
    // The grid is still bound to cExcel1, yet cExcel2 ends up selected: the active page decides
    // the cursor, not the record source.
    g->Columns(2)->CurrentControl()->DblClick();
    EXPECT_EQ(form.calls.size(), 1);
    EXPECT_EQ(s.selected_area(), s.get(QStringLiteral("cExcel2")).area());  // that page's cursor is selected
    EXPECT_EQ(grid::editexcel::page_alias(3), "cExcel3");
}

}  // namespace

#include "editexcel_test.moc"
