// Field values in the record image: the bytes of each type and their Values.
#include "tables/dbf_file.h"

#include "core/codepage.h"
#include "core/conv.h"
#include "core/error.h"
#include "tables/memo_file.h"

#include <QByteArrayView>
#include <QDate>
#include <cmath>
#include <cstdio>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace tables {

namespace {

// Builds the number from the highest byte down, so the bytes FE FF FF FF with n = 4 first give
// 0xFFFFFFFE and, after the sign is spread, -2.
qint64 le_int(const char* p, int n) {
    quint64 v = 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | uchar(p[i]);
    // An 8-byte value already fills the quint64, and a shift by 64 would be undefined, hence the
    // test of n first.
    if (n < 8 && (v >> (n * 8 - 1)) & 1) v |= ~quint64(0) << (n * 8);  // sign
    return qint64(v);
}
// Writes the low n bytes, lowest first, and drops the rest without a check: the caller must have
// tested the range. A negative number cast to quint64 comes out in two's complement, the form
// le_int reads back.
void put_le(char* p, quint64 v, int n) {
    for (int i = 0; i < n; ++i) {
        p[i] = char(v & 0xFF);
        v >>= 8;
    }
}

struct HighTable {
    char16_t c[256];
    char16_t blanks[256];
    HighTable() {
        // ASCII bytes map to themselves, which is what lets text_of widen them without this table
        // and still give the same text.
        for (int b = 0; b < 256; ++b) c[b] = b < 0x80 ? char16_t(b) : core::cp1251_char(uchar(b)).unicode();
        std::fill_n(blanks, 256, char16_t(u' '));
    }
};
// Built at the first call; the language lets one thread build a local static while others wait.
const HighTable& high_table() {
    static const HighTable t;
    return t;
}

double parse_number(const char* p, int n);

// The block a memo field's pointer names (0: none).
quint32 memo_block(const char* p, const Field& f) {
    // Ten characters wide, the pointer is a decimal number in text, and blanks parse to 0;
    // otherwise it is a 4-byte little-endian integer.
    return f.width == 10 ? quint32(parse_number(p, 10)) : quint32(le_int(p, 4));
}

// The inverse of memo_block. Block 37 in a ten-wide field becomes eight blanks and "37"; block 0
// becomes ten blanks. The largest quint32 has ten digits, so the number fits.
void put_memo_block(char* p, const Field& f, quint32 block) {
    if (f.width == 10) {
        char buf[16];
        if (block)
            std::snprintf(buf, sizeof buf, "%10u", block);
        else
            std::memset(buf, ' ', 10);
        // The zero that snprintf puts at buf[10] stays behind; copied, it would overwrite the
        // first byte after the pointer.
        std::memcpy(p, buf, 10);
    } else {
        put_le(p, block, 4);
    }
}

// The result has exactly n characters, trailing blanks included. A binary field goes through
// Latin-1, where a byte and its character share one number, so bytes_of can restore it unchanged.
QString text_of(const char* p, int n, bool binary) {
    if (binary) return QString::fromLatin1(p, n);
    QString s(n, Qt::Uninitialized);
    auto* out = reinterpret_cast<char16_t*>(s.data());
    const HighTable& t = high_table();
    int i = 0;
#ifdef __SSE2__
    // Sixteen bytes at a time while they are ASCII (blanks mostly): widened
    // as they are; a piece with letters of the code page goes through the table.
    const __m128i zero = _mm_setzero_si128();
    // Fields start at any offset in the record, so the load is the unaligned one; the bound on i
    // keeps it from reading past the field.
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        // The mask gathers the top bit of each byte, so 0 means that all sixteen are below 0x80.
        // Interleaving them with zeros makes UTF-16 units: 41 becomes 41 00.
        if (_mm_movemask_epi8(v) == 0) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(v, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), _mm_unpackhi_epi8(v, zero));
        } else {
            for (int k = 0; k < 16; ++k) out[i + k] = t.c[static_cast<unsigned char>(p[i + k])];
        }
    }
