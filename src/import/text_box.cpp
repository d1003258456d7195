/*
 * Passes press and focus-loss events to QLineEdit before emitting, so slots run after the standard
 * handling.
 */
#include "import/text_box.h"

#include "import/importexp.h"

#include <QContextMenuEvent>
#include <QMouseEvent>

namespace textimport {

void TextBox::mousePressEvent(QMouseEvent* e) {
    QLineEdit::mousePressEvent(e);
    if (e->button() == Qt::LeftButton) emit clicked();
}

void TextBox::contextMenuEvent(QContextMenuEvent* e) {
    setFocus(Qt::MouseFocusReason);
    // A box hosted in any other top-level window falls back to QLineEdit's own menu.
    if (auto* w = qobject_cast<Importexp*>(window()))
        w->show_edit_menu(this, e->globalPos());
    else
        QLineEdit::contextMenuEvent(e);
}

void TextBox::focusOutEvent(QFocusEvent* e) {
    QLineEdit::focusOutEvent(e);
    emit left();
}

}  // namespace textimport
