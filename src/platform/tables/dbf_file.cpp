// The records of a table file: reads (plain, concurrent, mapped), writes and
// appends under the record and header locks, the write-fault seam the tests
// use, zap and pack. Opening and creating the file is in dbf_header.cpp.

#include "tables/dbf_file.h"

#include "core/codepage.h"
#include "core/error.h"
#include "tables/dbf_layout.h"
#include "tables/file_io.h"
#include "tables/file_lock.h"
#include "tables/record_blocks.h"
#include "tables/memo_file.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tables {

using namespace dbf_layout;
using namespace file_io;

namespace {

// The hook is a function-local static, built on first use and shared by all tables of the process.
// While it is empty, append_records skips the call.
std::function<void(qint64)>& append_hook() {
    static std::function<void(qint64)> h;
    return h;
}

// Bytes of records still allowed by the write-fault seam (-1: no fault).
std::atomic<qint64> g_fault_left{-1};
// The errno that write_data reports once the seam's allowance is used up.
std::atomic<int> g_fault_error{ENOSPC};
// While set, cut_back gives up before touching the file, so a test can see what a failed repair
// leaves behind.
std::atomic<bool> g_fault_repair{false};
// Kept per thread, so a writer reads the error of its own last failed write_data even when other
// threads fail meanwhile.
thread_local int t_write_errno = 0;

}  // namespace

void DbfFile::set_append_hook(std::function<void(qint64)> hook) { append_hook() = std::move(hook); }

// The allowance is stored last because it arms the fault: a writer that sees it also finds the
// matching error and repair flag. A negative count disarms the seam and clears the repair flag
// too.
void DbfFile::set_write_fault(qint64 bytes, int error, bool repair_fails) {
    g_fault_error = error;
    g_fault_repair = repair_fails && bytes >= 0;
    g_fault_left = bytes;
}

// Loops until all n bytes are out, since pwrite may take only part of them; p, n and off move on
// together by what was taken. It takes no lock itself: the callers here already hold the record or
// header lock.
void DbfFile::write_data(int fd, const void* buf, qint64 n, qint64 off, bool aligned) const {
    auto* p = static_cast<const char*>(buf);
    while (n > 0) {
        qint64 want = n;
        const qint64 left = g_fault_left.load();
        if (left >= 0) {
            // Cuts the write to what the allowance permits. With n = 20000, 10000 left and aligned
            // set, want becomes 8192 and 1808 stay; the next round rounds 1808 down to 0, which is
            // the failure.
            want = std::min(want, aligned ? left / 4096 * 4096 : left);
            g_fault_left -= want;
        }
        // A want of 0 comes only from the seam, as n is above 0 here. No system call is made then,
        // and errno is filled in by hand so that the code below treats it like a real failure.
        ssize_t r = want > 0 ? ::pwrite(fd, p, size_t(want), off) : -1;
        if (want == 0) errno = g_fault_error;
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) {
            // A pwrite that returns 0 sets no errno, so it is reported as a full disk.
            t_write_errno = r == 0 ? ENOSPC : errno;
            const QString why = r == 0 ? QString::fromLocal8Bit(std::strerror(ENOSPC)) : sys_error();
            throw core::Error(core::err::internal, QStringLiteral("Ошибка записи в таблицу %1: %2").arg(path_, why));
        }
        p += r;
        n -= r;
        off += r;
    }
}

int DbfFile::last_write_errno() { return t_write_errno; }

// Truncates first, then puts back the end mark, then the header count. With a 296-byte header,
// 50-byte records and count 10, the file is cut at 796 and the mark becomes byte 796. count_ is
// left to the caller.
bool DbfFile::cut_back(qint64 count) {
    const qint64 end = header_length_ + count * record_length_;
    if (g_fault_repair) return false;
    if (::ftruncate(fd_, end) != 0) return false;
    try {
        // Inside the last block kept: it needs no new space on a full disk.
        write_or_throw(fd_, "\x1A", 1, end, "таблицу", path_);
        write_header_count(count);
    } catch (const core::Error&) {
        return false;
    }
    return true;
}

