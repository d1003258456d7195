#pragma once
// The state behind a RowSet: the build of the rows in view (on worker
// threads or pumped on the owning thread), the traversal and the record
// reads. Internal to row_set.cpp and row_set_totals.cpp.

#include "tables/row_set.h"

#include "core/cancel.h"
#include "core/error.h"
#include "tables/byte_filter.h"
#include "tables/cursor.h"
#include "tables/row_scan.h"
#include "tables/session.h"

#include <QElapsedTimer>
#include <algorithm>
#include <atomic>
#include <bit>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

namespace tables {

// States of a set and what holds in each:
// - building: rows[0, known) are final; the builder (worker threads, or
//   pump() on the owning thread) appends behind known and then publishes
//   the new count (release), so a reader that sees known sees the rows.
// - complete (done): every traversal position was examined; known is the
//   size. The traversal copy is gone.
// - stopped: cancel() or a record the filter could not evaluate ended the
//   build; rows[0, known) are the rows in view up to there.
// Record numbers ascend with the row in natural order, so row_of searches
// the rows; an ordered set makes a record-to-row index when first asked.

namespace row_bits {

// Membership maps: bit r - 1 stands for record r, so that chunks of 64
// records starting at 1 own whole words.
inline bool has_bit(const std::vector<quint64>& m, qint64 r) { return (m[size_t((r - 1) >> 6)] >> ((r - 1) & 63)) & 1; }
inline void set_bit(std::vector<quint64>& m, qint64 r) { m[size_t((r - 1) >> 6)] |= quint64(1) << ((r - 1) & 63); }

}  // namespace row_bits

struct RowSet::State {
    Cursor& c;
    std::shared_ptr<Table> table;  // keeps the file open for the workers
    const DbfFile& file;
    QString alias;
    Expr filter;  // owner builds
    QString filter_text;
    SessionSettings settings;
    bool hide_deleted = true;
    bool ordered = false;
    bool identity = false;  // natural order, every record: no list kept
    bool workers = false;  // built by worker threads
    bool owner = false;  // built on the owning thread through pump()
    qint64 total = 0;  // traversal positions: records, or the order's entries
    qint64 records = 0;  // record numbers run 1..records
    std::vector<quint32> traversal;  // ordered builds: the order's records, dropped when done
    PendingImages pending;  // worker builds: the pending changes when made

    std::unique_ptr<quint32[]> rows;  // capacity total; pages are touched as rows come
    std::atomic<qint64> known{0};
    std::atomic<qint64> examined{0};
    std::atomic<bool> done{false}, stop{false}, stopped{false}, finished{false};
    std::atomic<quint64> grown{0};
    std::mutex m;  // publishing, error, progress
    std::condition_variable cv;
    QString error;
    std::function<void(qint64, bool)> progress;
    std::function<void()> waiting;  // owner thread, while a member waits
    bool folded = false;  // workers evaluate the filter with its variables as literals
    std::vector<quint64> member;  // ordered worker builds: passing records, by record number
    std::thread builder;
    bool started = false;  // the builder thread was made (or never will be); under m
    qint64 here_last = 0;  // natural worker builds: records 1..here_last examined when the set was made

    // Owner builds: the next traversal position.
    qint64 next = 0;
    // Ordered sets: row + 1 by record number.
    std::vector<quint32> row_index;
    quint64 refreshed = 0, writes_at_start = 0;
    // The last record read by row.
    qint64 cached_recno = -1;
    quint64 cached_content = ~quint64(0);
    QByteArray cached;

    explicit State(Cursor& cur) : c(cur), table(cur.table()), file(cur.file()), alias(cur.alias()) {}

    quint64 content() const { return refreshed + (CursorRows::writes(c) - writes_at_start); }
    qint64 size_now() const { return identity ? total : known.load(std::memory_order_acquire); }
    qint64 recno_of_position(qint64 p) const { return ordered ? qint64(traversal[size_t(p)]) : p + 1; }

    void publish(qint64 n, bool complete) {
        known.store(n, std::memory_order_release);
        ++grown;
        if (progress) progress(n, complete);
        cv.notify_all();
    }
    void fail(const QString& message) {
        std::lock_guard<std::mutex> lock(m);
        if (error.isEmpty()) error = message;
        stopped = true;
        stop = true;
    }

    // ---- owner builds ----

