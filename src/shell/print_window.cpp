/*
 * Remembers the form active at construction; Init centres the window over it, within the frame's
 * document area or, without a frame, the available screen.
 */
#include "shell/print_window.h"

#include "ui/forms.h"
#include "ui/frame.h"

#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>

namespace shell {

// Frame height 700, own height 200, owner at top 600 with height 100: the centre gives 550, the
// lower limit 470, so top is 470. The maximum is applied last, so an oversized window still starts
// at 10.
QPoint print_position(const QSize& frame, const QRect& owner, const QSize& own) {
    const int top =
        std::max(10, std::min(frame.height() - own.height() - 30, owner.top() + owner.height() / 2 - own.height() / 2));
    const int left =
        std::max(5, std::min(frame.width() - own.width() - 10, owner.left() + owner.width() / 2 - own.width() / 2));
    return {left, top};
}

print::print(QWidget* parent) : ui::Form(QStringLiteral("print"), parent) {
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    set_window_kind(ui::WindowKind::Desktop);
    p_form_ = ui::forms().active();
}

bool print::Init(const std::vector<core::Value>&) {
    if (!p_form_) return true;
    QSize frame_size;
    if (ui::Frame* f = ui::frame())
        frame_size = f->mdi()->size();
    else if (QScreen* s = QGuiApplication::primaryScreen())
        frame_size = s->availableSize();
    const QRect owner = p_form_->sub_window() ? p_form_->sub_window()->geometry() : p_form_->geometry();
    move(print_position(frame_size, owner, size()));
    return true;
}

}  // namespace shell
