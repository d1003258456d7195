/*
 * Gives a QTextEdit a back colour and a reversible disabled look for selected text, and puts
 * availability checks in front of its edit commands. Both formatting setters store the requested
 * value and then pass a small change function to edit_selection, which rewrites the selection
 * piece by piece. The stored values are the last ones asked for: they are not read back from the
 * document and do not follow the cursor.
 */
#include "filetools/rich_text_box.h"

#include <QColor>
#include <QPalette>
#include <QTextBlock>
#include <QTextCursor>
#include <QtEndian>
#include <functional>

namespace filetools {

namespace {

// Marks text given the disabled look, so that taking it off restores the
// colour the text had.
constexpr int disabled_property = QTextFormat::UserProperty + 1;

// Changes the format of every piece of the selection in place.
void edit_selection(QTextEdit* edit, const std::function<void(QTextCharFormat&)>& change) {
    // Works on a copy of the cursor and on separate cursors, so the user's own selection is not
    // moved. Without a selection nothing changes.
    const QTextCursor sel = edit->textCursor();
    if (!sel.hasSelection()) return;
    const int from = sel.selectionStart(), to = sel.selectionEnd();
    QTextCursor c(edit->document());
    // The edit block makes all pieces one undo step.
    c.beginEditBlock();
    for (QTextBlock b = edit->document()->findBlock(from); b.isValid() && b.position() < to; b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            // Clips the fragment to the selection: for a selection 5 to 12, a fragment at 8 of
            // length 10 gives 8 to 12, and one at 0 of length 5 gives an empty range and is
            // skipped.
            const int start = std::max(from, f.position()), end = std::min(to, f.position() + f.length());
            if (start >= end) continue;
            QTextCharFormat fmt = f.charFormat();
            change(fmt);
            QTextCursor piece(edit->document());
            piece.setPosition(start);
            piece.setPosition(end, QTextCursor::KeepAnchor);
            // Replaces the whole format, which is why fmt starts as a copy of the fragment's own.
            piece.setCharFormat(fmt);
        }
    }
    c.endEditBlock();
}

}  // namespace

richtextbox::richtextbox(QWidget* parent) : QTextEdit(parent) {
    setObjectName(QStringLiteral("oleRTF"));
    setAcceptRichText(true);
}

// Red is the low byte, so 255 is pure red and 16711680 pure blue. A negative value removes the
// back colour.
void richtextbox::set_selbackcolor(int colour) {
    selbackcolor_ = colour;
    const QColor c(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
    edit_selection(this, [&](QTextCharFormat& f) {
        if (colour < 0)
            f.clearBackground();
        else
            f.setBackground(c);
    });
}

void richtextbox::set_seldisabled(bool on) {
    seldisabled_ = on;
    const QColor grey = palette().color(QPalette::Disabled, QPalette::Text);
    edit_selection(this, [&](QTextCharFormat& f) {
        // The mark is checked first because a second call would otherwise save the grey as the
        // text's own colour.
        if (on && !f.hasProperty(disabled_property)) {
            // The earlier colour is kept with the mark (an invalid one: none).
            f.setProperty(disabled_property, f.hasProperty(QTextFormat::ForegroundBrush)
                                                 ? QVariant(f.foreground().color())
                                                 : QVariant(QColor()));
            f.setForeground(grey);
        } else if (!on && f.hasProperty(disabled_property)) {
            const QColor before = f.property(disabled_property).value<QColor>();
            f.clearProperty(disabled_property);
            if (before.isValid())
                f.setForeground(before);
            else
                f.clearForeground();
        }
    });
}

bool richtextbox::canpaste() const { return canPaste(); }
bool richtextbox::canundo() const { return document()->isUndoAvailable(); }
bool richtextbox::canredo() const { return document()->isRedoAvailable(); }

bool richtextbox::undo() {
    // Asked before the command runs, since undoing changes the answer.
    const bool can = canundo();
    if (can) QTextEdit::undo();
    return can;
}

bool richtextbox::redo() {
    const bool can = canredo();
    if (can) QTextEdit::redo();
    return can;
}

void richtextbox::paste() {
    if (canpaste()) QTextEdit::paste();
}

void richtextbox::copy() { QTextEdit::copy(); }

void richtextbox::cut(bool really) {
    if (really) QTextEdit::cut();
}

QByteArray richtextbox::_charformat2(quint32 mask, quint32 effects) {
    QByteArray r(84, '\0');
    qToLittleEndian<quint32>(84, r.data());
    qToLittleEndian<quint32>(mask, r.data() + 4);
    qToLittleEndian<quint32>(effects, r.data() + 8);
    return r;
}

void richtextbox::focusInEvent(QFocusEvent* e) {
    // The keyboard layout stays the user's: the desktop offers programs no
    // portable way to switch it, and its own per-window layout rule applies.
    QTextEdit::focusInEvent(e);
}

}  // namespace filetools
