#pragma once
// The one source of the current date and time, so tests can fix it.

#include <QDateTime>
#include <memory>

namespace core {

class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
};

class FixedClock : public Clock {
public:
    explicit FixedClock(QDateTime t) : t_(std::move(t)) {}
    QDateTime now() const override { return t_; }
    void set(QDateTime t) { t_ = std::move(t); }

private:
    QDateTime t_;
};

void set_clock(std::shared_ptr<Clock> c);  // nullptr: the system clock
QDateTime now();
QDate today();
double seconds();  // since midnight, with milliseconds

}  // namespace core
