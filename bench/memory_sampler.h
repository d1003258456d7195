#pragma once
// The highest resident memory of the process while a step runs: anonymous
// (the program's own) and file-backed (mapped table pages), sampled every
// few milliseconds on a thread of its own.

#include "import_bench.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace bench {

struct MemorySampler {
    std::atomic<bool> stop{false};
    std::atomic<double> anon{0}, file{0};
    std::thread t;
    MemorySampler() {
        t = std::thread([this] {
            while (!stop.load()) {
                take();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }
    ~MemorySampler() {
        stop = true;
        t.join();
    }
    void take() {
        const double a = import_bench::status_mb("RssAnon"), f = import_bench::status_mb("RssFile");
        if (a > anon.load()) anon = a;
        if (f > file.load()) file = f;
    }
    // The highest anonymous memory since reset().
    double peak() {
        take();
        return anon.load();
    }
    void reset() {
        anon = 0;
        file = 0;
        take();
    }
};

}  // namespace bench
