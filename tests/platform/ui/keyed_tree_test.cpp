/*
 * Builds a small chain of nodes and looks them up by key, path and index, then checks that a
 * repeated key and an unknown parent are refused with core::Error and that the orphan is not
 * added.
 */
#include "ui/keyed_tree.h"

#include "core/error.h"

#include <gtest/gtest.h>

TEST(KeyedTree, NodesByKeyWithPathIndexAndRefusals) {
    ui::KeyedTree t;
    t.add_node({}, 0, "0_", "Аудит");
    t.add_node("0_", ui::KeyedTree::relation_child, "7_", "Касса");
    t.add_node("7_", ui::KeyedTree::relation_child, "9_", "Акты", "File");
    EXPECT_EQ(t.node_index("9_"), 3);
    EXPECT_EQ(t.full_path("9_"), "Аудит\\Касса\\Акты");
    EXPECT_EQ(t.parent_key("9_"), "7_");
    EXPECT_EQ(t.node_image("9_"), "File");
    EXPECT_THROW(t.add_node("0_", 4, "7_", "again"), core::Error);
    EXPECT_THROW(t.add_node("5_", 4, "8_", "orphan"), core::Error);
    EXPECT_FALSE(t.has_node("8_"));
    EXPECT_EQ(t.selected_key(), "");
    // Index 2 is the second node added, 7_.
    t.select_index(2);
    EXPECT_EQ(t.selected_key(), "7_");
    EXPECT_EQ(t.selected_index(), 2);
}
