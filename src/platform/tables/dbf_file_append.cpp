#include "tables/dbf_file_append.h"

#include "core/error.h"
#include "tables/dbf_file.h"
#include "tables/dbf_layout.h"

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <thread>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace tables {

namespace {

constexpr qint64 block = 4096;
constexpr qint64 huge_page = 2 << 20;
constexpr int chunks_in_flight = 1;  // besides the one being filled

qint64 align_down(qint64 v) { return v / block * block; }
qint64 align_up(qint64 v) { return (v + block - 1) / block * block; }

struct AlignedFree {
    void operator()(char* p) const { std::free(p); }
};

}  // namespace

// A chunk's buffer: the bytes of the file from `at` (a block boundary) on:
// first the part block before the chunk's records (`lead` bytes), then the
// records, then the end mark and zeros up to a block boundary.
struct Chunk {
    std::unique_ptr<char, AlignedFree> data;
    qint64 capacity = 0;  // records
    qint64 at = 0;  // file offset of data
    qint64 lead = 0;
    qint64 records = 0;
    qint64 first = 0;  // count of the file before these records
};

struct RecordStream::State {
    DbfFile& f;
    qint64 reclen;
    qint64 chunk_records;
    int direct_fd = -1;  // -1: plain writes through the table's own handle
    bool locked = false;
    bool done = false;

    // The file's bytes from the last block boundary to the end of the
    // records handed over so far: the lead of the next chunk.
    QByteArray tail;
    qint64 tail_at = 0;
    qint64 handed = 0;  // records handed to the writer (count of the file when all are written)

    std::unique_ptr<Chunk> filling;
    std::vector<std::unique_ptr<Chunk>> spare;

    std::mutex m;
    std::condition_variable cv;
    std::deque<std::unique_ptr<Chunk>> queue;  // waiting or being written, in order
    bool writing = false;
    bool stop = false;
    qint64 stored = 0;  // the header count the writer has written
    qint64 start = 0;  // the count before the stream
    QString error;  // the first failure
    bool consistent = true;
    std::thread writer;

    State(DbfFile& file, qint64 n) : f(file), reclen(file.record_length()), chunk_records(std::max<qint64>(1, n)) {}

    std::unique_ptr<Chunk> new_chunk() {
        auto c = std::make_unique<Chunk>();
        c->capacity = chunk_records;
        const qint64 bytes = align_up(block + chunk_records * reclen + 1);
        // On huge pages where the system gives them: the kernel pins the
        // buffer's pages for every direct write.
        const size_t align = bytes >= huge_page ? size_t(huge_page) : size_t(block);
        void* p = nullptr;
        if (posix_memalign(&p, align, size_t(bytes)) != 0) throw std::bad_alloc();
        if (align == size_t(huge_page)) ::madvise(p, size_t(bytes), MADV_HUGEPAGE);
        c->data.reset(static_cast<char*>(p));
        return c;
    }

    // A chunk to fill, its lead taken from the tail.
    void take_chunk() {
        std::unique_ptr<Chunk> c;
        {
            std::lock_guard<std::mutex> lock(m);
            if (!spare.empty()) {
                c = std::move(spare.back());
                spare.pop_back();
            }
        }
        if (!c) c = new_chunk();
        c->at = tail_at;
        c->lead = tail.size();
        c->records = 0;
        c->first = handed;
        std::memcpy(c->data.get(), tail.constData(), size_t(tail.size()));
        filling = std::move(c);
    }

    void throw_failure() { throw core::Error(core::err::internal, error); }

    void write_chunk(Chunk& c) {
        const qint64 end = c.lead + c.records * reclen;
        char* d = c.data.get();
        d[end] = dbf_layout::end_mark;
        // The old end mark stays in the first record's deletion mark until the
        // count is up, as a single append leaves it: a kill in between reads
        // as an append cut short, not as a wrong count.
        const char first_mark = d[c.lead];
        d[c.lead] = dbf_layout::end_mark;
        if (direct_fd >= 0) {
            const qint64 len = align_up(end + 1);
            std::memset(d + end + 1, 0, size_t(len - end - 1));
            // The header's block stays with the table's own handle, which
            // writes the count there: no page is written both ways.
            const qint64 from = c.at == 0 ? std::min(block, end + 1) : 0;
            if (from > 0) f.write_data(f.fd_, d + c.lead, from - c.lead, c.lead);
            try {
                if (from < end + 1) f.write_data(direct_fd, d + from, len - from, c.at + from, true);
            } catch (const core::Error&) {
                if (DbfFile::last_write_errno() != EINVAL) throw;
                // The file system opened the handle but takes no direct writes.
                ::close(direct_fd);
                direct_fd = -1;
                f.write_data(f.fd_, d + from, end + 1 - from, c.at + from);
            }
        } else {
            f.write_data(f.fd_, d + c.lead, end + 1 - c.lead, c.at + c.lead);
        }
        f.write_header_count(start + c.first + c.records);
        d[c.lead] = first_mark;
        while (::pwrite(f.fd_, &first_mark, 1, c.at + c.lead) != 1)
            if (errno != EINTR)
                throw core::Error(core::err::internal, QStringLiteral("Ошибка записи в таблицу %1: %2")
                                                           .arg(f.path_, QString::fromLocal8Bit(std::strerror(errno))));
    }

    void run() {
        std::unique_lock<std::mutex> lock(m);
        for (;;) {
            cv.wait(lock, [&] { return stop || !queue.empty(); });
            if (queue.empty()) return;
            Chunk& c = *queue.front();
            writing = true;
            lock.unlock();
            QString failure;
            try {
                write_chunk(c);
            } catch (const core::Error& e) {
                failure = e.message();
            }
            lock.lock();
            writing = false;
            if (failure.isEmpty()) {
                stored = c.first + c.records;
                spare_back(lock);
            } else {
                error = failure;
                consistent = f.cut_back(start + stored);
                // No later chunk goes to the file.
                while (!queue.empty()) spare_back(lock);
            }
            cv.notify_all();
        }
    }

    // Called with m held.
    void spare_back(std::unique_lock<std::mutex>&) {
        spare.push_back(std::move(queue.front()));
        queue.pop_front();
    }
};

RecordStream::RecordStream(DbfFile& f, qint64 chunk_records, bool direct)
    : s_(std::make_unique<State>(f, chunk_records)) {
    State& s = *s_;
    f.need_writable();
    f.lock_header();
    s.locked = true;
    try {
        f.clear_foreign_index_flag();
        s.start = f.record_count();
        const qint64 end = f.header_length_ + s.start * s.reclen;
        s.tail_at = align_down(end);
        s.tail.resize(end - s.tail_at);
        if (::pread(f.fd_, s.tail.data(), size_t(s.tail.size()), s.tail_at) != s.tail.size())
            throw core::Error(core::err::internal, QStringLiteral("Таблица %1 не читается").arg(f.path_));
        // A second handle that writes past the page cache, where the file
        // system allows it; the table's own handle otherwise.
        const QByteArray native = f.path_.toLocal8Bit();
        if (direct) s.direct_fd = ::open(native.constData(), O_WRONLY | O_CLOEXEC | O_DIRECT);
    } catch (...) {
        f.unlock_header();
        s.locked = false;
        throw;
    }
    s.writer = std::thread([&s] { s.run(); });
}

RecordStream::~RecordStream() {
    try {
        finish();
    } catch (...) {}
}

char* RecordStream::next() {
    State& s = *s_;
    if (s.done) throw core::Error(core::err::internal, QStringLiteral("Запись в таблицу %1 закончена").arg(s.f.path_));
    {
        std::lock_guard<std::mutex> lock(s.m);
        if (!s.error.isEmpty()) s.throw_failure();
    }
    if (!s.filling) s.take_chunk();
    if (s.filling->records >= s.filling->capacity) {
        submit();
        s.take_chunk();
    }
    Chunk& c = *s.filling;
    return c.data.get() + c.lead + c.records++ * s.reclen;
}

void RecordStream::drop_last() {
    if (s_->filling && s_->filling->records > 0) --s_->filling->records;
}

qint64 RecordStream::pending() const { return s_->filling ? s_->filling->records : 0; }

void RecordStream::discard() {
    if (s_->filling) s_->filling->records = 0;
}

void RecordStream::submit() {
    State& s = *s_;
    if (!s.filling || s.filling->records == 0) return;
    std::unique_ptr<Chunk> c = std::move(s.filling);
    // The tail for the next chunk: the part block at the end of these records.
    const qint64 end = c->at + c->lead + c->records * s.reclen;
    s.tail_at = align_down(end);
    s.tail = QByteArray(c->data.get() + (s.tail_at - c->at), int(end - s.tail_at));
    s.handed += c->records;
    std::unique_lock<std::mutex> lock(s.m);
    s.cv.wait(lock, [&] { return !s.error.isEmpty() || int(s.queue.size()) < chunks_in_flight; });
    if (!s.error.isEmpty()) {
        s.spare.push_back(std::move(c));
        s.throw_failure();
    }
    s.queue.push_back(std::move(c));
    s.cv.notify_all();
}

void RecordStream::finish() {
    State& s = *s_;
    if (s.done) {
        std::lock_guard<std::mutex> lock(s.m);
        if (!s.error.isEmpty()) s.throw_failure();
        return;
    }
    s.done = true;
    QString failure;
    try {
        submit();
    } catch (const core::Error& e) {
        failure = e.message();
    }
    {
        std::unique_lock<std::mutex> lock(s.m);
        s.cv.wait(lock, [&] { return !s.error.isEmpty() || (s.queue.empty() && !s.writing); });
        s.stop = true;
        s.cv.notify_all();
    }
    if (s.writer.joinable()) s.writer.join();
    if (s.direct_fd >= 0) ::close(s.direct_fd);
    s.direct_fd = -1;
    DbfFile& f = s.f;
    if (s.error.isEmpty()) {
        // Off with the padding of the last block (a file left longer still
        // opens whole: its count decides).
        if (::ftruncate(f.fd_, f.header_length_ + (s.start + s.stored) * s.reclen + 1) != 0) {}
    }
    f.count_ = s.start + s.stored;
    if (s.locked) f.unlock_header();
    s.locked = false;
    if (!s.error.isEmpty()) s.throw_failure();
    if (!failure.isEmpty()) throw core::Error(core::err::internal, failure);
}

qint64 RecordStream::stored() const {
    std::lock_guard<std::mutex> lock(s_->m);
    return s_->stored;
}

bool RecordStream::consistent() const {
    std::lock_guard<std::mutex> lock(s_->m);
    return s_->consistent;
}

bool RecordStream::failed() const {
    std::lock_guard<std::mutex> lock(s_->m);
    return !s_->error.isEmpty();
}

}  // namespace tables
