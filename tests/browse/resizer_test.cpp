// The proportional resizer on a plain window: scaling, fonts, fixed classes,
// unmoved containers, the 30-pixel minimum of grids, the aspect lock and the
// share of the screen.
#include "browse/resizer.h"

#include <QApplication>
#include <QPushButton>
#include <QTableView>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

using browse::resizer;

namespace {

// The layout shared by the tests. The controls are children of w and die with it, so the raw
// pointers are valid as long as the Window is. The resizer records nothing yet; a test sets its
// options first and then calls get_sizes.
struct Window {
    std::unique_ptr<QWidget> w = std::make_unique<QWidget>();
    QPushButton* button;
    QTableView* grid;
    QWidget* box;
    QPushButton* inner;
    resizer* r;
    Window() {
        w->resize(400, 300);
        button = new QPushButton(w.get());
        button->setObjectName("cmdok");
        button->setGeometry(10, 20, 80, 30);
        QFont f = button->font();
        f.setPointSizeF(9);
        button->setFont(f);
        grid = new QTableView(w.get());
        grid->setObjectName("grid1");
        grid->setGeometry(0, 60, 400, 120);
        box = new QWidget(w.get());
        box->setObjectName("container1");
        box->setGeometry(100, 200, 100, 50);
        inner = new QPushButton(box);
        inner->setObjectName("inner");
        inner->setGeometry(5, 5, 40, 20);
        r = new resizer(w.get());
    }
};

}  // namespace

TEST(Resizer, ScalesFromTheRecordedLayoutAndClampsFonts) {
    Window t;
    t.r->font_size = true;
    t.r->set_sizes();  // never captured: nothing moves
    EXPECT_EQ(t.button->geometry(), QRect(10, 20, 80, 30));
    t.r->get_sizes();
    EXPECT_EQ(t.r->aControlStats().size(), 5u) << "four controls and the empty row";
    t.w->resize(800, 600);
    t.r->set_sizes();
    EXPECT_EQ(t.button->geometry(), QRect(20, 40, 160, 60));
    EXPECT_DOUBLE_EQ(t.button->font().pointSizeF(), 18);
    // Width falls to a quarter and height doubles. The font follows the width, 9 * 0.25 = 2.25,
    // and stops at the lower limit of 4.
    t.w->resize(100, 600);
    t.r->set_sizes();
    EXPECT_DOUBLE_EQ(t.button->font().pointSizeF(), 4) << "2.25 is raised to 4";
    // Any sequence that ends at one size gives one layout.
    t.w->resize(800, 600);
    t.r->set_sizes();
    EXPECT_EQ(t.button->geometry(), QRect(20, 40, 160, 60));
    t.r->font_size = false;
    t.r->set_sizes();
    EXPECT_DOUBLE_EQ(t.button->font().pointSizeF(), 9);
    t.r->reset();
    EXPECT_EQ(t.w->size(), QSize(400, 300));
    EXPECT_EQ(t.button->geometry(), QRect(10, 20, 80, 30));
}

TEST(Resizer, FixedClassesAndUnmovedContainers) {
    Window t;
    // The options go in before get_sizes because the recording already depends on them: the button
    // inside container1 is left out there, giving 4 rows in place of 5.
    t.r->fixsizebaseclass = "CommandButton";
    t.r->objnotmove = "container1";
    t.r->get_sizes();
    EXPECT_EQ(t.r->aControlStats().size(), 4u) << "the inner button is not recorded";
    t.w->resize(800, 600);
    t.r->set_sizes();
    EXPECT_EQ(t.button->geometry(), QRect(20, 40, 80, 30)) << "moved, size kept";
    EXPECT_EQ(t.box->geometry(), QRect(200, 400, 100, 50)) << "moved, size kept";
    EXPECT_EQ(t.inner->geometry(), QRect(5, 5, 40, 20));
}

TEST(Resizer, GridsStayAtLeastThirtyHigh) {
    Window t;
    // At 400 high the grid has 120, so an 80 high window would leave it 24. The window is raised
    // to 400 * 30 / 120 = 100 instead.
    t.w->resize(400, 400);
    t.r->get_sizes();
    t.w->resize(400, 80);
    t.r->set_sizes();
    EXPECT_EQ(t.w->height(), 100) << "the grid would be 24 high";
    EXPECT_EQ(t.grid->height(), 30);
    EXPECT_FALSE(t.r->check_sizes());
}

TEST(Resizer, LockedProportionsFollowTheChangedSide) {
    Window t;
    t.r->lock_proportion = true;
    t.r->get_sizes();
    // ch_w and ch_h hold the last size, which tells set_sizes which side changed. 480x300 has a
    // new width, so the height becomes 480 * 3 / 4 = 360; 480x600 then has a new height, so the
    // width becomes 600 * 4 / 3 = 800.
    t.r->ch_w = 400;
    t.r->ch_h = 300;
    t.w->resize(480, 300);
    t.r->set_sizes();
    EXPECT_EQ(t.w->size(), QSize(480, 360));
    t.w->resize(480, 600);
    t.r->set_sizes();
    EXPECT_EQ(t.w->size(), QSize(800, 600));
    t.w->resize(1000, 100);
    t.r->set_sizes();
    EXPECT_EQ(t.w->size(), QSize(1000, 750)) << "both changed: the width governs";
}

TEST(Resizer, ShareOfTheScreen) {
    // 80 percent of this screen is 640x480. A window of 400x200 meets the width first and grows by
    // 1.6; one of 300x400 meets the height first and grows by 1.2.
    resizer::set_screen_size(QSize(800, 600));
    Window a;
    a.w->resize(400, 200);
    a.r->toscreen(80);
    EXPECT_EQ(a.w->size(), QSize(640, 320));
    EXPECT_DOUBLE_EQ(a.r->initialformwidth, 640);
    Window b;
    b.w->resize(300, 400);
    b.r->toscreen(80);
    EXPECT_EQ(b.w->size(), QSize(360, 480));
    EXPECT_DOUBLE_EQ(b.r->initialformheight, 480);
    // The screen size is static, so it would carry over to later tests if it stayed set.
    resizer::set_screen_size(std::nullopt);
}
