// The tree window over the main window's audit file: building, opening,
// node clicks, check marks, the record menu and closing.
#include "audit_fixture.h"

#include "filetools/tree_window.h"
#include "shell/panestart.h"
#include "ui/members.h"
#include "ui/shortcut_menu.h"

#include <QComboBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QTest>

namespace {

using filetools::AuditMainWindow;
using filetools::treebrow;

// Adds to the audit file fixture a way to open the tree window and to count the rows of its
// cursors, which live in the main window's session.
class TreeWindowTest : public AuditFileTest {
protected:
    void SetUp() override {
        AuditFileTest::SetUp();
        shell::register_shell_forms();  // the self-closing notice
    }
    void TearDown() override {
        // The chooser is global and the tests' lambdas hold references to their local variables,
        // so it is cleared before anything else can call it.
        ui::set_menu_chooser({});
        AuditFileTest::TearDown();
    }
    // Hands over what the tree window needs to work on the main window: its name, session, working
    // folder and tmpsubst. The cast relies on treebrow being the class behind that form name.
    treebrow* open_tree(AuditMainWindow* main) {
        return static_cast<treebrow*>(ui::forms().open(
            QStringLiteral("treebrow"), {core::Value::text(main->name()), core::Value::number(main->data_session()),
                                         core::Value::text(main->tmpworkdir), core::Value::text(main->tmpsubst),
                                         core::Value::number(10), core::Value::number(20)}));
    }
    int rows_in(AuditMainWindow* main, const QString& cursor) {
        tables::Cursor& c = tables::session(main->data_session()).get(cursor);
        return int(c.count());
    }
};

// The tree is 1 ─ 2 ─ 3 beside 4 ─ 5. Record 2 alone has a nonzero fifth value; the tests below
// see it in a back colour of its own and get a notice for it instead of the menu.
const std::vector<TrudFixtureRow> file = {
    {1, 0, "Раздел", "H"},  {2, 1, "Касса", "B", 3}, {3, 2, "Акт кассы", "T"}, {4, 0, "Банк", "", 0, "выписки банка"},
    {5, 4, "Выписка", "F"},
};

TEST_F(TreeWindowTest, OpensWithTheActivePanesSearchAndSelectionAndBuildsItsTree) {
    make_audit_file(file);
    AuditMainWindow* main = open_main();
    main->set_actipageframe(2);
    main->set_poisk2(QStringLiteral("касс"));
    ui::set_member(main->child(QStringLiteral("CHECK1")), QStringLiteral("Value"), core::Value::number(0));
    main->set_filterlist1(QStringLiteral("банк"));  // pane 1's: not taken
    // The selection in the main window's pane is set before opening, because the tree window takes
    // it over when it builds its tree.
    main->pane_tree(2)->select_key("2_");
    treebrow* w = open_tree(main);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->name(), "perenost");
    EXPECT_EQ(w->caption(), "Работа с деревом файла...");
    EXPECT_EQ(w->search_box()->text(), "касс");
    EXPECT_EQ(w->actipageframe, 2);
    EXPECT_EQ(w->cselect, "T_TRUD");
    EXPECT_TRUE(w->isenter);
    ui::KeyedTree* t = w->tree();
    // "касс" stands in the names of 2 and 3, and 1 is the way up from them; 4 and 5 have no part
    // in it.
    EXPECT_EQ(t->node_count(), 4);  // root, 1, 2, 3
    EXPECT_EQ(t->parent_key("3_"), "2_");
    EXPECT_EQ(t->selected_key(), "2_");
    EXPECT_EQ(t->node_image("0_"), "World");
    EXPECT_EQ(t->node_image("1_"), "Help");
    EXPECT_EQ(t->node_back_color("2_"), QColor(255, 208, 200));
    EXPECT_EQ(t->node_back_color("3_"), QColor(255, 255, 255));
    EXPECT_TRUE(t->checkboxes());
    EXPECT_FALSE(t->tooltips());
    EXPECT_EQ(core::vars().get(QStringLiteral("ArrRaz")).as_array()->size(), 12);

    // Pane 1 stored: its text and exact flag.
    w->Release();
    main->set_actipageframe(1);
    ui::set_member(main->child(QStringLiteral("CHECK2")), QStringLiteral("Value"), core::Value::number(1));
    w = open_tree(main);
    EXPECT_EQ(w->search_box()->text(), "банк");
    // CHECK2 is the flag that goes with pane 1. With it set, "банк" has to match a whole text,
    // which the name of record 4 does in any case.
    EXPECT_EQ(w->exact_box()->value(), 1);
    EXPECT_TRUE(w->tree()->has_node("5_"));  // below the found record 4
    EXPECT_FALSE(w->tree()->has_node("1_"));
}

