/*
 * Converts between Windows-1251 bytes and UTF-16 text, changes letter case and tells UTF-8 input
 * from Windows-1251. Decoding indexes one table of the upper 128 bytes. Encoding takes ASCII and
 * the main Cyrillic block by arithmetic and searches a sorted reverse table for the rest. The case
 * functions use fixed offsets between code points and need no locale.
 */
#include "core/codepage.h"

#include <algorithm>
#include <array>

namespace core {

namespace {

// 0x98 has no character in the code page; it maps to U+0098 so every byte
// survives a round trip.
constexpr char16_t k_high[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0098, 0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, 0x0410,
    0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D,
    0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A,
    0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444,
    0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F};

struct Rev {
    char16_t ch;
    unsigned char byte;
};

// Covers bytes 0x80 to 0xBF, the irregular half of the table; 0xC0 to 0xFF map in sequence to
// U+0410 to U+044F and are computed instead. Sorted by character, because the lookup is a binary
// search. Built once, at first use.
const std::array<Rev, 64>& reverse_table() {
    static const std::array<Rev, 64> t = [] {
        std::array<Rev, 64> r{};
        for (int i = 0; i < 64; ++i) r[i] = {k_high[i], static_cast<unsigned char>(0x80 + i)};
        std::sort(r.begin(), r.end(), [](const Rev& a, const Rev& b) { return a.ch < b.ch; });
        return r;
    }();
    return t;
}

}  // namespace

QChar cp1251_char(unsigned char b) { return b < 0x80 ? QChar(b) : QChar(k_high[b - 0x80]); }

QString from_cp1251(const char* data, qsizetype size) {
    QString s(size, Qt::Uninitialized);
    QChar* out = s.data();
    for (qsizetype i = 0; i < size; ++i) {
        auto b = static_cast<unsigned char>(data[i]);
        out[i] = b < 0x80 ? QChar(b) : QChar(k_high[b - 0x80]);
    }
    return s;
}

int cp1251_byte(QChar c) {
    char16_t u = c.unicode();
    if (u < 0x80) return u;
    // U+0410 gives 0xC0 and U+044F gives 0xFF. A letter outside this run, such as U+0451, is found
    // in the reverse table as 0xB8.
    if (u >= 0x0410 && u <= 0x044F) return u - 0x0410 + 0xC0;
    const auto& t = reverse_table();
    auto it = std::lower_bound(t.begin(), t.end(), u, [](const Rev& r, char16_t v) { return r.ch < v; });
    if (it != t.end() && it->ch == u) return it->byte;
    return -1;
}

QByteArray to_cp1251(QStringView s, bool* ok) {
    QByteArray b(s.size(), Qt::Uninitialized);
    char* out = b.data();
    bool all = true;
    for (qsizetype i = 0; i < s.size(); ++i) {
        char16_t u = s[i].unicode();
        int v;
        // The two common ranges are handled inline, so the binary search is left to the rarer
        // characters. The output has one byte per UTF-16 unit, so a surrogate pair becomes two
        // question marks.
        if (u < 0x80)
            v = u;
        else if (u >= 0x0410 && u <= 0x044F)
            v = u - 0x0410 + 0xC0;
        else
            v = cp1251_byte(s[i]);
        if (v < 0) {
            v = '?';
            all = false;
        }
        out[i] = static_cast<char>(v);
    }
    if (ok) *ok = all;
    return b;
}

QChar upper_char(QChar c) {
    char16_t u = c.unicode();
    if (u >= 'a' && u <= 'z') return QChar(u - 32);
    if (u < 0x80) return c;
    if (u >= 0x0430 && u <= 0x044F) return QChar(u - 32);
    // These letters lie 80 above their capitals, not 32: U+0451 becomes U+0401.
    if (u >= 0x0450 && u <= 0x045F) return QChar(u - 80);  // ё ђ ѓ є ѕ і ї ј љ њ ћ ќ ў џ
    if (u == 0x0491) return QChar(0x0490);  // ґ
    return c;
}

QChar lower_char(QChar c) {
    char16_t u = c.unicode();
    if (u >= 'A' && u <= 'Z') return QChar(u + 32);
    if (u < 0x80) return c;
    if (u >= 0x0410 && u <= 0x042F) return QChar(u + 32);
    if (u >= 0x0400 && u <= 0x040F) return QChar(u + 80);
    if (u == 0x0490) return QChar(0x0491);
    return c;
}

QString upper(QStringView s) {
    QString r(s.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < s.size(); ++i) r[i] = upper_char(s[i]);
    return r;
}

QString lower(QStringView s) {
    QString r(s.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < s.size(); ++i) r[i] = lower_char(s[i]);
    return r;
}

bool is_letter_cp(QChar c) {
    char16_t u = c.unicode();
    if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z')) return true;
    if (u >= 0x0400 && u <= 0x045F) return true;
    return u == 0x0490 || u == 0x0491;
}

// Walks the bytes one sequence at a time and gives up at the first malformed one. Plain ASCII
// without a byte-order mark returns false, which does no harm, since both encodings read it alike.
bool looks_like_utf8(QByteArrayView b) {
    if (b.startsWith("\xEF\xBB\xBF")) return true;
    const auto* p = reinterpret_cast<const unsigned char*>(b.data());
    const qsizetype n = b.size();
    bool cyrillic = false;
    for (qsizetype i = 0; i < n;) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int len;
        char32_t cp;
        // Lead bytes 0xC0 and 0xC1 are left out because they could only start overlong forms of
        // ASCII.
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 0x07;
        } else
            return false;
        // The Cyrillic letters found so far then decide the answer.
        if (i + len > n) break;  // cut by the end of the sample
        for (int k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) return false;
            // Each continuation byte adds six bits: D0 9F gives 0x10, then 0x10 * 64 + 0x1F =
            // U+041F, a Cyrillic letter.
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        if (cp >= 0x400 && cp <= 0x4FF) cyrillic = true;
        i += len;
    }
    return cyrillic;
}

}  // namespace core