#endif
    // The last bytes, fewer than sixteen, or the whole text where SSE2 is not there.
    for (; i < n; ++i) out[i] = t.c[static_cast<unsigned char>(p[i])];
    return s;
}

// Text into a blank-filled place of the record, cut to its width.
void put_text(char* p, int width, QStringView s, bool binary) {
    // One UTF-16 unit gives one byte, so the cut counts units. What lies beyond the text is not
    // touched: the caller fills the place with blanks first.
    const int n = int(std::min<qsizetype>(s.size(), width));
    for (int i = 0; i < n; ++i) {
        const char16_t u = s[i].unicode();
        int v;
        // ASCII and the run U+0410 to U+044F are worked out by arithmetic: U+0416 gives 0xC0 + 6 =
        // 0xC6. Other characters are looked up in the code page, and one without a byte becomes
        // '?'.
        if (u < 0x80)
            v = u;
        else if (binary)
            v = u < 0x100 ? u : '?';
        else if (u >= 0x0410 && u <= 0x044F)
            v = u - 0x0410 + 0xC0;
        else {
            v = core::cp1251_byte(s[i]);
            if (v < 0) v = '?';
        }
        p[i] = char(v);
    }
}
// For values whose length the field's width does not fix beforehand; put_text does the same work
// directly in the record.
QByteArray bytes_of(const QString& s, bool binary) { return binary ? s.toLatin1() : core::to_cp1251(s); }

// Tries a quick exact reading first and leaves odd forms to strtod. "  -12.50" gives mant 1250 and
// frac 2, so 1250 / 100 with the sign put back is -12.5. Nothing here throws: unreadable text
// gives 0.
double parse_number(const char* p, int n) {
    // The usual form: blanks, an optional minus, digits, a point and digits.
    {
        int i = 0;
        while (i < n && p[i] == ' ') ++i;
        if (i == n) return 0;
        bool neg = false;
        if (p[i] == '-') {
            neg = true;
            ++i;
        }
        qint64 mant = 0;
        // frac stays -1 until the point is met, then counts the digits after it. A second point
        // therefore matches no branch but the last and ends the quick reading.
        int digits = 0, frac = -1;
        // False for a minus with nothing after it, which then goes to strtod.
        bool plain = i < n;
        for (; i < n; ++i) {
            const char c = p[i];
            if (c >= '0' && c <= '9') {
                mant = mant * 10 + (c - '0');
                ++digits;
                if (frac >= 0) ++frac;
            } else if (c == '.' && frac < 0) {
                frac = 0;
            } else if (c == ' ' || c == '\0') {
                break;
            } else {
                plain = false;
                break;
            }
        }
        // After the first blank or zero byte nothing but more of them may follow. "1 2" is not
        // plain, and the slow path below closes the gap and reads 12.
        for (; plain && i < n; ++i)
            if (p[i] != ' ' && p[i] != '\0') plain = false;
        // Up to 15 digits the mantissa is exact in a double, as is the power of ten, so the one
        // division gives the correctly rounded value. frac cannot exceed digits, which keeps the
        // index inside pow10.
        if (plain && digits > 0 && digits <= 15) {
            static const double pow10[] = {1,   1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                           1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
            double d = double(mant);
            if (frac > 0) d /= pow10[frac];
            return neg ? -d : d;
        }
    }
    // Blanks and zero bytes are dropped wherever they stand, a comma becomes a point, and at most
    // 63 characters are kept. strtod takes the longest valid beginning, so the stars put_number
    // leaves after an overflow read as 0.
    char buf[64];
    int k = 0;
    for (int i = 0; i < n && k < 63; ++i) {
        char c = p[i];
        if (c == ' ' || c == '\0') continue;
        if (c == ',') c = '.';
        buf[k++] = c;
    }
    if (k == 0) return 0;
    buf[k] = 0;
    char* end = nullptr;
    double d = std::strtod(buf, &end);
    // strtod also accepts words such as "inf" and "nan" and overflows to infinity; none of these
    // leaves this function.
    if (!std::isfinite(d)) return 0;
    return d;
}

// Takes eight digits, year, month and day. "20000101" gives 2451545; blanks, another character or
// a day that does not exist, such as "20230229", give 0, which callers treat as an empty date.
qint64 julian_of_ymd(const char* p) {
    int y = 0, m = 0, d = 0;
    for (int i = 0; i < 4; ++i) {
        if (p[i] < '0' || p[i] > '9') return 0;
        y = y * 10 + (p[i] - '0');
    }
    for (int i = 4; i < 6; ++i) {
        if (p[i] < '0' || p[i] > '9') return 0;
        m = m * 10 + (p[i] - '0');
    }
    for (int i = 6; i < 8; ++i) {
        if (p[i] < '0' || p[i] > '9') return 0;
        d = d * 10 + (p[i] - '0');
    }
    QDate dt(y, m, d);
    return dt.isValid() ? dt.toJulianDay() : 0;
}

}  // namespace