TEST_F(TreeWindowTest, BuildPlacesLateParentsInTheSecondPassAndAThreePassChainUnderTheRoot) {
    // Sorted by parent: 40 (0), 10 (20), 20 (30), 30 (40): 10 waits for 20, which waits for 30.
    make_audit_file({{10, 20, "первое"},
                     {20, 30, "второе"},
                     {30, 40, "третье"},
                     {40, 0, "верх"},
                     {50, 60, "позднее"},
                     {60, 0, "родитель"}});
    AuditMainWindow* main = open_main();
    treebrow* w = open_tree(main);
    ui::KeyedTree* t = w->tree();
    // In the first pass 40 and 60 go under the root, 30 under 40 and 50 under 60, while 10 and 20
    // wait. The second pass takes 10 before 20, so its parent is still absent and it goes under
    // the root; 20 then finds 30. No record is lost: six nodes and the root.
    EXPECT_EQ(t->node_count(), 7);
    EXPECT_EQ(t->parent_key("30_"), "40_");
    EXPECT_EQ(t->parent_key("20_"), "30_");  // second pass
    EXPECT_EQ(t->parent_key("10_"), "0_");  // the last link of the chain
    EXPECT_EQ(t->parent_key("50_"), "60_");
}

TEST_F(TreeWindowTest, TheSearchReadsTheRegisterOfTheWorkingFolder) {
    make_audit_file(file);
    add_register_row(5, "", "Процедура ИНВЕНТАРИЗАЦИИ");
    add_register_row(77, "", "инвентаризация без записи");
    AuditMainWindow* main = open_main();
    main->set_filterlist1(QStringLiteral("инвентаризац"));
    treebrow* w = open_tree(main);
    ui::KeyedTree* t = w->tree();
    // Register row 5 finds record 5, whose parent 4 is added on the way up; with the root that
    // makes three. Row 77 has no record and gives no node.
    EXPECT_EQ(t->node_count(), 3);
    EXPECT_EQ(t->parent_key("5_"), "4_");
    // The register was read under a work alias that is gone again.
    // T_TRUD, the action log and the two mark cursors.
    EXPECT_EQ(tables::session(main->data_session()).cursors().size(), 4u);
}

TEST_F(TreeWindowTest, AnEmptyAuditFileGivesTheRootAlone) {
    make_audit_file({});
    treebrow* w = open_tree(open_main());
    EXPECT_EQ(w->tree()->node_count(), 1);
    EXPECT_FALSE(w->tree()->node_expanded("0_"));
    EXPECT_EQ(w->tree()->selected_key(), "0_");
}

TEST_F(TreeWindowTest, AStatusTakesEffectWithTheNextEnter) {
    make_audit_file(file);
    treebrow* w = open_tree(open_main());
    QComboBox* type = w->status_combo();
    type->setCurrentIndex(1);
    // Setting the index from code does not emit activated, which Qt keeps for a choice by the
    // user, so the test emits it.
    emit type->activated(1);  // "на рассмотрении"
    EXPECT_EQ(w->priz, "H");
    EXPECT_EQ(w->tree()->node_count(), 6);  // not applied yet
    w->search_box()->setText(QString());
    w->poisk_keypress(13, 0);
    // Enter on an empty box puts a single blank there, and a blank text with a status searches by
    // the status alone.
    EXPECT_EQ(w->search_box()->text(), " ");
    // Only record 1 has H; it brings 2 and 3, and the root is the fourth node.
    EXPECT_EQ(w->tree()->node_count(), 4);  // 1 with its branch
}

