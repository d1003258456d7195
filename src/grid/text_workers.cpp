#include "grid/text_workers.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <memory>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace grid::text_workers {

namespace {

// Invariant: threads is empty or holds count() running threads; stopping is
// set only while they are being joined.
struct Pool {
    std::mutex m;
    std::condition_variable wake;
    std::deque<std::function<void()>> jobs;
    std::vector<std::thread> threads;
    bool stopping = false;

    void run() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(m);
                wake.wait(lock, [this] { return stopping || !jobs.empty(); });
                if (stopping) return;
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            job();
        }
    }
};

Pool& pool() {
    static Pool p;
    return p;
}

// Called as the application object goes, before its fonts do: a thread's
// fonts are freed as it ends. Jobs not begun are dropped; their owners have
// gone with the windows.
void stop() {
    Pool& p = pool();
    {
        std::lock_guard lock(p.m);
        p.stopping = true;
        p.jobs.clear();
    }
    p.wake.notify_all();
    for (std::thread& t : p.threads) t.join();
    std::lock_guard lock(p.m);
    p.threads.clear();
    p.stopping = false;
}

}  // namespace

int count() {
    static const int n = std::clamp(int(std::thread::hardware_concurrency()) - 1, 1, 4);
    return n;
}

void post(std::function<void()> job) {
    Pool& p = pool();
    std::unique_lock lock(p.m);
    if (p.threads.empty()) {
        // Without an application object nothing would stop the threads: the job runs here.
        if (!QCoreApplication::instance()) {
            lock.unlock();
            job();
            return;
        }
        for (int i = 0; i < count(); ++i) p.threads.emplace_back([&p] { p.run(); });
        qAddPostRoutine(stop);
    }
    p.jobs.push_back(std::move(job));
    lock.unlock();
    p.wake.notify_one();
}

void on_each(const std::function<void()>& job) {
    // Each job waits for the others to have begun, so no thread takes two.
    struct Gate {
        std::mutex m;
        std::condition_variable all_in;
        int in = 0;
    };
    auto gate = std::make_shared<Gate>();
    const int n = count();
    for (int i = 0; i < n; ++i)
        post([gate, job, n] {
            job();
            std::unique_lock lock(gate->m);
            if (++gate->in == n) gate->all_in.notify_all();
            gate->all_in.wait_for(lock, std::chrono::milliseconds(200), [&] { return gate->in >= n; });
        });
}

}  // namespace grid::text_workers
