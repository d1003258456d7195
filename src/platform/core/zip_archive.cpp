#include "core/zip_archive.h"

#include <QSaveFile>
#include <QtEndian>
#include <zlib.h>

namespace core {

namespace {

constexpr quint32 local_sig = 0x04034b50;
constexpr quint32 central_sig = 0x02014b50;
constexpr quint32 end_sig = 0x06054b50;
constexpr int end_size = 22;
constexpr int local_size = 30;
constexpr int central_size = 46;
// A member larger than this is refused rather than inflated into memory.
constexpr quint32 max_member = 1u << 30;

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

bool inflate_raw(const QByteArray& in, quint32 size, QByteArray& out) {
    out.resize(qsizetype(size));
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return false;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = uInt(in.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(size);
    const int rc = inflate(&z, Z_FINISH);
    const bool ok = rc == Z_STREAM_END && z.total_out == size;
    inflateEnd(&z);
    return ok;
}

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

ZipReader::ZipReader(const QString& path) : file_(std::make_unique<QFile>(path)) {
    if (!file_->open(QIODevice::ReadOnly)) return;
    const qint64 total = file_->size();
    if (total < end_size) return;
    // The end record sits at the end, after a comment of up to 65,535 bytes.
    const qint64 tail_len = qMin<qint64>(total, end_size + 0xFFFF);
    file_->seek(total - tail_len);
    const QByteArray tail = file_->read(tail_len);
    qsizetype at = -1;
    for (qsizetype i = tail.size() - end_size; i >= 0; --i)
        if (u32(tail.constData() + i) == end_sig) {
            at = i;
            break;
        }
    if (at < 0) return;
    const char* e = tail.constData() + at;
    const quint16 count = u16(e + 10);
    const quint32 dir_size = u32(e + 12), dir_offset = u32(e + 16);
    if (qint64(dir_offset) + dir_size > total) return;
    file_->seek(dir_offset);
    const QByteArray dir = file_->read(dir_size);
    if (dir.size() != qsizetype(dir_size)) return;
    qsizetype p = 0;
    for (int i = 0; i < count; ++i) {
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

bool ZipReader::read(const QString& name, QByteArray& out, Qt::CaseSensitivity cs) const {
    out.clear();
    if (!open_) return false;
    for (const Entry& e : entries_) {
        if (e.name.compare(name, cs) != 0) continue;
        if (e.size > max_member || e.packed > max_member) return false;
        if (!file_->seek(e.local_offset)) return false;
        const QByteArray head = file_->read(local_size);
        if (head.size() != local_size || u32(head.constData()) != local_sig) return false;
        const qint64 data_at =
            qint64(e.local_offset) + local_size + u16(head.constData() + 26) + u16(head.constData() + 28);
        if (!file_->seek(data_at)) return false;
        const QByteArray packed = file_->read(e.packed);
        if (packed.size() != qsizetype(e.packed)) return false;
        if (e.method == 0) {
            if (e.packed != e.size) return false;
            out = packed;
        } else if (e.method == 8) {
            if (!inflate_raw(packed, e.size, out)) {
                out.clear();
                return false;
            }
        } else {
            return false;
        }
        if (crc32(0, reinterpret_cast<const Bytef*>(out.constData()), uInt(out.size())) != e.crc) {
            out.clear();
            return false;
        }
        return true;
    }
    return false;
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
    put32(end, quint32(body.size()));
    put16(end, 0);
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(body) != body.size() || f.write(dir) != dir.size() ||
        f.write(end) != end.size() || !f.commit()) {
        if (error) *error = QStringLiteral("Не удалось записать файл %1").arg(path);
        return false;
    }
    return true;
}

}  // namespace core
