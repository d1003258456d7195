#pragma once
// Every message box, question, wait message, status-line text and modal
// window goes through this interface. The desktop implementation shows them;
// the scripted one (tests) records each and answers from a script.

#include <QString>
#include <memory>

class QWidget;

namespace ui {

enum class Icon { None, Stop, Exclamation, Information, Question };
enum class Buttons { Ok, YesNo, OkCancel, YesNoCancel, RetryCancel };
enum class Answer { Ok, Cancel, Yes, No, Retry, TimedOut };

struct Message {
    QString text;  // lines separated by CR (LF and CR LF are read too)
    QString title;
    Icon icon = Icon::None;
    Buttons buttons = Buttons::Ok;
    int default_button = 1;  // 1, 2 or 3, counted from the left
    int timeout_ms = 0;  // closes itself after that, answering TimedOut
};

class Prompts {
public:
    virtual ~Prompts() = default;

    virtual Answer message(const Message& m) = 0;
    // Wait messages never block. timeout_s 0: until cleared or replaced.
    virtual void wait(const QString& text, double timeout_s = 0) = 0;
    virtual void wait_clear() = 0;
    virtual void status(const QString& text) = 0;
    virtual void status_visible(bool on) = 0;
    // Runs the window modal and returns when it has closed.
    virtual void run_modal(QWidget* w) = 0;

    // Shorthands.
    Answer box(const QString& text, const QString& title = {}, Icon icon = Icon::None, Buttons buttons = Buttons::Ok,
               int default_button = 1) {
        return message(Message{text, title, icon, buttons, default_button, 0});
    }
    bool ask_yes_no(const QString& text, const QString& title = {}, Icon icon = Icon::Question) {
        return box(text, title, icon, Buttons::YesNo) == Answer::Yes;
    }
};

Prompts& prompts();
// The same as a shared pointer (wrappers keep what they wrap).
std::shared_ptr<Prompts> current_prompts();
// Installs an implementation (tests); nullptr brings the desktop one back.
void set_prompts(std::shared_ptr<Prompts> p);

// The message text with CR line breaks as the toolkit wants them.
QString display_text(const QString& text);

}  // namespace ui
