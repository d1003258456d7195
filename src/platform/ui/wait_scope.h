#pragma once
// A wait message shown by long work must not outlive the work. While a
// WaitScope lives, the wait messages shown through ui::prompts() are watched;
// when it ends (the work done, failed, or stopped with Esc) a wait message
// that is still up and does not close by itself is cleared. A timed notice
// (a closing message with its seconds) stays its time.

#include <memory>

namespace ui {

class Prompts;
class WaitWatch;

class WaitScope {
public:
    WaitScope();
    ~WaitScope();
    WaitScope(const WaitScope&) = delete;
    WaitScope& operator=(const WaitScope&) = delete;

private:
    std::shared_ptr<Prompts> outer_;
    std::shared_ptr<WaitWatch> watch_;
};

}  // namespace ui
