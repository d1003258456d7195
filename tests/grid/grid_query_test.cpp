// The query builder the grid's makequery opens: the grid's columns offered,
// the choice left in _Param while it is open, the query over the rows in
// view into a result window, a condition that fails said, and _Param closed
// once the builder has closed.
#include "grid_fixture.h"

#include "grid/grid_query.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

using core::Value;
using grid_test::GridTest;

TEST_F(GridTest, TheQueryBuilderRunsTheChosenColumnsOverTheRowsInView) {
    table(8);
    auto* g = grid_of(open());
    g->setvaluefilter(g->Columns(1), Value::text(QStringLiteral("Лютик")));  // rows 1 and 5
    settle(g);
    tables::Session& s = tables::session(1);
    QString result;
    prompts->expect_modal(QStringLiteral("Grid_Query"), [&](QWidget* w) {
        auto* q = static_cast<grid::Grid_Query*>(w);
        EXPECT_EQ(q->Label1->text(), "Отчет 7: Новый отчет");
        ASSERT_EQ(q->List1->count(), 5);
        // Nothing chosen: said, nothing run.
        for (int i = 0; i < q->List1->count(); ++i) q->List1->item(i)->setCheckState(Qt::Unchecked);
        q->Command1->click();
        EXPECT_EQ(prompts->boxes().size(), 1u);
        EXPECT_TRUE(q->result_alias.isEmpty());
        q->List1->item(0)->setCheckState(Qt::Checked);
        q->List1->item(1)->setCheckState(Qt::Checked);
        q->Text1->setText(QStringLiteral("amount > 2"));
        q->Command1->click();
        result = q->result_alias;
        ASSERT_FALSE(result.isEmpty());
        tables::Cursor& r = s.get(result);
        ASSERT_EQ(r.field_count(), 2);
        ASSERT_EQ(r.reccount(), 1) << "of rows 1 and 5 in view, the one over 2";
        r.go_top();
        EXPECT_EQ(r.value(QStringLiteral("amount")).as_double(), 6.25);
        EXPECT_EQ(ui::forms().find_by_class(QStringLiteral("grid_window")).size(), 2);
        tables::Cursor& p = s.get(QStringLiteral("_Param"));
        EXPECT_EQ(p.reccount(), 2);
        p.go_top();
        EXPECT_EQ(p.value(QStringLiteral("nreport")).as_double(), 7);
        EXPECT_EQ(p.value(QStringLiteral("cfield")).as_string().trimmed().toLower(), "name");
        // A condition the engine cannot read: said, no result.
        prompts->clear_records();
        q->Text1->setText(QStringLiteral("amount >"));
        q->Command1->click();
        EXPECT_TRUE(q->result_alias.isEmpty());
        ASSERT_EQ(prompts->boxes().size(), 1u);
        EXPECT_TRUE(prompts->boxes()[0].text.startsWith(QStringLiteral("Запрос не выполнен")));
        q->Command2->click();
    });
    g->makequery(Value::number(7));
    EXPECT_TRUE(prompts->all_answered());
    EXPECT_FALSE(s.used(QStringLiteral("_Param")));
    EXPECT_TRUE(s.used(result)) << "the result stays with its window";
}
