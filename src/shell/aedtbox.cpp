/*
 * Handles two keys ahead of the plain text editor and notes the text on each gain of focus; other
 * keys, and all of them while mode_keypress is off, go to QPlainTextEdit.
 */
#include "shell/aedtbox.h"

#include "ui/key_codes.h"

#include <QKeyEvent>

namespace shell {

aedtbox::aedtbox(QWidget* parent) : QPlainTextEdit(parent) { setProperty("BaseClass", QStringLiteral("Editbox")); }

void aedtbox::focusInEvent(QFocusEvent* e) {
    // Qt also sends this event when the window is activated again, so oldvalue then takes the text
    // as edited so far.
    oldvalue = toPlainText();
    QPlainTextEdit::focusInEvent(e);
}

void aedtbox::keyPressEvent(QKeyEvent* e) {
    if (mode_keypress) {
        const ui::KeyCode k = ui::key_code(*e);
        if (k.code == '\'' && !(k.modifier & (ui::KM_CTRL | ui::KM_ALT))) {
            insertPlainText(QStringLiteral("\""));
            e->accept();
            return;
        }
        // Enter with Ctrl or Alt falls through to the editor.
        if (k.code == 13 && (k.modifier == ui::KM_NONE || k.modifier == ui::KM_SHIFT)) {
            QWidget::focusNextPrevChild(true);  // the editor's own refuses while it edits
            e->accept();
            return;
        }
    }
    QPlainTextEdit::keyPressEvent(e);
}

}  // namespace shell
