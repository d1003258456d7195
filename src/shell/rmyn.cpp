/*
 * Asks a question in a frameless window whose size follows the text. Init resets the global
 * answer, takes the text, and applies the sizes that layout_for computes from the shown text.
 */
#include "shell/rmyn.h"

#include "core/vars.h"
#include "ui/fonts.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <algorithm>

namespace shell {

namespace {
constexpr int button_w = 80;
constexpr int button_h = 25;
}  // namespace

RMYN::RMYN() : MessageWindow(QStringLiteral("RMYN"), Qt::FramelessWindowHint) {
    add_answer_buttons();
    edit()->setFont(ui::design_font(QStringLiteral("Arial Cyr"), 10, true));
}

RMYN::Layout RMYN::layout_for(const QString& shown_text) {
    const QFont font = ui::design_font(QStringLiteral("Arial Cyr"), 10, true);
    int width = 144;
    // The widest line decides, but never less than 144 pixels.
    for (const QString& part : shown_text.split(u'\r')) width = std::max(width, ui::text_width(part, font));
    const int crs = static_cast<int>(shown_text.count(u'\r'));
    Layout l;
    // Height counts the CRs, 18 pixels each. A short text with two CRs gives an edit of 164 by 36,
    // a window of 188 by 85, and buttons at (18, 42) and (100, 42).
    l.edit = QRect(12, 6, width + 20, 18 * crs);
    l.window = QSize(l.edit.width() + 24, l.edit.height() + 49);
    l.yes = QPoint(l.window.width() - 170, l.window.height() - 43);
    l.no = QPoint(l.window.width() - 88, l.window.height() - 43);
    return l;
}

bool RMYN::Init(const std::vector<core::Value>& args) {
    core::vars().declare_public(QStringLiteral("RMYNYes"), core::Value::logical(false));
    take_text(args);
    // Given a position as well, the caption stays empty.
    set_caption(args.size() == 2 && args[1].is_text() ? args[1].as_string() : QString());
    const Layout l = layout_for(shown_text());
    setFixedSize(l.window);
    edit()->setGeometry(l.edit);
    yes_button()->setGeometry(QRect(l.yes, QSize(button_w, button_h)));
    no_button()->setGeometry(QRect(l.no, QSize(button_w, button_h)));
    if (args.size() >= 3 && args[2].is_numeric()) {
        const int left = static_cast<int>(args[2].as_double());
        // A left without a numeric top puts the window at top 0.
        const int top = args.size() >= 4 && args[3].is_numeric() ? static_cast<int>(args[3].as_double()) : 0;
        move(left, top);
    }
    return true;
}

}  // namespace shell
