#pragma once
// The application frame: main window with the MDI area, the status line and
// the (empty) menu bar. Its close box can be switched off; the message
// windows keep and restore that state.

#include <QMainWindow>
#include <QPointer>

class QMdiArea;
class QMdiSubWindow;

namespace ui {

class Form;

class Frame : public QMainWindow {
    Q_OBJECT
public:
    explicit Frame(QWidget* parent = nullptr);
    ~Frame() override;

    QMdiArea* mdi() const { return mdi_; }

    bool closable() const { return closable_; }
    void set_closable(bool on) { closable_ = on; }

    void set_status_text(const QString& text);
    QString status_text() const;
    void set_status_visible(bool on);

    Form* active_form() const;  // the form of the active MDI child
    void forget(Form* f);  // the window is going away

protected:
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void on_sub_window_activated(QMdiSubWindow* w);

    QMdiArea* mdi_;
    bool closable_ = true;
    Form* active_ = nullptr;  // cleared by forget()
};

// The frame of the program (null before it exists, e.g. in most tests).
Frame* frame();

// Moves a window of the area back wholly inside it, as far as it fits.
void keep_in_area(QMdiArea* area, QMdiSubWindow* sub);

// Raises the area's windows kept on top (ui::Form::kept_on_top) above the
// others, keeping their order among themselves.
void raise_kept_on_top(QMdiArea* area);
// Moves a new window of the area, as little as it can, to where no window
// kept on top covers it and it lies wholly inside the area; where there is no
// such place it stays where it is.
void place_clear_of_kept_on_top(QMdiArea* area, QMdiSubWindow* sub);

// Keeps the frame not closable while it lives, then restores the earlier state.
class FrameCloseLock {
public:
    FrameCloseLock();
    ~FrameCloseLock();
    FrameCloseLock(const FrameCloseLock&) = delete;
    FrameCloseLock& operator=(const FrameCloseLock&) = delete;

private:
    QPointer<Frame> frame_;
    bool saved_ = true;
};

// Whether file dialogs ask before they overwrite a file (the start program turns it off).
void set_overwrite_confirmation(bool on);
bool overwrite_confirmation();

}  // namespace ui
