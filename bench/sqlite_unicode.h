#pragma once
// sqlite3's own upper() folds the Latin letters only, so a peer counting
// "upper(c) contains 'РОМАШКА'" would miss every row written in lower-case
// Cyrillic. register_unicode_upper() puts a upper() of every letter Unicode
// gives a simple capital (Cyrillic included) in its place on one connection,
// so the peer reaches the same rows as the engine's UPPER().
// register_russian_collation() gives the connection the engine's Russian text
// order (case folded, the shorter text padded with blanks) as COLLATE RUSSIAN,
// so a peer that sorts texts puts them in the engine's order.

#include "tables/collation.h"

#include <QChar>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace bench_sqlite {

// Writes the UTF-8 form of a code point at o; returns the end.
inline unsigned char* put_utf8(unsigned char* o, char32_t c) {
    if (c < 0x80) {
        *o++ = (unsigned char)c;
    } else if (c < 0x800) {
        *o++ = (unsigned char)(0xC0 | (c >> 6));
        *o++ = (unsigned char)(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *o++ = (unsigned char)(0xE0 | (c >> 12));
        *o++ = (unsigned char)(0x80 | ((c >> 6) & 0x3F));
        *o++ = (unsigned char)(0x80 | (c & 0x3F));
    } else {
        *o++ = (unsigned char)(0xF0 | (c >> 18));
        *o++ = (unsigned char)(0x80 | ((c >> 12) & 0x3F));
        *o++ = (unsigned char)(0x80 | ((c >> 6) & 0x3F));
        *o++ = (unsigned char)(0x80 | (c & 0x3F));
    }
    return o;
}

// upper() of n bytes of UTF-8 into o, which holds 2 * n bytes (a capital is
// at most half as long again as its letter); returns the end. Bytes that are
// not well-formed UTF-8 pass unchanged.
inline unsigned char* upper_utf8(const unsigned char* s, int n, unsigned char* o) {
    int i = 0;
    while (i < n) {
        const unsigned char b = s[i];
        if (b < 0x80) {
            *o++ = b >= 'a' && b <= 'z' ? (unsigned char)(b - 32) : b;
            ++i;
            continue;
        }
        // Russian letters, most of an export's text, straight on the bytes.
        if ((b == 0xD0 || b == 0xD1) && i + 1 < n) {
            const unsigned char t = s[i + 1];
            if (b == 0xD0 && t >= 0x80 && t < 0xC0) {  // А..Я (as they are), а..п
                *o++ = 0xD0;
                *o++ = t >= 0xB0 ? (unsigned char)(t - 0x20) : t;
                i += 2;
                continue;
            }
            if (b == 0xD1 && t >= 0x80 && t < 0xA0) {  // р..я, ѐ..џ
                *o++ = 0xD0;
                *o++ = t < 0x90 ? (unsigned char)(t + 0x20) : (unsigned char)(t - 0x10);
                i += 2;
                continue;
            }
        }
        const int len = b >= 0xF8 ? 0 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
        char32_t c = len == 4 ? b & 0x07 : len == 3 ? b & 0x0F : b & 0x1F;
        bool ok = len > 0 && i + len <= n;
        for (int k = 1; ok && k < len; ++k) {
            if ((s[i + k] & 0xC0) != 0x80)
                ok = false;
            else
                c = (c << 6) | (s[i + k] & 0x3F);
        }
        if (!ok) {
            *o++ = b;
            ++i;
            continue;
        }
        o = put_utf8(o, QChar::toUpper(c));
        i += len;
    }
    return o;
}

inline void unicode_upper(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (argc != 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const unsigned char* s = sqlite3_value_text(argv[0]);
    const int n = sqlite3_value_bytes(argv[0]);
    auto* out = static_cast<unsigned char*>(sqlite3_malloc64(sqlite3_uint64(n) * 2 + 1));
    if (!out) {
        sqlite3_result_error_nomem(ctx);
        return;
    }
    const unsigned char* end = upper_utf8(s, n, out);
    sqlite3_result_text(ctx, reinterpret_cast<char*>(out), int(end - out), sqlite3_free);
}

}  // namespace bench_sqlite

// Replaces the built-in upper() of the connection; a refusal ends the run,
// as a peer counting with Latin-only folding would compare unlike work.
inline void register_unicode_upper(sqlite3* db) {
    if (sqlite3_create_function(db, "upper", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                                bench_sqlite::unicode_upper, nullptr, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "sqlite3 refused the Unicode upper(): %s\n", sqlite3_errmsg(db));
        std::exit(2);
    }
}

namespace bench_sqlite {

// The code point at p (UTF-8), p moved past it.
inline char32_t next_utf8(const unsigned char*& p, const unsigned char* end) {
    const unsigned char c = *p++;
    if (c < 0x80) return c;
    const int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
    char32_t v = c & (0x3F >> more);
    for (int k = 0; k < more && p < end; ++k) v = (v << 6) | (*p++ & 0x3F);
    return v;
}

// The Russian weight of every character of the basic plane, looked up once.
inline const int* russian_weights() {
    static const std::vector<int> w = [] {
        std::vector<int> v(0x10000);
        for (int c = 0; c < 0x10000; ++c)
            v[size_t(c)] = tables::collation_weight(QChar(char16_t(c)), tables::Collation::Russian);
        return v;
    }();
    return w.data();
}

// The weights read from the UTF-8 in place: no text is made for a comparison.
inline int russian_collate(void*, int la, const void* a, int lb, const void* b) {
    const int* weights = russian_weights();
    const int blank = weights[u' '];
    const auto* p = static_cast<const unsigned char*>(a);
    const auto* q = static_cast<const unsigned char*>(b);
    const unsigned char* pe = p + la;
    const unsigned char* qe = q + lb;
    // Equal ASCII bytes weigh the same; a shared start is passed over whole.
    while (p < pe && q < qe && *p == *q && *p < 0x80) ++p, ++q;
    auto weight = [weights](char32_t c) { return c > 0xFFFF ? int(c) : weights[c]; };
    while (p < pe || q < qe) {
        const int x = p < pe ? weight(next_utf8(p, pe)) : blank;
        const int y = q < qe ? weight(next_utf8(q, qe)) : blank;
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

}  // namespace bench_sqlite

inline void register_russian_collation(sqlite3* db) {
    if (sqlite3_create_collation(db, "RUSSIAN", SQLITE_UTF8, nullptr, bench_sqlite::russian_collate) != SQLITE_OK) {
        std::fprintf(stderr, "sqlite3 refused the Russian collation: %s\n", sqlite3_errmsg(db));
        std::exit(2);
    }
}