    void examine(int budget_ms, qint64 until_row = -1) {
        if (done || stopped) return;
        if (stop) {
            stopped = true;
            return;
        }
        QElapsedTimer t;
        t.start();
        qint64 k = known.load(std::memory_order_relaxed);
        const qint64 before = k;
        {
            CursorRows::Keep keep(c);
            CursorRows::Reading reading(c);
            while (next < total) {
                const qint64 r = recno_of_position(next);
                bool in = false;
                try {
                    in = CursorRows::visible_at(c, r, hide_deleted, filter);
                } catch (const core::Error& e) {
                    if (next == 0) throw;  // the filter cannot be evaluated at all
                    // A later record: stop there, saying so, rather than skip it.
                    stopped = true;
                    error = e.message();
                    break;
                }
                ++next;
                if (in) rows[size_t(k++)] = quint32(r);
                if ((next & 255) == 0) {
                    if (budget_ms >= 0 && t.elapsed() >= budget_ms) break;
                    if (until_row >= 0 && k > until_row) break;
                }
            }
        }
        examined.store(next, std::memory_order_relaxed);
        if (next >= total && !stopped) {
            done = true;
            traversal = {};
        }
        if (k != before || done) {
            std::lock_guard<std::mutex> lock(m);
            publish(k, done);
        }
    }

    // ---- worker builds ----

    std::vector<Expr> exprs;  // one parsed filter per worker
    Spans spans;  // the bytes of a record the filter reads
    std::vector<std::unique_ptr<RecordView>> views;
    std::unique_ptr<ByteFilter> bytes;  // the filter's text searches on the record bytes, when it is only those

    bool passes(const char* rec, qint64 r, int w) const {
        if (hide_deleted && rec[0] == '*') return false;
        if (exprs.empty()) return true;
        if (bytes) return bytes->test(rec);
        RecordView& v = *views[size_t(w)];
        v.set(rec, r);
        return exprs[size_t(w)].test(&v, &v);
    }

    // ---- totals gathered by the build ----

    // Natural worker builds made for their totals: each kept row's summed
    // fields and null flags are read as the row is found (its page is
    // still at hand), summed per chunk in record order as totals() sums.
    RowSet::Gather gather;
    bool gathering = false;
    std::vector<int> gather_read;  // the summed fields, then the counted ones that may be null
    std::vector<int> gather_nullable;  // positions in gather.counted of those that may be null
    Spans gather_spans;
    std::vector<double> gathered_sums;  // chunk * summed + j
    std::vector<qint64> gathered_counts;  // chunk * gather_read.size() + j
    std::atomic<bool> gather_failed{false};

    void start_gathering() {
        if (gather.fields.empty() && gather.counted.empty()) return;
        if (!workers || owner || !pending.empty()) return;
        for (int fi : gather.fields) {
            if (fi < 0 || fi >= file.field_count()) return;
            const char t = file.field(fi).type;
            if (t != 'N' && t != 'F' && t != 'I' && t != 'Y' && t != 'B') return;
        }
        gather_read = gather.fields;
        std::vector<int> flags_only;
        for (size_t j = 0; j < gather.counted.size(); ++j) {
            const int fi = gather.counted[j];
            if (fi < 0 || fi >= file.field_count()) return;
            if (file.field(fi).null_bit < 0) continue;
            gather_nullable.push_back(int(j));
            gather_read.push_back(fi);
            flags_only.push_back(fi);
        }
        gather_spans = spans_for(file, gather.fields, flags_only);
        gathered_sums.assign(size_t(chunk_count()) * gather.fields.size(), 0.0);
        gathered_counts.assign(size_t(chunk_count()) * gather_read.size(), 0);
        gathering = true;
    }
    // The gathered totals answer for these fields: the build is complete
    // and nothing was written or buffered since it began.
    bool gathered_for(const std::vector<int>& fields, const std::vector<int>& counted) const {
        return gathering && done && !stopped && !gather_failed && refreshed == 0 &&
               CursorRows::writes(c) == writes_at_start && fields == gather.fields && counted == gather.counted &&
               CursorRows::pending(c).empty();
    }

    // Record-number chunks, multiples of 64 records: a small first one so
    // that the first rows come at once.
    static constexpr qint64 first_chunk = 2048, chunk = 16384;
    qint64 chunk_count() const { return records <= first_chunk ? 1 : 1 + (records - first_chunk + chunk - 1) / chunk; }
    qint64 chunk_first(qint64 k) const { return k == 0 ? 1 : first_chunk + (k - 1) * chunk + 1; }
    qint64 chunk_last(qint64 k) const { return std::min(records, k == 0 ? first_chunk : first_chunk + k * chunk); }
    qint64 chunk_of(qint64 r) const { return r <= first_chunk ? 0 : 1 + (r - first_chunk - 1) / chunk; }

    void run() {
        try {
            if (ordered)
                run_ordered();
            else
                run_natural();
        } catch (const core::Error& e) {
            fail(e.message());
        } catch (...) {
            fail(QStringLiteral("Просмотр записей %1 прерван").arg(alias));
        }
        std::lock_guard<std::mutex> lock(m);
        if (!stopped && !stop) {
            done = true;
            traversal = {};
        } else if (!done) {
            stopped = true;
        }
        finished = true;
        publish(known.load(std::memory_order_relaxed), done);
    }