// Starts from blanks, which suit the text-like types and the deletion mark, and then overwrites
// the fields whose empty value is something else.
QByteArray DbfFile::blank_record() const {
    QByteArray rec(record_length_, ' ');
    for (const Field& f : fields_) {
        char* p = rec.data() + f.offset;
        switch (FieldType(f.type)) {
            case FieldType::Integer:
            case FieldType::Currency:
            case FieldType::Double:
            // Zero bytes read back as the number 0 and, for DateTime, as day 0, which decode turns
            // into an empty value.
            case FieldType::DateTime: std::memset(p, 0, size_t(f.width)); break;
            case FieldType::Memo:
            case FieldType::General:
            case FieldType::Blob:
                // Blanks or zeros according to the pointer's form; memo_block reads either as
                // block 0.
                if (dbase_memo_ && f.width == 10)
                    std::memset(p, ' ', 10);
                else
                    std::memset(p, 0, size_t(f.width));
                break;
            case FieldType::Logical: *p = 'F'; break;
            case FieldType::Varbinary: std::memset(p, 0, size_t(f.width)); break;
            case FieldType::Character:
            case FieldType::Numeric:
            case FieldType::Float:
            case FieldType::Date:
            case FieldType::Varchar: break;  // blanks
        }
    }
    // Clears the null bits of the whole record. It has to come before the loop below, which sets
    // length bits in these same bytes.
    if (nullflags_offset_ > 0) std::memset(rec.data() + nullflags_offset_, 0, size_t(nullflags_width_));
    // V and Q fields start empty: the length byte says 0.
    for (const Field& f : fields_)
        if (f.varlen_bit >= 0) {
            // The length sits in the field's last byte and counts only while the field's bit is
            // set; without the bit decode would take the full width. Bit 10, for instance, is mask
            // 4 in the second flag byte.
            rec[f.offset + f.width - 1] = '\0';
            rec[nullflags_offset_ + f.varlen_bit / 8] =
                char(rec[nullflags_offset_ + f.varlen_bit / 8] | (1 << (f.varlen_bit % 8)));
        }
    return rec;
}

// Changes the flag and leaves the value's bytes alone; a field without a null bit is passed over
// silently. Bit 9 is mask 2 in the second flag byte.
void DbfFile::set_null(char* rec, int i, bool null) const {
    const Field& f = fields_[size_t(i)];
    if (f.null_bit < 0 || nullflags_offset_ < 0) return;
    char& b = rec[nullflags_offset_ + f.null_bit / 8];
    if (null)
        b = char(b | (1 << (f.null_bit % 8)));
    else
        b = char(b & ~(1 << (f.null_bit % 8)));
}

