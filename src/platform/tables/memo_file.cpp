/*
 * Reads and writes memo blocks by number, the number times the block size being the place in the
 * file. Reads go through read_block, which takes bytes from a read-ahead window or straight from
 * the descriptor; read() and view() share the object's own window, which read_concurrently()
 * leaves alone. write() puts data over the old block or appends it at next_free() and then moves
 * the counter in the header on. Between begin_batch() and end_batch() appended blocks exist only
 * in memory, so they cannot be read until the batch ends.
 */
#include "tables/memo_file.h"

#include "core/error.h"
#include "tables/file_io.h"
#include "tables/file_lock.h"

#include <QByteArrayView>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tables {

namespace {

constexpr qint64 max_memo = qint64(1) << 30;  // no memo is larger than this

// Most significant byte first, as .fpt stores its numbers: 00 00 01 2C gives 300. The casts come
// before the shifts so that a first byte of 0x80 or more does not run into a sign bit.
quint32 be32(const unsigned char* p) {
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | p[3];
}
void put_be32(unsigned char* p, quint32 v) {
    p[0] = uchar(v >> 24);
    p[1] = uchar(v >> 16);
    p[2] = uchar(v >> 8);
    p[3] = uchar(v);
}
using file_io::le32;
using file_io::put_le32;
using file_io::read_all;

void pwrite_all(int fd, const void* buf, qint64 n, qint64 off, const QString& path) {
    file_io::write_or_throw(fd, buf, n, off, "файл", path);
}

}  // namespace

// Only closes the descriptor: blocks still gathered in a batch are dropped, so end_batch() has to
// come first.
MemoFile::~MemoFile() {
    if (fd_ >= 0) ::close(fd_);
}

