#include "tables/row_set.h"

#include "core/cancel.h"
#include "core/error.h"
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
namespace {

// Membership maps: bit r - 1 stands for record r, so that chunks of 64
// records starting at 1 own whole words.
inline bool has_bit(const std::vector<quint64>& m, qint64 r) { return (m[size_t((r - 1) >> 6)] >> ((r - 1) & 63)) & 1; }
inline void set_bit(std::vector<quint64>& m, qint64 r) { m[size_t((r - 1) >> 6)] |= quint64(1) << ((r - 1) & 63); }

}  // namespace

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

    bool passes(const char* rec, qint64 r, int w) const {
        if (hide_deleted && rec[0] == '*') return false;
        if (exprs.empty()) return true;
        RecordView& v = *views[size_t(w)];
        v.set(rec, r);
        return exprs[size_t(w)].test(&v, &v);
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
        std::vector<QByteArray> bufs(static_cast<size_t>(threads));
        qint64 published = 0;
        for_each_chunk(
            chunks, threads,
            [&](qint64 k, int w) {
                // The records examined when the set was made are left out.
                const qint64 from = std::max(chunk_first(k), here_last + 1);
                Out o;
                bool cut = false;
                if (from <= chunk_last(k))
                    read_range(
                        file, from, chunk_last(k), pending, bufs[size_t(w)],
                        [&](const char* rec, qint64 r) {
                            if (stop.load(std::memory_order_relaxed)) {
                                cut = true;
                                return false;
                            }
                            try {
                                if (passes(rec, r, w)) o.rows.push_back(quint32(r));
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
                            if (passes(rec, r, w)) set_bit(member, r);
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
            if (has_bit(member, r)) rows[size_t(n++)] = quint32(r);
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

RowSet::RowSet(Cursor& cursor) : RowSet(cursor, Start::now) {}

RowSet::RowSet(Cursor& cursor, Start start) : s_(std::make_unique<State>(cursor)) {
    State& s = *s_;
    s.filter = CursorRows::filter(cursor);
    s.filter_text = CursorRows::filter_text(cursor);
    s.settings = CursorRows::settings(cursor);
    s.hide_deleted = s.settings.deleted;
    s.ordered = CursorRows::ordered(cursor);
    s.writes_at_start = CursorRows::writes(cursor);
    s.records = cursor.reccount();
    if (s.ordered) {
        s.traversal = CursorRows::order_recnos(cursor);
        s.total = qint64(s.traversal.size());
    } else {
        s.total = s.records;
    }
    if (!s.ordered && !s.hide_deleted && !s.filter.valid()) {
        s.identity = true;
        s.done = true;
        s.finished = true;
        s.next = s.total;
        s.examined = s.total;
        return;
    }
    s.rows.reset(new quint32[size_t(std::max<qint64>(s.total, 1))]);
    if (s.ordered && !s.hide_deleted && !s.filter.valid()) {
        std::copy(s.traversal.begin(), s.traversal.end(), s.rows.get());
        s.traversal = {};
        s.known = s.total;
        s.next = s.total;
        s.examined = s.total;
        s.done = true;
        s.finished = true;
        return;
    }
    s.workers = !s.filter.valid() || scan_safe(s.filter.root(), s.file, s.alias);
    if (!s.workers) {
        // Variables hold still while the scan runs: their values now.
        const NodePtr folded = fold_variables(s.filter.root(), s.file);
        s.folded = s.workers = folded && scan_safe(*folded, s.file, s.alias);
    }
    if (!s.workers) {
        s.owner = true;
        s.examine(20);
        return;
    }
    const int threads = scan_threads();
    s.pending = CursorRows::pending(cursor);
    for (int w = 0; w < threads; ++w) {
        s.views.push_back(std::make_unique<RecordView>(s.file, s.alias, cursor.dbf_path(), s.settings, s.records));
        if (!s.filter.valid()) continue;
        // One tree per worker: a tree keeps per-evaluation caches.
        s.exprs.push_back(s.folded ? Expr::from_tree(fold_variables(s.filter.root(), s.file), s.filter_text)
                                   : Expr::parse(s.filter_text));
    }
    std::vector<int> used;
    if (!s.exprs.empty()) used_fields(s.exprs.front().root(), s.file, used);
    s.spans = spans_for(s.file, used);
    // The filter on the first records here, so that one that cannot be
    // evaluated fails now rather than on a worker.
    {
        QByteArray one(s.file.record_length(), '\0');
        for (qint64 p = 0, tested = 0; p < s.total && tested < 1; ++p) {
            const qint64 r = s.recno_of_position(p);
            const char* rec = nullptr;
            auto it = s.pending.find(r);
            if (it != s.pending.end())
                rec = it->second.constData();
            else if (s.file.read_records_concurrently(r, 1, one.data()) == 1)
                rec = one.constData();
            if (!rec || (s.hide_deleted && rec[0] == '*')) continue;
            s.passes(rec, r, 0);
            ++tested;
        }
    }
    if (start == Start::first_block && !s.ordered) {
        // A small read: at most the first chunk, about 512 KB of records.
        constexpr qint64 first_block_bytes = qint64(512) << 10;
        const qint64 fit = first_block_bytes / std::max(1, s.file.record_length()) / 64 * 64;
        const qint64 last = std::min({s.records, State::first_chunk, std::max<qint64>(64, fit)});
        // A first block that does not fill a screen: the rest is wanted at once.
        constexpr qint64 screen_rows = 128;
        if (last > 0 && s.first_block_here(last) >= screen_rows) return;
    }
    s.start_builder();
}

void RowSet::start() { s_->start_builder(); }

bool RowSet::held() const {
    std::lock_guard<std::mutex> lock(s_->m);
    return s_->workers && !s_->started;
}

RowSet::~RowSet() {
    s_->stop = true;
    if (s_->builder.joinable()) s_->builder.join();
}

qint64 RowSet::known_size() const { return s_->size_now(); }
bool RowSet::complete() const { return s_->done; }
bool RowSet::cancelled() const { return s_->stopped || (s_->stop && !s_->done); }
void RowSet::cancel() {
    if (s_->done) return;
    s_->stop = true;
    if (!s_->workers) s_->stopped = true;
    std::lock_guard<std::mutex> lock(s_->m);
    if (!s_->started) {
        // Held: the first block's rows are all there will be.
        s_->started = s_->finished = s_->stopped = true;
        s_->cv.notify_all();
    }
}

qint64 RowSet::size() {
    s_->finish();
    return s_->size_now();
}

qint64 RowSet::recno_at(qint64 row) {
    State& s = *s_;
    if (row < 0) return 0;
    s.need_row(row);
    if (row >= s.size_now()) return 0;
    return s.identity ? row + 1 : qint64(s.rows[size_t(row)]);
}

qint64 RowSet::row_of(qint64 recno) {
    State& s = *s_;
    if (recno < 1) return -1;
    if (s.identity) return recno <= s.total ? recno - 1 : -1;
    if (!s.ordered) {
        // Rows ascend with the record number: search what is known, and
        // wait for more while the record may still come.
        for (;;) {
            const qint64 n = s.size_now();
            const quint32* b = s.rows.get();
            const quint32* it = std::lower_bound(b, b + n, quint32(recno));
            if (it != b + n && *it == quint32(recno)) return it - b;
            if (it != b + n || s.done || s.stopped || s.finished) return -1;
            if (!s.workers && s.next >= recno) return -1;
            if (s.workers)
                s.finish();
            else
                s.examine(50);
        }
    }
    s.finish();
    const qint64 n = s.size_now();
    if (s.row_index.empty() && n > 0) {
        s.row_index.assign(size_t(s.records + 1), 0);
        for (qint64 i = 0; i < n; ++i)
            if (s.rows[size_t(i)] <= s.records) s.row_index[s.rows[size_t(i)]] = quint32(i + 1);
    }
    if (recno >= qint64(s.row_index.size())) return -1;
    return qint64(s.row_index[size_t(recno)]) - 1;
}

core::Value RowSet::value(qint64 row, int field) {
    State& s = *s_;
    if (field < 0 || field >= s.c.field_count())
        throw core::Error(core::err::field_not_found,
                          QStringLiteral("Нет поля номер %1 в %2").arg(field + 1).arg(s.alias));
    record(row);
    if (DbfFile::is_memo_type(s.c.field_type(field))) {
        if (const auto* memos = CursorRows::pending_memos(s.c, s.cached_recno)) {
            auto it = memos->find(field);
            if (it != memos->end()) return it->second;
        }
    }
    return s.file.decode(s.cached.constData(), field);
}

QByteArray RowSet::record(qint64 row) {
    State& s = *s_;
    const qint64 r = recno_at(row);
    if (r < 1) throw core::Error(core::err::eof, QStringLiteral("Строки %1 нет в %2").arg(row + 1).arg(s.alias));
    const quint64 content = s.content();
    if (r != s.cached_recno || content != s.cached_content) {
        if (!CursorRows::read(s.c, r, s.cached)) s.cached = s.file.blank_record();
        s.cached_recno = r;
        s.cached_content = content;
    }
    return s.cached;
}

quint64 RowSet::stamp() const { return s_->grown.load() * 1000003u + content_stamp(); }
quint64 RowSet::content_stamp() const { return s_->content(); }
void RowSet::refresh() {
    ++s_->refreshed;
    s_->cached_recno = -1;
}

void RowSet::set_progress(std::function<void(qint64, bool)> cb) {
    std::lock_guard<std::mutex> lock(s_->m);
    s_->progress = std::move(cb);
}

void RowSet::set_waiting(std::function<void()> cb) { s_->waiting = std::move(cb); }

namespace {

void check_numeric(const DbfFile& f, const QString& alias, int fi) {
    if (fi < 0 || fi >= f.field_count())
        throw core::Error(core::err::field_not_found, QStringLiteral("Нет поля номер %1 в %2").arg(fi + 1).arg(alias));
    const char type = f.field(fi).type;
    if (type != 'N' && type != 'F' && type != 'I' && type != 'Y' && type != 'B')
        throw core::Error(core::err::type_mismatch, QStringLiteral("Поле %1 не числовое").arg(f.field(fi).name));
}

}  // namespace

RowSet::Totals RowSet::totals(const std::vector<int>& fields, const std::vector<int>& counted) {
    State& s = *s_;
    for (int fi : fields) check_numeric(s.file, s.alias, fi);
    for (int fi : counted)
        if (fi < 0 || fi >= s.file.field_count())
            throw core::Error(core::err::field_not_found,
                              QStringLiteral("Нет поля номер %1 в %2").arg(fi + 1).arg(s.alias));
    s.finish();
    const qint64 n = s.size_now();
    Totals t;
    t.rows = n;
    t.sums.assign(fields.size(), 0.0);
    t.non_null.assign(fields.size(), 0);
    t.present.assign(counted.size(), 0);
    if ((fields.empty() && counted.empty()) || n == 0) return t;
    // Fields that hold no nulls need no pass: every row counts.
    std::vector<int> nullable;  // positions in counted
    for (size_t j = 0; j < counted.size(); ++j) {
        if (s.file.field(counted[j]).null_bit >= 0)
            nullable.push_back(int(j));
        else
            t.present[j] = n;
    }
    if (fields.empty() && nullable.empty()) return t;
    const qint64 chunks = s.chunk_count();
    const size_t nf = fields.size();
    const size_t nc = nullable.size();
    std::vector<double> sums(size_t(chunks) * nf, 0.0);
    std::vector<qint64> counts(size_t(chunks) * (nf + nc), 0);
    const DbfFile& f = s.file;
    // Summed per chunk, so the sums do not depend on the threads; summed in
    // the worker's own slots and stored once (the chunks' slots share cache
    // lines).
    const int threads = scan_threads();
    const size_t nk = nf + nc;
    // The counted fields are read for their null flags only: the pass
    // copies none of their bytes.
    std::vector<int> read = fields, flags_only;
    for (int j : nullable) {
        read.push_back(counted[size_t(j)]);
        flags_only.push_back(counted[size_t(j)]);
    }
    std::vector<std::vector<double>> sum(size_t(threads), std::vector<double>(nf, 0.0));
    std::vector<std::vector<qint64>> cnt(size_t(threads), std::vector<qint64>(nk, 0));
    each_record(
        fields,
        [&](int w, const char* rec, qint64) {
            for (size_t j = 0; j < nf; ++j) {
                if (f.is_null(rec, fields[j])) continue;
                sum[size_t(w)][j] += f.number_at(rec, fields[j]);
                ++cnt[size_t(w)][j];
            }
            for (size_t j = nf; j < nk; ++j)
                if (!f.is_null(rec, read[j])) ++cnt[size_t(w)][j];
        },
        [&](qint64 k, int w) {
            std::copy(sum[size_t(w)].begin(), sum[size_t(w)].end(), sums.begin() + k * qint64(nf));
            std::copy(cnt[size_t(w)].begin(), cnt[size_t(w)].end(), counts.begin() + k * qint64(nk));
            std::fill(sum[size_t(w)].begin(), sum[size_t(w)].end(), 0.0);
            std::fill(cnt[size_t(w)].begin(), cnt[size_t(w)].end(), 0);
        },
        flags_only);
    for (qint64 k = 0; k < chunks; ++k) {
        for (size_t j = 0; j < nf; ++j) {
            t.sums[j] += sums[size_t(k) * nf + j];
            t.non_null[j] += counts[size_t(k) * nk + j];
        }
        for (size_t j = 0; j < nc; ++j) t.present[size_t(nullable[j])] += counts[size_t(k) * nk + nf + j];
    }
    return t;
}

std::vector<double> RowSet::numbers(int field) {
    State& s = *s_;
    check_numeric(s.file, s.alias, field);
    s.finish();
    const qint64 n = s.size_now();
    std::vector<double> by_recno(size_t(s.records + 1), 0.0);
    const DbfFile& f = s.file;
    if (n > 0)
        each_record(
            {field},
            [&](int, const char* rec, qint64 r) {
                by_recno[size_t(r)] = f.is_null(rec, field) ? 0.0 : f.number_at(rec, field);
            },
            [](qint64, int) {});
    if (s.identity) {
        by_recno.erase(by_recno.begin());
        return by_recno;
    }
    std::vector<double> out(static_cast<size_t>(n));
    for (qint64 i = 0; i < n; ++i) out[size_t(i)] = by_recno[s.rows[size_t(i)]];
    return out;
}

template <class Fn, class Done>
void RowSet::each_record(const std::vector<int>& fields, Fn&& fn, Done&& done, const std::vector<int>& null_bits_of) {
    State& s = *s_;
    const qint64 n = s.size_now();
    // Which records: all of them, the rows themselves (ascending), or a map.
    const bool all = s.identity || (!s.hide_deleted && !s.filter.valid() && n == s.records);
    const bool ascending = !s.ordered;
    std::vector<quint64> map;
    const std::vector<quint64>* member = &s.member;
    if (!all && !ascending && (s.member.empty() || !s.done)) {
        map.assign(size_t(s.records / 64 + 1), 0);
        for (qint64 i = 0; i < n; ++i) {
            const quint32 r = s.rows[size_t(i)];
            if (r <= s.records) set_bit(map, r);
        }
        member = &map;
    }
    const PendingImages pend = CursorRows::pending(s.c);
    const Spans spans = spans_for(s.file, fields, null_bits_of);
    const int threads = scan_threads();
    const qint64 chunks = s.chunk_count();
    std::vector<QByteArray> bufs(static_cast<size_t>(threads));
    std::atomic<bool> stop{false};

    auto work = [&] {
        for_each_chunk(
            chunks, threads,
            [&](qint64 k, int w) {
                auto each = [&](const char* rec, qint64 r) { fn(w, rec, r); };
                const qint64 a = s.chunk_first(k), b = s.chunk_last(k);
                std::vector<quint32> sparse;
                if (all) {
                    s.chunk_records(
                        k, pend, spans, bufs[size_t(w)], b - a + 1, [](qint64) { return true; }, sparse, each);
                } else if (ascending) {
                    const quint32* lo = std::lower_bound(s.rows.get(), s.rows.get() + n, quint32(a));
                    const quint32* hi = std::upper_bound(lo, static_cast<const quint32*>(s.rows.get() + n), quint32(b));
                    if ((hi - lo) * 8 < b - a + 1) sparse.assign(lo, hi);
                    const quint32* at = lo;
                    s.chunk_records(
                        k, pend, spans, bufs[size_t(w)], hi - lo,
                        [&](qint64 r) {
                            while (at < hi && *at < r) ++at;
                            return at < hi && *at == r;
                        },
                        sparse, each);
                } else {
                    const std::vector<quint64>& bits = *member;
                    qint64 in = 0;
                    for (qint64 wd = (a - 1) >> 6; wd <= ((b - 1) >> 6); ++wd) in += std::popcount(bits[size_t(wd)]);
                    if (in * 8 < b - a + 1)
                        for (qint64 r = a; r <= b; ++r)
                            if (has_bit(bits, r)) sparse.push_back(quint32(r));
                    s.chunk_records(
                        k, pend, spans, bufs[size_t(w)], in, [&](qint64 r) { return has_bit(bits, r); }, sparse, each);
                }
                done(k, w);
            },
            &stop);
    };
    // The workers run while this thread answers Esc.
    auto job = std::async(std::launch::async, work);
    try {
        const auto slice = std::chrono::milliseconds(s.waiting ? 10 : 20);
        while (job.wait_for(slice) != std::future_status::ready) {
            if (s.waiting) s.waiting();
            core::poll_cancel();
        }
    } catch (...) {
        stop = true;
        job.wait();
        throw;
    }
    job.get();
}

bool RowSet::pump(int budget_ms) {
    if (!s_->workers) s_->examine(budget_ms);
    return !s_->done && !s_->stopped && !s_->finished;
}
bool RowSet::on_owner_thread() const { return s_->owner; }
qint64 RowSet::examined() const { return s_->examined.load(std::memory_order_relaxed); }
qint64 RowSet::records() const { return s_->total; }
QString RowSet::error() const {
    std::lock_guard<std::mutex> lock(s_->m);
    return s_->error;
}
qint64 RowSet::memory_bytes() const {
    const State& s = *s_;
    qint64 b = s.identity ? 0 : s.size_now() * 4;
    b += qint64(s.row_index.capacity() + s.traversal.capacity()) * 4 + qint64(s.member.capacity()) * 8;
    return b;
}

}  // namespace tables
