#pragma once
// EditBox: the cell editors' large edit box (Text2). Its text is the stored
// value: each line break is read and written as the value holds it (CR
// alone, CR LF or LF), never as Qt's paragraph separator. Tab inserts a TAB,
// Enter a CR. Ctrl+S and Ctrl+Z reach the window before the box's own undo;
// every change that is not the window's own refill is reported as an edit.
// Positions (caret, selection) count each line break as one character.

#include <QPlainTextEdit>
#include <QString>

namespace editor {

class EditBox : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit EditBox(QWidget* parent = nullptr);

    QString text() const;
    // Sets the text without reporting an edit (the window's own refills).
    void set_text(const QString& t);

    // Selection: start (0-based), length and text.
    int sel_start() const;
    int sel_length() const;
    void set_selection(int start, int length);
    QString selected_text() const;
    // Replaces the selection (or inserts at the caret when nothing is selected).
    void replace_selection(const QString& t);

    // For a number: a typed "." or "," becomes this separator (none: typed as is).
    QChar decimal_point;

signals:
    void key_typed();  // any key pressed in the box
    void control_key(int code);  // Ctrl with S (83) or Z (90), taken from the box
    void edited();  // the text changed by the user or a tool
    void menu_requested(const QPoint& global);  // right button over the box

protected:
    void keyPressEvent(QKeyEvent* e) override;
    bool event(QEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    bool refilling_ = false;
};

}  // namespace editor
