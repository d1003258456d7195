/*
 * Builds a fixed 320 by 130 notice with two answer buttons; Init then fills in text and caption
 * and centres it on the primary screen.
 */
#include "shell/rmok.h"

#include "ui/fonts.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>

namespace shell {

RMOK::RMOK() : MessageWindow(QStringLiteral("RMOK"), Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    add_answer_buttons();
    setFixedSize(320, 130);
    edit()->setFont(ui::design_font(QStringLiteral("Arial Cyr"), 10, true));
    edit()->setGeometry(12, 6, 296, 72);
    yes_button()->setGeometry(320 - 170, 130 - 43, 80, 25);
    no_button()->setGeometry(320 - 88, 130 - 43, 80, 25);
}

bool RMOK::Init(const std::vector<core::Value>& args) {
    take_text(args);
    set_caption(message_caption(args));
    // Subtracting the window's own centre turns the screen's centre into a top left corner.
    if (QScreen* s = QApplication::primaryScreen()) move(s->availableGeometry().center() - rect().center());
    return true;
}

}  // namespace shell
