#pragma once
// aedtbox: an edit box with the framework's key rules. While mode_keypress is
// on, an apostrophe is typed as a double quote (so typed text cannot end a
// quoted literal) and Enter moves the focus on as Tab does instead of
// breaking the line. oldvalue keeps the text the box held when it got the focus.

#include <QPlainTextEdit>

namespace shell {

class aedtbox : public QPlainTextEdit {
    Q_OBJECT
    Q_PROPERTY(bool mode_keypress MEMBER mode_keypress)
    Q_PROPERTY(QString oldvalue MEMBER oldvalue)
    Q_PROPERTY(QString Value READ toPlainText WRITE setPlainText)
    Q_PROPERTY(int lock_pos MEMBER lock_pos)
    Q_PROPERTY(int lock_size MEMBER lock_size)
public:
    explicit aedtbox(QWidget* parent = nullptr);

    bool mode_keypress = true;
    QString oldvalue;
    int lock_pos = 0;
    int lock_size = 0;

protected:
    void focusInEvent(QFocusEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
};

}  // namespace shell
