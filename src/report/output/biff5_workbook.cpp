/*
 * Builds a one-sheet Excel 5 workbook in memory and wraps it in an OLE compound document, so the
 * disk is touched only in the last step. write_biff5 picks the fields and gathers cell records in
 * a buffer while walking the source, because the DIMENSIONS record ahead of them needs the final
 * row count. globals makes the workbook part with a placeholder for the sheet's offset, patched
 * once that part's length is known. compound_file then settles the sector layout and emits header,
 * allocation tables, directory and data in that order.
 */
#include "report/output/biff5_workbook.h"

#include "core/codepage.h"
#include "core/error.h"
#include "core/file_replace.h"

#include <QtEndian>
#include <algorithm>

namespace reports {

namespace {

// Markers that stand in the allocation tables where a sector number would. no_stream has the same
// bits as free_sector but is used for links between directory entries.
constexpr quint32 free_sector = 0xFFFFFFFF, end_of_chain = 0xFFFFFFFE, fat_sector = 0xFFFFFFFD,
                  difat_sector = 0xFFFFFFFC, no_stream = 0xFFFFFFFF;
constexpr int sector = 512, mini_sector = 64, mini_cutoff = 4096;

// Little-endian whatever the host, as both formats need. u8 and u16 keep only the low bits, so
// callers must pass values that fit.
class Bytes {
public:
    Bytes& u8(int v) {
        b += char(v & 0xff);
        return *this;
    }
    Bytes& u16(int v) {
        char c[2];
        qToLittleEndian<quint16>(quint16(v), c);
        b.append(c, 2);
        return *this;
    }
    Bytes& u32(quint32 v) {
        char c[4];
        qToLittleEndian<quint32>(v, c);
        b.append(c, 4);
        return *this;
    }
    Bytes& f64(double v) {
        char c[8];
        qToLittleEndian<double>(v, c);
        b.append(c, 8);
        return *this;
    }
    Bytes& raw(const QByteArray& r) {
        b += r;
        return *this;
    }
    QByteArray b;
};

// One BIFF record: its number, its length and its data.
void record(QByteArray& out, int type, const QByteArray& data) {
    // The length leaves out the four bytes of number and length. A label with 255 text bytes has 8
    // + 255 = 263 bytes of data.
    Bytes r;
    r.u16(type).u16(int(data.size())).raw(data);
    out += r.b;
}

// Cell formats: the 15 style formats and the cell formats below.
enum CellXf { xf_general = 15, xf_date = 16, xf_datetime = 17 };

QByteArray globals(const QByteArray& sheet_name, quint32 sheet_offset_placeholder) {
    QByteArray out;
    record(out, 0x0809, Bytes().u16(0x0500).u16(0x0005).u16(0x0DBB).u16(0x07CC).b);  // BOF, workbook globals
    record(out, 0x0042, Bytes().u16(1251).b);  // CODEPAGE
    record(out, 0x003D, Bytes().u16(0).u16(0).u16(0x3A5C).u16(0x2328).u16(0x0038).u16(0).u16(0).u16(1).u16(0x0258).b);
    for (int i = 0; i < 5; ++i)  // FONT: Arial 10 points, Cyrillic; the fourth is never used
        record(out, 0x0031,
               Bytes().u16(200).u16(0).u16(0x7FFF).u16(400).u16(0).u8(0).u8(2).u8(204).u8(0).u8(5).raw("Arial").b);
    auto xf = [&](int format, int kind, int align) {  // XF, BIFF5 layout
        record(out, 0x00E0, Bytes().u16(0).u16(format).u16(kind).u16(align).u16(0x20C0).u16(0).u16(0).u16(0).b);
    };
    // These take indexes 0 to 14, so the three cell formats after them land on 15, 16 and 17, the
    // values in CellXf. Adding or reordering an XF here means changing that enum.
    for (int i = 0; i < 15; ++i) xf(0, 0xFFF5, 0xF420);
    xf(0, 0x0001, 0x0020);  // general
    xf(0x0E, 0x0001, 0x0420);  // date
    xf(0x16, 0x0001, 0x0420);  // date and time
    record(out, 0x0293, Bytes().u16(0x8000).u8(0).u8(0xFF).b);  // STYLE Normal
    // This record and EOF must stay the last two: write_biff5 finds the offset field by counting
    // back from the end.
    record(out, 0x0085, Bytes().u32(sheet_offset_placeholder).u16(0).u8(int(sheet_name.size())).raw(sheet_name).b);
    record(out, 0x000A, {});  // EOF
    return out;
}

// Cuts before converting, so max counts UTF-16 units of the source text.
QByteArray text_bytes(const QString& s, int max) { return core::to_cp1251(s.left(max)); }

double serial_date(const core::Value& v) {
    // Days since 30.12.1899, the day before Excel's day 1 (with its leap day of 1900).
    constexpr qint64 base = 2415019;  // julian day of 30.12.1899
    // The time of day becomes the fraction: 1.1.2000 is 2451545 - 2415019 = 36526, and 18:00 that
    // day is 36526.75.
    if (v.type_letter() == 'T') return double(v.datetime_ms()) / core::Value::ms_per_day - double(base);
    return double(v.julian_day() - base);
}

}  // namespace

QByteArray compound_file(const QString& stream_name, const QByteArray& stream) {
    // A stream under 4096 bytes goes into 64-byte mini sectors: 100 bytes round up to 128, two
    // mini sectors inside one ordinary sector. One of exactly 4096 bytes uses ordinary sectors.
    const bool mini = stream.size() < mini_cutoff;
    const qint64 data_bytes = mini ? (stream.size() + mini_sector - 1) / mini_sector * mini_sector : stream.size();
    const quint32 data_sectors = quint32((data_bytes + sector - 1) / sector);
    const quint32 minifat_sectors = mini ? quint32((data_bytes / mini_sector * 4 + sector - 1) / sector) : 0;
    // FAT and DIFAT sectors cover themselves too.
    quint32 fats = 1, difats = 0;
    // Table sectors add to the total they must cover, so the counts are raised until they agree.
    // With 127 data sectors the total is 129, which needs 2 FAT sectors; the next pass has 130 and
    // still needs 2.
    for (;;) {
        const quint32 total = fats + difats + 1 + minifat_sectors + data_sectors;
        const quint32 need_fats = (total + 127) / 128;
        const quint32 need_difats = need_fats > 109 ? (need_fats - 109 + 126) / 127 : 0;
        if (need_fats == fats && need_difats == difats) break;
        fats = need_fats;
        difats = need_difats;
    }
    // Sector order is FAT, DIFAT, directory, mini FAT, data. Numbering starts after the header, so
    // sector n begins at byte (n + 1) * 512.
    const quint32 first_difat = fats, dir_sector = fats + difats, first_minifat = dir_sector + 1,
                  first_data = first_minifat + minifat_sectors, total = first_data + data_sectors;

    std::vector<quint32> fat(size_t(fats) * 128, free_sector);
    for (quint32 i = 0; i < fats; ++i) fat[i] = fat_sector;
    for (quint32 i = 0; i < difats; ++i) fat[first_difat + i] = difat_sector;
    fat[dir_sector] = end_of_chain;
    // Links consecutive sectors, each entry naming the next; a count of 0 writes nothing. For
    // first 3 and count 2, entry 3 holds 4 and entry 4 the end marker.
    auto chain = [&](quint32 first, quint32 count) {
        for (quint32 i = 0; i < count; ++i) fat[first + i] = i + 1 < count ? first + i + 1 : end_of_chain;
    };
    chain(first_minifat, minifat_sectors);
    chain(first_data, data_sectors);

    Bytes h;
    h.raw(QByteArray::fromHex("D0CF11E0A1B11AE1")).raw(QByteArray(16, '\0'));
    // The 9 and 6 are powers of two for the sector sizes: 512 and 64.
    h.u16(0x003E).u16(0x0003).u16(0xFFFE).u16(9).u16(6).raw(QByteArray(6, '\0'));
    h.u32(0).u32(fats).u32(dir_sector).u32(0).u32(mini_cutoff);
    h.u32(mini ? first_minifat : end_of_chain).u32(minifat_sectors);
    h.u32(difats ? first_difat : end_of_chain).u32(difats);
    // The FAT lies first in the file, so its i-th sector is simply number i. These 109 slots bring
    // the header to exactly 512 bytes.
    for (quint32 i = 0; i < 109; ++i) h.u32(i < fats ? i : free_sector);

    QByteArray out = h.b;
    for (quint32 v : fat) out += Bytes().u32(v).b;
    // DIFAT sectors: the FAT sectors after the first 109, 127 a sector and the next one's number.
    for (quint32 d = 0; d < difats; ++d) {
        Bytes s;
        for (quint32 k = 0; k < 127; ++k) {
            const quint32 f = 109 + d * 127 + k;
            s.u32(f < fats ? f : free_sector);
        }
        s.u32(d + 1 < difats ? first_difat + d + 1 : end_of_chain);
        out += s.b;
    }
    // Each entry is 128 bytes, so the four written below fill the single directory sector. The
    // name length is in bytes with the closing zero: "Book" gives (4 + 1) * 2 = 10.
    auto entry = [](const QString& name, int type, quint32 child, quint32 start, quint32 size) {
        Bytes e;
        QByteArray n(64, '\0');
        for (int i = 0; i < name.size() && i < 31; ++i) qToLittleEndian<quint16>(name[i].unicode(), n.data() + 2 * i);
        e.raw(n)
            .u16(name.isEmpty() ? 0 : int(std::min<qsizetype>(name.size(), 31) + 1) * 2)
            .u8(type)
            .u8(name.isEmpty() ? 0 : 1);
        e.u32(no_stream).u32(no_stream).u32(child).raw(QByteArray(16, '\0')).u32(0).raw(QByteArray(16, '\0'));
        e.u32(start).u32(size).u32(0);
        return e.b;
    };
    // Child 1 is the stream's entry below. In the mini case the root owns the sectors holding the
    // mini stream, and the stream's own start is a mini sector number, 0.
    out += entry(QStringLiteral("Root Entry"), 5, 1, mini ? first_data : end_of_chain, mini ? quint32(data_bytes) : 0);
    out += entry(stream_name, 2, no_stream, mini ? 0 : first_data, quint32(stream.size()));
    out += entry({}, 0, no_stream, 0, 0);
    out += entry({}, 0, no_stream, 0, 0);
    if (mini) {
        Bytes m;
        const quint32 n = quint32(data_bytes / mini_sector);
        for (quint32 i = 0; i < n; ++i) m.u32(i + 1 < n ? i + 1 : end_of_chain);
        QByteArray ms = m.b;
        // Filling with 0xFF bytes makes the unused entries read as free_sector.
        ms.append(QByteArray(qsizetype(minifat_sectors) * sector - ms.size(), char(0xFF)));
        out += ms;
    }
    QByteArray data = stream;
    data.append(QByteArray(qsizetype(data_sectors) * sector - data.size(), '\0'));
    out += data;
    Q_ASSERT(out.size() == qsizetype(sector) * (total + 1));
    return out;
}

void write_biff5(const tables::RowSource& source, const QString& sheet_name, const QString& path,
                 const tables::TransferProgress& progress) {
    // Maps sheet columns to source fields: with types C, M, N it holds 0 and 2, so the N field
    // lands in sheet column 1.
    std::vector<int> cols;
    for (int i = 0; i < int(source.fields.size()); ++i) {
        const char t = source.fields[i].type;
        if (t != 'M' && t != 'G' && t != 'W' && t != 'Q') cols.push_back(i);
    }
    if (int(cols.size()) > biff5_max_columns)
        throw core::Error(core::err::access_denied,
                          QStringLiteral("В листе Excel 5 не больше %1 столбцов, в таблице %2.")
                              .arg(biff5_max_columns)
                              .arg(cols.size()));

    // Excel allows 31 characters in a sheet name and none of those replaced here.
    QString name = sheet_name.left(31);
    for (QChar& c : name)
        if (QStringLiteral(":\\/?*[]").contains(c)) c = u'_';
    if (name.trimmed().isEmpty()) name = QStringLiteral("Sheet1");
    const QByteArray sheet_name_bytes = core::to_cp1251(name);

    QByteArray cells;
    auto label = [&](int row, int col, const QString& s) {
        const QByteArray t = text_bytes(s, 255);
        record(cells, 0x0204, Bytes().u16(row).u16(col).u16(xf_general).u16(int(t.size())).raw(t).b);
    };
    for (size_t k = 0; k < cols.size(); ++k) label(0, int(k), source.fields[cols[k]].name);
    int row = 0;
    bool too_many = false;
    source.walk([&](const std::vector<core::Value>& values) {
        // Row 0 holds the field names, so source rows take 1 to 16383. One more stops the walk,
        // and the error is thrown after it, before anything is written.
        if (++row >= biff5_max_rows) {
            too_many = true;
            return false;
        }
        for (size_t k = 0; k < cols.size(); ++k) {
            const core::Value& v = values[cols[k]];
            const int col = int(k);
            // No record means an empty cell; the column number comes from k, so later cells keep
            // their places.
            if (v.is_null()) continue;
            switch (v.kind()) {
                case core::Value::Kind::Number:
                case core::Value::Kind::Integer:
                case core::Value::Kind::Currency:
                    record(cells, 0x0203, Bytes().u16(row).u16(col).u16(xf_general).f64(v.as_double()).b);
                    break;
                case core::Value::Kind::Date:
                case core::Value::Kind::DateTime:
                    if (!v.is_empty_date())
                        record(cells, 0x0203,
                               Bytes()
                                   .u16(row)
                                   .u16(col)
                                   .u16(v.kind() == core::Value::Kind::Date ? xf_date : xf_datetime)
                                   .f64(serial_date(v))
                                   .b);
                    break;
                case core::Value::Kind::Logical:
                    record(cells, 0x0205, Bytes().u16(row).u16(col).u16(xf_general).u8(v.as_bool() ? 1 : 0).u8(0).b);
                    break;
                case core::Value::Kind::Character: {
                    QString s = v.as_string();
                    while (s.endsWith(u' ')) s.chop(1);
                    // Trailing spaces are dropped before label cuts to 255, so padding doesn't use
                    // up the limit, and an all-blank text leaves the cell empty.
                    if (!s.isEmpty()) label(row, col, s);
                    break;
                }
                default: break;
            }
        }
        if (progress && row % 1000 == 0) progress(row, source.rows);
        return true;
    });
    if (too_many)
        throw core::Error(core::err::access_denied,
                          QStringLiteral("В листе Excel 5 не больше %1 строк.").arg(biff5_max_rows - 1));
    if (progress) progress(row, source.rows);

    QByteArray sheet;
    record(sheet, 0x0809, Bytes().u16(0x0500).u16(0x0010).u16(0x0DBB).u16(0x07CC).b);  // BOF, worksheet
    // The upper bounds are one past the last used row and column: 10 source rows give 11.
    record(sheet, 0x0000, Bytes().u16(0).u16(row + 1).u16(0).u16(int(cols.size())).u16(0).b);  // DIMENSIONS
    sheet += cells;
    record(sheet, 0x000A, {});

    QByteArray book = globals(sheet_name_bytes, 0);
    // Steps back over EOF (4 bytes) and the sheet record's data (name plus 7). For "Sheet1" that
    // is 4 + 13 = 17 bytes from the end. It must run before the sheet is appended, while the size
    // still equals the sheet's start.
    qToLittleEndian<quint32>(quint32(book.size()), book.data() + book.size() - 4 - (sheet_name_bytes.size() + 7));
    book += sheet;
    core::replace_file(path, compound_file(QStringLiteral("Book"), book));
}

}  // namespace reports