DbfFile::~DbfFile() {
    // Every mapping ever made is still in maps_, so pointers handed out by mapped_records end here
    // and not earlier.
    for (auto& [addr, len] : maps_) ::munmap(addr, len);
    if (fd_ >= 0) ::close(fd_);
}

void DbfFile::fail(const QString& problem) const {
    throw core::Error(core::err::table_damaged, QStringLiteral("Таблица %1 повреждена: %2").arg(path_, problem));
}

// Called first by the writing methods, before any lock is taken. The error code is the same
// whether the table was opened read-only or became so through damage; only the text adds the
// reason.
void DbfFile::need_writable() const {
    if (!writable_)
        throw core::Error(core::err::file_in_use,
                          damaged_.isEmpty()
                              ? QStringLiteral("Таблица %1 открыта только для чтения").arg(path_)
                              : QStringLiteral("Таблица %1 открыта только для чтения: %2").arg(path_, damaged_));
}

int DbfFile::field_index(const QString& name) const {
    for (size_t i = 0; i < fields_.size(); ++i)
        if (fields_[i].name.compare(name, Qt::CaseInsensitive) == 0) return int(i);
    return -1;
}

FieldList DbfFile::field_list() const {
    FieldList out;
    for (const Field& f : fields_) out.push_back({f.name, f.type, f.width, f.decimals, f.nullable, f.binary});
    return out;
}

// Asks the header each time but checks the file size only when the number differs from count_. If
// the header cannot be read, the last known count is the answer.
qint64 DbfFile::record_count() {
    unsigned char c[4];
    if (!read_all(fd_, c, 4, count_at)) return count_;
    qint64 n = le32(c);
    if (n != count_) {
        // Integer division drops the end mark and any part record: 1000 bytes with a 296-byte
        // header and 50-byte records give 14, so a header count of 20 is cut to 14.
        const qint64 avail = (file_size(fd_) - header_length_) / record_length_;
        count_ = std::min(n, avail);
    }
    return count_;
}

bool DbfFile::read_record(qint64 recno, char* buf) {
    if (recno < 1) return false;
    // The header is read again only for a record past the known count, which keeps ordinary reads
    // to one system call.
    if (recno > count_ && recno > record_count()) return false;
    return read_all(fd_, buf, record_length_, header_length_ + (recno - 1) * record_length_);
}

qint64 DbfFile::read_records(qint64 first, qint64 n, char* buf) {
    if (first < 1) return 0;
    if (first + n - 1 > count_) record_count();
    // Trims the request to the known count: first 8, n 5 and count 10 leave 3 records. A first
    // beyond the end gives zero or less, which the callee answers with 0.
    return read_records_concurrently(first, std::min(n, count_ - first + 1), buf);
}

qint64 DbfFile::read_records_concurrently(qint64 first, qint64 n, char* buf) const {
    if (first < 1 || n <= 0) return 0;
    const qint64 off = header_length_ + (first - 1) * record_length_;
    qint64 got = 0, want = n * record_length_;
    while (got < want) {
        // pread carries its own offset, so threads sharing fd_ do not disturb one another's
        // position.
        ssize_t r = ::pread(fd_, buf + got, size_t(want - got), off + got);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        got += r;
    }
    // Only whole records count: 130 bytes read of 50-byte records answer 2. An error midway also
    // ends here, with the records read before it.
    return got / record_length_;
}

DbfFile::Mapped DbfFile::mapped_records() const {
    std::lock_guard<std::mutex> lock(map_mutex_);
    struct stat st;
    if (fd_ < 0 || record_length_ <= 0 || ::fstat(fd_, &st) != 0) return {};
    const qint64 size = qint64(st.st_size);
    // Maps anew only when the file has outgrown the latest mapping. The older ones stay in maps_
    // because scans may still hold pointers into them.
    if (maps_.empty() || qint64(maps_.back().second) < size) {
        if (size <= header_length_) return {};
        void* addr = ::mmap(nullptr, size_t(size), PROT_READ, MAP_SHARED, fd_, 0);
        if (addr == MAP_FAILED) return {};
        maps_.emplace_back(addr, size_t(size));
    }
    const auto& [addr, len] = maps_.back();
    // The smaller of mapping and file size is used, as the file may have shrunk since it was
    // mapped. A file now shorter than its header would give a negative number, hence the floor of
    // 0.
    const qint64 avail = (std::min(qint64(len), size) - header_length_) / record_length_;
    return {static_cast<const char*>(addr) + header_length_, std::max<qint64>(0, avail)};
}

