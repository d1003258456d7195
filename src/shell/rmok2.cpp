/*
 * Shows a fixed-size notice without adding answer buttons and releases it by timer. The
 * constructor sets the handler, and showEvent starts the countdown.
 */
#include "shell/rmok2.h"

#include "ui/fonts.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QScreen>

namespace shell {

RMOK2::RMOK2()
    : MessageWindow(QStringLiteral("RMOK2"), Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      timer_(new ui::Timer(this)) {
    set_name(QStringLiteral("RMOK"));
    timer_->setObjectName(QStringLiteral("Timer1"));
    timer_->set_handler([this] {
        // Switched off first, so a repeated tick can't call Release again.
        timer_->set_enabled(false);
        Release();
    });
    setFixedSize(320, 100);
    edit()->setFont(ui::design_font(QStringLiteral("Arial Cyr"), 10, true));
    edit()->setGeometry(12, 6, 296, 88);
}

bool RMOK2::Init(const std::vector<core::Value>& args) {
    take_text(args);
    set_caption(message_caption(args));
    // The constructor has already fixed the size, so rect().center() is (159, 49) here.
    if (QScreen* s = QApplication::primaryScreen()) move(s->availableGeometry().center() - rect().center());
    return true;
}

void RMOK2::showEvent(QShowEvent* e) {
    MessageWindow::showEvent(e);
    timer_->set_interval(500);  // counts from the opening
}

}  // namespace shell
