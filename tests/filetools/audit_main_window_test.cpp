// The audit file's main window as other windows reach it: members by name,
// panes built from t_trud, rebuilds, and the record actions.
#include "audit_fixture.h"

#include "core/error.h"
#include "core/scope_exit.h"
#include "browse/browse_windows.h"
#include "browse/handoff.h"
#include "filetools/file_open.h"
#include "filetools/filer.h"
#include "suite/audit_rows.h"
#include "tables/resource_table.h"
#include "ui/frame.h"
#include "ui/members.h"

#include <QDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTabWidget>
#include <QToolButton>

namespace {

using filetools::AuditMainWindow;

// Seven rows, three levels deep at 1, 2, 7. Row 6 names a parent that does not exist, and row 2
// alone has a nonzero zakl, which shows as a node colour.
const std::vector<TrudFixtureRow> small_file = {
    {1, 0, "Раздел А", "H"}, {2, 1, "Акт сверки", "E", 3}, {3, 1, "Договор", "W"},           {4, 0, "Раздел Б", "B"},
    {5, 4, "Счёт", "F"},     {6, 99, "Без родителя", "T"}, {7, 2, "Приложение к акту", "K"},
};

class AuditMainWindowTest : public AuditFileTest {};

TEST_F(AuditMainWindowTest, MembersAreReachedByNameAndAMissingOneIsAnError) {
    make_audit_file(small_file);
    // Opened under a name other than its class, so a lookup by class name would not find it.
    AuditMainWindow* w = open_main(QStringLiteral("Osnova"));
    ASSERT_NE(w, nullptr);
    // The null second argument reads the path as a plain value; the drawstatus call below passes a
    // list of arguments and so calls a method.
    auto member = [](const QString& path) { return ui::resolve_member(path.split(u'.'), nullptr); };
    EXPECT_EQ(member("Osnova.lform").as_string(), "Osnova");
    EXPECT_EQ(member("Osnova.cselect").as_string(), "T_TRUD");
    EXPECT_EQ(member("Osnova.tmpworkdir").as_string(), core::quote_folder(work));
    EXPECT_EQ(member("Osnova.tmpsubst").as_string(), core::quote_folder(prog));
    EXPECT_EQ(member("Osnova.actipageframe").as_double(), 1);
    EXPECT_EQ(member("Osnova.caption").as_string(), "Аудиторский файл");
    EXPECT_TRUE(member("Osnova.tool.command14.Enabled").as_bool());
    EXPECT_EQ(member("Osnova.CHECK1.Value").as_double(), 0);

    // Its own session holds t_trud as T_TRUD, ordered by cod, buffered.
    const int pagen = int(member("Osnova.pagen").as_double());
    // Session 1 is where the fixture writes its tables; the window must not share it.
    EXPECT_NE(pagen, 1);
    tables::Cursor& t = tables::session(pagen).get(QStringLiteral("T_TRUD"));
    EXPECT_EQ(t.order_tag().toLower(), "cod");
    EXPECT_EQ(t.buffering(), tables::buffering::table);

    // Set through the name and read from the C++ object: both must be the same state, not a copy
    // kept for lookups.
    ui::set_member(ui::resolve_object({"Osnova"}), QStringLiteral("listitemt"), core::Value::logical(false));
    EXPECT_FALSE(w->listitemt);
    ui::set_member(w, QStringLiteral("actipageframe"), core::Value::number(2));
    EXPECT_EQ(w->actipageframe(), 2);
    const std::vector<core::Value> progress = {core::Value::number(1), core::Value::number(10)};
    EXPECT_TRUE(ui::resolve_member({"Osnova", "ponstatus1", "drawstatus"}, &progress).as_bool());

    auto* tree = qobject_cast<ui::KeyedTree*>(ui::resolve_object({"Osnova", "pageframe1", "page1", "oletree"}));
    ASSERT_NE(tree, nullptr);
    // The path must lead to the very tree that pane_tree returns, so changes made by either route
    // show in both.
    EXPECT_EQ(tree, w->pane_tree(1));
    EXPECT_NE(qobject_cast<ui::KeyedTree*>(ui::resolve_object({"Osnova", "pageframe1", "page1", "perentree"})),
              nullptr);
    EXPECT_EQ(ui::resolve_object({"Osnova", "pageframe2", "page1", "oletree"}), w->pane_tree(2));

    // One path fails at its last part and one in the middle; both have to end in the same error
    // number.
    for (const char* missing : {"Osnova.nosuchmember", "Osnova.pageframe3.page1.oletree"}) {
        try {
            member(QLatin1String(missing));
            // Reached only when no error was thrown, so a silent default value counts as a
            // failure.
            ADD_FAILURE() << missing;
        } catch (const core::Error& e) {
            EXPECT_EQ(e.number(), core::err::member_not_found) << missing;
        }
    }
    // Closing gives its session back.
    w->Release();
    EXPECT_EQ(ui::forms().find(QStringLiteral("Osnova")), nullptr);
    // The number was kept from before the release; asking for that session now has to throw, as it
    // no longer exists.
    EXPECT_THROW(tables::session(pagen), core::Error);
}

TEST_F(AuditMainWindowTest, OpensInsideTheFrameAtItsOwnSize) {
    make_audit_file(small_file);
    // The frame has to exist before the window opens to take it in, and it is made large enough
    // for 900 by 600 to fit without shrinking.
    ui::Frame frame;
    frame.resize(1400, 950);
    frame.show();
    AuditMainWindow* w = open_main();
    ASSERT_TRUE(w && w->sub_window());
    EXPECT_EQ(w->size(), QSize(900, 600));
    // A subwindow's geometry is relative to the MDI viewport, so it is compared with a rectangle
    // that starts at 0, 0.
    EXPECT_TRUE(QRect(QPoint(), frame.mdi()->viewport()->size()).contains(w->sub_window()->geometry()));
}

TEST_F(AuditMainWindowTest, PanesShowTheTreeByCodWithStatusPicturesAndEditColour) {
    make_audit_file(small_file);
    AuditMainWindow* w = open_main();
    for (int pane : {1, 2}) {
        ui::KeyedTree* t = w->pane_tree(pane);
        // Seven rows and the root 0_, which has no record of its own.
        EXPECT_EQ(t->node_count(), 8);
        EXPECT_EQ(t->node_text("0_"), "Содержание");
        EXPECT_EQ(t->node_image("0_"), "World");
        EXPECT_EQ(t->parent_key("2_"), "1_");
        // Row 7 hangs below row 2, which itself hangs below row 1, so nesting is followed beyond
        // the first level.
        EXPECT_EQ(t->parent_key("7_"), "2_");
        EXPECT_EQ(t->parent_key("6_"), "0_");  // its parent is not in the file
        EXPECT_EQ(t->full_path("7_"), "Содержание\\Раздел А\\Акт сверки\\Приложение к акту");
        EXPECT_EQ(t->node_image("2_"), "Excel");
        EXPECT_EQ(t->node_image("5_"), "Photo");
        EXPECT_EQ(t->node_image("7_"), "pdf");
        // Row 2 has zakl 3 and is tinted; row 3 has zakl 0 and stays white.
        EXPECT_EQ(t->node_back_color("2_"), QColor(255, 208, 200));
        EXPECT_EQ(t->node_back_color("3_"), QColor(255, 255, 255));
        EXPECT_EQ(t->selected_key(), "0_");
    }
}

TEST_F(AuditMainWindowTest, EnterInASearchBoxRebuildsThatPaneWithNewRowsAndItsFilter) {
    make_audit_file(small_file);
    AuditMainWindow* w = open_main();
    // Selected before the rebuild, so the later check can show that the selection was restored and
    // not reset to the root.
    w->pane_tree(2)->select_key("3_");
    // A writer adds a row under node 3, as the file manager does.
    const qint64 cod = suite::add_t_trud_row(w->t_trud(), {{QStringLiteral("name"), core::Value::text("Новый файл")},
                                                           {QStringLiteral("parent"), core::Value::number(3)},
                                                           {QStringLiteral("priz"), core::Value::text("X")}});
    // The next code after the largest one, 7.
    EXPECT_EQ(cod, 8);
    // Key code 13 is Enter. The press goes through the member call by name, the way another window
    // would send it.
    ui::call_member(ui::resolve_object({"auditmain", "poisk"}), QStringLiteral("KeyPress"),
                    {core::Value::number(13), core::Value::number(0)});
    EXPECT_EQ(w->pane_tree(2)->parent_key(filetools::node_key(cod)), "3_");
    EXPECT_EQ(w->pane_tree(2)->selected_key(), "3_");  // the selection stays
    EXPECT_FALSE(w->pane_tree(1)->has_node(filetools::node_key(cod)));  // pane 1 is rebuilt by its own box
    // Another key does not rebuild.
    w->set_filterlist1(QStringLiteral("акт"));
    // 65 is a letter key: the new filter text is already set but must not take effect yet.
    ui::call_member(ui::resolve_object({"auditmain", "filterlist"}), QStringLiteral("KeyPress"),
                    {core::Value::number(65), core::Value::number(0)});
    // Still the seven first rows and the root: neither the filter nor row 8 has reached this pane.
    EXPECT_EQ(w->pane_tree(1)->node_count(), 8);
    ui::call_member(ui::resolve_object({"auditmain", "filterlist"}), QStringLiteral("KeyPress"),
                    {core::Value::number(13), core::Value::number(0)});
    // The matches with the way up to the root.
    ui::KeyedTree* t = w->pane_tree(1);
    // The filter ignores case: it matches rows 2 and 7, and the nodes 1_ and 0_ are kept only
    // because they lead to them.
    EXPECT_EQ(t->node_count(), 4);
    for (const char* k : {"0_", "1_", "2_", "7_"}) EXPECT_TRUE(t->has_node(k)) << k;
    // A found record keeps its descendants, also one added under it afterwards.
    w->set_filterlist1(QStringLiteral("Счёт"));
    ui::call_member(ui::resolve_object({"auditmain", "filterlist"}), QStringLiteral("KeyPress"),
                    {core::Value::number(13), core::Value::number(0)});
    // Row 5 matches; 4_ and 0_ are its way to the root.
    EXPECT_EQ(t->node_count(), 3);
    t->select_key("5_");
    w->set_actipageframe(1);
    // The answer has to be scripted before order1, because the dialog is handled inside that call.
    prompts->expect_modal(QStringLiteral("addrecord"), [](QWidget* d) {
        d->findChild<QLineEdit*>(QStringLiteral("name"))->setText(QStringLiteral("Опись кассы"));
        static_cast<QDialog*>(d)->accept();
    });
    // The second argument chooses the action: 9 adds a record, and the tests below use 11 to move,
    // 12 to copy and 13 to delete.
    w->order1(1, 9, 1, 1, true, QString(), QString());
    // Row 8 was added earlier, so this one gets 9. Its name does not contain the filter text; it
    // is shown because its parent matched.
    EXPECT_EQ(t->parent_key("9_"), "5_");
    EXPECT_EQ(t->node_count(), 4);
}

// The checked-node cursor the tree window hands over, in the window's session.
void mark(AuditMainWindow* w, const QString& cursor, const QStringList& keys) {
    // The cursor must be created in the window's own session, because order1 receives only its
    // name and looks it up there.
    tables::Session& s = tables::session(w->data_session());
    tables::Cursor& c = s.create_cursor(cursor, {{QStringLiteral("Parent"), 'C', 10, 0},
                                                 {QStringLiteral("Key"), 'C', 10, 0},
                                                 {QStringLiteral("Index"), 'N', 5, 0},
                                                 {QStringLiteral("Name"), 'C', 250, 0}});
    // Only Key is filled, with the node key including its underscore; Parent, Index and Name stay
    // blank.
    for (const QString& k : keys) c.append(QHash<QString, core::Value>{{QStringLiteral("Key"), core::Value::text(k)}});
}

// Reads the parent from the table and not from the tree. -1 means that no such record is left,
// which keeps it apart from 0, the parent of a top-level record.
qint64 parent_of(AuditMainWindow* w, int cod) {
    for (const filetools::TrudRecord& r : filetools::read_trud(w->t_trud(), false))
        if (r.cod == cod) return r.parent;
    return -1;
}

TEST_F(AuditMainWindowTest, RecordActionsAddMoveCopyAndDeleteUnderTheSelectedNode) {
    make_audit_file(small_file);
    AuditMainWindow* w = open_main();
    ui::KeyedTree* t = w->pane_tree(1);
    t->select_key("4_");
    prompts->expect_modal(QStringLiteral("addrecord"), [](QWidget* d) {
        // Wide enough to read a name, and no longer than the record's name field.
        EXPECT_GE(d->sizeHint().width(), 400);
        EXPECT_EQ(d->findChild<QLineEdit*>(QStringLiteral("name"))->maxLength(), 254);
        // The spaces around the name are there to show that it is trimmed before it is stored.
        d->findChild<QLineEdit*>(QStringLiteral("name"))->setText(QStringLiteral("  Пояснения  "));
        static_cast<QDialog*>(d)->accept();
    });
    w->order1(1, 9, 1, 1, true, QStringLiteral("c3"), QStringLiteral("c4"));
    ASSERT_TRUE(t->has_node("8_"));
    EXPECT_EQ(t->node_text("8_"), "Пояснения");
    EXPECT_EQ(t->parent_key("8_"), "4_");
    // After adding, the selection moves from the parent to the new node.
    EXPECT_EQ(t->selected_key(), "8_");

    // Move the checked nodes of pane 1 (cursor c4) under node 5; a node never
    // goes below its own branch.
    mark(w, QStringLiteral("c4"), {QStringLiteral("3_"), QStringLiteral("4_")});
    // Node 5 is a child of 4, so moving 4 there would close a loop. Only node 3 may move, and 4
    // keeps parent 0.
    t->select_key("5_");
    w->order1(1, 11, 1, 1, true, QStringLiteral("c3"), QStringLiteral("c4"));
    EXPECT_EQ(parent_of(w, 3), 5);
    EXPECT_EQ(parent_of(w, 4), 0);
    EXPECT_EQ(t->parent_key("3_"), "5_");
    // The move was committed, not just shown in the tree.
    EXPECT_FALSE(w->t_trud().has_pending());

    // Copy node 7 under the root: a new cod, the same texts.
    tables::session(w->data_session()).close(QStringLiteral("c4"));
    // The old cursor is closed first because the new one takes the same name.
    mark(w, QStringLiteral("c4"), {QStringLiteral("7_")});
    t->select_key("0_");
    w->order1(1, 12, 1, 1, true, QStringLiteral("c3"), QStringLiteral("c4"));
    // The new record 8 holds the largest code, so the copy gets 9 and the original 7 stays in
    // place.
    ASSERT_TRUE(t->has_node("9_"));
    EXPECT_EQ(t->node_text("9_"), "Приложение к акту");
    EXPECT_EQ(t->parent_key("9_"), "0_");

    // Delete group: the selected node with its whole branch, after the question.
    tables::session(w->data_session()).close(QStringLiteral("c4"));
    // No cursor of checked nodes is open now, so the action falls back on the selected node.
    t->select_key("1_");
    // Counts 1, 2 and 7. Row 3 was under 1 at the start but now belongs to 5, so it is neither
    // counted nor deleted.
    prompts->expect(QStringLiteral("Удалить записи группы (3)?"), ui::Answer::Yes);
    w->order1(1, 13, 1, 1, true, QStringLiteral("c3"), QStringLiteral("c4"));
    for (const char* gone : {"1_", "2_", "7_"}) EXPECT_FALSE(t->has_node(gone)) << gone;
    EXPECT_TRUE(t->has_node("3_"));  // moved away before
    // The record is gone from the table as well, not just its node from the tree.
    EXPECT_EQ(parent_of(w, 2), -1);
}

}  // namespace