void DbfFile::set_mapped_pages_passing(bool on) {
    pages_passing_ = on;
    if (on) return;
    std::lock_guard<std::mutex> lock(map_mutex_);
    mapped_read_.store(0, std::memory_order_relaxed);
    for (const auto& [addr, len] : maps_) ::madvise(addr, len, MADV_DONTNEED);
}

void DbfFile::mapped_read(qint64 bytes) const {
    if (!pages_passing_.load(std::memory_order_relaxed)) return;
    // Reading the pages again costs a minor fault for each few of them.
    constexpr qint64 window = qint64(16) << 20;
    // fetch_add returns the total before this call, so bytes is added again to get the total after
    // it. Below 16 MiB no lock is taken.
    if (mapped_read_.fetch_add(bytes, std::memory_order_relaxed) + bytes < window) return;
    std::lock_guard<std::mutex> lock(map_mutex_);
    if (mapped_read_.load(std::memory_order_relaxed) < window) return;  // another reader let them go
    mapped_read_.store(0, std::memory_order_relaxed);
    // A shared read-only mapping of the file: the pages lose nothing.
    for (const auto& [addr, len] : maps_) ::madvise(addr, len, MADV_DONTNEED);
}

// flags_ is the cached copy, so only the first write after opening pays for the header write.
// Writers call this before their records go out.
void DbfFile::clear_foreign_index_flag() {
    if (!(flags_ & flag_structural_index)) return;
    // The other program's index no longer matches once we write: drop its flag
    // so that it rebuilds the index rather than trust it.
    flags_ &= ~flag_structural_index;
    unsigned char b = uchar(flags_);
    write_or_throw(fd_, &b, 1, table_flags_at, "таблицу", path_);
}

void DbfFile::write_eof_mark(qint64 count) {
    write_or_throw(fd_, &end_mark, 1, header_length_ + count * record_length_, "таблицу", path_);
}

void DbfFile::write_count(qint64 count) {
    write_header_count(count);
    // Set after the header write, so count_ keeps its old value when that write throws.
    count_ = count;
}

void DbfFile::write_header_count(qint64 count) const {
    // The date and the count lie side by side: one write.
    static_assert(count_at == date_at + 3);
    // Three bytes of date followed by the four-byte count.
    unsigned char h[7];
    put_date(h);
    put_le32(h + (count_at - date_at), quint32(count));
    write_or_throw(fd_, h, sizeof h, date_at, "таблицу", path_);
}

void DbfFile::write_record(qint64 recno, const char* buf) {
    need_writable();
    if (recno < 1 || recno > record_count())
        throw core::Error(core::err::eof, QStringLiteral("Запись %1 вне таблицы %2").arg(recno).arg(path_));
    clear_foreign_index_flag();
    // The record lock is held only around the write, and the catch below releases it before
    // passing the error on.
    lock_record(recno);
    try {
        write_data(fd_, buf, record_length_, header_length_ + (recno - 1) * record_length_);
    } catch (...) {
        unlock_record(recno);
        throw;
    }
    unlock_record(recno);
}

