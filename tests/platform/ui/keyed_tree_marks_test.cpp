// Check marks, fonts, colours, sorting and signals of the keyed tree.
#include "ui/keyed_tree.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

TEST(KeyedTreeMarks, ChecksSignalOnlyForTheUsersChangeAndSpaceTogglesTheCurrentNode) {
    ui::KeyedTree t;
    t.set_checkboxes(true);
    t.add_node({}, 4, "0_", "Содержание");
    t.add_node("0_", 4, "1_", "А");
    t.add_node("0_", 4, "2_", "Б");
    QSignalSpy checks(&t, &ui::KeyedTree::NodeCheck);
    t.set_node_checked("1_", true);  // from code: no signal
    EXPECT_EQ(checks.count(), 0);
    EXPECT_TRUE(t.node_checked("1_"));
    // The mark set from code is on, so the toggle turns it off; the signal carries the key first
    // and the new state second.
    t.toggle_check("1_");  // as the user's click
    ASSERT_EQ(checks.count(), 1);
    EXPECT_EQ(checks[0][0].toString(), "1_");
    EXPECT_FALSE(checks[0][1].toBool());
    // Space acts on the current node of the focused widget, so both the selection and the focus
    // are set first.
    t.select_key("2_");
    t.setFocus();
    QTest::keyClick(&t, Qt::Key_Space);
    ASSERT_EQ(checks.count(), 2);
    EXPECT_EQ(checks[1][0].toString(), "2_");
    EXPECT_TRUE(checks[1][1].toBool());
    EXPECT_EQ(t.checked_keys(), QStringList{"2_"});
    // A rebuild drops the marks.
    t.clear_nodes();
    t.add_node({}, 4, "0_", "Содержание");
    EXPECT_FALSE(t.node_checked("0_"));
}

TEST(KeyedTreeMarks, BoldColourSortedChildrenExpandAndPictures) {
    ui::KeyedTree t;
    t.use_audit_images();
    for (const QString& k : ui::KeyedTree::audit_image_keys()) EXPECT_TRUE(t.has_image(k)) << k.toStdString();
    EXPECT_EQ(ui::KeyedTree::audit_image_keys().size(), 16);
    t.add_node({}, 4, "0_", "Содержание", "World");
    t.set_children_sorted("0_", true);
    // Added as Весы, арбуз, Банан and expected as арбуз, Банан, Весы: letter case is ignored,
    // since by raw character codes the small а would come after the capitals.
    t.add_node("0_", 4, "1_", "Весы");
    t.add_node("0_", 4, "2_", "арбуз");
    t.add_node("0_", 4, "3_", "Банан");
    QTreeWidgetItem* root = t.item("0_");
    EXPECT_EQ(root->child(0)->text(0), "арбуз");
    EXPECT_EQ(root->child(2)->text(0), "Весы");
    // Counted from 1 with the root included: 0_ is 1, 1_ is 2 and 2_ is 3, though sorting shows it
    // first.
    EXPECT_EQ(t.node_index("2_"), 3);  // the index stays the insertion order
    t.set_node_bold("3_", true);
    EXPECT_TRUE(t.node_bold("3_"));
    EXPECT_EQ(t.node_back_color("3_"), QColor(Qt::white));
    t.set_node_back_color("3_", QColor(255, 208, 200));
    EXPECT_EQ(t.node_back_color("3_"), QColor(255, 208, 200));
    // Collapsing first makes sure that the open root seen below comes from ensure_visible.
    t.collapse_all_nodes();
    t.ensure_visible("3_");
    EXPECT_TRUE(t.node_expanded("0_"));
    t.set_tooltips(false);
    EXPECT_FALSE(t.tooltips());
    EXPECT_EQ(t.key_at_index(3), "2_");
}

}  // namespace
