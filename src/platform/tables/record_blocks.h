#pragma once
// The block reader of bulk work: a table's records in blocks of about a
// megabyte, so that a loop over many records reads the file once per block
// and not once per record. (Scans from many threads read through
// read_range in row_scan.h, which takes pending changes and spans too.)

#include "tables/dbf_file.h"

#include <QByteArray>
#include <algorithm>
#include <type_traits>

namespace tables {

// Reads records first..last (record numbers) into buf, block by block, and
// calls fn(block, first_of_block, got) on each: `got` whole records from
// `block` (the caller may change them in place). Stops where the file ends
// (got is then short or 0, and no later block is read) or when fn answers
// false; answers false only then.
template <class Fn>
bool read_blocks(DbfFile& file, qint64 first, qint64 last, QByteArray& buf, Fn&& fn, qint64 block_bytes = 1 << 20) {
    const qint64 len = file.record_length();
    const qint64 per = std::max<qint64>(1, block_bytes / len);
    if (buf.size() < per * len) buf.resize(qsizetype(per * len));
    for (qint64 a = first; a <= last; a += per) {
        const qint64 want = std::min(per, last - a + 1);
        const qint64 got = file.read_records(a, want, buf.data());
        if constexpr (std::is_same_v<decltype(fn(buf.data(), a, got)), bool>) {
            if (!fn(buf.data(), a, got)) return false;
        } else {
            fn(buf.data(), a, got);
        }
        if (got < want) break;
    }
    return true;
}

// Records by number for numbers that mostly rise (a sorted list of records):
// a record outside the block read last starts a new block there. at() answers
// the record, or null past the file's end; the pointer lasts until the next call.
class RecordsByNumber {
public:
    explicit RecordsByNumber(DbfFile& file, qint64 block = 4096)
        : file_(file), len_(file.record_length()), per_(block), buf_(qsizetype(len_ * block), '\0') {}
    const char* at(qint64 rn) {
        if (rn < first_ || rn >= first_ + got_) {
            first_ = rn;
            got_ = file_.read_records(rn, per_, buf_.data());
        }
        return rn < first_ + got_ ? buf_.constData() + (rn - first_) * len_ : nullptr;
    }

private:
    DbfFile& file_;
    qint64 len_, per_;
    QByteArray buf_;
    qint64 first_ = 0, got_ = 0;
};

}  // namespace tables
