/*
 * Builds a topmost dialog around a disabled text box, with optional yes and no buttons whose
 * answer goes into the public variable RMYNYes. A frame-close lock is held from Load to Destroy.
 * The key, show and move handlers depend on the remembered position and on the button pointers,
 * which stay null until add_answer_buttons runs.
 */
#include "shell/message_window.h"

#include "core/vars.h"
#include "ui/graphics.h"
#include "ui/guard.h"

#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>

namespace shell {

namespace {
QString text_arg(const std::vector<core::Value>& args, size_t i) {
    if (i >= args.size()) return {};
    const core::Value& v = args[i];
    return v.is_text() ? v.as_string() : QString();
}
}  // namespace

// The count alone decides: two arguments whose second is not text give an empty caption, not
// NameApp.
QString message_caption(const std::vector<core::Value>& args) {
    if (args.size() == 2) return text_arg(args, 1);
    return core::vars().text(QStringLiteral("NameApp"));
}

MessageWindow::MessageWindow(const QString& design_name, Qt::WindowFlags title_flags)
    : ui::Form(design_name), edit_(new QPlainTextEdit(this)) {
    set_window_kind(ui::WindowKind::Desktop);
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | title_flags);
    setWindowIcon(ui::graphic(QStringLiteral("online.ico")));
    edit_->setObjectName(QStringLiteral("Edit1"));
    edit_->setEnabled(false);
    edit_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    edit_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    edit_->setFrameShape(QFrame::NoFrame);
}

bool MessageWindow::movable() const {
    return core::vars().get_or(QStringLiteral("MMmovable"), core::Value()).as_double() == 1;
}

void MessageWindow::Load() { lock_.emplace(); }

void MessageWindow::Destroy() { lock_.reset(); }

void MessageWindow::take_text(const std::vector<core::Value>& args) {
    shown_ = text_arg(args, 0) + QStringLiteral("\r\r");
    QString display = shown_;
    // Only the displayed copy gets line feeds; shown_text() keeps the carriage returns.
    display.replace(u'\r', u'\n');
    edit_->setPlainText(display);
}

void MessageWindow::add_answer_buttons() {
    yes_ = new QPushButton(QStringLiteral("Да"), this);
    yes_->setObjectName(QStringLiteral("Command1"));
    yes_->setToolTip(QStringLiteral("Утвердительный ответ"));
    yes_->setDefault(true);
    no_ = new QPushButton(QStringLiteral("Нет"), this);
    no_->setObjectName(QStringLiteral("Command2"));
    no_->setToolTip(QStringLiteral("Отрицательный ответ"));
    connect(yes_, &QPushButton::clicked, this, ui::guard([this] { answer(true); }));
    connect(no_, &QPushButton::clicked, this, ui::guard([this] { answer(false); }));
    setFocusProxy(yes_);
}

void MessageWindow::answer(bool yes) {
    // Set before Release, so the answer is already in place when the window goes away.
    core::vars().declare_public(QStringLiteral("RMYNYes"), core::Value::logical(yes));
    Release();
}

void MessageWindow::keyPressEvent(QKeyEvent* e) {
    if (no_ && e->key() == Qt::Key_Escape) {
        no_->click();
        return;
    }
    if (yes_ && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) {
        // Enter presses the button that has the focus, so tabbing to "Нет" and pressing Enter
        // answers no; with the focus elsewhere it means yes.
        QPushButton* focused = qobject_cast<QPushButton*>(focusWidget());
        (focused ? focused : yes_)->click();
        return;
    }
    ui::Form::keyPressEvent(e);
}

void MessageWindow::showEvent(QShowEvent* e) {
    ui::Form::showEvent(e);
    // Read after the base handler, so a placement made there becomes the position to hold.
    kept_pos_ = pos();
    if (yes_) yes_->setFocus();
}

void MessageWindow::moveEvent(QMoveEvent* e) {
    ui::Form::moveEvent(e);
    // Moves before the first show pass, as there is no position to hold yet; restoring_ stops the
    // corrective move() below from triggering another correction.
    if (!isVisible() || !kept_pos_ || restoring_) return;
    if (movable()) {
        kept_pos_ = pos();
        return;
    }
    if (pos() != *kept_pos_) {
        restoring_ = true;
        move(*kept_pos_);
        restoring_ = false;
    }
}

}  // namespace shell