// Reads numeric fields straight from the bytes, without building a Value. The null flag is not
// looked at on this path: a null field gives what its bytes hold, and encode leaves blanks or zero
// there.
double DbfFile::number_at(const char* rec, int i) const {
    const Field& f = fields_[size_t(i)];
    const char* p = rec + f.offset;
    switch (FieldType(f.type)) {
        case FieldType::Numeric:
        case FieldType::Float: return parse_number(p, f.width);
        case FieldType::Integer: return double(le_int(p, 4));
        // Stored as whole ten-thousandths: 123400 is 12.34.
        case FieldType::Currency: return double(le_int(p, 8)) / 10000.0;
        case FieldType::Double: {
            double d;
            // Copied because the field may lie at an address not aligned for a double.
            std::memcpy(&d, p, 8);
            return std::isfinite(d) ? d : 0;
        }
        case FieldType::Character:
        case FieldType::Date:
        case FieldType::DateTime:
        case FieldType::Logical:
        case FieldType::Memo:
        case FieldType::General:
        case FieldType::Blob:
        case FieldType::Varchar:
        case FieldType::Varbinary: break;
    }
    // Types without a direct reading end here, so a memo field may read the memo file and throw as
    // decode does.
    return decode(rec, i).as_double();
}

// The null flag is tested before the bytes, so whatever a null field still holds is ignored. Memo
// types go on to the memo file; the other types need nothing but the record.
core::Value DbfFile::decode(const char* rec, int i) const {
    const Field& f = fields_[size_t(i)];
    if (is_null(rec, i)) return core::Value::null(f.type);
    const char* p = rec + f.offset;
    switch (FieldType(f.type)) {
        case FieldType::Character: return core::Value::text(text_of(p, f.width, f.binary));
        case FieldType::Numeric:
        case FieldType::Float: return core::Value::number(parse_number(p, f.width), f.width, f.decimals);
        case FieldType::Integer: return core::Value::integer(le_int(p, 4));
        // Passed on in its stored units, so a large amount loses no digits in a double.
        case FieldType::Currency: return core::Value::currency_units(le_int(p, 8));
        case FieldType::Double: {
            double d;
            std::memcpy(&d, p, 8);
            if (!std::isfinite(d)) d = 0;
            return core::Value::number(d, 20, f.decimals);
        }
        case FieldType::Date: return core::Value::date_jd(julian_of_ymd(p));
        case FieldType::DateTime: {
            // Two 4-byte integers: the Julian day, then the milliseconds within it. Day 2451545
            // with 3600000 is one in the morning of 1 January 2000.
            const qint64 jd = le_int(p, 4);
            // Milliseconds of a full day or more would spill into the next date, so such a pair
            // reads as empty, like a day outside the accepted range.
            const qint64 ms = le_int(p + 4, 4);
            if (jd <= 0 || ms < 0 || ms >= core::Value::ms_per_day || jd > 5373484)
                return core::Value::empty_datetime();
            return core::Value::datetime_ms(jd * core::Value::ms_per_day + ms);
        }
        case FieldType::Logical: return core::Value::logical(*p == 'T' || *p == 't' || *p == 'Y' || *p == 'y');
        case FieldType::Varchar:
        case FieldType::Varbinary: {
            // The full width holds unless the field's bit says that the last byte is a length.
            // With width 10, the bit set and a last byte of 3, the first three bytes are the
            // value; min keeps a larger length byte inside the field.
            int n = f.width;
            if (f.varlen_bit >= 0 && nullflags_offset_ > 0 &&
                ((uchar(rec[nullflags_offset_ + f.varlen_bit / 8]) >> (f.varlen_bit % 8)) & 1))
                n = std::min<int>(uchar(p[f.width - 1]), f.width);
            if (f.type == 'Q') return core::Value::binary(QByteArray(p, n), 'Q');
            return core::Value::text(text_of(p, n, f.binary));
        }
        case FieldType::Memo:
        case FieldType::General:
        case FieldType::Blob: {
            quint32 block;
            if (f.width == 10) {
                block = quint32(parse_number(p, 10));
            } else {
                block = quint32(le_int(p, 4));
            }
            // An empty memo is answered before memo_ is tested, so records without memo data can
            // be read even when the memo file is absent.
            if (block == 0) return f.type == 'M' ? core::Value::memo(QString()) : core::Value::binary({}, f.type);
            if (!memo_)
                throw core::Error(core::err::table_damaged,
                                  QStringLiteral("Таблица %1: нет файла memo %2").arg(path_, memo_path()));
            // When view finds the block, the text is converted directly from the bytes it gives;
            // otherwise read fetches them into an array.
            QByteArrayView in_window;
            if (f.type == 'M' && memo_->view(block, in_window))
                return core::Value::memo(text_of(in_window.data(), int(in_window.size()), f.binary));
            QByteArray data = memo_->read(block);
            if (f.type == 'M') return core::Value::memo(text_of(data.constData(), int(data.size()), f.binary));
            return core::Value::binary(data, f.type);
        }
    }
    // A type letter of another program: its bytes as they are.
    return core::Value::text(QString::fromLatin1(p, f.width));
}

