#pragma once
// The chunked parallel scan every native statement runs over the stored
// records, with its progress and Esc. Internal to sql_native.cpp.

#include "core/cancel.h"
#include "tables/row_scan.h"
#include "tables/sql_run.h"

#include <QByteArray>

#include <algorithm>
#include <atomic>
#include <vector>

namespace tables::sql::exec::native {

// The records of `u` cut into chunks scanned on the workers; worker 0 (the
// calling thread) reports progress and lets Esc stop the scan.
template <class Fn, class Done>
void scan_chunks(Run& r, const TableUse& u, qint64 count, qint64 per, const Spans* spans, Fn&& fn, Done&& chunk_done) {
    const DbfFile& file = u.cursor->file();
    const qint64 chunks = (count + per - 1) / per;
    const bool hide_deleted = r.settings().deleted;
    std::atomic<qint64> done{0};
    std::atomic<bool> stop{false};
    const int threads = int(std::clamp<qint64>(chunks, 1, scan_threads()));
    std::vector<QByteArray> bufs(static_cast<size_t>(threads));
    for_each_chunk(
        chunks, threads,
        [&](qint64 chunk, int worker) {
            const qint64 first = chunk * per + 1, n = std::min(per, count - chunk * per);
            QByteArray& buf = bufs[size_t(worker)];
            if (buf.size() < n * file.record_length()) buf.resize(qsizetype(n * file.record_length()));
            const qint64 got = fill_block(file, first, n, spans, buf.data());
            for (qint64 k = 0; k < got; ++k) {
                const char* rec = buf.constData() + k * file.record_length();
                if (hide_deleted && rec[0] == '*') continue;
                fn(chunk, worker, first + k, rec);
            }
            chunk_done(chunk);
            done += n;
            if (worker == 0) {
                try {
                    if (r.progress)
                        r.progress(done.load(), count, u.cursor->alias());
                    else if (const RowProgressFn* f = row_progress())
                        (*f)(u.cursor->alias(), done.load(), count);
                    core::poll_cancel();
                } catch (...) {
                    stop = true;
                    throw;
                }
            }
        },
        &stop);
}

}  // namespace tables::sql::exec::native
