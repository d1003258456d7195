/*
 * Keeps a stored text's own line breaks through a Qt document, which knows only blocks. set_text
 * splits the value at its breaks and stores each kind as the user state of the block it ends;
 * text() walks the blocks and writes the same breaks back. Selections do not look at that state
 * and give CR for each break. Key presses are sorted in keyPressEvent: some go out as signals,
 * some are inserted here, and the rest go to the base class.
 */
#include "editor/edit_box.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace editor {

namespace {
// The break that ends a block, kept as the block's user state.
enum Break { break_cr = -1, break_crlf = 1, break_lf = 2 };

QString from_document(QString s) {
    s.replace(QChar(0x2029), u'\r');
    s.replace(u'\n', u'\r');
    return s;
}
}  // namespace

EditBox::EditBox(QWidget* parent) : QPlainTextEdit(parent) {
    setTabChangesFocus(false);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (!refilling_) emit edited();
    });
}

QString EditBox::text() const {
    QString out;
    const QTextDocument* d = document();
    for (QTextBlock b = d->begin(); b.isValid(); b = b.next()) {
        out += b.text();
        // The last block has no break after it, so an unbroken text gains none.
        if (!b.next().isValid()) break;
        switch (b.userState()) {
            case break_crlf: out += QStringLiteral("\r\n"); break;
            case break_lf: out += u'\n'; break;
            // Qt gives a block without a set state the value -1, the same as break_cr, so blocks
            // made by pasting or by tools can be read as ending in CR.
            default: out += u'\r'; break;
        }
    }
    return out;
}

void EditBox::set_text(const QString& t) {
    refilling_ = true;
    QStringList lines;
    std::vector<int> breaks;
    QString cur;
    for (qsizetype i = 0; i < t.size(); ++i) {
        const QChar ch = t[i];
        if (ch == u'\r' || ch == u'\n') {
            int kind = break_cr;
            if (ch == u'\n')
                kind = break_lf;
            else if (i + 1 < t.size() && t[i + 1] == u'\n') {
                kind = break_crlf;
                ++i;
            }
            lines << cur;
            breaks.push_back(kind);
            cur.clear();
        } else {
            cur += ch;
        }
    }
    lines << cur;
    setPlainText(lines.join(u'\n'));
    QTextBlock b = document()->begin();
    for (size_t k = 0; k < breaks.size() && b.isValid(); ++k, b = b.next()) b.setUserState(breaks[k]);
    refilling_ = false;
}

int EditBox::sel_start() const { return textCursor().selectionStart(); }

int EditBox::sel_length() const {
    const QTextCursor c = textCursor();
    return c.selectionEnd() - c.selectionStart();
}

void EditBox::set_selection(int start, int length) {
    QTextCursor c = textCursor();
    // characterCount includes the final block's separator, so the last valid caret position is one
    // less; an empty box gives 0.
    const int end = document()->characterCount() - 1;
    c.setPosition(qBound(0, start, end));
    c.setPosition(qBound(0, start + length, end), QTextCursor::KeepAnchor);
    setTextCursor(c);
}

QString EditBox::selected_text() const { return from_document(textCursor().selectedText()); }

void EditBox::replace_selection(const QString& t) {
    QString s = t;
    // Pairs are folded first, or each CR LF would become two line breaks.
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\r"));
    s.replace(u'\r', u'\n');
    textCursor().insertText(s);
}

bool EditBox::event(QEvent* e) {
    // Ctrl+S and Ctrl+Z belong to the window, not to the box's own undo.
    if (e->type() == QEvent::ShortcutOverride) {
        auto* k = static_cast<QKeyEvent*>(e);
        if ((k->modifiers() & Qt::ControlModifier) && (k->key() == Qt::Key_S || k->key() == Qt::Key_Z)) {
            // Accepting the override makes Qt deliver the key to keyPressEvent instead of firing a
            // shortcut.
            e->accept();
            return true;
        }
    }
    return QPlainTextEdit::event(e);
}

void EditBox::keyPressEvent(QKeyEvent* e) {
    emit key_typed();
    if ((e->modifiers() & Qt::ControlModifier) && (e->key() == Qt::Key_S || e->key() == Qt::Key_Z)) {
        emit control_key(e->key() == Qt::Key_S ? 83 : 90);
        e->accept();
        return;
    }
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        // A CR alone: a new block with the CR break kind.
        textCursor().insertBlock();
        QTextBlock prev = textCursor().block().previous();
        if (prev.isValid()) prev.setUserState(break_cr);
        e->accept();
        return;
    }
    // With a decimal_point of ".", a typed "," is inserted as "."; a null one leaves both to the
    // base class.
    if (!decimal_point.isNull() && (e->text() == QStringLiteral(".") || e->text() == QStringLiteral(","))) {
        textCursor().insertText(QString(decimal_point));
        e->accept();
        return;
    }
    if (e->key() == Qt::Key_Tab && !(e->modifiers() & Qt::ControlModifier)) {
        textCursor().insertText(QStringLiteral("\t"));
        e->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(e);
}

void EditBox::contextMenuEvent(QContextMenuEvent* e) {
    emit menu_requested(e->globalPos());
    e->accept();
}

}  // namespace editor