    void run_natural() {
        struct Out {
            std::vector<quint32> rows;
            bool ready = false;
            bool failed = false;
            QString error;
        };
        const qint64 chunks = chunk_count();
        const int threads = int(views.size());
        std::vector<Out> outs(static_cast<size_t>(chunks));
        std::vector<QByteArray> bufs(static_cast<size_t>(threads)), gather_bufs(static_cast<size_t>(threads));
        qint64 published = 0;
        for_each_chunk(
            chunks, threads,
            [&](qint64 k, int w) {
                // The records examined when the set was made are left out.
                const qint64 from = std::max(chunk_first(k), here_last + 1);
                Out o;
                bool cut = false;
                const size_t nf = gather.fields.size(), nk = gather_read.size();
                double* sums = gathering ? gathered_sums.data() + size_t(k) * nf : nullptr;
                qint64* counts = gathering ? gathered_counts.data() + size_t(k) * nk : nullptr;
                const DbfFile::Mapped mapped = gathering ? file.mapped_records() : DbfFile::Mapped{};
                QByteArray& one = gather_bufs[size_t(w)];
                if (gathering && one.size() < file.record_length()) one.resize(file.record_length());
                auto add = [&](qint64 r) {
                    if (gather_failed.load(std::memory_order_relaxed)) return;
                    if (fill_block(file, mapped, r, 1, &gather_spans, one.data()) != 1) {
                        gather_failed = true;  // totals() reads the rows again
                        return;
                    }
                    const char* g = one.constData();
                    for (size_t j = 0; j < nf; ++j) {
                        if (file.is_null(g, gather_read[j])) continue;
                        sums[j] += file.number_at(g, gather_read[j]);
                        ++counts[j];
                    }
                    for (size_t j = nf; j < nk; ++j)
                        if (!file.is_null(g, gather_read[j])) ++counts[j];
                };
                if (from <= chunk_last(k))
                    read_range(
                        file, from, chunk_last(k), pending, bufs[size_t(w)],
                        [&](const char* rec, qint64 r) {
                            if (stop.load(std::memory_order_relaxed)) {
                                cut = true;
                                return false;
                            }
                            try {
                                if (passes(rec, r, w)) {
                                    o.rows.push_back(quint32(r));
                                    if (gathering) add(r);
                                }
                            } catch (const core::Error& e) {
                                o.failed = true;
                                o.error = e.message();
                                return false;
                            }
                            return true;
                        },
                        &spans);
                if (cut) return;  // never published: the rows stop before this chunk
                examined.fetch_add(std::max<qint64>(0, chunk_last(k) - from + 1), std::memory_order_relaxed);
                o.ready = true;
                std::lock_guard<std::mutex> lock(m);
                outs[size_t(k)] = std::move(o);
                qint64 n = known.load(std::memory_order_relaxed);
                const qint64 before = n;
                while (published < chunks && outs[size_t(published)].ready && !stopped) {
                    Out& p = outs[size_t(published)];
                    std::copy(p.rows.begin(), p.rows.end(), rows.get() + n);
                    n += qint64(p.rows.size());
                    if (p.failed) {
                        error = p.error;
                        stopped = true;
                        stop = true;
                    }
                    p = Out();
                    ++published;
                }
                if (n != before) publish(n, false);
            },
            &stop);
    }

    void run_ordered() {
        const int threads = int(views.size());
        // The first rows by direct reads, in order, while the map is made.
        qint64 p = 0, n = 0;
        {
            QByteArray one(file.record_length(), '\0');
            const qint64 limit = std::min<qint64>(total, 4096);
            QString failed;
            while (p < limit && n < 128 && !stop) {
                const qint64 r = traversal[size_t(p)];
                const char* rec = nullptr;
                auto it = pending.find(r);
                if (it != pending.end())
                    rec = it->second.constData();
                else if (file.read_records_concurrently(r, 1, one.data()) == 1)
                    rec = one.constData();
                try {
                    if (rec && passes(rec, r, 0)) rows[size_t(n++)] = quint32(r);
                } catch (const core::Error& e) {
                    failed = e.message();
                    break;
                }
                ++p;
            }
            std::lock_guard<std::mutex> lock(m);
            publish(n, false);
            if (!failed.isEmpty()) {
                error = failed;
                stopped = true;
                stop = true;
                return;
            }
        }
        // Which records pass, in record order over the cores.
        const qint64 chunks = chunk_count();
        member.assign(size_t(records / 64 + 1), 0);
        std::vector<qint64> upto(size_t(chunks), 0);  // per chunk: examined below this record number
        std::vector<QByteArray> bufs(static_cast<size_t>(threads));
        for_each_chunk(
            chunks, threads,
            [&](qint64 k, int w) {
                qint64 reached = chunk_first(k);
                const bool whole = read_range(
                    file, chunk_first(k), chunk_last(k), pending, bufs[size_t(w)],
                    [&](const char* rec, qint64 r) {
                        if (stop.load(std::memory_order_relaxed)) return false;
                        try {
                            if (passes(rec, r, w)) row_bits::set_bit(member, r);
                        } catch (const core::Error& e) {
                            std::lock_guard<std::mutex> lock(m);
                            if (error.isEmpty()) error = e.message();
                            return false;
                        }
                        reached = r + 1;
                        return true;
                    },
                    &spans);
                if (whole) reached = chunk_last(k) + 1;  // records past the file's end are in no row
                upto[size_t(k)] = reached;
                examined.fetch_add(reached - chunk_first(k), std::memory_order_relaxed);
            },
            &stop);
        // The rows in order, up to the first record not examined.
        for (; p < total; ++p) {
            const qint64 r = traversal[size_t(p)];
            if (r < 1 || r > records) continue;
            if (r >= upto[size_t(chunk_of(r))]) break;
            if (row_bits::has_bit(member, r)) rows[size_t(n++)] = quint32(r);
            if ((p & 65535) == 65535) {
                std::lock_guard<std::mutex> lock(m);
                publish(n, false);
            }
        }
        std::lock_guard<std::mutex> lock(m);
        if (p < total) {
            stopped = true;
            stop = true;
        }
        publish(n, false);
    }

