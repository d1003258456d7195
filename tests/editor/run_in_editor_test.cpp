// The text tools driven through the real table cell editor's menu methods.

#include "editor_fixture.h"

#include "browse/browse_windows.h"

using core::Value;
using editor_test::EditorTest;

namespace {

// The first call fills an empty box with a query template, putting the grid's table name in both
// halves of the union. The second runs a query typed in its place.
TEST_F(EditorTest, TheEditorsMenuMethodsInsertATemplateAndRunItsQuery) {
    browse::register_browse_forms();
    table(QStringLiteral("pay"), 3);
    auto* h = host(QStringLiteral("pay"));
    editor::CellEditor* e = open_editor(h, QStringLiteral("name"), 2);
    ASSERT_NE(e, nullptr);
    e->Text2->set_text(QString());
    e->order4(2, 5);
    EXPECT_EQ(e->Text2->text(),
              QStringLiteral(" sele * from pay union all sele * from pay into cursor (UNIQUE_NAME()) READWRITE"));

    e->Text2->set_text(QStringLiteral("sele num, name from pay where num > 11 into cursor big"));
    // The run works on the selection, so the whole text is selected first.
    e->Text2->set_selection(0, int(e->Text2->text().size()));
    e->order3(2, 3);
    const QList<ui::Form*> shown = ui::forms().find_by_class(QStringLiteral("brow11"));
    ASSERT_EQ(shown.size(), 1);
    // The rows have num 11, 12 and 13, and two of them are over 11.
    EXPECT_EQ(tables::session(1).get(QStringLiteral("big")).reccount(), 2);
    EXPECT_EQ(log().back(), QStringLiteral("sele num, name from pay where num > 11 into cursor big"));
    tables::Cursor& t = tables::session(1).get(QStringLiteral("t_proc"));
    // The newest log row is the last one, so the pointer goes to the bottom before reading.
    t.go_bottom();
    EXPECT_EQ(t.value(QStringLiteral("cod")).as_string().trimmed(), "7_");
    EXPECT_EQ(t.value(QStringLiteral("form")).as_string().trimmed(), e->name() + QStringLiteral(" к"));
}

}  // namespace
