/*
 * Gathers fixed-length records in one growing buffer and hands them on in blocks, to the file's
 * append or to a receiver. The first next() opens the file's memo batch and flush() closes it.
 * Callers check full() and flush themselves, because next() goes past the limit by enlarging the
 * buffer.
 */
#include "tables/record_batch.h"

#include "core/error.h"
#include "tables/dbf_file.h"

#include <algorithm>
#include <cstring>

namespace tables {

RecordBatch::RecordBatch(DbfFile& f, qint64 batch_bytes, bool memo_batch)
    : f_(f), blank_(f.blank_record()), memo_batch_(memo_batch), batch_bytes_(batch_bytes) {
    // At least one, even for a record longer than the batch; 4 MiB over 200-byte records gives
    // 20971.
    limit_ = std::max<qint64>(1, batch_bytes / f.record_length());
}

RecordBatch::RecordBatch(DbfFile& f, Receiver to_table, qint64 batch_bytes, bool memo_batch)
    : RecordBatch(f, batch_bytes, memo_batch) {
    to_table_ = std::move(to_table);
}

RecordBatch::~RecordBatch() {
    if (n_ == 0 || !memo_batch_) return;
    try {
        f_.end_memo_batch();  // the file's memo batch is not left open
    } catch (...) {}
}

char* RecordBatch::next() {
    if (n_ == 0 && memo_batch_) f_.begin_memo_batch();
    const qsizetype len = blank_.size();
    // Doubles once the limit is passed. Growing can move the buffer, so pointers from earlier
    // next() calls end here.
    if (buf_.size() < (n_ + 1) * len) buf_.resize(qsizetype(std::max(limit_, 2 * n_) * len));
    char* rec = buf_.data() + n_ * len;
    std::memcpy(rec, blank_.constData(), size_t(len));
    ++n_;
    return rec;
}

bool RecordBatch::full() const {
    // Short records with long memos: the memo blocks would outgrow the records many times.
    return n_ >= limit_ || (memo_batch_ && f_.memo_batch_bytes() >= batch_bytes_);
}

void RecordBatch::put(char* rec, int field, const core::Value& v) { f_.encode(rec, field, v); }

qint64 RecordBatch::flush() {
    if (n_ == 0) return 0;
    const qint64 n = n_;
    // Reset before anything can throw: a failed batch is dropped, and the destructor does not end
    // the memo batch a second time.
    n_ = 0;
    if (memo_batch_) f_.end_memo_batch();  // the memo blocks before the records that point to them
    const qint64 last = to_table_ ? to_table_(buf_.constData(), n) : f_.append_records(buf_.constData(), n);
    stored_ += n;
    return last;
}

qint64 RecordBatch::append(const char* recs, qint64 n) {
    qint64 last = flush();
    const qint64 len = blank_.size();
    for (qint64 k = 0; k < n; k += limit_) {
        const qint64 m = std::min(limit_, n - k);
        last = to_table_ ? to_table_(recs + k * len, m) : f_.append_records(recs + k * len, m);
        stored_ += m;
    }
    return last;
}

void RecordBatch::flush_counting() {
    // Taken first, since flush() zeroes n_ before it can fail.
    const qint64 n = n_;
    try {
        flush();
    } catch (const core::Error&) {
        failed_ += n;
    }
}

}  // namespace tables
