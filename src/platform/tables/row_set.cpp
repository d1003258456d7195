// The rows in view of one cursor: making the set, reading it by row or by
// record number while it grows, stopping it.

#include "tables/row_set.h"
#include "tables/row_set_state.h"

#include <QElapsedTimer>
#include <algorithm>
#include <atomic>
#include <bit>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

namespace tables {

// The state and its build are in row_set_state.h, the totals in
// row_set_totals.cpp.

RowSet::RowSet(Cursor& cursor) : RowSet(cursor, Start::now) {}

RowSet::RowSet(Cursor& cursor, Start start) : s_(std::make_unique<State>(cursor)) { build(start); }

// The gatherer is stored before build() runs, since build() can already call start_gathering().
RowSet::RowSet(Cursor& cursor, Gather gather) : s_(std::make_unique<State>(cursor)) {
    s_->gather = std::move(gather);
    build(Start::now);
}

// Picks one of four ways: the order's own array as the rows, plain arithmetic, a scan on this
// thread, or a scan on workers. A filter that fails on the trial record throws out of the
// constructor.
void RowSet::build(Start start) {
    State& s = *s_;
    Cursor& cursor = s.c;
    s.filter = CursorRows::filter(cursor);
    s.filter_text = CursorRows::filter_text(cursor);
    s.settings = CursorRows::settings(cursor);
    s.hide_deleted = s.settings.deleted;
    s.ordered = CursorRows::ordered(cursor);
    s.writes_at_start = CursorRows::writes(cursor);
    s.records = cursor.reccount();
    if (s.ordered && !s.hide_deleted && !s.filter.valid()) {
        // The order as it stands is the set: its records are the rows.
        s.rows = CursorRows::order_recnos(cursor, s.total);
        // Keeps rows non-null for an order without records.
        if (!s.rows) s.rows.reset(new quint32[1]);
        s.known = s.total;
        s.next = s.total;
        s.examined = s.total;
        s.done = true;
        s.finished = true;
        return;
    }
    if (s.ordered) {
        s.traversal = CursorRows::order_recnos(cursor);
        // Positions now count entries of the order; without an order, position p is record p + 1.
        s.total = qint64(s.traversal.size());
    } else {
        s.total = s.records;
    }
    if (!s.ordered && !s.hide_deleted && !s.filter.valid()) {
        // Row k is record k + 1, so no array is made: record 5 is row 4.
        s.identity = true;
        s.done = true;
        s.finished = true;
        s.next = s.total;
        s.examined = s.total;
        return;
    }
    // Room for every position up front, so the array need not move while rows are added and read.
    s.rows.reset(new quint32[size_t(std::max<qint64>(s.total, 1))]);
    s.workers = !s.filter.valid() || scan_safe(s.filter.root(), s.file, s.alias);
    if (!s.workers) {
        // Variables hold still while the scan runs: their values now.
        const NodePtr folded = fold_variables(s.filter.root(), s.file);
        // Folding replaces only variables, so the new tree is tested again: a program function in
        // it still keeps the filter off the workers.
        s.folded = s.workers = folded && scan_safe(*folded, s.file, s.alias);
    }
    // The filter runs on this thread: 20 ms of it now, the rest in later calls such as pump() and
    // row_of().
    if (!s.workers) {
        s.owner = true;
        s.examine(20);
        return;
    }
    const int threads = scan_threads();
    // Copied before the builder starts, because workers must not touch the cursor.
    s.pending = CursorRows::pending(cursor);
    for (int w = 0; w < threads; ++w) {
        s.views.push_back(std::make_unique<RecordView>(s.file, s.alias, cursor.dbf_path(), s.settings, s.records));
        if (!s.filter.valid()) continue;
        // One tree per worker: a tree keeps per-evaluation caches.
        s.exprs.push_back(s.folded ? Expr::from_tree(fold_variables(s.filter.root(), s.file), s.filter_text)
                                   : Expr::parse(s.filter_text));
    }
    std::vector<int> used;
    // Without a filter there are no trees, and the spans come down to the deletion mark.
    if (!s.exprs.empty()) {
        used_fields(s.exprs.front().root(), s.file, used);
        s.bytes = ByteFilter::compile(s.exprs.front().root(), s.file, s.alias);
    }
    s.spans = spans_for(s.file, used);
    if (start == Start::now && !s.ordered) s.start_gathering();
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
            // Unreadable and hidden records do not count as tested, so the loop goes on to the
            // first record the filter would really see.
            if (!rec || (s.hide_deleted && rec[0] == '*')) continue;
            // The answer is dropped; the call is made for the exception it may throw.
            s.passes(rec, r, 0);
            ++tested;
        }
    }
    if (start == Start::first_block && !s.ordered) {
        // A small read: at most the first chunk, about 512 KB of records.
        constexpr qint64 first_block_bytes = qint64(512) << 10;
        // Rounded down to a multiple of 64: records of 100 bytes give 5242, then 5184. Records of
        // 20000 bytes give 26, then 0, which the next line raises to 64.
        const qint64 fit = first_block_bytes / std::max(1, s.file.record_length()) / 64 * 64;
        const qint64 last = std::min({s.records, State::first_chunk, std::max<qint64>(64, fit)});
        // A first block that does not fill a screen: the rest is wanted at once.
        constexpr qint64 screen_rows = 128;
        // Returning here leaves the builder unstarted, the state held() reports.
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
    // Set before the join, so that the builder can end early instead of scanning to the end while
    // the destructor waits.
    s_->stop = true;
    if (s_->builder.joinable()) s_->builder.join();
}

