#pragma once
// The common look of the shell's message windows RMYN, RMOK and RMOK2: modal,
// kept on top, the icon online.ico, movable only when MMmovable is 1, the
// text (followed by two CR) in a disabled edit box without scroll bars. While
// one is open the frame cannot be closed; afterwards it is as before.

#include "ui/form.h"
#include "ui/frame.h"

#include <QPoint>
#include <QString>
#include <optional>

class QPlainTextEdit;
class QPushButton;

namespace shell {

class MessageWindow : public ui::Form {
    Q_OBJECT
public:
    MessageWindow(const QString& design_name, Qt::WindowFlags title_flags);

    QPlainTextEdit* edit() const { return edit_; }
    QPushButton* yes_button() const { return yes_; }
    QPushButton* no_button() const { return no_; }
    const QString& shown_text() const { return shown_; }
    bool movable() const;

protected:
    void Load() override;
    void Destroy() override;
    // Sets the text (and the two CR) and answers whether exactly two arguments came.
    void take_text(const std::vector<core::Value>& args);
    // Adds "Да" and "Нет" (RMYN, RMOK); each sets RMYNYes and closes the window.
    void add_answer_buttons();

    void keyPressEvent(QKeyEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void answer(bool yes);

    QPlainTextEdit* edit_;
    QPushButton* yes_ = nullptr;
    QPushButton* no_ = nullptr;
    QString shown_;
    std::optional<ui::FrameCloseLock> lock_;
    std::optional<QPoint> kept_pos_;
    bool restoring_ = false;
};

// The caption of RMOK and RMOK2: the second argument when exactly two came, else NameApp.
QString message_caption(const std::vector<core::Value>& args);

}  // namespace shell
