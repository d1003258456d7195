#include "editor/edit_box.h"

#include <QTextBlock>
#include <QTextCursor>

namespace editor {

namespace {
// Qt keeps a paragraph break as U+2029 in selections; the value holds CR.
QString from_document(QString s) {
    s.replace(QChar(0x2029), u'\r');
    s.replace(u'\n', u'\r');
    return s;
}
}  // namespace

EditBox::EditBox(QWidget* parent) : QPlainTextEdit(parent) {}

QString EditBox::text() const { return from_document(toPlainText()); }

void EditBox::set_text(const QString& t) {
    QString s = t;
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\r"));
    setPlainText(s);
}

int EditBox::sel_start() const { return textCursor().selectionStart(); }

int EditBox::sel_length() const {
    const QTextCursor c = textCursor();
    return c.selectionEnd() - c.selectionStart();
}

void EditBox::set_selection(int start, int length) {
    QTextCursor c = textCursor();
    c.setPosition(start);
    c.setPosition(start + length, QTextCursor::KeepAnchor);
    setTextCursor(c);
}

QString EditBox::selected_text() const { return from_document(textCursor().selectedText()); }

void EditBox::replace_selection(const QString& t) {
    QString s = t;
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\r"));
    s.replace(u'\r', u'\n');
    textCursor().insertText(s);
}

}  // namespace editor
