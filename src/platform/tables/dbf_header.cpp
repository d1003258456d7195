// Opening a table file: the header read and checked field by field, the
// damage that leaves it readable, the memo file beside it; and making a new
// table with its header. The records themselves are read and written in
// dbf_file.cpp.

#include "tables/dbf_file.h"

#include "core/codepage.h"
#include "core/error.h"
#include "tables/dbf_layout.h"
#include "tables/file_io.h"
#include "tables/file_lock.h"
#include "tables/memo_file.h"

#include <QFileInfo>
#include <QSet>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tables {

using namespace dbf_layout;
using namespace file_io;

namespace {

// Decides whether parse_header goes on at all: a version byte outside this list is refused before
// any field descriptor is read.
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

// In these variants the flag byte of a field descriptor is used. For the others parse_header takes
// the flags as 0, so no field there is nullable, binary or marked as system by a flag.
bool is_fox_variant(int v) { return v == 0x30 || v == 0x31 || v == 0x32; }

// Memo files of the older variants are .dbt; the others (and the variant we
// write) keep theirs in .fpt.
bool uses_dbt(int v) { return v == 0x83 || v == 0x8B || v == 0x8E || v == 0xCB || v == 0x03 || v == 0x04; }

// An existing file wins, lower case before upper; with neither present the result is the name to
// create. For ORDERS.DBF and "fpt" that is ORDERS.fpt if it exists, otherwise ORDERS.FPT. Earlier
// dots stay in the base: a.b.dbf gives a.b.fpt.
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

// Used by create() when a field comes without a positive width. Letters outside the list also get
// 10 here, and create() refuses them afterwards by type.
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

// The version byte is asked first, so a table of a .dbt variant gets a .dbt memo whatever its own
// extension is.
QString DbfFile::memo_path() const {
    if (uses_dbt(version_)) return sibling(path_, QStringLiteral("dbt"));
    // Report and label definitions keep their memos in .frt and .lbt.
    const QString ext = QFileInfo(path_).suffix().toLower();
    if (ext == QLatin1String("frx")) return sibling(path_, QStringLiteral("frt"));
    if (ext == QLatin1String("lbx")) return sibling(path_, QStringLiteral("lbt"));
    return sibling(path_, QStringLiteral("fpt"));
}

// Throws when the file can't be opened or its header makes no sense. A table with lesser damage is
// still returned, but for reading only.
std::shared_ptr<DbfFile> DbfFile::open(const QString& path, Mode mode) {
    std::shared_ptr<DbfFile> f(new DbfFile);
    f->path_ = path;
    QByteArray native = path.toLocal8Bit();
    bool want_write = mode == Mode::Shared;
    int fd = ::open(native.constData(), (want_write ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    // A file or file system that forbids writing is opened for reading instead. Other errors, such
    // as a missing file, go straight to the throw below.
    if (fd < 0 && want_write && (errno == EACCES || errno == EROFS)) {
        want_write = false;
        fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    }
    if (fd < 0)
        throw core::Error(core::err::file_not_found,
                          QStringLiteral("Файл %1 не открывается: %2").arg(path, sys_error()));
    // Must be set before parse_header, which measures the file and takes locks through fd_.
    f->fd_ = fd;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        throw core::Error(core::err::table_damaged, QStringLiteral("%1 не является таблицей").arg(path));
    const qint64 size = st.st_size;
    QByteArray head(header_size, '\0');
    // The fixed part is read first because it holds the length of the whole header; the second
    // read below then fetches the descriptors too.
    if (size < header_size || !read_all(fd, head.data(), header_size, 0)) f->fail(QStringLiteral("нет заголовка"));
    const auto* h = reinterpret_cast<const unsigned char*>(head.constData());
    qint64 hlen = h[header_length_at] | (h[header_length_at + 1] << 8);
    // The length is stored low byte first: 0x41, 0x01 give 0x0141 = 321. At least one byte must
    // follow the fixed part, and the header can't be longer than the file.
    if (hlen < header_size + 1 || hlen > size)
        f->fail(QStringLiteral("длина заголовка %1 не сходится с файлом").arg(hlen));
    head.resize(hlen);
    if (!read_all(fd, head.data(), hlen, 0)) f->fail(QStringLiteral("заголовок не читается"));
    // Set before the parse, because the memo file is opened there in the same mode.
    f->writable_ = want_write;
    f->parse_header(head, size);
    // Writing on top of a wrong count or a broken memo could spread the damage.
    if (!f->damaged_.isEmpty()) f->writable_ = false;
    return f;
}

// Works in three steps: descriptors, then the record count against the file size, then the memo
// file. What makes the records unreadable goes to fail(); what leaves them readable goes to
// damaged_, where the first finding is kept.
void DbfFile::parse_header(const QByteArray& head, qint64 size) {
    const auto* h = reinterpret_cast<const unsigned char*>(head.constData());
    version_ = h[version_at];
    if (!known_version(version_))
        fail(QStringLiteral("неизвестный формат (байт версии 0x%1)").arg(version_, 2, 16, QLatin1Char('0')));
    flags_ = h[table_flags_at];
    codepage_ = h[codepage_at];
    header_length_ = head.size();
    record_length_ = h[record_length_at] | (h[record_length_at + 1] << 8);
    // The record length is a divisor further down, so zero must not get past this point.
    if (record_length_ < 1) fail(QStringLiteral("длина записи 0"));
    const qint64 header_count = le32(h + count_at);

    // Byte 0 of a record is its deletion mark, so fields start at 1. Offsets are summed from the
    // widths; the offset stored in the descriptor is not consulted.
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
        // A name that fills the whole slot has no closing zero, hence the second bound.
        int n = 0;
        while (n < name_size && d[n] != 0) ++n;
        QString name = core::from_cp1251(reinterpret_cast<const char*>(d), n).trimmed().toUpper();
        Field fd;
        fd.type = char(std::toupper(d[field_type_at]));
        fd.width = d[field_width_at];
        fd.decimals = d[field_decimals_at];
        const int flags = is_fox_variant(version_) ? d[field_flags_at] : 0;
        fd.offset = offset;
        // For example, width 44 with decimals 1 means 44 + 256 = 300 characters.
        if (fd.type == 'C' && !is_fox_variant(version_) && version_ != 0x8B && version_ != 0x83 && fd.decimals > 0) {
            // Long character fields of the Clipper family keep the high byte here.
            fd.width = fd.width + fd.decimals * 256;
            fd.decimals = 0;
        }
        // Done before the system fields are skipped, since they take room in the record as well
        // and the fields after them would shift otherwise.
        offset += fd.width;
        if (offset > record_length_) fail(QStringLiteral("поля не помещаются в длину записи %1").arg(record_length_));
        if (fd.width == 0) fail(QStringLiteral("поле %1 нулевой ширины").arg(name));
        if (fd.type == '0' || (flags & field_system)) {
            // The place of the null bits is remembered here; the check after the loop needs its
            // width.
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
            // The width is checked here, before the general check: once the letter is B, a width
            // of 10 would be taken for a memo.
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
                    // Two widths of memo reference are accepted, 10 and 4. One field of width 10
                    // sets dbase_memo_ for the whole table.
                    if (fd.width == 10)
                        dbase_memo_ = true;
                    else
                        width_must(4);
                    return true;
            }
            return false;
        };
        // An unknown type doesn't stop the opening. The field stays in the list, and the first
        // such field is reported as damage after the loop.
        if (!check_width() && unknown.isEmpty())
            unknown = QStringLiteral("поле %1 неизвестного типа %2").arg(name, QChar(fd.type));
        // Bits are numbered in field order, the length bit before the null bit. A nullable V in
        // front takes bits 0 and 1, and a nullable C after it takes bit 2. Swapping these two
        // lines would misread the flags.
        if (fd.type == 'V' || fd.type == 'Q') fd.varlen_bit = bits++;
        if (fd.nullable) fd.null_bit = bits++;
        // The name is already in capitals, so names that differ in case alone collide as well.
        if (names.contains(name)) fail(QStringLiteral("поле %1 встречается дважды").arg(name));
        names.insert(name);
        fields_.push_back(fd);
    }
    // A table whose descriptors are all system fields ends here too.
    if (fields_.empty()) fail(QStringLiteral("нет полей"));
    // Nine bits need two bytes: with a flags field one byte wide, 9 > 8 fails.
    if (bits > 0 && bits > nullflags_width_ * 8) fail(QStringLiteral("нет поля флагов null"));
    // The size is taken after the count: another process appends records
    // before it raises the count, so this never sees a count too large.
    (void)size;
    qint64 data_size = file_size(fd_) - header_length_;
    qint64 count = header_count;
    bool appending = false;
    // With a header of 600 bytes, records of 50 and a file of 1101, the data is 501 bytes: 10
    // whole records and one byte over. A count of 10 agrees with that; a count of 9 leads into
    // this branch.
    if (data_size / record_length_ > count) {
        // More records than the count: an append may be under way, and while
        // it holds the header lock its records are not counted yet. Else the
        // count and size are read again as the last appender left them.
        if (!try_read_lock_byte(fd_, lock_base)) {
            // The header's count is kept, and the surplus is not called damage below.
            appending = true;
        } else {
            // Count and size are both read while the lock byte is held, so that they belong to the
            // same state of the file.
            unsigned char c[4];
            if (read_all(fd_, c, 4, count_at)) count = le32(c);
            data_size = file_size(fd_) - header_length_;
            unlock_byte(fd_, lock_base);
        }
    }
    const qint64 avail = data_size / record_length_;
    const qint64 tail = data_size - avail * record_length_;
    count_ = count;
    // With a count of 12 and records of 50, data of 501 bytes ending in the end mark means a wrong
    // count with 10 records present. Data of 530 bytes leaves 30 over, so the file was cut inside
    // record 11.
    if (count > avail) {
        char last = 0;
        const bool only_end_mark =
            tail == 0 || (tail == 1 && read_all(fd_, &last, 1, header_length_ + data_size - 1) && last == end_mark);
        damaged_ = only_end_mark
                       ? QStringLiteral("заголовок говорит о %1 записях, в файле %2").arg(count).arg(avail)
                       : QStringLiteral("файл обрезан внутри записи %1, целых записей %2").arg(avail + 1).arg(avail);
        // Reading stops at the last whole record, never beyond the end of the file.
        count_ = avail;
    } else if (count < avail) {
        // The end mark still after the counted records: an append cut short,
        // whose records were never counted. Anything else is a wrong count.
        char after = 0;
        // Looks at the byte where the first uncounted record would begin: for a header of 600,
        // records of 50 and a count of 10 that is position 1100. If it can't be read, the append
        // is not taken as cut short. Either way count_ stays at the counted records.
        const bool cut_append = read_all(fd_, &after, 1, header_length_ + count * record_length_) && after == end_mark;
        if (!cut_append && !appending)
            damaged_ = QStringLiteral("заголовок говорит о %1 записях, в файле %2").arg(count).arg(avail);
    }
    // From here on a message is set only if none was found earlier, so the record count outranks
    // the end mark, and that outranks an unknown type.
    if (!fields_end && damaged_.isEmpty()) damaged_ = QStringLiteral("нет метки конца описания полей");
    if (!unknown.isEmpty() && damaged_.isEmpty()) damaged_ = unknown;
    bool has_memo = false;
    // Tested on the mapped types, so a B of width 10, now M, asks for a memo file too.
    for (const Field& f : fields_) has_memo |= is_memo_type(f.type);
    if (has_memo) {
        MemoFile::Kind kind = MemoFile::Kind::Fpt;
        if (uses_dbt(version_)) kind = version_ == 0x83 ? MemoFile::Kind::Dbt3 : MemoFile::Kind::Dbt4;
        const QString mp = memo_path();
        // A missing or broken memo file doesn't prevent reading the other fields. The error
        // becomes damage, and open() then makes the table read-only.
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

// Returns an empty table, open for writing. The field list is checked in full before the file is
// touched, so a bad list leaves an existing file alone; a good one replaces its contents.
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
        // Cut before the duplicate check: CUSTOMER_NAME and CUSTOMER_NO both become CUSTOMER_N and
        // are refused.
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
                    // With decimals, two places are kept for a digit and the point: width 8 allows
                    // up to 6 decimals, and width 2 allows none.
                    if (fd.width < 1 || fd.width > 20 || fd.decimals < 0 ||
                        (fd.decimals > 0 && fd.decimals > fd.width - 2))
                        throw bad(QStringLiteral("ширина поля %1").arg(fd.name));
                    return true;
                case FieldType::Double:
                    // For types of fixed size the width asked for is replaced without an error; so
                    // are decimals outside 0 to 18 here.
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
                // These two types are read in existing tables but not made in new ones.
                case FieldType::Varbinary: return false;
            }
            return false;
        };
        if (!fix_width()) throw bad(QStringLiteral("тип поля %1").arg(QChar(fd.type)));
        if (fd.type == 'G' || fd.type == 'W') fd.binary = true;
        fd.offset = offset;
        offset += fd.width;
        // With no variable-length types among the new fields, null bits are the only ones: the
        // nullable fields take 0, 1, 2 in order.
        if (fd.nullable) fd.null_bit = bits++;
        f->fields_.push_back(fd);
    }
    // The null bits go into a hidden field after the last one, rounded up to whole bytes: 8
    // nullable fields need 1 byte, 9 need 2. It is not added to fields_, just as parse_header
    // leaves it out.
    if (bits > 0) {
        f->nullflags_offset_ = offset;
        f->nullflags_width_ = (bits + 7) / 8;
        offset += f->nullflags_width_;
    }
    // The header has two bytes for the record length, so it must stay below 65536.
    if (offset > 65500) throw bad(QStringLiteral("длина записи больше 65500"));
    f->record_length_ = offset;
    const int nfields = int(specs.size()) + (bits > 0 ? 1 : 0);
    // One descriptor for each field, one more for the null flags if there are any, the end mark,
    // then the backlink area.
    f->header_length_ = header_size + descriptor_size * nfields + 1 + backlink_size;
    f->flags_ = has_memo ? flag_has_memo : 0;

    // Filled with zeros, so the record count and the backlink need no writing of their own.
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
    // Writes at d and moves it one descriptor on, so calls must follow the record layout; after
    // the last one d stands where the end mark goes. At most name_size - 1 bytes of the name are
    // copied, which leaves a closing zero.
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
    write_or_throw(fd, head.constData(), head.size(), 0, "таблицу", path);
    // An empty table is the header and this one byte. On opening that gives no whole records and a
    // rest of 1, which matches the count of 0.
    write_or_throw(fd, &end_mark, 1, head.size(), "таблицу", path);
    // memo_path() depends on path_ and version_, both set at the start.
    if (has_memo) f->memo_.reset(MemoFile::create(f->memo_path()));
    return f;
}

}  // namespace tables
