// What the scan workers free goes back to the system once the memory is
// given back, also after a large block freed raised the allocator's sliding
// thresholds (as a grouping's or a result's buffers do), and also when a few
// blocks stay in use between the freed ones.
#include "core/memory.h"
#include "tables/row_scan.h"

#include <QFile>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

long anon_kb() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& l : f.readAll().split('\n'))
        if (l.startsWith("RssAnon:")) return l.mid(8).trimmed().split(' ').value(0).toLong();
    return -1;
}

}  // namespace

#if defined(__GLIBC__)
TEST(ScanMemory, WhatTheWorkersFreedGoesBack) {
    {
        std::vector<char> big(size_t(24) << 20);
        std::memset(big.data(), 1, big.size());
    }
    // Every block freed (their space ends the workers' arenas), and one in 64 kept.
    for (int keep_every : {0, 64}) {
        const long before = anon_kb();
        ASSERT_GT(before, 0);
        constexpr int threads = 8, blocks = 24 * 1024, block = 1024;  // 24 MB a worker
        std::vector<std::vector<std::unique_ptr<char[]>>> kept(threads);
        tables::for_each_chunk(threads, threads, [&](qint64, int w) {
            std::vector<char*> made;
            made.reserve(blocks);
            for (int i = 0; i < blocks; ++i) {
                char* p = new char[block];
                std::memset(p, 1, block);
                made.push_back(p);
            }
            for (int i = 0; i < blocks; ++i)
                if (keep_every && i % keep_every == 0)
                    kept[size_t(w)].emplace_back(made[size_t(i)]);
                else
                    delete[] made[size_t(i)];
        });
        core::give_back_free_memory();
        const long after = anon_kb();
        // 192 MB made, at most 3 MB of it still in use.
        EXPECT_LT(after - before, 32 * 1024)
            << "one in " << keep_every << " kept: resident before " << before << " kB, after " << after << " kB";
    }
}
#endif
