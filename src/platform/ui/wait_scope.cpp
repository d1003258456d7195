#include "ui/wait_scope.h"

#include "ui/prompts.h"

namespace ui {

// Passes everything on to the prompts in force before, noting whether an
// untimed wait message is up.
class WaitWatch : public Prompts {
public:
    explicit WaitWatch(std::shared_ptr<Prompts> outer) : outer_(std::move(outer)) {}

    Answer message(const Message& m) override { return outer_->message(m); }
    void wait(const QString& text, double timeout_s) override {
        outer_->wait(text, timeout_s);
        up_ = timeout_s <= 0;
    }
    void wait_clear() override {
        outer_->wait_clear();
        up_ = false;
    }
    void status(const QString& text) override { outer_->status(text); }
    void status_visible(bool on) override { outer_->status_visible(on); }
    void run_modal(QWidget* w) override { outer_->run_modal(w); }

    bool up() const { return up_; }

private:
    std::shared_ptr<Prompts> outer_;
    bool up_ = false;
};

WaitScope::WaitScope() : outer_(current_prompts()), watch_(std::make_shared<WaitWatch>(outer_)) { set_prompts(watch_); }

WaitScope::~WaitScope() {
    // Only our own watch is taken off; prompts installed meanwhile stay.
    if (current_prompts() != watch_) return;
    set_prompts(outer_);
    if (watch_->up()) outer_->wait_clear();
}

}  // namespace ui
