#pragma once
// A timer as windows use it: Interval in ms (0 is off), Enabled and the Timer
// event. fire() runs the event at once, as the timer would (tests).

#include <QObject>
#include <QTimer>
#include <functional>

namespace ui {

class Timer : public QObject {
    Q_OBJECT
    Q_PROPERTY(int Interval READ interval WRITE set_interval)
    Q_PROPERTY(bool Enabled READ enabled WRITE set_enabled)
public:
    explicit Timer(QObject* parent = nullptr, int interval_ms = 0, std::function<void()> on_timer = {});

    int interval() const { return interval_; }
    void set_interval(int ms);
    bool enabled() const { return enabled_; }
    void set_enabled(bool on);
    bool running() const { return timer_.isActive(); }
    void set_handler(std::function<void()> on_timer) { on_timer_ = std::move(on_timer); }

    void fire();

private:
    void sync();

    QTimer timer_;
    int interval_ = 0;
    bool enabled_ = true;
    std::function<void()> on_timer_;
};

}  // namespace ui
