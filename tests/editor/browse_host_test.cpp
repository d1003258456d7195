// The editors opened from the program's own browse windows.

#include "editor_fixture.h"

#include "browse/browse_windows.h"
#include "browse/frmtest2.h"

namespace editor_test {

TEST_F(EditorTest, AQueryResultWindowHandsItsMotherTableToTheEditor) {
    browse::register_browse_forms();
    table(QStringLiteral("m"), 3);
    table(QStringLiteral("shown"), 3);
    tables::session(1).select(QStringLiteral("shown"));
    core::vars().declare_public(QStringLiteral("a1"), Value::text(QStringLiteral("auditmain")));
    core::vars().declare_public(QStringLiteral("a2"), Value::number(1));
    core::vars().declare_public(QStringLiteral("a5"), Value::text(QStringLiteral("m")));
    for (const char* n : {"a3", "a4", "a6", "a7", "a11", "a12", "a13"})
        core::vars().declare_public(QLatin1String(n), Value::logical(false));
    core::vars().declare_public(QStringLiteral("lc_name"), Value::text(QStringLiteral("shown")));
    std::vector<Value> args(18, Value::logical(false));
    args[17] = Value::text(path(QStringLiteral("m")));
    ui::OpenOptions o;
    o.name = core::unique_name();
    auto* w = qobject_cast<browse::frmTest2*>(ui::forms().open(QStringLiteral("brow11"), args, o));
    ASSERT_TRUE(w);
    grid::smart_grid* g = w->grdlistdocum();
    for (int i = 0; i < 1000 && g->grid_model() && !g->grid_model()->complete(); ++i) QApplication::processEvents();
    g->go_record(2);
    grid::SColumn* col = nullptr;
    for (grid::SColumn* c : g->columns())
        if (c->ControlSource().section(u'.', -1).compare(QStringLiteral("name"), Qt::CaseInsensitive) == 0) col = c;
    ASSERT_TRUE(col);
    g->txtedit2(col->CurrentControl());
    auto* e = qobject_cast<editor::CellEditor*>(ui::forms().open_forms().back());
    ASSERT_TRUE(e);
    EXPECT_EQ(e->design_name(), "ae_memo_cursor2");
    EXPECT_EQ(e->parentable, "m");
    EXPECT_EQ(e->file2, path(QStringLiteral("m")));
    EXPECT_EQ(e->parentable0, w->parentable0);
    EXPECT_EQ(e->drecno, 12);
    type_text(e, QStringLiteral("из окна"));
    e->Command14_click();
    e->Command16_click();
    EXPECT_EQ(column(QStringLiteral("m"), QStringLiteral("name"))[1], "из окна");
    EXPECT_EQ(column(QStringLiteral("shown"), QStringLiteral("name"))[1], "из окна");
}

}  // namespace editor_test
