/*
 * Runs a handler whenever a QTimer elapses; the setters go through sync(), which restarts the full
 * interval, or stops the timer when it is disabled or the interval is not positive.
 */
#include "ui/timer.h"

#include "ui/guard.h"

namespace ui {

Timer::Timer(QObject* parent, int interval_ms, std::function<void()> on_timer)
    : QObject(parent), interval_(interval_ms), on_timer_(std::move(on_timer)) {
    connect(&timer_, &QTimer::timeout, this, &Timer::fire);
    sync();
}

void Timer::set_interval(int ms) {
    interval_ = ms;
    sync();
}

void Timer::set_enabled(bool on) {
    enabled_ = on;
    sync();
}

void Timer::sync() {
    if (enabled_ && interval_ > 0)
        timer_.start(interval_);
    else
        timer_.stop();
}

void Timer::fire() {
    if (on_timer_) guarded(on_timer_);
}

}  // namespace ui
