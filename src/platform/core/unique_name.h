#pragma once
#include <QString>
#include <cstdint>

namespace core {

// "_" and nine characters of [0-9A-Z]: unique in the process, and unlikely to
// collide with other processes on other workstations (time, process and host
// are mixed into the starting point).
QString unique_name();
// "_" and eight characters, for names that must stay short.
QString unique_name8();
// Tests fix the sequence.
void seed_unique_names(std::uint64_t seed);

}  // namespace core