TEST_F(TreeWindowTest, ClicksSelectTheNodeInTheMainWindowsPaneAndChecksFillThatPanesCursor) {
    make_audit_file(file);
    AuditMainWindow* main = open_main();
    main->set_actipageframe(1);
    treebrow* w = open_tree(main);
    ui::KeyedTree* t = w->tree();
    t->select_key("3_");
    // Runs the click handling for the node just selected; this is the step that carries the
    // selection over to the main window's pane.
    t->click_selected();
    EXPECT_EQ(main->pane_tree(1)->selected_key(), "3_");
    EXPECT_EQ(main->node_clicks(), QStringList{"3_"});  // the pane's own click handling ran
    EXPECT_TRUE(t->node_bold("3_"));
    EXPECT_EQ(w->oletree, "3_");
    t->select_key("5_");
    t->click_selected();
    // Bold marks the last clicked node only, so the earlier one has to lose it.
    EXPECT_FALSE(t->node_bold("3_"));
    EXPECT_TRUE(t->node_bold("5_"));

    // Pane 1 stored: the marks go to cselect4.
    t->toggle_check("0_");
    tables::Cursor& c4 = tables::session(main->data_session()).get(w->cselect4);
    c4.go_top();
    // The root has no parent, so its row carries its own key in both fields.
    EXPECT_EQ(c4.value(QStringLiteral("Parent")).as_string().trimmed(), "0_");
    EXPECT_EQ(c4.value(QStringLiteral("Key")).as_string().trimmed(), "0_");
    EXPECT_TRUE(main->CHEK_NODE);
    t->toggle_check("3_");
    t->toggle_check("3_");
    // The flag follows the latest toggle: it is false after 3 is unchecked although the root is
    // still marked.
    EXPECT_FALSE(main->CHEK_NODE);
    t->toggle_check("3_");
    // The root adds a row, then 3 adds one, removes it and adds it again, which leaves two. The
    // cursor cselect3 of the other pane stays empty.
    EXPECT_EQ(rows_in(main, w->cselect4), 2);
    EXPECT_EQ(rows_in(main, w->cselect3), 0);
    c4.go_bottom();
    EXPECT_EQ(c4.value(QStringLiteral("Parent")).as_string().trimmed(), "2_");
    EXPECT_EQ(c4.value(QStringLiteral("Name")).as_string().trimmed(), "Акт кассы");
    // Index holds the position of the node in this tree, so it is compared with the tree's own
    // index and not with the cod.
    EXPECT_EQ(int(c4.value(QStringLiteral("Index")).as_double()), t->node_index("3_"));
    // A rebuild drops the marks, not the rows: checking again adds a second row.
    w->refresh_tree();
    EXPECT_FALSE(t->node_checked("3_"));
    EXPECT_EQ(t->selected_key(), "5_");
    t->toggle_check("3_");
    // The rows are now the root's, the old one of 3 and the new one of 3. Readers of this cursor
    // must expect the same key more than once.
    EXPECT_EQ(rows_in(main, w->cselect4), 3);
}

TEST_F(TreeWindowTest, TheRecordMenuHandsTheChosenBarToTheMainWindowUnlessTheRecordIsEdited) {
    make_audit_file(file);
    AuditMainWindow* main = open_main();
    main->set_actipageframe(1);
    treebrow* w = open_tree(main);
    main->set_actipageframe(2);  // changed later: the window keeps pane 1
    const QString log = dir.path() + QStringLiteral("/calls.log");
    // The log is switched on just for the first menu call and off again after it, so later calls
    // add nothing to the file.
    qputenv("AUDITDESK_SUITE_LOG", log.toLocal8Bit());
    std::vector<QString> prompts_seen;
    ui::set_menu_chooser([&](const ui::ShortcutMenu& m) {
        prompts_seen = m.prompts();
        return ui::MenuChoice{m.name(), 7};  // "   Удалить группу (запись) ..."
    });
    w->tree()->select_key("4_");
    w->tree()->click_selected();  // the main window's pane follows the click
    // The group is record 4 with its child 5, hence the 2 in the question. The answer No keeps
    // both, which the move of record 5 further down depends on.
    prompts->expect(QStringLiteral("Удалить записи группы (2)?"), ui::Answer::No);
    w->tree_mouse_down(2);
    ASSERT_EQ(prompts_seen.size(), 7u);
    EXPECT_EQ(prompts_seen.front(), "   Добавить запись ... ");
    EXPECT_EQ(prompts_seen.back(), "   Удалить группу (запись) ...");
    // Main was switched to pane 2, but the menu call brings it back to the pane that the tree
    // window remembers, so that the order acts on the right tree.
    EXPECT_EQ(main->actipageframe(), 1);
    qunsetenv("AUDITDESK_SUITE_LOG");
    // The main window logged the call with the two cursor names.
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QJsonArray args;
    // The log has one JSON object per line. The empty piece after the last line break parses to an
    // empty object and is passed over, and the last matching call wins.
    for (const QByteArray& line : f.readAll().split('\n')) {
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        if (o.value("standin") == "auditmain" && o.value("call") == "order1") args = o.value("args").toArray();
    }
    // Choice 7 in the menu arrives as 13, so the position in the menu is not the number that
    // order1 receives. Both cursor names are passed, in the order cselect3, cselect4.
    EXPECT_EQ(args, (QJsonArray{1, 13, 1, 1, true, w->cselect3, w->cselect4}));

    // Bar 11 with the checked nodes: the main window moves them under its selected node.
    w->tree()->toggle_check("5_");
    main->pane_tree(1)->select_key("1_");
    ui::set_menu_chooser([](const ui::ShortcutMenu& m) { return ui::MenuChoice{m.name(), 5}; });
    w->tree_mouse_down(2);
    // The pane is filled again before the check, so the new parent is read from the rebuilt tree.
    main->rebuild(1);
    EXPECT_EQ(main->pane_tree(1)->parent_key("5_"), "1_");

    // A record being edited: the notice, no menu.
    bool menu_shown = false;
    ui::set_menu_chooser([&](const ui::ShortcutMenu& m) {
        menu_shown = true;
        return ui::MenuChoice{m.name(), 0};
    });
    w->tree()->select_key("2_");
    // The chooser would set menu_shown if it were asked, so the flag proves that the menu was
    // never offered for record 2.
    w->tree_mouse_down(2);
    EXPECT_FALSE(menu_shown);
    ui::Form* notice = ui::forms().find(QStringLiteral("RMOK"));
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->caption(), "Сетевое сообщение");
}

