#pragma once
// Prompts for tests: every box, wait message, status text and modal window is
// recorded; questions are answered from a script. A question or modal window
// the script does not expect is reported through the failure callback and
// answered with the negative button, so a test never hangs.

#include "ui/prompts.h"

#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <vector>

namespace ui {

class ScriptedPrompts : public Prompts {
public:
    struct Record {
        enum Kind { Box, Wait, WaitClear, Status, StatusVisible, Modal } kind;
        QString text;
        QString title;
        Message message;  // for Box
        Answer answer = Answer::Ok;
    };
    using Failure = std::function<void(const QString& what)>;
    using ModalDriver = std::function<void(QWidget*)>;

    explicit ScriptedPrompts(Failure on_failure = {});

    // The next question whose title equals match or whose text contains it gets answer.
    void expect(const QString& match, Answer answer);
    // The next modal window whose window name, class or caption equals match is handed to
    // driver while it is open; the driver closes it (a press, a key, its timer).
    void expect_modal(const QString& match, ModalDriver driver);

    Answer message(const Message& m) override;
    void wait(const QString& text, double timeout_s = 0) override;
    void wait_clear() override;
    void status(const QString& text) override;
    void status_visible(bool on) override;
    void run_modal(QWidget* w) override;

    const std::vector<Record>& records() const { return records_; }
    std::vector<Record> boxes() const;  // Box records only
    QString last_status() const { return status_; }
    QString current_wait() const { return wait_; }  // "" when cleared
    bool all_answered() const { return script_.empty(); }
    QStringList failures() const { return failures_; }
    void clear_records() { records_.clear(); }

private:
    struct Step {
        QString match;
        bool modal = false;
        Answer answer = Answer::Ok;
        ModalDriver driver;
    };
    void fail(const QString& what);

    Failure on_failure_;
    std::deque<Step> script_;
    std::vector<Record> records_;
    QStringList failures_;
    QString status_, wait_;
};

}  // namespace ui