void DbfFile::write_records(qint64 first, qint64 n, const char* bufs) {
    if (n <= 0) return;
    if (n == 1) return write_record(first, bufs);
    need_writable();
    if (first < 1 || first + n - 1 > record_count())
        throw core::Error(core::err::eof,
                          QStringLiteral("Записи %1-%2 вне таблицы %3").arg(first).arg(first + n - 1).arg(path_));
    clear_foreign_index_flag();
    // Covers the same bytes lock_record would take one by one: records 5 to 7 are bytes lock_base
    // + 6 to lock_base + 8. Single-record writers therefore wait for this span, and it for them.
    lock_bytes(fd_, lock_base + 1 + first, n, path_);
    try {
        write_data(fd_, bufs, record_length_ * n, header_length_ + (first - 1) * record_length_);
    } catch (...) {
        unlock_bytes(fd_, lock_base + 1 + first, n);
        throw;
    }
    unlock_bytes(fd_, lock_base + 1 + first, n);
}

bool DbfFile::write_records_over(qint64 first, qint64 n, const std::vector<std::pair<qint64, const char*>>& mine) {
    if (n <= 0) return true;
    need_writable();
    if (first < 1 || first + n - 1 > record_count())
        throw core::Error(core::err::eof,
                          QStringLiteral("Записи %1-%2 вне таблицы %3").arg(first).arg(first + n - 1).arg(path_));
    if (!try_lock_bytes(fd_, lock_base + 1 + first, n)) return false;
    try {
        // Done only once the lock is held, so a refused call leaves the header untouched as well.
        clear_foreign_index_flag();
        // Read under the lock: the records between ours go back as they are now.
        QByteArray span(n * record_length_, Qt::Uninitialized);
        const qint64 off = header_length_ + (first - 1) * record_length_;
        if (!read_all(fd_, span.data(), span.size(), off))
            throw core::Error(core::err::internal,
                              QStringLiteral("Ошибка чтения таблицы %1: %2").arg(path_, sys_error()));
        // Each recno must lie within the span, since its place is counted from first: with first
        // 100 and 50-byte records, record 103 goes to byte 150.
        for (const auto& [r, rec] : mine)
            std::memcpy(span.data() + (r - first) * record_length_, rec, size_t(record_length_));
        write_data(fd_, span.constData(), span.size(), off);
    } catch (...) {
        unlock_bytes(fd_, lock_base + 1 + first, n);
        throw;
    }
    unlock_bytes(fd_, lock_base + 1 + first, n);
    return true;
}

qint64 DbfFile::append_record(const char* buf) { return append_records(buf, 1); }

qint64 DbfFile::append_records(const char* bufs, qint64 n) {
    need_writable();
    if (n <= 0) return count_;
    lock_header();
    qint64 first = 0;
    try {
        clear_foreign_index_flag();
        unsigned char c[4];
        // The count is read again under the header lock, because another process may have appended
        // since; count_ serves only when that read fails.
        qint64 count = read_all(fd_, c, 4, count_at) ? qint64(le32(c)) : count_;
        const qint64 avail = (file_size(fd_) - header_length_) / record_length_;
        if (count > avail) count = avail;
        // The header holds the count in 32 bits, so a larger one could not be stored.
        if (count + n > 0xFFFFFFFFLL)
            throw core::Error(core::err::internal, QStringLiteral("Таблица %1 переполнена").arg(path_));
        first = count + 1;
        // Records (and the end mark) first, the header count last: a crash in
        // between leaves the old count over whole records. The old end mark
        // stays in the first record's deletion mark until the count is up, so
        // an opener tells an append cut short from a count that is wrong.
        const qint64 at = header_length_ + count * record_length_;
        try {
            // Skips the first byte of the first record. With a 296-byte header, 50-byte records,
            // count 10 and n 2, at is 796: 99 bytes go to 797, the end mark to 896, then the
            // header says 12, and byte 796 comes last.
            write_data(fd_, bufs + 1, n * record_length_ - 1, at + 1);
            write_data(fd_, &end_mark, 1, at + n * record_length_);
        } catch (const core::Error&) {
            // No part record past the count, and the end mark where it was.
            cut_back(count);
            count_ = count;
            throw;
        }
        // Runs with the new records on disk but the old count in the header. An exception from the
        // hook still releases the header lock.
        if (append_hook()) append_hook()(first + n - 1);
        write_count(count + n);
        // Inside space already written: no full disk stops it.
        write_or_throw(fd_, bufs, 1, at, "таблицу", path_);
    } catch (...) {
        unlock_header();
        throw;
    }
    unlock_header();
    // The number of the last record added, not the first: 3 records after 10 answer 13.
    return first + n - 1;
}

