#pragma once
// RMOK2: a notice that closes itself 500 ms after it opened. Its window is
// named RMOK, like the notice window's. Arguments: text, caption.

#include "shell/message_window.h"
#include "ui/timer.h"

namespace shell {

class RMOK2 : public MessageWindow {
    Q_OBJECT
public:
    RMOK2();
    ui::Timer* timer() const { return timer_; }

protected:
    bool Init(const std::vector<core::Value>& args) override;
    void showEvent(QShowEvent* e) override;

private:
    ui::Timer* timer_;
};

}  // namespace shell
