#pragma once
// refresh_timer: the refresh timer every base form carries (RTimer). It starts
// off (interval 0); settime lets the user give it an interval between
// mininterval and maxinterval seconds. Its firing does nothing in this class.

#include "ui/timer.h"

#include <functional>
#include <optional>

namespace shell {

class refresh_timer : public ui::Timer {
    Q_OBJECT
    Q_PROPERTY(int mininterval MEMBER mininterval)
    Q_PROPERTY(int maxinterval MEMBER maxinterval)
public:
    explicit refresh_timer(QObject* parent = nullptr);

    int mininterval = 5;  // seconds
    int maxinterval = 100;  // seconds

    // Asks the new interval in seconds: negative keeps the old one, 0 stops
    // the timer, above 0 sets it. An empty answer keeps the old interval.
    Q_INVOKABLE void settime();

    // The interval question (min, max, present seconds); none is built yet,
    // so without one settime keeps the interval.
    using Asker = std::function<std::optional<double>(int min_s, int max_s, double present_s)>;
    static void set_asker(Asker asker);
};

}  // namespace shell