TEST_F(TreeWindowTest, CollapseExpandEscAndClosingLeaveNoWorkCursor) {
    make_audit_file(file);
    AuditMainWindow* main = open_main();
    treebrow* w = open_tree(main);
    ui::KeyedTree* t = w->tree();
    w->button(4)->click();  // root selected: everything opens
    // Only nodes with children are listed; 3 and 5 are leaves and have nothing to open.
    for (const char* k : {"0_", "1_", "2_", "4_"}) EXPECT_TRUE(t->node_expanded(k)) << k;
    w->button(3)->click();
    for (const char* k : {"0_", "1_", "2_", "4_"}) EXPECT_FALSE(t->node_expanded(k)) << k;
    EXPECT_EQ(t->selected_key(), "0_");

    // Activation switches the toolbar button of the main window.
    auto* command14 = main->findChild<QWidget*>(QStringLiteral("command14"));
    // The button is disabled by hand first, so that finding it enabled afterwards can only be the
    // work of the activation.
    command14->setEnabled(false);
    w->fire_activate();
    EXPECT_TRUE(command14->isEnabled());
    w->fire_deactivate();
    EXPECT_FALSE(command14->isEnabled());

    // The cursor names are copied now, because the window that holds them is gone after Escape.
    const QString c3 = w->cselect3, c4 = w->cselect4;
    tables::Session& s = tables::session(main->data_session());
    EXPECT_TRUE(s.used(c3));
    // The key goes to the tree and not to the window, as the tree has the focus in normal use and
    // must still let Escape close the window.
    QTest::keyClick(t, Qt::Key_Escape);
    EXPECT_EQ(ui::forms().find(QStringLiteral("perenost")), nullptr);
    EXPECT_TRUE(command14->isEnabled()) << "the main window can open the tree window again";
    EXPECT_FALSE(s.used(c3));
    EXPECT_FALSE(s.used(c4));
    ASSERT_EQ(s.cursors().size(), 2u);  // the audit file and its action log alone
    EXPECT_EQ(s.cursors().front()->alias(), "T_TRUD");
    EXPECT_EQ(s.cursors().back()->alias(), "T_PROC");
}

}  // namespace

namespace {

TEST_F(TreeWindowTest, ClosingTheMainWindowClosesItsTreeWindowFirst) {
    make_audit_file(file);
    AuditMainWindow* main = open_main();
    treebrow* w = open_tree(main);
    ASSERT_NE(w, nullptr);
    // The session number and cursor name are taken while both windows live; neither pointer may be
    // used after Release.
    const int session = main->data_session();
    const QString c3 = w->cselect3;
    ASSERT_TRUE(tables::session(session).used(c3));
    // The tree window's cursors close in the session before it goes; nothing
    // is reported (the prompts fail on any box).
    main->Release();
    // Objects given to deleteLater go only when this event is delivered, and no event loop runs
    // here, so it is sent by hand. A fault in the late destruction would otherwise show up outside
    // this test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(ui::forms().find(QStringLiteral("perenost")), nullptr);
    EXPECT_TRUE(prompts->boxes().empty());
}

}  // namespace
