#pragma once
// EditBox: the cell editors' large edit box (Text2). Its text is the stored
// value: line breaks read and written as the value holds them (CR alone, or
// CR LF), never Qt's paragraph separator. The text tools read and replace
// the selection through it.

#include <QPlainTextEdit>
#include <QString>

namespace editor {

class EditBox : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit EditBox(QWidget* parent = nullptr);

    QString text() const;
    void set_text(const QString& t);

    // Selection: start (0-based, in characters of text()), length and text.
    int sel_start() const;
    int sel_length() const;
    void set_selection(int start, int length);
    QString selected_text() const;
    // Replaces the selection (or inserts at the caret when nothing is selected).
    void replace_selection(const QString& t);
};

}  // namespace editor