namespace {

// Bytes whose letter turns back into another byte (or none) on the way
// text -> bytes; every other byte of a memo is copied as it is.
struct ByteTrip {
    bool same[256];
    ByteTrip() {
        // Sends each byte through the same two conversions that decode and encode use for text, so
        // the table agrees with them by construction.
        for (int b = 0; b < 256; ++b) {
            const char c = char(b);
            const QByteArray back = bytes_of(text_of(&c, 1, false), false);
            same[b] = back.size() == 1 && back[0] == c;
        }
    }
};

}  // namespace

// Finds the block as decode does but fetches it with read_concurrently, through the caller's
// window if one is given. The null flag is not tested; a null memo written by encode has block 0
// and so comes back empty.
QByteArray DbfFile::memo_data_concurrently(const char* rec, int i, MemoWindow* window) const {
    const Field& f = fields_[size_t(i)];
    if (!is_memo_type(f.type)) return {};
    const char* p = rec + f.offset;
    const quint32 block = f.width == 10 ? quint32(parse_number(p, 10)) : quint32(le_int(p, 4));
    if (block == 0) return {};
    if (!memo_)
        throw core::Error(core::err::table_damaged,
                          QStringLiteral("Таблица %1: нет файла memo %2").arg(path_, memo_path()));
    return window ? memo_->read_concurrently(block, *window) : memo_->read_concurrently(block);
}

core::Value DbfFile::decode_concurrently(const char* rec, int i, MemoWindow* window) const {
    const Field& f = fields_[size_t(i)];
    // Non-memo fields and nulls need nothing from the memo file, so plain decode serves them.
    if (!is_memo_type(f.type) || is_null(rec, i)) return decode(rec, i);
    const QByteArray data = memo_data_concurrently(rec, i, window);
    if (f.type == 'M') return core::Value::memo(text_of(data.constData(), int(data.size()), f.binary));
    return core::Value::binary(data, f.type);
}

// Gives the bytes that decoding the memo and encoding it again would give, while skipping both
// conversions when they would change nothing.
QByteArray DbfFile::memo_copy_bytes(const char* rec, int field, MemoWindow* window) const {
    const Field& f = fields_[size_t(field)];
    QByteArray data = memo_data_concurrently(rec, field, window);
    // Binary data and Latin-1 text come back byte for byte, so there is nothing to compare.
    if (f.type != 'M' || f.binary) return data;
    static const ByteTrip trip;
    const auto* u = reinterpret_cast<const unsigned char*>(data.constData());
    // One byte that does not survive the trip sends the whole memo through the conversion; until
    // then the loop just looks.
    for (qsizetype i = 0; i < data.size(); ++i)
        if (!trip.same[u[i]]) return bytes_of(text_of(data.constData(), int(data.size()), false), false);
    return data;
}

