/*
 * Makes names by stepping through all numbers of a fixed space in a scattered order and writing
 * each in base 36. Both name lengths draw from one atomic counter and one seed, so threads get
 * different counter values without a lock.
 */
#include "core/unique_name.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <atomic>
#include <unistd.h>

namespace core {

namespace {
constexpr std::uint64_t k_space9 = 101559956668416ULL;  // 36^9
constexpr std::uint64_t k_space8 = 2821109907456ULL;  // 36^8
// Odd and not a multiple of 3, so it is coprime with 36^n: stepping by it
// visits every name of the space once before any repeats.
constexpr std::uint64_t k_step = 0x9E3779B97F4A7C15ULL % k_space8 | 1;

std::uint64_t initial_seed() {
    std::uint64_t s = static_cast<std::uint64_t>(QDateTime::currentMSecsSinceEpoch());
    s ^= static_cast<std::uint64_t>(::getpid()) << 40;
    s ^= QRandomGenerator::system()->generate64();
    return s;
}

std::atomic<std::uint64_t> g_seed{initial_seed()};
std::atomic<std::uint64_t> g_counter{0};

QString encode(std::uint64_t v, int digits) {
    static const char k_digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    QString s(digits + 1, QLatin1Char('_'));
    // Filled from the last digit back, leading zeros kept: 37 with 8 digits gives "_00000011".
    for (int i = digits; i >= 1; --i) {
        s[i] = QLatin1Char(k_digits[v % 36]);
        v /= 36;
    }
    return s;
}

std::uint64_t step_mod(std::uint64_t space) {
    std::uint64_t step = k_step % space;
    // Made odd first; adding 2 then keeps it odd while leaving the multiples of 3.
    if (step % 2 == 0) ++step;
    while (step % 3 == 0) step += 2;
    return step;
}

std::uint64_t next(std::uint64_t space) {
    std::uint64_t n = g_counter.fetch_add(1);
    static const std::uint64_t step9 = step_mod(k_space9);
    static const std::uint64_t step8 = step_mod(k_space8);
    std::uint64_t step = space == k_space9 ? step9 : step8;
    // The product can pass 64 bits, and a wrapped product would break the one-to-one mapping from
    // counter to name.
    unsigned __int128 v = static_cast<unsigned __int128>(n % space) * step + g_seed.load() % space;
    return static_cast<std::uint64_t>(v % space);
}
}  // namespace

QString unique_name() { return encode(next(k_space9), 9); }
QString unique_name8() { return encode(next(k_space8), 8); }

// Restarts the counter too, so the same seed gives the same names again, including ones already
// handed out.
void seed_unique_names(std::uint64_t seed) {
    g_seed = seed;
    g_counter = 0;
}

}  // namespace core
