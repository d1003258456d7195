#pragma once
// Runs fn with Esc pressed from the start; the n-th poll of it stops the
// work (earlier polls go on), so a test stops a pass part-way through.

#include "core/cancel.h"
#include "core/error.h"

#include <functional>

namespace test_support {

// Returns true when the work was stopped.
inline bool stopped_at_poll(int n, const std::function<void()>& fn) {
    core::EscInterrupts on;
    int polls = 0;
    core::request_cancel();
    core::set_cancel_handler([&] {
        if (++polls >= n) return true;
        core::request_cancel();
        return false;
    });
    bool stopped = false;
    try {
        fn();
    } catch (const core::Abandon&) {
        stopped = true;
    }
    core::set_cancel_handler({});
    core::clear_cancel();
    return stopped;
}

}  // namespace test_support