// Makes the digits in one of three ways, shortens the decimals if the field is too narrow, and
// sets the result against the right edge. With width 8 and two decimals, 12.5 becomes "12.50"
// after three blanks.
void DbfFile::put_number(char* rec, int i, double d) const {
    const Field& f = fields_[size_t(i)];
    char* p = rec + f.offset;
    std::memset(p, ' ', size_t(f.width));
    if (!std::isfinite(d)) d = 0;
    char buf[80];
    int n;
    static const double pow10[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10};
    const bool whole = d == std::floor(d);
    // The test of decimals stands before the look-up because pow10 ends at index 10. Below 1e15
    // the scaled number is a whole number that a double holds exactly and that fits a qint64.
    if (!whole && f.decimals <= 10 && std::fabs(d) * pow10[f.decimals] < 1e15) {
        // Decimals as digits of the rounded number times 10^decimals.
        const double r = core::round_half_away(d, f.decimals);
        qint64 u = std::llround(std::fabs(r) * pow10[f.decimals]);
        // Digits come out last first and are turned round below. For 0.05 with two decimals u is
        // 5: tmp gets '5', '0', '.', '0' and buf reads "0.05"; the do loop supplies the 0 before
        // the point.
        char tmp[40];
        int k = 0;
        for (int i = 0; i < f.decimals; ++i) {
            tmp[k++] = char('0' + u % 10);
            u /= 10;
        }
        tmp[k++] = '.';
        do {
            tmp[k++] = char('0' + u % 10);
            u /= 10;
        } while (u);
        n = 0;
        // The sign comes from the rounded value, so -0.001 with two decimals is written as "0.00".
        if (r < 0) buf[n++] = '-';
        while (k) buf[n++] = tmp[--k];
        buf[n] = 0;
        if (f.decimals == 0) buf[--n] = 0;  // no point without decimals
    } else if (whole && std::fabs(d) < 1e15) {
        // Whole numbers, the common case, without the decimal rounding.
        qint64 w = qint64(d);
        char tmp[32];
        int k = 0;
        const bool neg = w < 0;
        quint64 u = neg ? quint64(-w) : quint64(w);
        do {
            tmp[k++] = char('0' + u % 10);
            u /= 10;
        } while (u);
        n = 0;
        if (neg) buf[n++] = '-';
        while (k) buf[n++] = tmp[--k];
        if (f.decimals > 0) {
            buf[n++] = '.';
            // The limit on n leaves room in buf for the closing zero.
            for (int i = 0; i < f.decimals && n < 78; ++i) buf[n++] = '0';
        }
        buf[n] = 0;
    } else {
        d = core::round_half_away(d, f.decimals);
        // Negative zero also compares equal to 0 and is replaced by the positive one.
        if (d == 0) d = 0;  // no "-0"
        n = std::snprintf(buf, sizeof buf, "%.*f", f.decimals, d);
    }
    // n - decimals - 1 is the length of the whole part with its sign. In width 6, 1234.56 takes 7
    // characters with a whole part of 4, so one decimal is left: "1234.6".
    if (n > f.width && f.decimals > 0 && n - f.decimals - 1 <= f.width) {
        // The whole part fits: keep as many decimals as there is room for.
        int dec = f.width - (n - f.decimals - 1) - 1;
        // dec is -1 when the whole part fills the field exactly; max then drops the point too.
        // Rounding can add a digit, as 99999.6 becoming "100000" in width 5, which is why the
        // width is tested again below.
        n = std::snprintf(buf, sizeof buf, "%.*f", std::max(dec, 0), d);
    }
    if (n < 0 || n > f.width) {
        // The stars stay in the record when the error is thrown; a caller that catches it has to
        // deal with the field.
        std::memset(p, '*', size_t(f.width));
        throw core::Error(core::err::numeric_overflow,
                          QStringLiteral("Числовое переполнение: значение %1 не помещается в поле %2 (%3)")
                              .arg(buf, f.name)
                              .arg(f.width));
    }
    std::memcpy(p + f.width - n, buf, size_t(n));
}

