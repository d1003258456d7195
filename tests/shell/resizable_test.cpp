/*
 * Checks how the children of a form are placed when the form changes size. A test builds an
 * unshown form with children at fixed geometries, lets AdjustControls record them at the current
 * size, then resizes the form and calls AdjustControls again. The size and geometries from the
 * first call are the reference for what follows, and AdjustControls(true) takes a new one.
 * Children scale with the form unless lock_pos and lock_size anchor them, and resize_mode turns
 * the anchoring off.
 */
#include "shell/resizable.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <gtest/gtest.h>

namespace {

using shell::resizable;

// The parent owns the widget, so a form on the test's stack deletes it. Without base the BaseClass
// property is not set at all, so the widget has no such property rather than an empty one.
QWidget* child(QWidget* parent, const QRect& g, const char* base = nullptr) {
    auto* w = new QWidget(parent);
    if (base) w->setProperty("BaseClass", QString::fromLatin1(base));
    w->setGeometry(g);
    return w;
}

// Makes a real Qt control, whose kind shows in its C++ type, where child() states a kind through
// the BaseClass property. The parent owns the result here too.
template <class T>
T* control(QWidget* parent, const QRect& g) {
    auto* w = new T(parent);
    w->setGeometry(g);
    return w;
}

TEST(Resizable, ProportionalControlsFollowTheFormAndTheExceptionsHold) {
    QWidget form;
    form.resize(400, 200);
    auto* label = control<QPushButton>(&form, QRect(40, 20, 100, 40));
    auto* text = control<QLineEdit>(&form, QRect(40, 100, 200, 24));  // directly on the form
    QWidget* box = child(&form, QRect(200, 60, 200, 100), "Container");
    auto* inner_text = control<QLineEdit>(box, QRect(0, 0, 100, 40));  // in a container
    QWidget* inner_box = child(box, QRect(100, 50, 100, 50), "Container");
    auto* deep = control<QPushButton>(inner_box, QRect(0, 0, 50, 20));  // two levels in: not handled
    auto* grid = control<QTableView>(&form, QRect(0, 160, 100, 30));
    // No BaseClass here: its Class value alone marks this widget as one that stays where it is.
    QWidget* totals = child(&form, QRect(0, 190, 100, 10));
    totals->setProperty("Class", QStringLiteral("itog_grid"));
    resizable r(&form);
    r.AdjustControls();
    EXPECT_EQ(r.aControlStats().size(), 7u);  // label, text, box, its two children, grid, totals
    EXPECT_EQ(label->geometry(), QRect(40, 20, 100, 40));  // at the reference size nothing moves

    // Both factors are 0.5 (200/400 and 100/200), so the expected values below are halves of the
    // recorded ones except where a rule steps in.
    form.resize(200, 100);  // half the size
    r.AdjustControls();
    EXPECT_EQ(label->geometry(), QRect(20, 10, 50, 20));
    EXPECT_EQ(text->geometry(), QRect(20, 50, 100, 24));  // a text box keeps its height
    EXPECT_EQ(inner_text->geometry(), QRect(0, 0, 50, 20));  // inside a container it scales
    EXPECT_EQ(box->geometry(), QRect(100, 30, 100, 50));
    EXPECT_EQ(deep->geometry(), QRect(0, 0, 50, 20));
    // 30 * 0.5 gives 15, which is raised to 19, while the top (160 to 80) and the width (100 to
    // 50) scale as usual.
    EXPECT_EQ(grid->geometry(), QRect(0, 80, 50, 19));  // never below 19
    EXPECT_EQ(totals->geometry(), QRect(0, 190, 100, 10));
}

TEST(Resizable, AnchoredControlsKeepTheirMarginsAndMinimum) {
    QWidget form;
    form.resize(400, 300);
    // lock_pos 3 moves the control by the form's growth on both axes, and lock_size 0 keeps its
    // size, so the margins to the right and bottom edges stay the same.
    QWidget* corner = child(&form, QRect(300, 250, 80, 30), "Commandbutton");
    corner->setProperty("lock_pos", 3);
    corner->setProperty("lock_size", 0);
    // lock_pos 0 keeps the top left corner in place, and lock_size 1 passes on growth in width but
    // not in height.
    QWidget* wide = child(&form, QRect(10, 10, 200, 50), "Textbox");
    wide->setProperty("lock_pos", 0);
    wide->setProperty("lock_size", 1);
    wide->setProperty("MinWidth", 150);
    QWidget* grid = child(&form, QRect(10, 70, 380, 200), "Grid");  // as the smart grid carries them
    grid->setProperty("lock_pos", 0);
    grid->setProperty("lock_size", 3);
    grid->setProperty("minwidth", 30);
    grid->setProperty("minheight", 30);
    resizable r(&form);
    r.AdjustControls();

    // The form grows by 100 by 50: corner moves from 300,250 to 400,300, wide gains 100 in width,
    // and grid gains both.
    form.resize(500, 350);
    r.AdjustControls();
    EXPECT_EQ(corner->geometry(), QRect(400, 300, 80, 30));
    EXPECT_EQ(wide->geometry(), QRect(10, 10, 300, 50));
    EXPECT_EQ(grid->geometry(), QRect(10, 70, 480, 250));

    // Now 360 narrower and 240 lower than the reference. The width of wide would be 200 - 360 and
    // the grid 380 - 360 = 20 by 200 - 240, so the minimums apply.
    form.resize(40, 60);
    r.AdjustControls();
    EXPECT_EQ(wide->width(), 150);  // the minimum wins
    EXPECT_EQ(grid->size(), QSize(30, 30));  // never below 30 by 30
    // A position has no such floor: 300 - 360 = -60 and 250 - 240 = 10.
    EXPECT_EQ(corner->geometry().topLeft(), QPoint(-60, 10));

    // Without the anchoring rules everything scales.
    r.resize_mode = false;
    // Records anew at 40 by 60, with corner at -60,10 and 80 by 30. The next size gives the
    // factors 5 and 2, hence -300,20 and 400 by 60.
    r.AdjustControls(true);
    form.resize(200, 120);
    r.AdjustControls();
    EXPECT_EQ(corner->geometry(), QRect(-300, 20, 400, 60));
}

TEST(Resizable, SwitchedOffItNeitherRecordsNorPlaces) {
    QWidget form;
    form.resize(100, 100);
    auto* b = control<QPushButton>(&form, QRect(10, 10, 20, 20));
    resizable r(&form);
    r.isresize = false;
    // Even a forced recording is ignored while isresize is false.
    r.AdjustControls(true);
    EXPECT_TRUE(r.aControlStats().empty());
    form.resize(200, 200);
    r.AdjustControls();
    EXPECT_EQ(b->geometry(), QRect(10, 10, 20, 20));
}

TEST(Resizable, PageFramesAreReachedTwoLevelsDeepWhileVisible) {
    QWidget form;
    form.resize(400, 400);
    auto* frame = control<QTabWidget>(&form, QRect(0, 0, 400, 400));
    auto* page = new QWidget;
    frame->addTab(page, QStringLiteral("Page1"));
    auto* on_page = control<QPushButton>(page, QRect(20, 20, 100, 40));
    auto* inner = control<QTabWidget>(page, QRect(0, 100, 200, 200));
    auto* inner_page = new QWidget;
    inner->addTab(inner_page, QStringLiteral("Page1"));
    auto* deepest = control<QPushButton>(inner_page, QRect(10, 10, 100, 40));
    // The pages themselves are not counted among the recorded controls, just the frames and what
    // lies on the pages.
    resizable r(&form);
    r.AdjustControls();
    EXPECT_EQ(r.aControlStats().size(), 4u);  // frame, button, inner frame, its button

    form.resize(200, 200);
    r.AdjustControls();
    EXPECT_EQ(on_page->geometry(), QRect(10, 10, 50, 20));
    EXPECT_EQ(deepest->geometry(), QRect(5, 5, 50, 20));

    // The form is never shown, so isVisible() is false throughout; what sets this frame apart is
    // the explicit hide(). The frame stays recorded and its button drops out, which makes three.
    inner->hide();  // a hidden nested frame is not visited
    r.AdjustControls(true);
    EXPECT_EQ(r.aControlStats().size(), 3u);
}

}  // namespace
