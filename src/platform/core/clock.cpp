/*
 * Derives the date and the seconds since midnight from now(), so an installed clock governs them
 * together.
 */
#include "core/clock.h"

namespace core {

namespace {
std::shared_ptr<Clock> g_clock;
}

void set_clock(std::shared_ptr<Clock> c) { g_clock = std::move(c); }

QDateTime now() { return g_clock ? g_clock->now() : QDateTime::currentDateTime(); }

QDate today() { return now().date(); }

double seconds() { return now().time().msecsSinceStartOfDay() / 1000.0; }

}  // namespace core