void DbfFile::set_memo_read_ahead(bool on) {
    if (memo_) memo_->set_read_ahead(on);
}

bool DbfFile::begin_memo_batch() {
    // An already open batch answers false, so only the caller that got true should end it.
    if (!memo_ || memo_batch_ || !writable_) return false;
    memo_->begin_batch();
    memo_batch_ = true;
    return true;
}

void DbfFile::end_memo_batch() {
    if (!memo_batch_) return;
    // Cleared before end_batch, so the table does not count a batch as open if that call throws.
    memo_batch_ = false;
    memo_->end_batch();
}

qint64 DbfFile::memo_batch_bytes() const { return memo_batch_ ? memo_->batch_bytes() : 0; }

// The header lock is byte lock_base and record locks start above it, so appending and rewriting
// existing records do not block each other.
void DbfFile::lock_record(qint64 recno) { lock_byte(fd_, lock_base + 1 + recno, path_); }
void DbfFile::unlock_record(qint64 recno) { unlock_byte(fd_, lock_base + 1 + recno); }
void DbfFile::lock_header() { lock_byte(fd_, lock_base, path_); }
void DbfFile::unlock_header() { unlock_byte(fd_, lock_base); }

namespace {
qint64 name_lock_offset(const QString& name) {
    // One byte of 2^24 below the header lock; names that share a byte only wait for each other.
    // A hash that every process computes alike (FNV-1a over the UTF-16 units).
    quint32 h = 2166136261u;
    // Names that differ only in case or outer spaces take the same lock.
    for (QChar ch : name.trimmed().toUpper()) {
        h = (h ^ ch.unicode()) * 16777619u;
    }
    // The low 24 bits give 0 to 16777215, so the byte lies between lock_base - 1 and lock_base -
    // 16777216 and never meets the header lock.
    return lock_base - 1 - qint64(h & 0xFFFFFF);
}
}  // namespace

void DbfFile::lock_name(const QString& name) { lock_byte(fd_, name_lock_offset(name), path_); }
void DbfFile::unlock_name(const QString& name) { unlock_byte(fd_, name_lock_offset(name)); }

void DbfFile::zap() {
    need_writable();
    lock_header();
    try {
        clear_foreign_index_flag();
        // The count drops to 0 before the file is cut, so the header never promises records that
        // are already gone. The memo file is reset last, when no record points into it any more.
        write_count(0);
        if (ftruncate(fd_, header_length_) != 0)
            throw core::Error(core::err::internal,
                              QStringLiteral("Таблица %1 не очищается: %2").arg(path_, sys_error()));
        write_eof_mark(0);
        if (memo_) memo_->reset();
    } catch (...) {
        unlock_header();
        throw;
    }
    unlock_header();
}

qint64 DbfFile::pack() {
    need_writable();
    lock_header();
    qint64 kept = 0;
    try {
        clear_foreign_index_flag();
        const qint64 count = record_count();
        QByteArray buf, out;
        // Kept records move down in place: a block is written only after it was read.
        read_blocks(*this, 1, count, buf, [&](const char* block, qint64, qint64 got) {
            out.clear();
            for (qint64 i = 0; i < got; ++i) {
                const char* rec = block + i * record_length_;
                if (rec[0] != deleted_mark) out.append(rec, record_length_);
            }
            if (!out.isEmpty())
                write_or_throw(fd_, out.constData(), out.size(), header_length_ + kept * record_length_, "таблицу",
                               path_);
            kept += out.size() / record_length_;
        });
        // Lowered before the cut, so the header does not count records beyond the new end. The
        // memo file is not touched here: blocks of dropped records stay in it.
        write_count(kept);
        if (ftruncate(fd_, header_length_ + kept * record_length_) != 0) {}
        write_eof_mark(kept);
    } catch (...) {
        unlock_header();
        throw;
    }
    unlock_header();
    return kept;
}

}  // namespace tables