qint64 RowSet::known_size() const { return s_->size_now(); }
bool RowSet::complete() const { return s_->done; }
// A requested stop counts at once, even before the builder has noticed it; one that comes after
// completion does not.
bool RowSet::cancelled() const { return s_->stopped || (s_->stop && !s_->done); }
void RowSet::cancel() {
    if (s_->done) return;
    s_->stop = true;
    // No worker is there to acknowledge the stop, so it is marked here.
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
    // Asked again after the wait, as the set may have ended before this row. Record numbers start
    // at 1, so 0 means no such row.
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
            // A larger record already in the rows means this one was passed over: with 3, 7, 9
            // known, a search for 5 lands on 7.
            if (it != b + n || s.done || s.stopped || s.finished) return -1;
            // Without an order, next at or above recno means that record has been examined and did
            // not pass.
            if (!s.workers && s.next >= recno) return -1;
            if (s.workers)
                s.finish();
            else
                s.examine(50);
        }
    }
    // Rows in an order do not ascend by record number, so the set must be complete before it is
    // indexed.
    s.finish();
    const qint64 n = s.size_now();
    if (s.row_index.empty() && n > 0) {
        // Holds row + 1 by record number, with 0 for absent, so the subtraction at the end yields
        // -1 for a record not in the set.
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
    // Called for its effect: it fills the cached image and cached_recno used below, and throws
    // when the row does not exist.
    record(row);
    if (DbfFile::is_memo_type(s.c.field_type(field))) {
        // A pending memo text goes before the one the record image leads to.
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
    // One record is cached, valid while both its number and the content stamp match. An unreadable
    // record becomes a blank one.
    if (r != s.cached_recno || content != s.cached_content) {
        if (!CursorRows::read(s.c, r, s.cached)) s.cached = s.file.blank_record();
        s.cached_recno = r;
        s.cached_content = content;
    }
    return s.cached;
}

qint64 RowSet::records(qint64 row, qint64 n, QByteArray& out) {
    State& s = *s_;
    const int len = s.file.record_length();
    std::vector<qint64> recnos;
    recnos.reserve(size_t(std::max<qint64>(n, 0)));
    for (qint64 k = 0; k < n; ++k) {
        const qint64 r = recno_at(row + k);
        // The set ends here: the answer is then less than n, and out is sized to the rows found.
        if (r < 1) break;
        recnos.push_back(r);
    }
    out.resize(qsizetype(recnos.size()) * len);
    for (size_t k = 0; k < recnos.size();) {
        // Neighbouring record numbers are read together: 4, 5, 6, 9 takes two reads, of three
        // records and of one.
        size_t e = k + 1;
        while (e < recnos.size() && recnos[e] == recnos[e - 1] + 1) ++e;
        CursorRows::read_run(s.c, recnos[k], qint64(e - k), out.data() + qint64(k) * len);
        k = e;
    }
    return qint64(recnos.size());
}

// Growth is mixed in here but not in the stamp record() compares.
quint64 RowSet::stamp() const { return s_->grown.load() * 1000003u + content_stamp(); }
quint64 RowSet::content_stamp() const { return s_->content(); }
void RowSet::refresh() {
    ++s_->refreshed;
    // Matches no record number, so the next record() reads again.
    s_->cached_recno = -1;
}

void RowSet::set_progress(std::function<void(qint64, bool)> cb) {
    std::lock_guard<std::mutex> lock(s_->m);
    s_->progress = std::move(cb);
}

void RowSet::set_waiting(std::function<void()> cb) { s_->waiting = std::move(cb); }

bool RowSet::pump(int budget_ms) {
    // Only a set on the owner's thread advances here; for a worker set the call just tells whether
    // more may come.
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
    // Counts the rows known so far at 4 bytes each, not the room reserved for them.
    qint64 b = s.identity ? 0 : s.size_now() * 4;
    b += qint64(s.row_index.capacity() + s.traversal.capacity()) * 4 + qint64(s.member.capacity()) * 8;
    return b;
}

}  // namespace tables
