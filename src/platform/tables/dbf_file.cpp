#include "tables/dbf_file.h"

#include "core/codepage.h"
#include "core/error.h"
#include "tables/dbf_layout.h"
#include "tables/file_lock.h"
#include "tables/record_blocks.h"
#include "tables/memo_file.h"

#include <QDate>
#include <QFileInfo>
#include <QSet>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tables {

using namespace dbf_layout;

namespace {

std::function<void(qint64)>& append_hook() {
    static std::function<void(qint64)> h;
    return h;
}

// Bytes of records still allowed by the write-fault seam (-1: no fault).
std::atomic<qint64> g_fault_left{-1};
std::atomic<int> g_fault_error{ENOSPC};
std::atomic<bool> g_fault_repair{false};
thread_local int t_write_errno = 0;

quint32 le32(const unsigned char* p) {
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}
void put_le32(unsigned char* p, quint32 v) {
    p[0] = uchar(v);
    p[1] = uchar(v >> 8);
    p[2] = uchar(v >> 16);
    p[3] = uchar(v >> 24);
}

// Today as the header keeps it: year - 1900, month, day.
void put_date(unsigned char* p) {
    const QDate today = QDate::currentDate();
    p[0] = uchar(today.year() - 1900 > 255 ? 255 : today.year() - 1900);
    p[1] = uchar(today.month());
    p[2] = uchar(today.day());
}

QString sys_error() { return QString::fromLocal8Bit(std::strerror(errno)); }

bool pread_all(int fd, void* buf, qint64 n, qint64 off) {
    auto* p = static_cast<char*>(buf);
    while (n > 0) {
        ssize_t r = ::pread(fd, p, size_t(n), off);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        p += r;
        n -= r;
        off += r;
    }
    return true;
}

void pwrite_all(int fd, const void* buf, qint64 n, qint64 off, const QString& path) {
    auto* p = static_cast<const char*>(buf);
    while (n > 0) {
        ssize_t r = ::pwrite(fd, p, size_t(n), off);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0)
            throw core::Error(core::err::internal,
                              QStringLiteral("Ошибка записи в таблицу %1: %2").arg(path, sys_error()));
        p += r;
        n -= r;
        off += r;
    }
}

qint64 file_size(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0) return 0;
    return st.st_size;
}

bool known_version(int v) {
    switch (v) {
        case 0x02:
        case 0x03:
        case 0x04:
        case 0x05:
        case 0x07:
        case 0x30:
        case 0x31:
        case 0x32:
        case 0x43:
        case 0x63:
        case 0x83:
        case 0x8B:
        case 0x8E:
        case 0xCB:
        case 0xE5:
        case 0xF5:
        case 0xFB: return true;
        default: return false;
    }
}

bool is_fox_variant(int v) { return v == 0x30 || v == 0x31 || v == 0x32; }

// Memo files of the older variants are .dbt; the others (and the variant we
// write) keep theirs in .fpt.
bool uses_dbt(int v) { return v == 0x83 || v == 0x8B || v == 0x8E || v == 0xCB || v == 0x03 || v == 0x04; }

QString sibling(const QString& path, const QString& ext) {
    QFileInfo fi(path);
    QString base = fi.path() + QLatin1Char('/') + fi.completeBaseName();
    for (const QString& e : {ext.toLower(), ext.toUpper()}) {
        QString p = base + QLatin1Char('.') + e;
        if (QFileInfo::exists(p)) return p;
    }
    // A name in capitals gets its memo in capitals.
    bool upper_ext =
        fi.suffix() == fi.suffix().toUpper() && !fi.suffix().isEmpty() && fi.suffix() != fi.suffix().toLower();
    return base + QLatin1Char('.') + (upper_ext ? ext.toUpper() : ext.toLower());
}

}  // namespace

int default_width(char type) {
    switch (FieldType(type)) {
        case FieldType::Date:
        case FieldType::DateTime:
        case FieldType::Currency:
        case FieldType::Double: return 8;
        case FieldType::Integer:
        case FieldType::Memo:
        case FieldType::General:
        case FieldType::Blob: return 4;
        case FieldType::Logical: return 1;
        case FieldType::Character:
        case FieldType::Numeric:
        case FieldType::Float:
        case FieldType::Varchar:
        case FieldType::Varbinary: break;
    }
    return 10;
}

