#pragma once
// The verdict every benchmark gives: both sides' results printed, the run
// failing (main's exit status) when the peer reached another result, and the
// ratio of the two sides taken within each run, never across runs.

#include <QString>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace bench_check {

inline bool& differed() {
    static bool d = false;
    return d;
}

// Prints both results; a peer that reached another result fails the run.
inline bool same(const QString& what, const QString& ours, const QString& peer) {
    const bool equal = ours == peer;
    std::printf("%s: ours %s, peer %s%s\n", qPrintable(what), qPrintable(ours), qPrintable(peer),
                equal ? "" : "  <- DIFFERENT");
    if (!equal) differed() = true;
    return equal;
}
inline bool same(const QString& what, long long ours, long long peer) {
    return same(what, QString::number(ours), QString::number(peer));
}

// A result of ours that is wrong on its own (rows lost) fails the run too.
inline void fail(const QString& why) {
    std::printf("%s  <- FAILED\n", qPrintable(why));
    differed() = true;
}

// main's exit status: 1 when any result differed.
inline int verdict(const char* program) {
    if (!differed()) return 0;
    std::fprintf(stderr, "%s: the peer reached another result than ours, or ours was wrong (see above)\n", program);
    return 1;
}

// Lowest and highest of a list of figures.
struct Range {
    double lo = 0, hi = 0;
    bool empty = true;
    void add(double v) {
        lo = empty ? v : std::min(lo, v);
        hi = empty ? v : std::max(hi, v);
        empty = false;
    }
};
inline Range range(const std::vector<double>& v) {
    Range r;
    for (double x : v) r.add(x);
    return r;
}

// a[i] / b[i] for each run i that both sides made, as a range.
inline Range ratios(const std::vector<double>& a, const std::vector<double>& b) {
    Range r;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        if (b[i] > 0) r.add(a[i] / b[i]);
    return r;
}

}  // namespace bench_check