    // Natural worker builds: records 1..last on the calling thread; answers their rows.
    qint64 first_block_here(qint64 last) {
        QByteArray buf;
        qint64 n = 0;
        QString failed;
        read_range(
            file, 1, last, pending, buf,
            [&](const char* rec, qint64 r) {
                try {
                    if (passes(rec, r, 0)) rows[size_t(n++)] = quint32(r);
                } catch (const core::Error& e) {
                    failed = e.message();
                    return false;
                }
                return true;
            },
            &spans);
        examined.store(last, std::memory_order_relaxed);
        here_last = last;
        std::lock_guard<std::mutex> lock(m);
        if (!failed.isEmpty()) {
            error = failed;
            stopped = stop = true;
            started = finished = true;  // stopped there: nothing to go on with
        } else if (last >= records) {
            done = true;
            started = finished = true;
        }
        publish(n, done);
        return n;
    }
    void start_builder() {
        std::lock_guard<std::mutex> lock(m);
        if (started) return;
        started = true;
        builder = std::thread([this] { run(); });
    }

    // ---- waiting ----

    void need_row(qint64 row) {
        if (identity) return;
        // Rows already published need no lock (known is stored after them).
        if (known.load(std::memory_order_acquire) > row) return;
        if (!workers) {
            while (!done && !stopped && known.load(std::memory_order_relaxed) <= row) {
                examine(waiting ? 20 : 50, row);
                if (waiting) waiting();
            }
            return;
        }
        wait_until([&] { return finished.load() || known.load(std::memory_order_relaxed) > row; });
    }
    // Waits on the builder; with a waiting hook, in short slices with the
    // hook called between them (the lock released).
    template <class Pred>
    void wait_until(Pred&& pred) {
        start_builder();
        std::unique_lock<std::mutex> lock(m);
        if (!waiting) {
            cv.wait(lock, pred);
            return;
        }
        while (!cv.wait_for(lock, std::chrono::milliseconds(10), pred)) {
            lock.unlock();
            waiting();
            lock.lock();
        }
    }
    void finish() {
        if (identity) return;
        if (!workers) {
            while (!done && !stopped) {
                examine(waiting ? 20 : 50);
                if (waiting) waiting();
            }
            return;
        }
        wait_until([&] { return finished.load(); });
    }

    // ---- totals ----

    // Calls fn(rec, recno) for the records of the set in chunk k, reading
    // the whole chunk where rows are dense and single records elsewhere.
    template <class Member, class Fn>
    void chunk_records(qint64 k, const PendingImages& pend, const Spans& read, QByteArray& buf, qint64 in_chunk,
                       Member&& is_member, const std::vector<quint32>& sparse, Fn&& fn) const {
        const qint64 a = chunk_first(k), b = chunk_last(k);
        if (in_chunk * 8 >= b - a + 1) {
            read_range(
                file, a, b, pend, buf,
                [&](const char* rec, qint64 r) {
                    if (is_member(r)) fn(rec, r);
                    return true;
                },
                &read);
            return;
        }
        if (buf.size() < file.record_length()) buf.resize(file.record_length());
        const DbfFile::Mapped m = file.mapped_records();
        for (quint32 r : sparse) {
            auto it = pend.find(r);
            if (it != pend.end())
                fn(it->second.constData(), qint64(r));
            else if (fill_block(file, m, r, 1, &read, buf.data()) == 1)
                fn(buf.constData(), qint64(r));
        }
    }
};

}  // namespace tables
