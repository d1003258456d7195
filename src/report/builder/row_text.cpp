/*
 * Turns table rows into one line of text, either value by value from decoded values or straight
 * from the bytes of a record. RecordText sorts the fields by kind once, in its constructor,
 * together with tables on the 256 byte values; append then walks those fields for each record. It
 * tries plain, which copies bytes it can vouch for, and otherwise decodes the value and uses
 * row_text. Both ways must give the same text, so a change to the form in row_text needs the same
 * change in plain.
 */
#include "report/builder/row_text.h"

#include "core/codepage.h"
#include "tables/dbf_file.h"
#include "tables/text_transfer.h"

#include <QDate>
#include <QtEndian>
#include <cstring>

namespace reports {

namespace {

// Accepts the ASCII digits alone, whatever the locale, and takes bytes above 0x7F without trouble
// where char is signed.
bool digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

using core::Value;

// The list names the exclusions, so a type unknown to it counts as one that adds to the text.
bool in_row_text(char type) {
    switch (tables::FieldType(type)) {
        case tables::FieldType::General:
        case tables::FieldType::Blob:
        case tables::FieldType::Varbinary: return false;
        default: return true;
    }
}

// An empty result does not mean that the field is left out: append still writes the blank after
// it.
QString row_text(const Value& v, char type, int decimals) {
    if (v.is_null() || !in_row_text(type)) return {};
    switch (tables::type_class(type)) {
        case tables::TypeClass::Text: return v.as_string().trimmed();
        case tables::TypeClass::Logical: return v.as_bool() ? QStringLiteral("+") : QStringLiteral("-");
        default: return tables::delimited_text(v, type, decimals).trimmed();
    }
}

RecordText::RecordText(const tables::DbfFile& f, int n) : f_(f) {
    for (int b = 0; b < 256; ++b) {
        // Trimming bytes must agree with QString::trimmed in row_text, so blanks are judged by the
        // letter's isSpace. The no-break space, byte 0xA0, is therefore trimmed as well.
        const QChar c = b < 0x80 ? QChar(char16_t(b)) : core::cp1251_char(uchar(b));
        space_[b] = c.isSpace();
        // Marks the bytes that survive the trip to a letter and back; a text holding another byte
        // cannot be copied as it stands.
        same_[b] = core::to_cp1251(QString(c)) == QByteArray(1, char(b));
        all_same_ = all_same_ && same_[b];
    }
    for (int i = 0; i < n; ++i) {
        const tables::Field& fd = f.field(i);
        if (!in_row_text(fd.type)) continue;
        Part p{i, fd.offset, fd.width, fd.decimals, fd.type, Kind::other};
        switch (tables::FieldType(fd.type)) {
            // The widths of dates and integers are checked here because plain reads exactly 8 and
            // 4 bytes for them.
            case tables::FieldType::Character: p.kind = fd.binary ? Kind::other : Kind::text; break;
            case tables::FieldType::Numeric:
            case tables::FieldType::Float: p.kind = Kind::number; break;
            case tables::FieldType::Date: p.kind = fd.width == 8 ? Kind::date : Kind::other; break;
            case tables::FieldType::Logical: p.kind = Kind::logical; break;
            case tables::FieldType::Integer: p.kind = fd.width == 4 ? Kind::integer : Kind::other; break;
            default: break;
        }
        parts_.push_back(p);
    }
}

// rec is the start of the whole record, since the offsets count from there. The text is added to
// out without clearing it.
void RecordText::append(const char* rec, QByteArray& out) const {
    for (const Part& p : parts_) {
        const char* b = rec + p.offset;
        // This relies on plain leaving out untouched when it returns false; otherwise part of the
        // value would appear twice.
        if (!plain(p, b, out)) out += core::to_cp1251(row_text(f_.decode(rec, p.field), p.type, p.decimals));
        out += ' ';
    }
}

bool RecordText::plain(const Part& p, const char* b, QByteArray& out) const {
    switch (p.kind) {
        case Kind::text: {
            int s = 0, e = p.width;
            while (s < e && space_[uchar(b[s])]) ++s;
            while (e > s && space_[uchar(b[e - 1])]) --e;
            // The bytes are checked before the append for that reason, and the loop is skipped
            // when the whole code page survives the trip.
            for (int i = s; !all_same_ && i < e; ++i)
                if (!same_[uchar(b[i])]) return false;
            out.append(b + s, e - s);
            return true;
        }
        case Kind::number: {
            // As the engine writes it: blanks, an optional minus, digits
            // without a leading zero, the point and exactly the field's
            // decimals; at most 15 digits, and no minus zero.
            int i = 0;
            while (i < p.width && b[i] == ' ') ++i;
            const int s = i;
            const bool neg = i < p.width && b[i] == '-';
            if (neg) ++i;
            const int whole = i;
            while (i < p.width && digit(b[i])) ++i;
            const int whole_digits = i - whole;
            // Forms such as ".5" and "05" are left to the decoder, which writes them its own way.
            if (whole_digits == 0 || (whole_digits > 1 && b[whole] == '0')) return false;
            int frac = 0;
            if (p.decimals > 0) {
                if (i >= p.width || b[i] != '.') return false;
                const int f0 = ++i;
                while (i < p.width && digit(b[i])) ++i;
                frac = i - f0;
                if (frac != p.decimals) return false;
            }
            // With width 8 and 2 decimals, "   12.50" has 2 whole and 2 decimal digits and ends at
            // the width, so "12.50" is copied. Trailing blanks would stop the scan early and send
            // the value to the decoder.
            if (i != p.width || whole_digits + frac > 15) return false;
            if (neg) {
                bool zero = true;
                for (int k = whole; k < p.width && zero; ++k) zero = b[k] == '0' || b[k] == '.';
                if (zero) return false;
            }
            out.append(b + s, p.width - s);
            return true;
        }
        case Kind::date: {
            bool blank = true;
            for (int k = 0; k < 8 && blank; ++k) blank = b[k] == ' ';
            if (blank) return true;  // an empty date: no text
            for (int k = 0; k < 8; ++k)
                if (!digit(b[k])) return false;
            auto num = [b](int from, int count) {
                int v = 0;
                for (int k = from; k < from + count; ++k) v = v * 10 + (b[k] - '0');
                return v;
            };
            // The stored form is year, month, day: "20240305" is checked as a calendar date and
            // written as "05.03.2024".
            if (!QDate(num(0, 4), num(4, 2), num(6, 2)).isValid()) return false;
            const char text[10] = {b[6], b[7], '.', b[4], b[5], '.', b[0], b[1], b[2], b[3]};
            out.append(text, 10);
            return true;
        }
        case Kind::logical: {
            const char c = *b;
            out += c == 'T' || c == 't' || c == 'Y' || c == 'y' ? '+' : '-';
            return true;
        }
        case Kind::integer: {
            qint32 v;
            // Copied out with memcpy because a field may start at an unaligned address.
            std::memcpy(&v, b, 4);
            out += QByteArray::number(qFromLittleEndian(v));
            return true;
        }
        case Kind::other: return false;
    }
    return false;
}

}  // namespace reports
