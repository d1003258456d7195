/*
 * Shows messages, wait notices and status text through Qt widgets. A message runs a modal box
 * inside a ModalScope and turns the box's result into an Answer, while wait notices share one
 * borderless label that is made on first use and then reused. The label hides by its timer when a
 * timeout was given, otherwise through a NoticeCloser that filters the application's events.
 * Status text goes to the frame and is dropped while there is none.
 */
#include "ui/desktop_prompts.h"

#include "core/error.h"
#include "ui/frame.h"
#include "ui/guard.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

namespace ui {

namespace {

// Hides a notice shown without a timeout at the next key press or mouse
// click anywhere in the program; the event itself goes on to its target.
class NoticeCloser : public QObject {
public:
    // As a child of the label the closer dies with it, so notice_ can be a plain pointer. The
    // object name is what closer_of searches by.
    explicit NoticeCloser(QLabel* notice) : QObject(notice), notice_(notice) {
        setObjectName(QStringLiteral("notice_closer"));
    }
    // armed_ keeps the filter installed at most once, however many untimed notices follow one
    // another.
    void arm() {
        if (!armed_) qApp->installEventFilter(this);
        armed_ = true;
    }
    void disarm() {
        if (armed_) qApp->removeEventFilter(this);
        armed_ = false;
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        switch (e->type()) {
            case QEvent::KeyPress:
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick:
            case QEvent::NonClientAreaMouseButtonPress:
                // Disarmed before hiding, so one key or click ends the watch; the next untimed
                // notice arms it again.
                disarm();
                notice_->hide();
                break;
            default: break;
        }
        return false;
    }

private:
    QLabel* notice_;
    bool armed_ = false;
};

// NoticeCloser has no meta-object of its own, so the search asks for a plain QObject by name. The
// cast holds only while no other direct child of the label bears that name.
NoticeCloser* closer_of(QLabel* notice) {
    return static_cast<NoticeCloser*>(
        notice->findChild<QObject*>(QStringLiteral("notice_closer"), Qt::FindDirectChildrenOnly));
}

}  // namespace

DesktopPrompts::DesktopPrompts() = default;

DesktopPrompts::~DesktopPrompts() {
    // The timer and the closer are children of the label and go with it.
    if (wait_) wait_->deleteLater();
}

Answer DesktopPrompts::message(const Message& m) {
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(m.title);
    box.setText(display_text(m.text));
    switch (m.icon) {
        case Icon::Stop: box.setIcon(QMessageBox::Critical); break;
        case Icon::Exclamation: box.setIcon(QMessageBox::Warning); break;
        case Icon::Information: box.setIcon(QMessageBox::Information); break;
        case Icon::Question: box.setIcon(QMessageBox::Question); break;
        case Icon::None: break;
    }
    struct B {
        QMessageBox::StandardButton button;
        Answer answer;
        const char* text;
    };
    std::vector<B> set;
    switch (m.buttons) {
        case Buttons::Ok: set = {{QMessageBox::Ok, Answer::Ok, "ОК"}}; break;
        case Buttons::YesNo: set = {{QMessageBox::Yes, Answer::Yes, "Да"}, {QMessageBox::No, Answer::No, "Нет"}}; break;
        case Buttons::OkCancel:
            set = {{QMessageBox::Ok, Answer::Ok, "ОК"}, {QMessageBox::Cancel, Answer::Cancel, "Отмена"}};
            break;
        case Buttons::YesNoCancel:
            set = {{QMessageBox::Yes, Answer::Yes, "Да"},
                   {QMessageBox::No, Answer::No, "Нет"},
                   {QMessageBox::Cancel, Answer::Cancel, "Отмена"}};
            break;
        case Buttons::RetryCancel:
            set = {{QMessageBox::Retry, Answer::Retry, "Повтор"}, {QMessageBox::Cancel, Answer::Cancel, "Отмена"}};
            break;
    }
    for (size_t i = 0; i < set.size(); ++i) {
        QPushButton* b = box.addButton(set[i].button);
        b->setText(QString::fromUtf8(set[i].text));
        // default_button counts from 1: with YesNoCancel, 2 makes "Нет" the default. A number
        // outside the set leaves the choice to Qt.
        if (static_cast<int>(i) + 1 == m.default_button) box.setDefaultButton(b);
    }
    bool timed_out = false;
    if (m.timeout_ms > 0) {
        // The box is the context object, so a call still pending is dropped when the box is
        // destroyed.
        QTimer::singleShot(m.timeout_ms, &box, [&] {
            timed_out = true;
            // done needs some result code; timed_out is tested before the code, so this Cancel is
            // not reported as the user's answer.
            box.done(QMessageBox::Cancel);
        });
    }
    int r = 0;
    bool abandoned = false;
    {
        // An action abandoned while the box is up closes it and goes on past it.
        ModalScope scope(&box);
        scope.set_quit([&box] { box.reject(); });
        r = box.exec();
        // Read while the scope still exists; the throw waits until the scope has ended.
        abandoned = scope.abandoned();
    }
    if (abandoned) throw core::Abandon{};
    if (timed_out) return Answer::TimedOut;
    for (const B& b : set) {
        if (r == b.button) return b.answer;
    }
    // Closed by Esc or the close box: the escape answer of the set.
    return m.buttons == Buttons::Ok ? Answer::Ok : (m.buttons == Buttons::YesNo ? Answer::No : Answer::Cancel);
}

void DesktopPrompts::wait(const QString& text, double timeout_s) {
    if (!wait_) {
        wait_ = new QLabel;
        wait_->setObjectName(QStringLiteral("wait_window"));
        wait_->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        // The notice must not take activation from the window the user is typing in.
        wait_->setAttribute(Qt::WA_ShowWithoutActivating);
        wait_->setMargin(8);
        wait_->setStyleSheet(QStringLiteral("QLabel { background: #ffffe1; border: 1px solid #808080; }"));
        // Owned by the label, so the timer lives as long as wait_ does, and both are made anew
        // together if the label was deleted.
        wait_timer_ = new QTimer(wait_);
        wait_timer_->setSingleShot(true);
        QObject::connect(wait_timer_, &QTimer::timeout, wait_, &QWidget::hide);
        new NoticeCloser(wait_);
    }
    wait_->setText(display_text(text));
    wait_->adjustSize();
    QRect area;
    if (Frame* f = frame(); f && f->isVisible())
        area = f->geometry();
    else if (QScreen* s = QApplication::primaryScreen())
        area = s->availableGeometry();
    // The label was sized above because its width enters here: with a right edge of 1919 and a
    // width of 200, x is 1919 - 200 - 16 = 1703.
    wait_->move(area.right() - wait_->width() - 16, area.top() + 48);
    wait_->show();
    wait_->raise();
    // Each branch switches off the other's way of hiding, since the same label may have been shown
    // the other way before. A timeout of 1.5 seconds starts the timer with 1500 ms.
    if (timeout_s > 0) {
        closer_of(wait_)->disarm();
        wait_timer_->start(static_cast<int>(timeout_s * 1000));
    } else {
        wait_timer_->stop();
        closer_of(wait_)->arm();
    }
    // Painted at once, because the caller may go on working without returning to the event loop.
    wait_->repaint();
}

void DesktopPrompts::wait_clear() {
    if (!wait_) return;
    closer_of(wait_)->disarm();
    wait_->hide();
}

void DesktopPrompts::status(const QString& text) {
    if (Frame* f = frame()) f->set_status_text(text);
}

void DesktopPrompts::status_visible(bool on) {
    if (Frame* f = frame()) f->set_status_visible(on);
}

void DesktopPrompts::run_modal(QWidget* w) { exec_modal(w); }

}  // namespace ui
