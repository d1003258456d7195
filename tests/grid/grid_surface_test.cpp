/*
 * Builds a grid window with no table opened in it and checks the values its grid starts with, so a
 * changed default is noticed here.
 */
#include "grid/grid_window.h"
#include "grid/smart_grid.h"

#include <gtest/gtest.h>

TEST(SmartGridSurface, DefaultsAsDesigned) {
    grid::grid_window w;
    grid::smart_grid* g = w.grdlistdocum();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->objectName(), QStringLiteral("grdlistdocum"));
    EXPECT_EQ(g->RowColor, QStringLiteral("232,232,232"));
    EXPECT_EQ(g->SelectedRowsColor, QStringLiteral("106,188,215"));
    EXPECT_EQ(g->Recno, -1);
    EXPECT_EQ(g->Total_Filtr2, QStringLiteral("(None)"));
    EXPECT_EQ(g->nSelectKey, 22);
    EXPECT_EQ(g->MinHeight, 30);
    EXPECT_FALSE(g->cr_SelectedRecords.isEmpty());
    // The two names must differ, so that neither can stand for the other.
    EXPECT_NE(g->cr_SelectedRecords, g->cr_SelectedRecNo);
}