// Returns the block number to put in the record; old is the block offered to the memo file for
// reuse, 0 for none. Empty data takes no block and does not even need the memo file.
quint32 DbfFile::write_memo(const QByteArray& data, quint32 old, int fpt_type) {
    if (data.isEmpty()) return 0;
    need_writable();
    if (!memo_)
        throw core::Error(core::err::table_damaged,
                          QStringLiteral("Таблица %1: нет файла memo %2").arg(path_, memo_path()));
    // During a batch the lock is not taken or released here.
    if (memo_batch_) return memo_->write(data, old, fpt_type);
    memo_->lock();
    quint32 block = 0;
    try {
        block = memo_->write(data, old, fpt_type);
    } catch (...) {
        // The lock must be given back on failure too, or it would stay held after the exception.
        memo_->unlock();
        throw;
    }
    memo_->unlock();
    return block;
}

void DbfFile::put_shared_memo(char* rec, const std::vector<int>& fields, const QByteArray& data) {
    // Without a field to point to it, a written block would belong to no record.
    if (fields.empty()) return;
    // Written once, with no old block offered, and then named by each listed field in its own
    // pointer form. encode counts on finding such equal pointers before it reuses a block.
    const quint32 block = write_memo(data, 0, 1);
    for (int i : fields) {
        const Field& f = fields_[size_t(i)];
        if (f.nullable) set_null(rec, i, false);
        put_memo_block(rec + f.offset, f, block);
    }
}

