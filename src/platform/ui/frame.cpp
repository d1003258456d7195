#include "ui/frame.h"

#include "ui/form.h"

#include <QCloseEvent>
#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QStatusBar>

#include <algorithm>

namespace ui {

namespace {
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
    active_ = nullptr;
}

void Frame::forget(Form* f) {
    if (active_ == f) active_ = nullptr;
}

Frame* frame() { return g_frame; }

void keep_in_area(QMdiArea* area, QMdiSubWindow* sub) {
    const QSize room = area->viewport()->size();
    if (room.isEmpty() || sub->isMaximized() || sub->isMinimized()) return;
    const QRect g = sub->geometry();
    const int x = std::clamp(g.x(), 0, std::max(0, room.width() - g.width()));
    const int y = std::clamp(g.y(), 0, std::max(0, room.height() - g.height()));
    if (QPoint(x, y) != g.topLeft()) sub->move(x, y);
}

bool Frame::eventFilter(QObject* watched, QEvent* e) {
    if (watched == mdi_->viewport() && e->type() == QEvent::Resize)
        for (QMdiSubWindow* sub : mdi_->subWindowList())
            if (sub->isVisible()) keep_in_area(mdi_, sub);
    return QMainWindow::eventFilter(watched, e);
}

void Frame::set_status_text(const QString& text) { statusBar()->showMessage(text); }
QString Frame::status_text() const { return statusBar()->currentMessage(); }
void Frame::set_status_visible(bool on) { statusBar()->setVisible(on); }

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

void Frame::on_sub_window_activated(QMdiSubWindow* w) {
    Form* next = w ? qobject_cast<Form*>(w->widget()) : nullptr;
    if (next == active_) return;
    Form* prev = active_;
    active_ = next;
    if (prev) prev->fire_deactivate();
    if (next) next->fire_activate();
}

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
