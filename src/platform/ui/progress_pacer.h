#pragma once
// Paces what a long pass shows (the wait text, the status line): the first
// showing at once, then at most one every 100 ms, and the last one when it
// was held back. Showing every row would cost more than the row itself.

#include "core/cancel.h"

#include <QElapsedTimer>

namespace ui {

class ProgressPacer {
public:
    static constexpr int interval_ms = 100;

    // True when a showing is due now; the caller shows, the pacer counts it shown.
    bool due() {
        if (!shown_ || timer_.elapsed() >= interval_ms) {
            shown_ = true;
            held_ = false;
            timer_.start();
            return true;
        }
        held_ = true;
        return false;
    }
    // True when the last due() held a showing back.
    bool held() const { return held_; }

    // One step of the pass: shows when due, then lets Esc stop the pass
    // (core::poll_cancel throws core::Abandon when the user asks to stop).
    template <class Show>
    void step(Show&& show) {
        if (due()) show();
        core::poll_cancel();
    }
    // The end of the pass: the showing that was held back.
    template <class Show>
    void finish(Show&& show) {
        if (held_) show();
        held_ = false;
    }

private:
    QElapsedTimer timer_;
    bool shown_ = false, held_ = false;
};

}  // namespace ui