namespace {

TEST_F(AuditMainWindowTest, FilesButtonOpensAFileManagerWorkingForThisWindow) {
    make_audit_file(small_file);
    // Moves the resource table into the temporary folder, so the file manager does not touch the
    // one in normal use.
    tables::set_resource_table_path(dir.path() + QStringLiteral("/user/resource.dbf"));
    // Resets the path on every way out, also when an ASSERT returns from the test early.
    core::ScopeExit reset([] { tables::set_resource_table_path({}); });
    AuditMainWindow* w = open_main(QStringLiteral("Osnova"));
    ASSERT_NE(w, nullptr);
    auto* button = w->findChild<QToolButton*>(QStringLiteral("command15"));
    ASSERT_NE(button, nullptr);
    button->click();
    // value(0) gives null for an empty list, so a window that did not open fails the next check
    // instead of reading past the end.
    auto* f = qobject_cast<filetools::filer*>(ui::forms().find_by_class(QStringLiteral("filer")).value(0));
    ASSERT_NE(f, nullptr);
    // Session, form name and table alias are what attaching needs to write into this window's
    // t_trud and find its tree.
    EXPECT_EQ(f->pagen, w->data_session());
    EXPECT_EQ(f->lform, QStringLiteral("Osnova"));
    EXPECT_EQ(f->cselect.toUpper(), QStringLiteral("T_TRUD"));
    EXPECT_TRUE(f->pf1->isTabEnabled(0));  // it may attach into this window's tree
    EXPECT_EQ(f->caption(), QStringLiteral("Файл менеджер по работе с файлами#") + w->caption());
}

TEST_F(AuditMainWindowTest, WindowsOpenedFromItsSessionLogTheirActionsThereAndALostRowIsSaid) {
    make_audit_file(small_file);
    // Has to come before open_table, which opens one of these forms by its class.
    browse::register_browse_forms();
    AuditMainWindow* w = open_main(QStringLiteral("Osnova"));
    ASSERT_NE(w, nullptr);
    tables::Session& s = tables::session(w->data_session());
    // make_audit_file creates no t_proc, so opening the window must have made and opened it.
    ASSERT_TRUE(s.used(QStringLiteral("t_proc")));  // made empty when the folder had none
    EXPECT_TRUE(QFileInfo::exists(work + QStringLiteral("t_proc.dbf")));
    EXPECT_EQ(tables::session(s.id()).settings().forms.date_mark, core::TextForms::DateMark::German);

    // A table of the file manager's list opens in a browse window of this session.
    tables::Session& maker = tables::new_session();
    maker.create_table(work + QStringLiteral("акты.dbf"), {{"name", 'C', 20}}, {.alias = "x", .area = 0});
    // Released so that the table is closed before the browse window opens it.
    tables::release_session(maker.id());
    // Passing the window's session id is what makes the browse window log into this window's
    // t_proc.
    ASSERT_NE(filetools::open_table({s.id(), w->name(), w->cselect, work + QStringLiteral("акты.dbf")}), nullptr);
    {
        // A separate session reads the file as another user would, so a row still waiting in a
        // buffer would not be counted.
        tables::Session& reader = tables::new_session();
        tables::Cursor& log = reader.use(work + QStringLiteral("t_proc.dbf"), {.alias = "log", .read_only = true});
        EXPECT_EQ(log.reccount(), 1);  // on disk at once
        log.go_top();
        EXPECT_TRUE(log.value("proc").as_string().startsWith(QStringLiteral("начало процедуры")));
        tables::release_session(reader.id());
    }
    // No message so far, so the single box counted at the end belongs to the lost row.
    EXPECT_TRUE(prompts->boxes().empty());

    // Where no log is open the row is not dropped without a word.
    s.close(QStringLiteral("t_proc"));
    // With t_proc closed there is no table to take the row, so exactly one message has to name it.
    browse::append_log_row(s.id(), {{QStringLiteral("proc"), core::Value::memo(QStringLiteral("x"))}}, true);
    ASSERT_EQ(prompts->boxes().size(), 1u);
    EXPECT_TRUE(prompts->boxes()[0].text.contains(QStringLiteral("t_proc")));
}

}  // namespace
