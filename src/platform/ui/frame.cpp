/*
 * Runs the main window around an MDI area, keeps the area's windows in reach and tells forms when
 * they gain or lose activation. A change of active subwindow comes in as a signal and leaves as a
 * deactivate call on the old form and an activate call on the new one, with active_ remembering
 * who was told last. When the area's viewport is resized, the event filter pushes visible windows
 * back inside it. The free functions place windows and raise those kept on top, working on
 * whatever area they are given. The first frame built is the one frame() returns, and
 * FrameCloseLock uses it to block closing for a while.
 */
#include "ui/frame.h"

#include "ui/form.h"

#include <QCloseEvent>
#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QStatusBar>

#include <algorithm>
#include <cstdlib>

namespace ui {

namespace {
// A QPointer, so it turns null by itself when the frame is destroyed; a frame built after that
// takes the place.
QPointer<Frame> g_frame;
bool g_confirm_overwrite = true;
}  // namespace

Frame::Frame(QWidget* parent) : QMainWindow(parent), mdi_(new QMdiArea(this)) {
    setObjectName(QStringLiteral("screen"));
    mdi_->setObjectName(QStringLiteral("mdi"));
    setCentralWidget(mdi_);
    // A closed window hands the focus back to the one active before it (the
    // level a result came from), not to the first window ever opened.
    mdi_->setActivationOrder(QMdiArea::ActivationHistoryOrder);
    // The area shrinks after windows are placed (the frame's first layout, a
    // strip docked below, a smaller frame): they move up and left to stay in it.
    mdi_->viewport()->installEventFilter(this);
    menuBar();  // present, empty
    statusBar();
    connect(mdi_, &QMdiArea::subWindowActivated, this, &Frame::on_sub_window_activated);
    if (!g_frame) g_frame = this;
}

Frame::~Frame() {
    // No activation bookkeeping while the children go.
    disconnect(mdi_, nullptr, this, nullptr);
    // Comes after the disconnect, so no late activation signal can set it again while the
    // subwindows are destroyed.
    active_ = nullptr;
}

void Frame::forget(Form* f) {
    if (active_ == f) active_ = nullptr;
}

Frame* frame() { return g_frame; }

// In an area 800 wide, a window 300 wide at x 600 may start at 0 to 500 and moves to 500. One 1000
// wide gets the range 0 to 0 and sits at the left edge, its right part outside; std::max keeps the
// upper bound from going negative, which std::clamp does not allow.
void keep_in_area(QMdiArea* area, QMdiSubWindow* sub) {
    const QSize room = area->viewport()->size();
    if (room.isEmpty() || sub->isMaximized() || sub->isMinimized()) return;
    const QRect g = sub->geometry();
    const int x = std::clamp(g.x(), 0, std::max(0, room.width() - g.width()));
    const int y = std::clamp(g.y(), 0, std::max(0, room.height() - g.height()));
    if (QPoint(x, y) != g.topLeft()) sub->move(x, y);
}

namespace {

// A form already closing no longer counts, so it is neither raised nor avoided while it goes away.
bool is_kept_on_top(const QMdiSubWindow* sub) {
    const auto* f = qobject_cast<const Form*>(sub->widget());
    return f && f->kept_on_top() && !f->is_closing();
}

}  // namespace

void raise_kept_on_top(QMdiArea* area) {
    if (!area) return;
    // Bottom to top, so their order among themselves stays.
    for (QMdiSubWindow* sub : area->subWindowList(QMdiArea::StackingOrder))
        if (sub->isVisible() && is_kept_on_top(sub)) sub->raise();
}

// Tries each pairing of the candidate x and y values and takes the valid one with the smallest
// horizontal plus vertical shift. Example: area 800x600, new window 200x100 at (100,100), kept
// window 300x200 at (50,50). The x values are 100, 0, 350, -150 and the y values 100, 0, 250, -50;
// (100,250) costs 150 and beats (350,100) at 250.
void place_clear_of_kept_on_top(QMdiArea* area, QMdiSubWindow* sub) {
    const QSize room = area->viewport()->size();
    if (room.isEmpty() || sub->isMaximized() || sub->isMinimized()) return;
    QList<QRect> kept;
    for (QMdiSubWindow* other : area->subWindowList())
        if (other != sub && other->isVisible() && !other->isMinimized() && is_kept_on_top(other))
            kept.append(other->geometry());
    const QRect g = sub->geometry();
    auto clear = [&](const QRect& r) {
        return std::none_of(kept.begin(), kept.end(), [&](const QRect& k) { return k.intersects(r); });
    };
    if (clear(g)) return;
    // The places beside each kept window, and the area's edges.
    QList<int> xs{g.x(), 0}, ys{g.y(), 0};
    for (const QRect& k : kept) {
        xs << k.x() + k.width() << k.x() - g.width();
        ys << k.y() + k.height() << k.y() - g.height();
    }
    bool found = false;
    QPoint best;
    int best_cost = 0;
    for (int x : xs)
        for (int y : ys) {
            const QRect r(QPoint(x, y), g.size());
            // QRect::right() is x + width - 1, so a window that ends exactly at the area's edge
            // passes: x 600 and width 200 give 799 in an area 800 wide.
            if (x < 0 || y < 0 || r.right() >= room.width() || r.bottom() >= room.height() || !clear(r)) continue;
            const int cost = std::abs(x - g.x()) + std::abs(y - g.y());
            if (!found || cost < best_cost) {
                found = true;
                best = r.topLeft();
                best_cost = cost;
            }
        }
    if (found) sub->move(best);
}

bool Frame::eventFilter(QObject* watched, QEvent* e) {
    if (watched == mdi_->viewport() && e->type() == QEvent::Resize)
        for (QMdiSubWindow* sub : mdi_->subWindowList())
            if (sub->isVisible()) keep_in_area(mdi_, sub);
    // The resize is only observed; passing it on lets the viewport handle it as usual.
    return QMainWindow::eventFilter(watched, e);
}

void Frame::set_status_text(const QString& text) { statusBar()->showMessage(text); }
QString Frame::status_text() const { return statusBar()->currentMessage(); }
void Frame::set_status_visible(bool on) { statusBar()->setVisible(on); }

// Asks the area itself, not active_, which follows only when the activation signal arrives.
Form* Frame::active_form() const {
    QMdiSubWindow* w = mdi_->activeSubWindow();
    return w ? qobject_cast<Form*>(w->widget()) : nullptr;
}

void Frame::closeEvent(QCloseEvent* e) {
    if (!closable_) {
        e->ignore();
        return;
    }
    QMainWindow::closeEvent(e);
}

// A subwindow without a Form counts as no form. active_ is switched before either call, so a
// handler that causes another activation is compared with the new form, and a repeated signal for
// the same form fires nothing.
void Frame::on_sub_window_activated(QMdiSubWindow* w) {
    Form* next = w ? qobject_cast<Form*>(w->widget()) : nullptr;
    if (next == active_) return;
    Form* prev = active_;
    active_ = next;
    if (prev) prev->fire_deactivate();
    if (next) next->fire_activate();
}

// Locks may nest if they end in reverse order: the outer saves true, the inner saves false and
// puts false back, then the outer restores true.
FrameCloseLock::FrameCloseLock() : frame_(frame()) {
    if (frame_) {
        saved_ = frame_->closable();
        frame_->set_closable(false);
    }
}

FrameCloseLock::~FrameCloseLock() {
    if (frame_) frame_->set_closable(saved_);
}

void set_overwrite_confirmation(bool on) { g_confirm_overwrite = on; }
bool overwrite_confirmation() { return g_confirm_overwrite; }

}  // namespace ui
