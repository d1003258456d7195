/*
 * Checks the field list of the report definition at its first, eighth and last entries, and the
 * drawing of a page in memory into an image.
 */
#include "report/frx_fields.h"
#include "report/rendered_page.h"

#include <gtest/gtest.h>

namespace {

TEST(FrxFields, SeventyFiveFieldsInTheDefinitionOrder) {
    const auto& f = report::frx_fields();
    ASSERT_EQ(f.size(), 75u);
    EXPECT_EQ(f.front().name, "PLATFORM");
    EXPECT_EQ(f.front().width, 8);
    EXPECT_EQ(f[7].name, "VPOS");
    EXPECT_EQ(f[7].width, 9);
    EXPECT_EQ(f[7].decimals, 3);
    EXPECT_EQ(f.back().name, "USER");
    EXPECT_EQ(f.back().type, 'M');
}

TEST(PaintPage, ABoxIsDrawnWhereThePageHasIt) {
    report::RenderedPage page;
    page.width = 960;
    page.height = 480;
    report::RenderedObject box;
    box.kind = report::ObjectKind::box;
    box.left = 480;
    box.top = 0;
    box.width = 480;
    box.height = 480;
    box.fill = Qt::black;
    page.objects.push_back(box);
    // The height follows the page's shape: 960 by 480 units at 100 pixels wide give 50 high. The
    // box starts at unit 480, pixel 50, so pixel 10 is white and 75 black.
    const QImage img = report::page_image(page, 100);
    ASSERT_EQ(img.size(), QSize(100, 50));
    EXPECT_EQ(img.pixelColor(10, 25), QColor(Qt::white));
    EXPECT_EQ(img.pixelColor(75, 25), QColor(Qt::black));
}

}  // namespace