MemoFile* MemoFile::open(const QString& path, Kind kind, bool writable) {
    QByteArray native = path.toLocal8Bit();
    int fd = ::open(native.constData(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (fd < 0)
        throw core::Error(core::err::file_not_found,
                          QStringLiteral("Файл memo %1 не открывается: %2").arg(path, file_io::sys_error()));
    auto* m = new MemoFile;
    m->path_ = path;
    m->kind_ = kind;
    m->fd_ = fd;
    // The fields used below end at byte 21, so 32 bytes are enough to open a file; damage() is
    // stricter and wants the full 512.
    unsigned char head[32] = {};
    if (!read_all(fd, head, sizeof head, 0)) {
        delete m;
        throw core::Error(core::err::table_damaged, QStringLiteral("Файл memo %1 повреждён: нет заголовка").arg(path));
    }
    if (kind == Kind::Fpt) {
        // Bytes 6 and 7 of an .fpt header hold the block size, high byte first. Zero falls back to
        // 64, because the size is a divisor throughout this class.
        int bs = (head[6] << 8) | head[7];
        m->block_size_ = bs > 0 ? bs : 64;
    } else {
        // The .dbt field is at bytes 20 and 21, low byte first, and counts only for Dbt4; Dbt3
        // blocks are 512 bytes whatever stands there.
        int bs = head[20] | (head[21] << 8);
        m->block_size_ = (kind == Kind::Dbt4 && bs > 0) ? bs : 512;
    }
    return m;
}

QString MemoFile::damage() const {
    const qint64 fsize = size();
    if (fsize < 512) return QStringLiteral("файл memo %1 обрезан внутри заголовка").arg(path_);
    unsigned char h[4] = {};
    if (!read_all(fd_, h, 4, 0)) return QStringLiteral("файл memo %1 не читается").arg(path_);
    // Writers raise the next free block after its data is down, so blocks in
    // use always lie inside the file; the last may stop short of its padding.
    const qint64 next = kind_ == Kind::Fpt ? be32(h) : le32(h);
    // Only the start of the last used block is tested. With 64-byte blocks and next = 20, block 19
    // starts at 1216: a file of 1216 bytes is reported, one of 1217 passes.
    if (next > 1 && (next - 1) * block_size_ >= fsize)
        return QStringLiteral("файл memo %1 обрезан: блоки до %2, в файле %3 байт").arg(path_).arg(next).arg(fsize);
    return {};
}

MemoFile* MemoFile::create(const QString& path, int block_size) {
    QByteArray native = path.toLocal8Bit();
    int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        throw core::Error(core::err::internal,
                          QStringLiteral("Файл memo %1 не создаётся: %2").arg(path, file_io::sys_error()));
    auto* m = new MemoFile;
    m->path_ = path;
    m->kind_ = Kind::Fpt;
    m->fd_ = fd;
    m->block_size_ = block_size;
    m->reset();
    return m;
}

// A failing fstat counts as size 0, which damage() then reports as a file cut inside its header.
qint64 MemoFile::size() const {
    struct stat st;
    if (fstat(fd_, &st) != 0) return 0;
    return st.st_size;
}

quint32 MemoFile::next_free() const {
    unsigned char h[4] = {};
    read_all(fd_, h, 4, 0);
    quint32 n = kind_ == Kind::Fpt ? be32(h) : le32(h);
    // A header pointing inside itself or before the data end is not trusted.
    qint64 end_blocks = (size() + block_size_ - 1) / block_size_;
    qint64 first = kind_ == Kind::Fpt ? (512 + block_size_ - 1) / block_size_ : 1;
    // The larger of the header's number, the file end and the first data block wins. With 64-byte
    // blocks, a header saying 15 and a file of 1250 bytes give 20, so an append cannot land on
    // bytes already in the file.
    if (qint64(n) < end_blocks) n = quint32(end_blocks);
    if (qint64(n) < first) n = quint32(first);
    return n;
}

void MemoFile::set_next_free(quint32 n) {
    unsigned char h[4];
    if (kind_ == Kind::Fpt)
        put_be32(h, n);
    else
        put_le32(h, n);
    pwrite_all(fd_, h, 4, 0, path_);
}

void MemoFile::reset() {
    // Bytes read ahead belong to the old contents and would otherwise still answer reads after the
    // file is emptied.
    window_.clear();
    if (ftruncate(fd_, 0) != 0) {}
    if (kind_ == Kind::Fpt) {
        QByteArray head(512, '\0');
        auto* h = reinterpret_cast<unsigned char*>(head.data());
        // Data begins at the first block boundary at or after byte 512: block 8 for 64-byte
        // blocks, block 1 for 1024-byte ones.
        put_be32(h, quint32((512 + block_size_ - 1) / block_size_));
        h[6] = uchar(block_size_ >> 8);
        h[7] = uchar(block_size_);
        pwrite_all(fd_, head.constData(), head.size(), 0, path_);
    } else {
        QByteArray head(512, '\0');
        auto* h = reinterpret_cast<unsigned char*>(head.data());
        // Numbering starts at 1 here, since block 0 stands for the empty memo.
        put_le32(h, 1);
        if (kind_ == Kind::Dbt4) {
            h[20] = uchar(block_size_);
            h[21] = uchar(block_size_ >> 8);
        }
        pwrite_all(fd_, head.constData(), head.size(), 0, path_);
    }
}

// Changes the shared window although it is const, so two threads must not call it on one object at
// the same time.
QByteArray MemoFile::read(quint32 block, int* fpt_type) const {
    return read_block(block, fpt_type, &window_, &window_start_, window_on_);
}

QByteArray MemoFile::read_concurrently(quint32 block) const {
    return read_block(block, nullptr, nullptr, nullptr, false);
}

QByteArray MemoFile::read_concurrently(quint32 block, MemoWindow& w) const {
    return read_block(block, nullptr, &w.data, &w.start, true);
}

// Three sources feed the same decoding: a window that already covers the block, a window refilled
// from the block on, or a single 512-byte read. In each case head points at the block and got
// counts the bytes available from there.
QByteArray MemoFile::read_block(quint32 block, int* fpt_type, QByteArray* window, qint64* window_start,
                                bool fill) const {
    if (block == 0) return {};
    const qint64 off = qint64(block) * block_size_;
    auto past_end = [&]() {
        return core::Error(core::err::table_damaged,
                           QStringLiteral("Файл memo %1 повреждён: блок %2 за концом файла").arg(path_).arg(block));
    };
    // One read takes the block header and, mostly, the whole text.
    char first[512];
    qint64 got = 0;
    const char* head = nullptr;
    // The eight header bytes must lie inside the window, but the data may run beyond it; the
    // length check further down deals with that. A filled window is used even when fill is false.
    if (window && window->size() > 0 && off >= *window_start && off + 8 <= *window_start + window->size()) {
        head = window->constData() + (off - *window_start);
        got = *window_start + window->size() - off;
    } else if (window && fill) {
        // The window starts exactly at the requested block, so a scan towards higher blocks gets
        // the most from each refill. Near the end of the file it shrinks to the bytes really read.
        window->resize(256 * 1024);
        qint64 n = 0;
        while (n < window->size()) {
            ssize_t r = ::pread(fd_, window->data() + n, size_t(window->size() - n), off + n);
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) break;
            n += r;
        }
        window->resize(n);
        *window_start = off;
        head = window->constData();
        got = n;
    } else {
        while (true) {
            ssize_t r = ::pread(fd_, first, sizeof first, off);
            if (r < 0 && errno == EINTR) continue;
            got = r < 0 ? 0 : r;
            break;
        }
        head = first;
    }
    if (got < 8) throw past_end();
    const auto* h = reinterpret_cast<const unsigned char*>(head);
    // The mark FF FF 08 00 decides, not the kind: a .dbt block carrying it is read by length even
    // in a file opened as Dbt3, and a Dbt4 block lacking it is read as text up to the end mark.
    if (kind_ == Kind::Fpt || (h[0] == 0xFF && h[1] == 0xFF && h[2] == 0x08 && h[3] == 0x00)) {
        qint64 len;
        if (kind_ == Kind::Fpt) {
            if (fpt_type) *fpt_type = int(be32(h));
            len = be32(h + 4);
        } else {
            // This length counts its own eight header bytes: a stored 108 means 100 bytes of text.
            // Values under 8 are taken as empty.
            len = qint64(le32(h + 4)) - 8;
            if (len < 0) len = 0;
        }
        auto too_long = [&]() {
            return core::Error(
                core::err::table_damaged,
                QStringLiteral("Файл memo %1 повреждён: длина блока %2 выходит за конец файла").arg(path_).arg(block));
        };
        // Both limits are checked before the buffer is allocated, so a damaged length cannot ask
        // for gigabytes. Data already at hand is returned without asking for the file size.
        if (len > max_memo) throw too_long();
        if (8 + len <= got) return QByteArray(head + 8, len);
        if (off + 8 + len > size()) throw too_long();
        QByteArray out(len, Qt::Uninitialized);
        if (len && !read_all(fd_, out.data(), len, off + 8)) throw past_end();
        return out;
    }
    // dBase III: text up to the end mark 0x1A.
    const qint64 fsize = size();
    QByteArray out;
    // This form stores no length, so the text is searched in pieces of 512 bytes, read from the
    // file and not from the window. Without an end mark it runs to the end of the file or until
    // max_memo is reached.
    qint64 pos = off;
    char buf[512];
    while (pos < fsize && out.size() < max_memo) {
        qint64 n = std::min<qint64>(sizeof buf, fsize - pos);
        if (!read_all(fd_, buf, n, pos)) break;
        const void* mark = std::memchr(buf, 0x1A, size_t(n));
        if (mark) {
            out.append(buf, static_cast<const char*>(mark) - buf);
            return out;
        }
        out.append(buf, n);
        pos += n;
    }
    return out;
}

// Spares the copy that read() makes. The result points into window_, so a write, a reset or
// switching read-ahead off ends its life as well as another read.
bool MemoFile::view(quint32 block, QByteArrayView& out) const {
    if (!window_on_ || kind_ != Kind::Fpt || block == 0) return false;
    const qint64 off = qint64(block) * block_size_;
    const qint64 end = window_start_ + window_.size();
    if (window_.isEmpty() || off < window_start_ || off + 8 > end) {
        // Called for its effect on the window; the returned copy is dropped. A block past the end
        // of the file throws from here instead of giving false.
        read(block);  // moves the window here
        if (off < window_start_ || off + 8 > window_start_ + window_.size()) return false;
    }
    const auto* h = reinterpret_cast<const unsigned char*>(window_.constData() + (off - window_start_));
    const qint64 len = be32(h + 4);
    // A memo larger than the window can never be viewed: 300000 bytes do not fit in 262144.
    if (off + 8 + len > window_start_ + window_.size()) return false;
    out = QByteArrayView(reinterpret_cast<const char*>(h) + 8, len);
    return true;
}

void MemoFile::set_read_ahead(bool on) {
    window_on_ = on;
    // read_block() would go on using a filled window with fill off, so the bytes have to go.
    if (!on) window_.clear();
}

// The answer may differ from old, so the caller must store it in place of the old number. Empty
// data takes no space and answers 0, leaving the old block as it is.
quint32 MemoFile::write(const QByteArray& data, quint32 old, int fpt_type) {
    if (data.isEmpty()) return 0;
    window_.clear();
    if (batch_ && kind_ == Kind::Fpt) {
        const qint64 total = 8 + data.size();
        // Rounded up with the eight header bytes included: 100 bytes of data make 108, which is
        // two blocks of 64.
        const qint64 blocks = (total + block_size_ - 1) / block_size_;
        // An old block on disk (below the batch) that the data fits in is
        // written over, as outside a batch.
        if (old != 0 && old < batch_start_) {
            unsigned char h[8];
            if (read_all(fd_, h, 8, qint64(old) * block_size_)) {
                const qint64 had = (8 + qint64(be32(h + 4)) + block_size_ - 1) / block_size_;
                // The old space must also end before the batch begins, or a wrong length in its
                // header would let this write reach into the place kept for the batch.
                if (blocks <= had && qint64(old) + had <= qint64(batch_start_)) {
                    QByteArray block(8, '\0');
                    auto* b = reinterpret_cast<unsigned char*>(block.data());
                    put_be32(b, quint32(fpt_type));
                    put_be32(b + 4, quint32(data.size()));
                    block.append(data);
                    pwrite_all(fd_, block.constData(), block.size(), qint64(old) * block_size_, path_);
                    return old;
                }
            }
        }
        // Straight into the batch: header, data, padding to the block.
        const quint32 at = quint32(batch_start_ + batch_data_.size() / block_size_);
        // The gathered bytes are a whole number of blocks, so the division above is exact: a batch
        // starting at block 20 and holding 128 bytes in 64-byte blocks hands out 22. Block numbers
        // are stored in 32 bits, hence the limit.
        if (qint64(at) + blocks > 0xFFFFFFFFLL)
            throw core::Error(core::err::internal, QStringLiteral("Файл memo %1 переполнен").arg(path_));
        const qsizetype pos = batch_data_.size();
        batch_data_.resize(pos + blocks * block_size_);
        auto* h = reinterpret_cast<unsigned char*>(batch_data_.data() + pos);
        put_be32(h, quint32(fpt_type));
        put_be32(h + 4, quint32(data.size()));
        std::memcpy(h + 8, data.constData(), size_t(data.size()));
        // resize() leaves new bytes uninitialized, so the padding has to be cleared or stray
        // memory would reach the file.
        std::memset(h + total, 0, size_t(blocks * block_size_ - total));
        return at;
    }
    QByteArray block;
    if (kind_ == Kind::Fpt) {
        block.resize(8);
        auto* h = reinterpret_cast<unsigned char*>(block.data());
        put_be32(h, quint32(fpt_type));
        put_be32(h + 4, quint32(data.size()));
        block.append(data);
    } else if (kind_ == Kind::Dbt4) {
        block.resize(8);
        auto* h = reinterpret_cast<unsigned char*>(block.data());
        h[0] = 0xFF;
        h[1] = 0xFF;
        h[2] = 0x08;
        h[3] = 0x00;
        put_le32(h + 4, quint32(data.size() + 8));
        block.append(data);
    } else {
        block = data;
        block.append("\x1A\x1A", 2);
    }
    const qint64 need = (block.size() + block_size_ - 1) / block_size_;
    const qint64 fsize = (old != 0 && !batch_) ? size() : 0;
    // Only .fpt blocks are reused; the .dbt kinds append on every write.
    if (old != 0 && !batch_ && kind_ == Kind::Fpt && qint64(old) * block_size_ + 8 <= fsize) {
        // Reuse the old block when the new data fits in the space it had.
        unsigned char h[8];
        if (read_all(fd_, h, 8, qint64(old) * block_size_)) {
            qint64 had = (8 + qint64(be32(h + 4)) + block_size_ - 1) / block_size_;
            // The space is measured by the length now in the block, not by what it once held. A
            // memo of 300 bytes cut to 10 counts as one 64-byte block afterwards, and growing back
            // to 300 appends a new one.
            if (need <= had && qint64(old) * block_size_ + had * block_size_ <= fsize) {
                pwrite_all(fd_, block.constData(), block.size(), qint64(old) * block_size_, path_);
                return old;
            }
        }
    }
    if (batch_) {
        const quint32 at = quint32(batch_start_ + batch_data_.size() / block_size_);
        if (qint64(at) + need > 0xFFFFFFFFLL)
            throw core::Error(core::err::internal, QStringLiteral("Файл memo %1 переполнен").arg(path_));
        // Padding to whole blocks keeps the size of the batch divisible by the block size, on
        // which the numbering relies.
        block.resize(need * block_size_, '\0');
        batch_data_.append(block);
        return at;
    }
    const quint32 at = next_free();
    if (qint64(at) + need > 0xFFFFFFFFLL)
        throw core::Error(core::err::internal, QStringLiteral("Файл memo %1 переполнен").arg(path_));
    block.resize(need * block_size_, '\0');
    // Data goes down before the counter. If the second write fails, the header still names the old
    // free block, and next_free() passes over the new bytes by the file size.
    pwrite_all(fd_, block.constData(), block.size(), qint64(at) * block_size_, path_);
    set_next_free(quint32(at + need));
    return at;
}

// The lock comes before next_free(), so that others taking the same lock cannot append between
// reading the number and writing the batch there.
void MemoFile::begin_batch() {
    lock();
    batch_ = true;
    batch_start_ = next_free();
    batch_data_.resize(0);
}

void MemoFile::end_batch() {
    if (!batch_) return;
    // Cleared before writing, so a failure leaves the object outside the batch.
    batch_ = false;
    try {
        if (!batch_data_.isEmpty()) {
            pwrite_all(fd_, batch_data_.constData(), batch_data_.size(), qint64(batch_start_) * block_size_, path_);
            set_next_free(quint32(batch_start_ + batch_data_.size() / block_size_));
        }
    } catch (...) {
        // The gathered blocks are given up and the lock is released before the error goes on.
        // Numbers that write() handed out for them then refer to nothing in the file.
        batch_data_.resize(0);
        unlock();
        throw;
    }
    batch_data_.resize(0);
    unlock();
}

void MemoFile::lock() { lock_byte(fd_, lock_base, path_); }
void MemoFile::unlock() { unlock_byte(fd_, lock_base); }

}  // namespace tables
