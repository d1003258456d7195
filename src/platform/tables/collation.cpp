/*
 * Orders text by one weight per character and builds byte keys from the same weights for plain
 * unsigned byte comparison. table_for() picks the Russian table, or null for the order of the code
 * page bytes; comparisons reach it through weight(), while keys read it directly.
 * collate_compare() treats the shorter text as padded with blanks, but a key is only as long as
 * its text, so a caller comparing keys of different lengths has to pad the texts first.
 */
#include "tables/collation.h"

#include "core/codepage.h"
#include "core/value.h"

#include <array>
#include <cstring>

namespace tables {

namespace {

// Russian weights of the Windows-1251 bytes: blank; control and punctuation
// in code order; digits; Latin letters; the Russian alphabet with Ё after Е;
// the other Cyrillic letters of the code page; the rest in code order.
// Letters of both cases share a weight.
struct RussianTable {
    std::array<unsigned char, 256> w{};
    RussianTable() {
        // Weight 0 marks a byte not yet placed, which the later loops test, so counting starts at
        // 1.
        int next = 1;
        auto byte_of = [](QChar c) { return core::cp1251_byte(c); };
        w[0x20] = static_cast<unsigned char>(next++);
        for (int b = 0; b < 0x80; ++b) {
            QChar c(static_cast<char16_t>(b));
            if (b == 0x20 || c.isDigit() || core::is_letter_cp(c)) continue;
            w[static_cast<size_t>(b)] = static_cast<unsigned char>(next++);
        }
        for (int b = '0'; b <= '9'; ++b) w[static_cast<size_t>(b)] = static_cast<unsigned char>(next++);
        for (int b = 'A'; b <= 'Z'; ++b) {
            w[static_cast<size_t>(b)] = static_cast<unsigned char>(next);
            w[static_cast<size_t>(b + 32)] = static_cast<unsigned char>(next++);
        }
        for (int b = 0xC0; b <= 0xDF; ++b) {
            w[static_cast<size_t>(b)] = static_cast<unsigned char>(next);
            w[static_cast<size_t>(b + 32)] = static_cast<unsigned char>(next++);
            if (b == 0xC5) {  // Е, then Ё
                // Ё and ё lie outside the run from 0xC0, so they are slipped in here: Е has just
                // taken its weight, Ё gets the next one and Ж the one after.
                w[0xA8] = static_cast<unsigned char>(next);
                w[0xB8] = static_cast<unsigned char>(next++);
            }
        }
        // Other Cyrillic letters by the code of their capital.
        std::array<int, 256> cap_weight{};
        // Capitals are marked here and numbered in the next loop; small letters wait for the loop
        // after that, which copies the weight of a capital already placed. A letter whose capital
        // is not in the code page counts as its own capital.
        for (int b = 0x80; b < 0x100; ++b) {
            QChar c = core::cp1251_char(static_cast<unsigned char>(b));
            if (w[static_cast<size_t>(b)] || !core::is_letter_cp(c)) continue;
            int cap = byte_of(core::upper_char(c));
            if (cap < 0) cap = b;
            if (cap == b) cap_weight[static_cast<size_t>(b)] = 1;
        }
        for (int b = 0x80; b < 0x100; ++b)
            if (cap_weight[static_cast<size_t>(b)]) w[static_cast<size_t>(b)] = static_cast<unsigned char>(next++);
        for (int b = 0x80; b < 0x100; ++b) {
            QChar c = core::cp1251_char(static_cast<unsigned char>(b));
            if (w[static_cast<size_t>(b)] || !core::is_letter_cp(c)) continue;
            int cap = byte_of(core::upper_char(c));
            if (cap >= 0 && w[static_cast<size_t>(cap)]) w[static_cast<size_t>(b)] = w[static_cast<size_t>(cap)];
        }
        // Whatever is left gets a weight of its own, so no byte from 0x80 up stays at 0.
        for (int b = 0x80; b < 0x100; ++b)
            if (!w[static_cast<size_t>(b)]) w[static_cast<size_t>(b)] = static_cast<unsigned char>(next++);
    }
};

const RussianTable& russian() {
    static const RussianTable t;
    return t;
}

inline int byte_of(QChar c) {
    char16_t u = c.unicode();
    if (u < 0x80) return u;
    // А to я form one run in both encodings, so U+0416 gives 0x416 - 0x410 + 0xC0 = 0xC6; Ё is
    // outside the run and needs the lookup.
    if (u >= 0x0410 && u <= 0x044F) return u - 0x0410 + 0xC0;
    return core::cp1251_byte(c);
}

// Weights that also order characters outside the code page (after all others).
inline int weight(QChar c, const unsigned char* table) {
    int b = byte_of(c);
    // Byte weights end at 256 and such a character has a code of at least 0x80, so it sorts after
    // them all.
    if (b < 0) return 256 + c.unicode();
    return table ? table[b] : b + 1;
}

const unsigned char* table_for(Collation c) { return c == Collation::Russian ? russian().w.data() : nullptr; }

int compare_padded(QStringView a, QStringView b, const unsigned char* t) {
    qsizetype n = std::max(a.size(), b.size());
    static const QChar blank(u' ');
    for (qsizetype i = 0; i < n; ++i) {
        // Past its end a text reads as blanks, so 'ab' equals 'ab  '. It does not simply sort
        // first: by machine order 'ab' comes after 'ab' plus a tab, as the tab's weight 10 is
        // below the blank's 33.
        QChar ca = i < a.size() ? a[i] : blank;
        QChar cb = i < b.size() ? b[i] : blank;
        if (ca == cb) continue;
        int wa = weight(ca, t), wb = weight(cb, t);
        if (wa != wb) return wa < wb ? -1 : 1;
    }
    return 0;
}

}  // namespace

int collation_weight(QChar c, Collation kind) { return weight(c, table_for(kind)); }

int collate_compare(QStringView a, QStringView b, Collation c) { return compare_padded(a, b, table_for(c)); }

int text_compare(QStringView a, QStringView b, TextCompare kind, Collation c) {
    switch (kind) {
        case TextCompare::Exact: {
            // Plain order of UTF-16 codes, without collation or padding, so 'ab' and 'ab ' differ
            // here.
            int r = a.compare(b);
            return r < 0 ? -1 : (r > 0 ? 1 : 0);
        }
        case TextCompare::Prefix: {
            // Equal when a begins with b; a shorter a that b continues sorts first.
            if (b.size() <= a.size()) return compare_padded(a.left(b.size()), b, table_for(c));
            // 'ab' against 'abc' is equal over two characters and gives -1; 'b' against 'abc'
            // already differs and gives 1.
            int r = compare_padded(a, b.left(a.size()), table_for(c));
            return r != 0 ? r : -1;
        }
        // Only the common length counts, so an empty text equals every other.
        case TextCompare::Shorter: {
            qsizetype n = std::min(a.size(), b.size());
            return compare_padded(a.left(n), b.left(n), table_for(c));
        }
        case TextCompare::Padded: return compare_padded(a, b, table_for(c));
    }
    return 0;
}

bool text_equal(QStringView a, QStringView b, TextCompare kind, Collation c) {
    if (kind == TextCompare::Exact) return a == b;
    return text_compare(a, b, kind, c) == 0;
}

void append_collation_key(QByteArray& out, QStringView s, Collation c) {
    qsizetype at = out.size();
    out.resize(at + s.size());
    char* p = out.data() + at;
    const unsigned char* t = table_for(c);
    for (qsizetype i = 0; i < s.size(); ++i) {
        // Characters outside the code page share one key byte: a question mark in machine order,
        // or 0xFF in Russian order. The latter lies above the table's weights, because paired
        // letters keep their number below 200.
        int b = byte_of(s[i]);
        if (t)
            p[i] = static_cast<char>(b < 0 ? 0xFF : t[b]);
        else
            p[i] = static_cast<char>(b < 0 ? '?' : b);
    }
}

QByteArray collation_key(QStringView s, Collation c) {
    QByteArray out;
    append_collation_key(out, s, c);
    return out;
}

namespace {
void append_u64(QByteArray& out, quint64 v) {
    char b[8];
    // The highest byte goes first, so that comparing the bytes compares the numbers.
    for (int i = 7; i >= 0; --i) {
        b[i] = static_cast<char>(v & 0xFF);
        v >>= 8;
    }
    out.append(b, 8);
}
}  // namespace

void append_sort_key(QByteArray& out, const core::Value& v, Collation c) {
    using K = core::Value::Kind;
    switch (v.kind()) {
        // A null adds nothing and so sorts before a value that gives at least one byte.
        case K::Null: return;
        case K::Character: append_collation_key(out, v.as_string(), c); return;
        case K::Logical: out.append(v.as_bool() ? '\x02' : '\x01'); return;
        case K::Date:
        // Flipping the sign bit puts negative counts below positive ones: -1 becomes 0x7F followed
        // by FF bytes, 0 becomes 0x80 followed by zeros.
        case K::DateTime: append_u64(out, static_cast<quint64>(v.datetime_ms()) ^ (1ULL << 63)); return;
        case K::Number:
        case K::Integer:
        case K::Currency: {
            double d = v.as_double();
            if (d == 0.0) d = 0.0;  // one key for -0 and 0
            quint64 bits;
            std::memcpy(&bits, &d, 8);
            // Positive numbers get the sign bit set; negative ones are inverted, because a larger
            // magnitude must sort lower. The keys of -2, -1 and 1 begin with 0x3FFF, 0x400F and
            // 0xBFF0. The three numeric kinds share this form, so integer 5 and number 5.0 have
            // one key.
            bits = (bits & (1ULL << 63)) ? ~bits : bits | (1ULL << 63);
            append_u64(out, bits);
            return;
        }
        case K::Binary: out.append(v.as_bytes()); return;
        case K::Array:
        case K::Object: return;
    }
}

const unsigned char* collation_byte_weights(Collation c) {
    struct Weights {
        unsigned char w[256];
        explicit Weights(Collation kind) {
            // Each byte goes through collation_key() itself, so these weights agree with the keys.
            for (int b = 0; b < 256; ++b) {
                const QChar ch = core::cp1251_char(uchar(b));
                const QByteArray key = collation_key(QStringView(&ch, 1), kind);
                w[b] = key.isEmpty() ? uchar(b) : uchar(key[0]);
            }
        }
    };
    // Both tables are built on the first call and stay for the rest of the run, so a caller may
    // keep the returned pointer.
    static const Weights machine(Collation::Machine), russian(Collation::Russian);
    return c == Collation::Machine ? machine.w : russian.w;
}

}  // namespace tables