void DbfFile::set_append_hook(std::function<void(qint64)> hook) { append_hook() = std::move(hook); }

void DbfFile::set_write_fault(qint64 bytes, int error, bool repair_fails) {
    g_fault_error = error;
    g_fault_repair = repair_fails && bytes >= 0;
    g_fault_left = bytes;
}

void DbfFile::write_data(int fd, const void* buf, qint64 n, qint64 off, bool aligned) const {
    auto* p = static_cast<const char*>(buf);
    while (n > 0) {
        qint64 want = n;
        const qint64 left = g_fault_left.load();
        if (left >= 0) {
            want = std::min(want, aligned ? left / 4096 * 4096 : left);
            g_fault_left -= want;
        }
        ssize_t r = want > 0 ? ::pwrite(fd, p, size_t(want), off) : -1;
        if (want == 0) errno = g_fault_error;
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) {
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

bool DbfFile::cut_back(qint64 count) {
    const qint64 end = header_length_ + count * record_length_;
    if (g_fault_repair) return false;
    if (::ftruncate(fd_, end) != 0) return false;
    try {
        // Inside the last block kept: it needs no new space on a full disk.
        pwrite_all(fd_, "\x1A", 1, end, path_);
        write_header_count(count);
    } catch (const core::Error&) {
        return false;
    }
    return true;
}

DbfFile::~DbfFile() {
    for (auto& [addr, len] : maps_) ::munmap(addr, len);
    if (fd_ >= 0) ::close(fd_);
}

void DbfFile::fail(const QString& problem) const {
    throw core::Error(core::err::table_damaged, QStringLiteral("Таблица %1 повреждена: %2").arg(path_, problem));
}

void DbfFile::need_writable() const {
    if (!writable_)
        throw core::Error(core::err::file_in_use,
                          damaged_.isEmpty()
                              ? QStringLiteral("Таблица %1 открыта только для чтения").arg(path_)
                              : QStringLiteral("Таблица %1 открыта только для чтения: %2").arg(path_, damaged_));
}

QString DbfFile::memo_path() const {
    if (uses_dbt(version_)) return sibling(path_, QStringLiteral("dbt"));
    // Report and label definitions keep their memos in .frt and .lbt.
    const QString ext = QFileInfo(path_).suffix().toLower();
    if (ext == QLatin1String("frx")) return sibling(path_, QStringLiteral("frt"));
    if (ext == QLatin1String("lbx")) return sibling(path_, QStringLiteral("lbt"));
    return sibling(path_, QStringLiteral("fpt"));
}

std::shared_ptr<DbfFile> DbfFile::open(const QString& path, Mode mode) {
    std::shared_ptr<DbfFile> f(new DbfFile);
    f->path_ = path;
    QByteArray native = path.toLocal8Bit();
    bool want_write = mode == Mode::Shared;
    int fd = ::open(native.constData(), (want_write ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (fd < 0 && want_write && (errno == EACCES || errno == EROFS)) {
        want_write = false;
        fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    }
    if (fd < 0)
        throw core::Error(core::err::file_not_found,
                          QStringLiteral("Файл %1 не открывается: %2").arg(path, sys_error()));
    f->fd_ = fd;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        throw core::Error(core::err::table_damaged, QStringLiteral("%1 не является таблицей").arg(path));
    const qint64 size = st.st_size;
    QByteArray head(header_size, '\0');
    if (size < header_size || !pread_all(fd, head.data(), header_size, 0)) f->fail(QStringLiteral("нет заголовка"));
    const auto* h = reinterpret_cast<const unsigned char*>(head.constData());
    qint64 hlen = h[header_length_at] | (h[header_length_at + 1] << 8);
    if (hlen < header_size + 1 || hlen > size)
        f->fail(QStringLiteral("длина заголовка %1 не сходится с файлом").arg(hlen));
    head.resize(hlen);
    if (!pread_all(fd, head.data(), hlen, 0)) f->fail(QStringLiteral("заголовок не читается"));
    f->writable_ = want_write;
    f->parse_header(head, size);
    if (!f->damaged_.isEmpty()) f->writable_ = false;
    return f;
}

void DbfFile::parse_header(const QByteArray& head, qint64 size) {
    const auto* h = reinterpret_cast<const unsigned char*>(head.constData());
    version_ = h[version_at];
    if (!known_version(version_))
        fail(QStringLiteral("неизвестный формат (байт версии 0x%1)").arg(version_, 2, 16, QLatin1Char('0')));
    flags_ = h[table_flags_at];
    codepage_ = h[codepage_at];
    header_length_ = head.size();
    record_length_ = h[record_length_at] | (h[record_length_at + 1] << 8);
    if (record_length_ < 1) fail(QStringLiteral("длина записи 0"));
    const qint64 header_count = le32(h + count_at);

    int offset = 1;
    int bits = 0;
    QSet<QString> names;
    QString unknown;
    bool fields_end = false;
    for (qint64 pos = header_size; pos < header_length_; pos += descriptor_size) {
        if (h[pos] == uchar(descriptors_end)) {
            fields_end = true;
            break;
        }
        const unsigned char* d = h + pos;
        // Without the end mark the descriptors stop at the header's end or
        // at the first slot without a type letter (the backlink).
        if (pos + descriptor_size > header_length_ || (!fields_.empty() && d[field_type_at] == 0)) break;
        int n = 0;
        while (n < name_size && d[n] != 0) ++n;
        QString name = core::from_cp1251(reinterpret_cast<const char*>(d), n).trimmed().toUpper();
        Field fd;
        fd.type = char(std::toupper(d[field_type_at]));
        fd.width = d[field_width_at];
        fd.decimals = d[field_decimals_at];
        const int flags = is_fox_variant(version_) ? d[field_flags_at] : 0;
        fd.offset = offset;
        if (fd.type == 'C' && !is_fox_variant(version_) && version_ != 0x8B && version_ != 0x83 && fd.decimals > 0) {
            // Long character fields of the Clipper family keep the high byte here.
            fd.width = fd.width + fd.decimals * 256;
            fd.decimals = 0;
        }
        offset += fd.width;
        if (offset > record_length_) fail(QStringLiteral("поля не помещаются в длину записи %1").arg(record_length_));
        if (fd.width == 0) fail(QStringLiteral("поле %1 нулевой ширины").arg(name));
        if (fd.type == '0' || (flags & field_system)) {
            if (name.compare(QLatin1String("_NULLFLAGS"), Qt::CaseInsensitive) == 0) {
                nullflags_offset_ = fd.offset;
                nullflags_width_ = fd.width;
            }
            continue;  // system fields are not shown
        }
        fd.name = name;
        fd.nullable = (flags & field_nullable) != 0;
        fd.binary = (flags & field_binary) != 0;
        auto width_must = [&](int w) {
            if (fd.width != w)
                fail(QStringLiteral("поле %1 типа %2 ширины %3").arg(name, QChar(fd.type)).arg(fd.width));
        };
        // Letters other programs store for our types become ours first.
        switch (fd.type) {
            case '+': fd.type = 'I'; break;  // autoincrement integer
            case '@': fd.type = 'T'; break;  // timestamp
            case 'O':  // double of another dialect: never a memo
                fd.type = 'B';
                width_must(8);
                break;
            case 'P': fd.type = 'G'; break;  // picture
            default: break;
        }
        auto check_width = [&]() -> bool {
            switch (FieldType(fd.type)) {
                case FieldType::Character:
                case FieldType::Numeric:
                case FieldType::Float:
                case FieldType::Varchar:
                case FieldType::Varbinary: return true;
                case FieldType::Date: width_must(8); return true;
                case FieldType::Logical: width_must(1); return true;
                case FieldType::Integer: width_must(4); return true;
                case FieldType::Currency:
                case FieldType::DateTime: width_must(8); return true;
                case FieldType::Double:
                    if (fd.width == 10) {  // dBase binary memo
                        fd.type = 'M';
                        fd.binary = true;
                        dbase_memo_ = true;
                    } else
                        width_must(8);
                    return true;
                case FieldType::Memo:
                case FieldType::General:
                case FieldType::Blob:
                    if (fd.width == 10)
                        dbase_memo_ = true;
                    else
                        width_must(4);
                    return true;
            }
            return false;
        };
        if (!check_width() && unknown.isEmpty())
            unknown = QStringLiteral("поле %1 неизвестного типа %2").arg(name, QChar(fd.type));
        if (fd.type == 'V' || fd.type == 'Q') fd.varlen_bit = bits++;
        if (fd.nullable) fd.null_bit = bits++;
        if (names.contains(name)) fail(QStringLiteral("поле %1 встречается дважды").arg(name));
        names.insert(name);
        fields_.push_back(fd);
    }
    if (fields_.empty()) fail(QStringLiteral("нет полей"));
    if (bits > 0 && bits > nullflags_width_ * 8) fail(QStringLiteral("нет поля флагов null"));
    // The size is taken after the count: another process appends records
    // before it raises the count, so this never sees a count too large.
    (void)size;
    qint64 data_size = file_size(fd_) - header_length_;
    qint64 count = header_count;
    bool appending = false;
    if (data_size / record_length_ > count) {
        // More records than the count: an append may be under way, and while
        // it holds the header lock its records are not counted yet. Else the
        // count and size are read again as the last appender left them.
        if (!try_read_lock_byte(fd_, lock_base)) {
            appending = true;
        } else {
            unsigned char c[4];
            if (pread_all(fd_, c, 4, count_at)) count = le32(c);
            data_size = file_size(fd_) - header_length_;
            unlock_byte(fd_, lock_base);
        }
    }
    const qint64 avail = data_size / record_length_;
    const qint64 tail = data_size - avail * record_length_;
    count_ = count;
    if (count > avail) {
        char last = 0;
        const bool only_end_mark =
            tail == 0 || (tail == 1 && pread_all(fd_, &last, 1, header_length_ + data_size - 1) && last == end_mark);
        damaged_ = only_end_mark
                       ? QStringLiteral("заголовок говорит о %1 записях, в файле %2").arg(count).arg(avail)
                       : QStringLiteral("файл обрезан внутри записи %1, целых записей %2").arg(avail + 1).arg(avail);
        count_ = avail;
    } else if (count < avail) {
        // The end mark still after the counted records: an append cut short,
        // whose records were never counted. Anything else is a wrong count.
        char after = 0;
        const bool cut_append = pread_all(fd_, &after, 1, header_length_ + count * record_length_) && after == end_mark;
        if (!cut_append && !appending)
            damaged_ = QStringLiteral("заголовок говорит о %1 записях, в файле %2").arg(count).arg(avail);
    }
    if (!fields_end && damaged_.isEmpty()) damaged_ = QStringLiteral("нет метки конца описания полей");
    if (!unknown.isEmpty() && damaged_.isEmpty()) damaged_ = unknown;
    bool has_memo = false;
    for (const Field& f : fields_) has_memo |= is_memo_type(f.type);
    if (has_memo) {
        MemoFile::Kind kind = MemoFile::Kind::Fpt;
        if (uses_dbt(version_)) kind = version_ == 0x83 ? MemoFile::Kind::Dbt3 : MemoFile::Kind::Dbt4;
        const QString mp = memo_path();
        try {
            memo_.reset(MemoFile::open(mp, kind, writable_));
            if (damaged_.isEmpty()) damaged_ = memo_->damage();
        } catch (const core::Error& e) {
            if (damaged_.isEmpty())
                damaged_ = QFileInfo::exists(mp) ? QStringLiteral("файл memo %1 обрезан").arg(mp)
                                                 : QStringLiteral("нет файла memo %1").arg(mp);
        }
    }
}

std::shared_ptr<DbfFile> DbfFile::create(const QString& path, const FieldList& specs, int codepage_mark) {
    auto bad = [&](const QString& why) {
        return core::Error(core::err::function_args, QStringLiteral("Таблица %1 не создана: %2").arg(path, why));
    };
    if (specs.empty()) throw bad(QStringLiteral("нет полей"));
    if (specs.size() > 255) throw bad(QStringLiteral("больше 255 полей"));
    std::shared_ptr<DbfFile> f(new DbfFile);
    f->path_ = path;
    f->version_ = version_written;
    f->codepage_ = codepage_mark;
    int offset = 1;
    int bits = 0;
    bool has_memo = false;
    QSet<QString> names;
    for (const FieldSpec& s : specs) {
        Field fd;
        fd.name = s.name.trimmed().toUpper().left(10);
        if (fd.name.isEmpty()) throw bad(QStringLiteral("пустое имя поля"));
        if (names.contains(fd.name)) throw bad(QStringLiteral("поле %1 встречается дважды").arg(fd.name));
        names.insert(fd.name);
        fd.type = char(std::toupper(uchar(s.type)));
        fd.width = s.width > 0 ? s.width : default_width(fd.type);
        fd.decimals = s.decimals;
        fd.nullable = s.nullable;
        fd.binary = s.binary;
        // Sets the stored width and decimals; false for a type tables are not made with.
        auto fix_width = [&]() -> bool {
            switch (FieldType(fd.type)) {
                case FieldType::Character:
                    if (fd.width < 1 || fd.width > 254) throw bad(QStringLiteral("ширина поля %1").arg(fd.name));
                    fd.decimals = 0;
                    return true;
                case FieldType::Numeric:
                case FieldType::Float:
                    if (fd.width < 1 || fd.width > 20 || fd.decimals < 0 ||
                        (fd.decimals > 0 && fd.decimals > fd.width - 2))
                        throw bad(QStringLiteral("ширина поля %1").arg(fd.name));
                    return true;
                case FieldType::Double:
                    fd.width = 8;
                    if (fd.decimals < 0 || fd.decimals > 18) fd.decimals = 0;
                    return true;
                case FieldType::Date:
                case FieldType::DateTime:
                case FieldType::Currency:
                    fd.width = 8;
                    fd.decimals = 0;
                    return true;
                case FieldType::Integer:
                    fd.width = 4;
                    fd.decimals = 0;
                    return true;
                case FieldType::Logical:
                    fd.width = 1;
                    fd.decimals = 0;
                    return true;
                case FieldType::Memo:
                case FieldType::General:
                case FieldType::Blob:
                    fd.width = 4;
                    fd.decimals = 0;
                    has_memo = true;
                    return true;
                case FieldType::Varchar:
                case FieldType::Varbinary: return false;
            }
            return false;
        };
        if (!fix_width()) throw bad(QStringLiteral("тип поля %1").arg(QChar(fd.type)));
        if (fd.type == 'G' || fd.type == 'W') fd.binary = true;
        fd.offset = offset;
        offset += fd.width;
        if (fd.nullable) fd.null_bit = bits++;
        f->fields_.push_back(fd);
    }
    if (bits > 0) {
        f->nullflags_offset_ = offset;
        f->nullflags_width_ = (bits + 7) / 8;
        offset += f->nullflags_width_;
    }
    if (offset > 65500) throw bad(QStringLiteral("длина записи больше 65500"));
    f->record_length_ = offset;
    const int nfields = int(specs.size()) + (bits > 0 ? 1 : 0);
    f->header_length_ = header_size + descriptor_size * nfields + 1 + backlink_size;
    f->flags_ = has_memo ? flag_has_memo : 0;

    QByteArray head(f->header_length_, '\0');
    auto* h = reinterpret_cast<unsigned char*>(head.data());
    h[version_at] = version_written;
    put_date(h + date_at);
    h[header_length_at] = uchar(f->header_length_);
    h[header_length_at + 1] = uchar(f->header_length_ >> 8);
    h[record_length_at] = uchar(f->record_length_);
    h[record_length_at + 1] = uchar(f->record_length_ >> 8);
    h[table_flags_at] = uchar(f->flags_);
    h[codepage_at] = uchar(codepage_mark);
    unsigned char* d = h + header_size;
    auto put_field = [&](const QByteArray& name, char type, int off, int width, int dec, int flags) {
        std::memcpy(d, name.constData(), std::min<qsizetype>(name.size(), name_size - 1));
        d[field_type_at] = uchar(type);
        put_le32(d + field_offset_at, quint32(off));
        d[field_width_at] = uchar(width);
        d[field_decimals_at] = uchar(dec);
        d[field_flags_at] = uchar(flags);
        d += descriptor_size;
    };
    for (const Field& fd : f->fields_)
        put_field(core::to_cp1251(fd.name), fd.type, fd.offset, fd.width, fd.decimals,
                  (fd.nullable ? field_nullable : 0) | (fd.binary ? field_binary : 0));
    if (bits > 0)
        put_field("_NullFlags", '0', f->nullflags_offset_, f->nullflags_width_, 0, field_system | field_binary);
    *d = uchar(descriptors_end);

    QByteArray native = path.toLocal8Bit();
    int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) throw bad(sys_error());
    f->fd_ = fd;
    f->writable_ = true;
    pwrite_all(fd, head.constData(), head.size(), 0, path);
    pwrite_all(fd, &end_mark, 1, head.size(), path);
    if (has_memo) f->memo_.reset(MemoFile::create(f->memo_path()));
    return f;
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

qint64 DbfFile::record_count() {
    unsigned char c[4];
    if (!pread_all(fd_, c, 4, count_at)) return count_;
    qint64 n = le32(c);
    if (n != count_) {
        const qint64 avail = (file_size(fd_) - header_length_) / record_length_;
        count_ = std::min(n, avail);
    }
    return count_;
}

bool DbfFile::read_record(qint64 recno, char* buf) {
    if (recno < 1) return false;
    if (recno > count_ && recno > record_count()) return false;
    return pread_all(fd_, buf, record_length_, header_length_ + (recno - 1) * record_length_);
}

qint64 DbfFile::read_records(qint64 first, qint64 n, char* buf) {
    if (first < 1) return 0;
    if (first + n - 1 > count_) record_count();
    return read_records_concurrently(first, std::min(n, count_ - first + 1), buf);
}

qint64 DbfFile::read_records_concurrently(qint64 first, qint64 n, char* buf) const {
    if (first < 1 || n <= 0) return 0;
    const qint64 off = header_length_ + (first - 1) * record_length_;
    qint64 got = 0, want = n * record_length_;
    while (got < want) {
        ssize_t r = ::pread(fd_, buf + got, size_t(want - got), off + got);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        got += r;
    }
    return got / record_length_;
}

DbfFile::Mapped DbfFile::mapped_records() const {
    std::lock_guard<std::mutex> lock(map_mutex_);
    struct stat st;
    if (fd_ < 0 || record_length_ <= 0 || ::fstat(fd_, &st) != 0) return {};
    const qint64 size = qint64(st.st_size);
    if (maps_.empty() || qint64(maps_.back().second) < size) {
        if (size <= header_length_) return {};
        void* addr = ::mmap(nullptr, size_t(size), PROT_READ, MAP_SHARED, fd_, 0);
        if (addr == MAP_FAILED) return {};
        maps_.emplace_back(addr, size_t(size));
    }
    const auto& [addr, len] = maps_.back();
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
    if (mapped_read_.fetch_add(bytes, std::memory_order_relaxed) + bytes < window) return;
    std::lock_guard<std::mutex> lock(map_mutex_);
    if (mapped_read_.load(std::memory_order_relaxed) < window) return;  // another reader let them go
    mapped_read_.store(0, std::memory_order_relaxed);
    // A shared read-only mapping of the file: the pages lose nothing.
    for (const auto& [addr, len] : maps_) ::madvise(addr, len, MADV_DONTNEED);
}

void DbfFile::clear_foreign_index_flag() {
    if (!(flags_ & flag_structural_index)) return;
    // The other program's index no longer matches once we write: drop its flag
    // so that it rebuilds the index rather than trust it.
    flags_ &= ~flag_structural_index;
    unsigned char b = uchar(flags_);
    pwrite_all(fd_, &b, 1, table_flags_at, path_);
}

void DbfFile::write_eof_mark(qint64 count) {
    pwrite_all(fd_, &end_mark, 1, header_length_ + count * record_length_, path_);
}

void DbfFile::write_count(qint64 count) {
    write_header_count(count);
    count_ = count;
}

void DbfFile::write_header_count(qint64 count) const {
    // The date and the count lie side by side: one write.
    static_assert(count_at == date_at + 3);
    unsigned char h[7];
    put_date(h);
    put_le32(h + (count_at - date_at), quint32(count));
    pwrite_all(fd_, h, sizeof h, date_at, path_);
}

void DbfFile::write_record(qint64 recno, const char* buf) {
    need_writable();
    if (recno < 1 || recno > record_count())
        throw core::Error(core::err::eof, QStringLiteral("Запись %1 вне таблицы %2").arg(recno).arg(path_));
    clear_foreign_index_flag();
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
        clear_foreign_index_flag();
        // Read under the lock: the records between ours go back as they are now.
        QByteArray span(n * record_length_, Qt::Uninitialized);
        const qint64 off = header_length_ + (first - 1) * record_length_;
        if (!pread_all(fd_, span.data(), span.size(), off))
            throw core::Error(core::err::internal,
                              QStringLiteral("Ошибка чтения таблицы %1: %2").arg(path_, sys_error()));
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
        qint64 count = pread_all(fd_, c, 4, count_at) ? qint64(le32(c)) : count_;
        const qint64 avail = (file_size(fd_) - header_length_) / record_length_;
        if (count > avail) count = avail;
        if (count + n > 0xFFFFFFFFLL)
            throw core::Error(core::err::internal, QStringLiteral("Таблица %1 переполнена").arg(path_));
        first = count + 1;
        // Records (and the end mark) first, the header count last: a crash in
        // between leaves the old count over whole records. The old end mark
        // stays in the first record's deletion mark until the count is up, so
        // an opener tells an append cut short from a count that is wrong.
        const qint64 at = header_length_ + count * record_length_;
        try {
            write_data(fd_, bufs + 1, n * record_length_ - 1, at + 1);
            write_data(fd_, &end_mark, 1, at + n * record_length_);
        } catch (const core::Error&) {
            // No part record past the count, and the end mark where it was.
            cut_back(count);
            count_ = count;
            throw;
        }
        if (append_hook()) append_hook()(first + n - 1);
        write_count(count + n);
        // Inside space already written: no full disk stops it.
        pwrite_all(fd_, bufs, 1, at, path_);
    } catch (...) {
        unlock_header();
        throw;
    }
    unlock_header();
    return first + n - 1;
}

void DbfFile::set_memo_read_ahead(bool on) {
    if (memo_) memo_->set_read_ahead(on);
}

void DbfFile::begin_memo_batch() {
    if (!memo_ || memo_batch_ || !writable_) return;
    memo_->begin_batch();
    memo_batch_ = true;
}

void DbfFile::end_memo_batch() {
    if (!memo_batch_) return;
    memo_batch_ = false;
    memo_->end_batch();
}

qint64 DbfFile::memo_batch_bytes() const { return memo_batch_ ? memo_->batch_bytes() : 0; }

void DbfFile::lock_record(qint64 recno) { lock_byte(fd_, lock_base + 1 + recno, path_); }
void DbfFile::unlock_record(qint64 recno) { unlock_byte(fd_, lock_base + 1 + recno); }
void DbfFile::lock_header() { lock_byte(fd_, lock_base, path_); }
void DbfFile::unlock_header() { unlock_byte(fd_, lock_base); }

namespace {
qint64 name_lock_offset(const QString& name) {
    // One byte of 2^24 below the header lock; names that share a byte only wait for each other.
    // A hash that every process computes alike (FNV-1a over the UTF-16 units).
    quint32 h = 2166136261u;
    for (QChar ch : name.trimmed().toUpper()) {
        h = (h ^ ch.unicode()) * 16777619u;
    }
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
                pwrite_all(fd_, out.constData(), out.size(), header_length_ + kept * record_length_, path_);
            kept += out.size() / record_length_;
        });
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
