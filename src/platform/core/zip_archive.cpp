/*
 * Reads and writes zip archives with zlib's raw deflate. ZipReader's constructor loads the central
 * directory into entries_; open_member() then looks a name up there and returns a MemberDevice
 * that unpacks and checks the bytes as they are read, and read() drains such a device into memory.
 * The devices of one reader share its unpacked total through take(), so the reader must outlive
 * them. write_zip() goes the other way: it builds the local records and the directory side by side
 * in memory, then saves them with the end record.
 */
#include "core/zip_archive.h"

#include <QSaveFile>
#include <QtEndian>
#include <algorithm>
#include <zlib.h>

namespace core {

namespace {

// Signatures as little-endian numbers: 0x04034b50 is stored as the bytes 50 4b 03 04.
constexpr quint32 local_sig = 0x04034b50;
constexpr quint32 central_sig = 0x02014b50;
constexpr quint32 end_sig = 0x06054b50;
// Sizes of the fixed part of each record; names, extra fields and comments follow it and are
// counted separately.
constexpr int end_size = 22;
constexpr int local_size = 30;
constexpr int central_size = 46;
constexpr qint64 chunk = 64 * 1024;  // packed bytes read at a time

quint16 u16(const char* p) { return qFromLittleEndian<quint16>(p); }
quint32 u32(const char* p) { return qFromLittleEndian<quint32>(p); }

void put16(QByteArray& b, quint16 v) {
    char c[2];
    qToLittleEndian(v, c);
    b.append(c, 2);
}
void put32(QByteArray& b, quint32 v) {
    char c[4];
    qToLittleEndian(v, c);
    b.append(c, 4);
}

// Negative window bits give a bare deflate stream without the zlib header and checksum, which is
// what a zip member holds. The output is sized by deflateBound() so that a single Z_FINISH call
// can complete, then cut to the bytes really produced.
bool deflate_raw(const QByteArray& in, QByteArray& out) {
    z_stream z{};
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
    out.resize(qsizetype(deflateBound(&z, uLong(in.size()))));
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = uInt(in.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    const int rc = deflate(&z, Z_FINISH);
    out.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    return rc == Z_STREAM_END;
}

}  // namespace

// Each early return leaves open_ false, and open_member() then refuses every name, even if some
// entries were already collected.
ZipReader::ZipReader(const QString& path) : path_(path), file_(std::make_unique<QFile>(path)) {
    if (!file_->open(QIODevice::ReadOnly)) return;
    const qint64 total = file_->size();
    // A 5,000-byte file would get 500,000 and is raised to the floor of 1,048,576; a file of
    // 1,048,576 bytes gets 104,857,600.
    limit_ = std::clamp(total * unpack_ratio, unpack_floor, unpack_ceiling);
    if (total < end_size) return;
    // The end record sits at the end, after a comment of up to 65,535 bytes.
    const qint64 tail_len = qMin<qint64>(total, end_size + 0xFFFF);
    file_->seek(total - tail_len);
    const QByteArray tail = file_->read(tail_len);
    qsizetype at = -1;
    // Searches backwards, so the signature nearest the end of the file wins. Starting end_size
    // bytes before the end keeps the whole fixed record inside tail for the reads below.
    for (qsizetype i = tail.size() - end_size; i >= 0; --i)
        if (u32(tail.constData() + i) == end_sig) {
            at = i;
            break;
        }
    if (at < 0) return;
    const char* e = tail.constData() + at;
    const quint16 count = u16(e + 10);
    const quint32 dir_size = u32(e + 12), dir_offset = u32(e + 16);
    // Widened to 64 bits first, since two 32-bit values could wrap round and pass the test.
    if (qint64(dir_offset) + dir_size > total) return;
    file_->seek(dir_offset);
    const QByteArray dir = file_->read(dir_size);
    if (dir.size() != qsizetype(dir_size)) return;
    qsizetype p = 0;
    for (int i = 0; i < count; ++i) {
        // The fixed part must fit before any of its fields is read. This also stops the walk when
        // the previous entry's extra field or comment ran past the directory.
        if (p + central_size > dir.size() || u32(dir.constData() + p) != central_sig) return;
        const char* c = dir.constData() + p;
        Entry en;
        const quint16 flags = u16(c + 8);
        en.method = u16(c + 10);
        en.crc = u32(c + 16);
        en.packed = u32(c + 20);
        en.size = u32(c + 24);
        const quint16 name_len = u16(c + 28), extra_len = u16(c + 30), comment_len = u16(c + 32);
        en.local_offset = u32(c + 42);
        if (p + central_size + name_len > dir.size()) return;
        const QByteArray raw(c + central_size, name_len);
        // Bit 11: the name is UTF-8; otherwise the old DOS code page, which office files never need.
        en.name = (flags & 0x800) ? QString::fromUtf8(raw) : QString::fromLatin1(raw);
        entries_.append(en);
        p += central_size + name_len + extra_len + comment_len;
    }
    open_ = true;
}

ZipReader::~ZipReader() = default;

QStringList ZipReader::names() const {
    QStringList n;
    for (const Entry& e : entries_) n.append(e.name);
    return n;
}

// One member, inflated as it is read. States: reading (packed bytes left or
// inflate not yet at its end), done (the sizes and the CRC checked: reads
// give -1 as the end), failed (damaged or past the bound: reads give -1 and
// errorString says why).
class ZipReader::MemberDevice : public QIODevice {
public:
    // Opens its own handle on the file, so several members can be read in turn without disturbing
    // each other's position or the reader's file_.
    MemberDevice(const ZipReader& owner, const Entry& e, qint64 data_at)
        : owner_(owner), entry_(e), file_(owner.path_), packed_left_(e.packed) {
        ok_ = file_.open(QIODevice::ReadOnly) && file_.seek(data_at);
        // inflating_ records that zlib's state exists, so the destructor frees it just when there
        // is something to free.
        if (ok_ && e.method == 8) ok_ = inflateInit2(&z_, -MAX_WBITS) == Z_OK, inflating_ = ok_;
        if (ok_) QIODevice::open(QIODevice::ReadOnly);
    }
    ~MemberDevice() override {
        if (inflating_) inflateEnd(&z_);
    }
    bool ready() const { return ok_; }
    // The whole member was read and checked.
    bool whole() const { return done_ && !failed_; }
    bool isSequential() const override { return true; }
    // done_ can be set while QIODevice still holds unpacked bytes in its buffer, so the buffer
    // must be empty too.
    bool atEnd() const override { return (done_ || failed_) && QIODevice::bytesAvailable() == 0; }

protected:
    // Unpacks a block, then adds it to the size, the CRC and the reader's shared total. The CRC
    // can be judged only at the end, so earlier blocks reach the caller before damage is known; a
    // caller must not trust them until whole() is true.
    qint64 readData(char* data, qint64 max) override {
        if (failed_ || done_ || max <= 0) return (failed_ || done_) ? -1 : 0;
        const qint64 got = entry_.method == 0 ? copy(data, max) : inflate_some(data, max);
        if (got < 0) return -1;
        out_ += got;
        crc_ = crc32(crc_, reinterpret_cast<const Bytef*>(data), uInt(got));
        if (out_ > entry_.size) return fail(QStringLiteral("часть длиннее заявленного"));
        if (!owner_.take(got)) return fail(QStringLiteral("распакованный объем больше допустимого"));
        if (done_ && (out_ != entry_.size || crc_ != entry_.crc))
            return fail(QStringLiteral("часть повреждена (размер или контрольная сумма)"));
        // The last bytes are returned first and the end is reported by the next call. An empty
        // stored member gives got 0 with done_ set, so its first read already returns -1.
        return got == 0 && done_ ? -1 : got;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    qint64 fail(const QString& why) {
        failed_ = true;
        setErrorString(why);
        return -1;
    }
    qint64 copy(char* data, qint64 max) {
        // Never reads past this member's packed bytes, where the next record begins. A short read
        // is fine, but no bytes while some are still due means the file was cut.
        const qint64 want = std::min(max, packed_left_);
        const qint64 got = want > 0 ? file_.read(data, want) : 0;
        if (got < 0 || (want > 0 && got == 0)) return fail(QStringLiteral("файл обрывается"));
        packed_left_ -= got;
        if (packed_left_ == 0) done_ = true;
        return got;
    }
    // Loops until there is at least one byte of output or the stream ends, because inflate may
    // consume input, such as block headers, without producing anything. Returning 0 in that case
    // would look like a pause in the data.
    qint64 inflate_some(char* data, qint64 max) {
        z_.next_out = reinterpret_cast<Bytef*>(data);
        z_.avail_out = uInt(std::min<qint64>(max, 1 << 30));
        const uInt room = z_.avail_out;
        while (z_.avail_out == room) {
            if (z_.avail_in == 0 && packed_left_ > 0) {
                in_.resize(qsizetype(std::min(chunk, packed_left_)));
                const qint64 got = file_.read(in_.data(), in_.size());
                if (got <= 0) return fail(QStringLiteral("файл обрывается"));
                packed_left_ -= got;
                z_.next_in = reinterpret_cast<Bytef*>(in_.data());
                z_.avail_in = uInt(got);
            }
            const uInt before_in = z_.avail_in;
            const int rc = inflate(&z_, Z_NO_FLUSH);
            if (rc == Z_STREAM_END) {
                // This last call may also have produced output, so the count is still worked out
                // below.
                done_ = true;
                break;
            }
            // Z_BUF_ERROR only means that no progress was possible in this call; the next test
            // decides whether more input can still come.
            if (rc != Z_OK && rc != Z_BUF_ERROR) return fail(QStringLiteral("часть повреждена"));
            // No input left and none taken: the packed data ends too early.
            if (z_.avail_out == room && z_.avail_in == before_in && packed_left_ == 0)
                return fail(QStringLiteral("часть обрывается"));
        }
        return qint64(room - z_.avail_out);
    }

    const ZipReader& owner_;
    Entry entry_;
    QFile file_;
    qint64 packed_left_;
    z_stream z_{};
    QByteArray in_;
    quint32 crc_ = 0;
    qint64 out_ = 0;
    bool ok_ = false, inflating_ = false, done_ = false, failed_ = false;
};

// Once the bound is passed the flag stays set, so all devices of this reader fail from then on.
// The counters are mutable because reading is const for callers.
bool ZipReader::take(qint64 n) const {
    if (over_limit_) return false;
    unpacked_ += n;
    if (unpacked_ > limit_) over_limit_ = true;
    return !over_limit_;
}

// The first entry whose name matches decides; a later duplicate is not tried. Sizes, CRC and
// method come from the central directory, and the local header is used just to find the data.
std::unique_ptr<QIODevice> ZipReader::open_member(const QString& name, Qt::CaseSensitivity cs) const {
    if (!open_ || over_limit_) return nullptr;
    for (const Entry& e : entries_) {
        if (e.name.compare(name, cs) != 0) continue;
        if (e.method != 0 && e.method != 8) return nullptr;
        if (e.method == 0 && e.packed != e.size) return nullptr;
        // Its stated size alone is past the bound: refused before any work.
        if (unpacked_ + qint64(e.size) > limit_) {
            over_limit_ = true;
            return nullptr;
        }
        if (!file_->seek(e.local_offset)) return nullptr;
        const QByteArray head = file_->read(local_size);
        if (head.size() != local_size || u32(head.constData()) != local_sig) return nullptr;
        // The name and extra lengths are taken from the local header, as its extra field may
        // differ from the directory's. With offset 0, an 8-byte name and no extra field, the data
        // starts at 0 + 30 + 8 = 38.
        const qint64 data_at =
            qint64(e.local_offset) + local_size + u16(head.constData() + 26) + u16(head.constData() + 28);
        if (data_at + qint64(e.packed) > file_->size()) return nullptr;
        auto dev = std::make_unique<MemberDevice>(*this, e, data_at);
        if (!dev->ready()) return nullptr;
        return dev;
    }
    return nullptr;
}

bool ZipReader::read(const QString& name, QByteArray& out, Qt::CaseSensitivity cs) const {
    out.clear();
    const std::unique_ptr<QIODevice> dev = open_member(name, cs);
    if (!dev) return false;
    QByteArray buf;
    char block[chunk];
    qint64 got = 0;
    while ((got = dev->read(block, sizeof block)) > 0) buf.append(block, qsizetype(got));
    // The loop ends the same way on success and on failure, so whole() tells them apart. The cast
    // holds because open_member() creates no other kind of device. Until this passes, out stays
    // empty.
    if (!static_cast<MemberDevice*>(dev.get())->whole()) return false;
    out = std::move(buf);
    return true;
}

bool write_zip(const QString& path, const QList<QPair<QString, QByteArray>>& parts, QString* error) {
    QByteArray body, dir;
    for (const auto& [name, data] : parts) {
        QByteArray packed;
        if (!deflate_raw(data, packed)) {
            if (error) *error = QStringLiteral("Не удалось сжать часть %1").arg(name);
            return false;
        }
        const QByteArray n = name.toUtf8();
        const quint32 crc = crc32(0, reinterpret_cast<const Bytef*>(data.constData()), uInt(data.size()));
        // Taken before the local record is appended, so it points at its signature. After a first
        // part with a 5-byte name and 100 packed bytes, the second gets 30 + 5 + 100 = 135.
        const quint32 offset = quint32(body.size());
        constexpr quint16 utf8_names = 0x800, deflated = 8, version = 20, dos_date = 0x21;  // 1 Jan 1980
        put32(body, local_sig);
        put16(body, version);
        put16(body, utf8_names);
        put16(body, deflated);
        put16(body, 0);
        put16(body, dos_date);
        put32(body, crc);
        put32(body, quint32(packed.size()));
        put32(body, quint32(data.size()));
        put16(body, quint16(n.size()));
        put16(body, 0);
        body += n;
        body += packed;
        // The directory record repeats the values of the local one and adds the offset, which lets
        // a reader find the part without scanning the body.
        put32(dir, central_sig);
        put16(dir, version);
        put16(dir, version);
        put16(dir, utf8_names);
        put16(dir, deflated);
        put16(dir, 0);
        put16(dir, dos_date);
        put32(dir, crc);
        put32(dir, quint32(packed.size()));
        put32(dir, quint32(data.size()));
        put16(dir, quint16(n.size()));
        put16(dir, 0);
        put16(dir, 0);
        put16(dir, 0);
        put16(dir, 0);
        put32(dir, 0);
        put32(dir, offset);
        dir += n;
    }
    QByteArray end;
    put32(end, end_sig);
    put16(end, 0);
    put16(end, 0);
    put16(end, quint16(parts.size()));
    put16(end, quint16(parts.size()));
    put32(end, quint32(dir.size()));
    // The directory is written straight after the body, so the body's size is the directory's
    // offset. Changing the write order below would break this.
    put32(end, quint32(body.size()));
    put16(end, 0);
    // QSaveFile writes to a temporary file and replaces the target at commit(), so a failed write
    // leaves an existing archive untouched.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(body) != body.size() || f.write(dir) != dir.size() ||
        f.write(end) != end.size() || !f.commit()) {
        if (error) *error = QStringLiteral("Не удалось записать файл %1").arg(path);
        return false;
    }
    return true;
}

}  // namespace core
