#pragma once
// The import window's text box: it reports a left click (tabl_str opens the
// file dialog on it) and offers the window's edit shortcut menu on a right
// click.

#include <QLineEdit>

namespace textimport {

class TextBox : public QLineEdit {
    Q_OBJECT
public:
    explicit TextBox(QWidget* parent = nullptr) : QLineEdit(parent) {}
signals:
    void clicked();
    void left();  // the box lost the focus
protected:
    void mousePressEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
};

}  // namespace textimport
