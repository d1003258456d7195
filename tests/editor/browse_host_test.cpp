// The editors opened from the program's own browse windows.

#include "editor_fixture.h"

#include "browse/browse_windows.h"
#include "browse/frmtest2.h"
#include "core/error.h"

namespace editor_test {

// The window shows one table while another is its mother. An edit made through the window has to
// reach both, so the editor must be given the mother's alias and file along with the grid's cell.
TEST_F(EditorTest, AQueryResultWindowHandsItsMotherTableToTheEditor) {
    browse::register_browse_forms();
    table(QStringLiteral("m"), 3);
    table(QStringLiteral("shown"), 3);
    tables::session(1).select(QStringLiteral("shown"));
    core::vars().declare_public(QStringLiteral("a1"), Value::text(QStringLiteral("auditmain")));
    // a2 carries the number of the data session the window works in; the next test passes a
    // session other than 1 this way.
    core::vars().declare_public(QStringLiteral("a2"), Value::number(1));
    // a5 names the mother's alias, which comes out as the editor's parentable.
    core::vars().declare_public(QStringLiteral("a5"), Value::text(QStringLiteral("m")));
    for (const char* n : {"a3", "a4", "a6", "a7", "a11", "a12", "a13"})
        core::vars().declare_public(QLatin1String(n), Value::logical(false));
    core::vars().declare_public(QStringLiteral("lc_name"), Value::text(QStringLiteral("shown")));
    std::vector<Value> args(18, Value::logical(false));
    // The last of the 18 arguments is the path of the mother's file; the editor receives it as
    // file2.
    args[17] = Value::text(path(QStringLiteral("m")));
    ui::OpenOptions o;
    o.name = core::unique_name();
    auto* w = qobject_cast<browse::frmTest2*>(ui::forms().open(QStringLiteral("brow11"), args, o));
    ASSERT_TRUE(w);
    grid::smart_grid* g = w->grdlistdocum();
    // The grid's model fills while events are processed, so the loop runs until it is complete.
    // The cap of 1000 rounds keeps a model that never completes from hanging the test.
    for (int i = 0; i < 1000 && g->grid_model() && !g->grid_model()->complete(); ++i) QApplication::processEvents();
    g->go_record(2);
    grid::SColumn* col = nullptr;
    // The column is found by the part of its ControlSource after the last dot, in any letter case,
    // so "shown.name" and "NAME" would both match.
    for (grid::SColumn* c : g->columns())
        if (c->ControlSource().section(u'.', -1).compare(QStringLiteral("name"), Qt::CaseInsensitive) == 0) col = c;
    ASSERT_TRUE(col);
    g->txtedit2(col->CurrentControl());
    // The editor just opened is the last in the list of open forms.
    auto* e = qobject_cast<editor::CellEditor*>(ui::forms().open_forms().back());
    ASSERT_TRUE(e);
    EXPECT_EQ(e->design_name(), "ae_memo_cursor2");
    EXPECT_EQ(e->parentable, "m");
    EXPECT_EQ(e->file2, path(QStringLiteral("m")));
    EXPECT_EQ(e->parentable0, w->parentable0);
    // The key num of record 2 is 12; the save looks for that key in the mother, not for record
    // number 2.
    EXPECT_EQ(e->drecno, 12);
    type_text(e, QStringLiteral("из окна"));
    // Command14 raises the save question and Command16 answers yes, which writes the text without
    // closing the editor.
    e->Command14_click();
    e->Command16_click();
    EXPECT_EQ(column(QStringLiteral("m"), QStringLiteral("name"))[1], "из окна");
    EXPECT_EQ(column(QStringLiteral("shown"), QStringLiteral("name"))[1], "из окна");
}

// The query names an alias that exists in the browse window's session. Running it in session 1
// would not find that table, so the editor has to carry the session of its window along.
TEST_F(EditorTest, ATypedQueryNamingTheGridsAliasRunsInTheSessionOfTheWindowTheEditorCameFrom) {
    browse::register_browse_forms();
    // The browse window works in a session of its own (the file manager's
    // road), not in the main window's session 1; its table file is named
    // otherwise than its alias.
    tables::Session& x = tables::new_session();
    tables::Cursor& src = x.create_table(path(QStringLiteral("grid_source")), {{"num", 'N', 10}, {"name", 'C', 20}},
                                         {.alias = QStringLiteral("shown"), .area = 0});
    for (int i = 1; i <= 3; ++i) src.append({Value::number(i, 10, 0), Value::text(QStringLiteral("имя %1").arg(i))});
    // A new session starts without t_proc, the table that takes the log rows of the editor, so the
    // test creates one here.
    x.create_table(path(QStringLiteral("x_proc")), suite::t_proc_fields(),
                   {.alias = QStringLiteral("t_proc"), .area = 0});
    x.select(QStringLiteral("shown"));
    // The session is made current before the window opens, and a2 names the same session.
    x.make_current();
    core::vars().declare_public(QStringLiteral("a1"), Value::text(QStringLiteral("auditmain")));
    core::vars().declare_public(QStringLiteral("a2"), Value::number(x.id()));
    core::vars().declare_public(QStringLiteral("a5"), Value::text(QStringLiteral("shown")));
    for (const char* n : {"a3", "a4", "a6", "a7", "a11", "a12", "a13"})
        core::vars().declare_public(QLatin1String(n), Value::logical(false));
    core::vars().declare_public(QStringLiteral("lc_name"), Value::text(QStringLiteral("shown")));
    ui::OpenOptions o;
    o.name = core::unique_name();
    auto* w = qobject_cast<browse::frmTest2*>(
        ui::forms().open(QStringLiteral("brow11"), std::vector<Value>(18, Value::logical(false)), o));
    ASSERT_TRUE(w);
    ASSERT_EQ(w->data_session(), x.id());
    grid::smart_grid* g = w->grdlistdocum();
    for (int i = 0; i < 1000 && g->grid_model() && !g->grid_model()->complete(); ++i) QApplication::processEvents();
    g->go_record(1);
    grid::SColumn* col = nullptr;
    for (grid::SColumn* c : g->columns())
        if (c->ControlSource().section(u'.', -1).compare(QStringLiteral("name"), Qt::CaseInsensitive) == 0) col = c;
    ASSERT_TRUE(col);
    g->txtedit2(col->CurrentControl());
    auto* e = qobject_cast<editor::CellEditor*>(ui::forms().open_forms().back());
    ASSERT_TRUE(e);

    // Any error reported while the query runs fails the test with its message; the reporter is
    // reset right after the call.
    core::set_reporter([](const core::Error& err) { ADD_FAILURE() << err.message().toStdString(); });
    const QString query = QStringLiteral("sele * from shown where num > 1 into cursor picked");
    e->Text2->set_text(query);
    // The whole text is selected, so the selection handed to the tool is the complete query.
    e->Text2->set_selection(0, int(query.size()));
    e->order3(2, 3);
    core::set_reporter({});

    // The result is looked up in the window's own session. Of the nums 1, 2 and 3 two are above 1,
    // hence two rows.
    tables::Cursor* picked = x.cursor(QStringLiteral("picked"));
    ASSERT_NE(picked, nullptr);
    EXPECT_EQ(picked->reccount(), 2);
    EXPECT_TRUE(x.used(QStringLiteral("shown")));  // the grid's own table stays open
    const auto results = ui::forms().find_by_class(QStringLiteral("brow11"));
    // One is the window opened above, the other the one that shows the result, and it works in the
    // same session.
    ASSERT_EQ(results.size(), 2);
    EXPECT_EQ(results.back()->data_session(), x.id());
    // The current session is shared by the whole program, so the test switches back to session 1
    // before it ends.
    tables::set_current_session(1);
}

}  // namespace editor_test