// Sets the null flag first and then the bytes, so a null field also gets a neutral value. A later
// throw, such as an overflow, leaves the flag already changed.
void DbfFile::encode(char* rec, int i, const core::Value& v, bool reuse_memo) {
    const Field& f = fields_[size_t(i)];
    char* p = rec + f.offset;
    const bool null = v.is_null();
    if (f.nullable) set_null(rec, i, null);
    switch (FieldType(f.type)) {
        case FieldType::Character: {
            std::memset(p, ' ', size_t(f.width));
            if (null) return;
            if (v.is_text())
                put_text(p, f.width, v.as_string(), f.binary);
            else
                put_text(p, f.width, core::transform(v), f.binary);
            return;
        }
        case FieldType::Numeric:
        case FieldType::Float: {
            if (null) {
                std::memset(p, ' ', size_t(f.width));
                return;
            }
            put_number(rec, i, v.is_text() ? core::val(v.as_string()) : v.as_double());
            return;
        }
        case FieldType::Integer: {
            double d = null ? 0 : (v.is_text() ? core::val(v.as_string()) : v.as_double());
            // Rounded before the range test, so 2147483647.4 is accepted as 2147483647.
            d = std::round(d);
            if (d > 2147483647.0 || d < -2147483648.0)
                throw core::Error(core::err::numeric_overflow,
                                  QStringLiteral("Числовое переполнение в поле %1").arg(f.name));
            // Through qint64 first, since casting a negative double directly to an unsigned type
            // is undefined.
            put_le(p, quint64(qint64(d)), 4);
            return;
        }
        case FieldType::Currency: {
            // A currency value keeps its exact units. Other numbers are scaled and rounded, which
            // absorbs the binary error of a value such as 12.34 and gives 123400.
            qint64 u = 0;
            if (!null) {
                if (v.kind() == core::Value::Kind::Currency)
                    u = v.currency_units();
                else
                    u = std::llround((v.is_text() ? core::val(v.as_string()) : v.as_double()) * 10000.0);
            }
            put_le(p, quint64(u), 8);
            return;
        }
        case FieldType::Double: {
            double d = null ? 0 : (v.is_text() ? core::val(v.as_string()) : v.as_double());
            std::memcpy(p, &d, 8);
            return;
        }
        case FieldType::Date: {
            // Blanks are the empty date: they remain for null, for a day of 0 or less and for
            // values that are neither text nor a date.
            std::memset(p, ' ', 8);
            if (null) return;
            qint64 jd = 0;
            if (v.is_text())
                jd = core::ctod(v.as_string()).julian_day();
            else if (v.kind() == core::Value::Kind::Date || v.kind() == core::Value::Kind::DateTime)
                jd = v.julian_day();
            if (jd <= 0) return;
            QDate d = QDate::fromJulianDay(jd);
            char buf[16];
            std::snprintf(buf, sizeof buf, "%04d%02d%02d", d.year(), d.month(), d.day());
            std::memcpy(p, buf, 8);
            return;
        }
        case FieldType::DateTime: {
            std::memset(p, 0, 8);
            if (null) return;
            qint64 ms = 0;
            if (v.is_text())
                ms = core::ctot(v.as_string()).datetime_ms();
            else if (v.kind() == core::Value::Kind::Date || v.kind() == core::Value::Kind::DateTime)
                ms = v.datetime_ms();
            if (ms <= 0) return;
            // Splits the count of milliseconds into the day and the rest, the reverse of what
            // decode puts together.
            put_le(p, quint64(ms / core::Value::ms_per_day), 4);
            put_le(p + 4, quint64(ms % core::Value::ms_per_day), 4);
            return;
        }
        case FieldType::Logical: *p = (!null && v.as_bool()) ? 'T' : 'F'; return;
        case FieldType::Varchar:
        case FieldType::Varbinary: {
            std::memset(p, f.type == 'Q' ? 0 : ' ', size_t(f.width));
            if (null) return;
            QByteArray b =
                f.type == 'Q' ? v.as_bytes() : bytes_of(v.is_text() ? v.as_string() : core::transform(v), f.binary);
            // Longer data is cut to the width without an error.
            int n = int(std::min<qsizetype>(b.size(), f.width));
            std::memcpy(p, b.constData(), size_t(n));
            // A value shorter than the field puts its length in the last byte and sets the bit.
            // One that fills the field needs that byte for data, so the bit is cleared and must
            // not be left over from an earlier value.
            if (f.varlen_bit >= 0 && nullflags_offset_ > 0) {
                char& flag = rec[nullflags_offset_ + f.varlen_bit / 8];
                if (n < f.width) {
                    p[f.width - 1] = char(n);
                    flag = char(flag | (1 << (f.varlen_bit % 8)));
                } else {
                    flag = char(flag & ~(1 << (f.varlen_bit % 8)));
                }
            }
            return;
        }
        case FieldType::Memo:
        case FieldType::General:
        case FieldType::Blob: {
            // Read before the pointer is overwritten below. Unless the caller allows reuse, the
            // new data is written with no old block offered.
            quint32 old = reuse_memo ? memo_block(p, f) : 0;
            // A block the record's other memos share stays theirs.
            for (int j = 0; old != 0 && j < field_count(); ++j)
                if (j != i && is_memo_type(fields_[size_t(j)].type) &&
                    memo_block(rec + fields_[size_t(j)].offset, fields_[size_t(j)]) == old)
                    old = 0;
            // Stays empty for null, so write_memo returns 0 and the pointer becomes that of an
            // empty memo.
            QByteArray data;
            if (!null) {
                if (v.kind() == core::Value::Kind::Binary)
                    data = v.as_bytes();
                else if (f.type == 'M')
                    data = bytes_of(v.is_text() ? v.as_string() : core::transform(v), f.binary);
                else
                    data = v.as_bytes();
            }
            // The memo is written before the pointer changes: if write_memo throws, the record
            // still names its old block.
            put_memo_block(p, f, write_memo(data, old, f.type == 'M' ? 1 : 0));
            return;
        }
    }
    // Reached for a type letter outside the enumeration. decode shows such a field as raw text,
    // but there is no known form in which to write it.
    throw core::Error(core::err::type_mismatch,
                      QStringLiteral("Поле %1 неизвестного типа не записывается").arg(f.name));
}

}  // namespace tables
