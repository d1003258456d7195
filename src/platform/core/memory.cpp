#include "core/memory.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <mutex>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace core {

namespace {
std::atomic<bool> g_pending{false};
}  // namespace

void fix_allocator_thresholds() {
#if defined(__GLIBC__)
    static std::once_flag once;
    std::call_once(once, [] {
        // Blocks from 32 MB up are mapped on their own (the highest the sliding
        // threshold reaches); an arena gives back what is free at its end
        // beyond 8 MB.
        mallopt(M_MMAP_THRESHOLD, 32 << 20);
        mallopt(M_TRIM_THRESHOLD, 8 << 20);
    });
#endif
}

void give_back_free_memory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

void give_back_free_memory_soon() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) {
        give_back_free_memory();
        return;
    }
    if (g_pending.exchange(true)) return;  // one pass for the whole step
    QTimer::singleShot(0, app, [] {
        g_pending = false;
        give_back_free_memory();
    });
}

}  // namespace core
