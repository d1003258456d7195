/*
 * Holds one interval question for the whole process and applies its answer to a timer. set_asker
 * stores the callback that settime calls, so replacing it affects every refresh_timer.
 */
#include "shell/refresh_timer.h"

namespace shell {

namespace {
refresh_timer::Asker& asker() {
    static refresh_timer::Asker a;
    return a;
}
}  // namespace

refresh_timer::refresh_timer(QObject* parent) : ui::Timer(parent, 0) { setObjectName(QStringLiteral("RTimer")); }

void refresh_timer::set_asker(Asker a) { asker() = std::move(a); }

void refresh_timer::settime() {
    const int old_ms = interval();
    const double present_s = old_ms / 1000.0;
    // Off while the question is open; the old interval returns if no usable answer comes.
    set_interval(0);
    std::optional<double> answer;
    if (asker()) answer = asker()(mininterval, maxinterval, present_s);
    if (!answer || *answer < 0) {
        set_interval(old_ms);
        return;
    }
    if (*answer == 0) {
        set_interval(0);  // stopped; a later interval starts a fresh countdown
        return;
    }
    // The fraction of a millisecond is cut: 2.5 s gives 2500.
    set_interval(static_cast<int>(*answer * 1000));
}

}  // namespace shell
