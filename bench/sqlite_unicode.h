#pragma once
// sqlite3's own upper() folds the Latin letters only, so a peer counting
// upper(col) holding a Cyrillic word would miss the rows written in lower
// case. register_unicode_upper() puts an upper() that folds every letter
// (Cyrillic included, as the engine's UPPER does) in its place on one
// connection, so that both sides do the same work and find the same rows.

#include <QString>
#include <sqlite3.h>

#include <string>

namespace sqlite_unicode_detail {

// UTF-8 in, UTF-8 out: ASCII and the Cyrillic block folded in place, any
// other letter through QString.
inline void upper(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto* in = sqlite3_value_text(argv[0]);
    const int n = sqlite3_value_bytes(argv[0]);
    thread_local std::string out;
    out.assign(reinterpret_cast<const char*>(in), size_t(n));
    for (int i = 0; i < n; ++i) {
        const unsigned char b = in[i];
        if (b < 0x80) {
            if (b >= 'a' && b <= 'z') out[size_t(i)] = char(b - 32);
            continue;
        }
        if (i + 1 < n && (b == 0xD0 || b == 0xD1)) {
            const unsigned char c = in[i + 1];
            if (b == 0xD0 && c >= 0xB0 && c <= 0xBF) {  // а..п
                out[size_t(i + 1)] = char(c - 0x20);
            } else if (b == 0xD1 && c >= 0x80 && c <= 0x8F) {  // р..я
                out[size_t(i)] = char(0xD0);
                out[size_t(i + 1)] = char(c + 0x20);
            } else if (b == 0xD1 && c >= 0x90 && c <= 0x9F) {  // ѐ..џ, ё among them
                out[size_t(i)] = char(0xD0);
                out[size_t(i + 1)] = char(c - 0x10);
            }
            ++i;
            continue;
        }
        // Anything else: the whole text through Unicode's capitals.
        const QByteArray u = QString::fromUtf8(reinterpret_cast<const char*>(in), n).toUpper().toUtf8();
        sqlite3_result_text(ctx, u.constData(), int(u.size()), SQLITE_TRANSIENT);
        return;
    }
    sqlite3_result_text(ctx, out.data(), int(out.size()), SQLITE_TRANSIENT);
}

}  // namespace sqlite_unicode_detail

inline void register_unicode_upper(sqlite3* db) {
    sqlite3_create_function(db, "upper", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                            &sqlite_unicode_detail::upper, nullptr, nullptr);
}
