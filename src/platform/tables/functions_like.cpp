// LIKE and ATC: wildcard patterns and case-blind searches, on characters and
// on Windows-1251 bytes, each pattern compiled once.

#include "tables/function_library.h"

#include "core/codepage.h"
#include "core/text_functions.h"
#include "core/wildcard.h"

namespace tables {

// Builds the case tables by taking each byte to its character, changing case and converting back,
// so byte searches use the same case rules as searches on characters.
ByteFolds::ByteFolds() {
    for (int b = 0; b < 256; ++b) {
        QChar c = core::cp1251_char(static_cast<unsigned char>(b));
        int u = core::cp1251_byte(core::upper_char(c)), l = core::cp1251_byte(core::lower_char(c));
        // A byte whose other case has no Windows-1251 byte folds to itself.
        up[b] = static_cast<unsigned char>(u < 0 ? b : u);
        low[b] = static_cast<unsigned char>(l < 0 ? b : l);
        // True for a nonzero byte whose capital exists in the code page; the lower-case result
        // plays no part.
        ok[b] = b != 0 && u >= 0;
    }
}

const ByteFolds& byte_folds() {
    static const ByteFolds f;
    return f;
}

}  // namespace tables

namespace tables::library {

#define FN(name) Value name(Evaluator& e, const Node& c)

// ---- LIKE ----

// The bytes whose fold is the word's first byte.
struct FirstBytes {
    unsigned char b[4];
    int n = 0;
    FirstBytes() = default;
    // A null fold means bytes stand for themselves. For a word starting with A, the Upper fold
    // yields A and a; the Lower fold yields nothing, since no byte folds to a capital, and the
    // search then finds nothing. An empty word leaves n at 0.
    FirstBytes(QByteArrayView w, const unsigned char* fold) {
        for (int c = 0; c < 256 && n < 4 && !w.isEmpty(); ++c)
            if ((fold ? fold[c] : c) == static_cast<unsigned char>(w[0])) b[n++] = static_cast<unsigned char>(c);
    }
};

// A pattern compiled once: plain "*word*" patterns search for the word.
struct Pattern {
    QString p;
    bool contains = false;  // *literal* without other wildcards
    // Empty for the pattern "**", which then matches any text.
    QString word;
    bool bytes_ok = false;  // every character has a Windows-1251 byte
    QByteArray pb, wordb;
    FirstBytes first[3];  // per fold, made on first use
    bool have_first[3] = {};
};

// Null stands for no folding, and the byte functions below test for it.
const unsigned char* fold_table(TextRef::Fold f) {
    if (f == TextRef::Fold::Upper) return byte_folds().up;
    if (f == TextRef::Fold::Lower) return byte_folds().low;
    return nullptr;
}

// Folds the text alone. The pattern is compared as written, so a small letter in it cannot match
// text folded to capitals.
bool match_bytes(QByteArrayView p, QByteArrayView s, const unsigned char* fold) {
    const char* b = s.data();
    auto at = [b, fold](qsizetype k) {
        auto c = static_cast<unsigned char>(b[k]);
        return static_cast<char>(fold ? fold[c] : c);
    };
    return core::wildcard_match(p.data(), p.size(), s.size(), at, '*', '?');
}

// First position of w in s (s folded by fold, w already in its case); -1 when absent.
qsizetype find_bytes(QByteArrayView s, QByteArrayView w, const unsigned char* fold, const FirstBytes& fb) {
    // The rest needs fb built from this same word and fold, since the first byte is not compared
    // again.
    if (w.isEmpty()) return 0;
    if (w.size() > s.size()) return -1;
    const unsigned char* first = fb.b;
    const int k = fb.n;
    constexpr qsizetype unknown = -1, none = -2;
    // Remembers the next hit of each candidate byte, so a rarer one is not searched again after
    // every failed match. Unknown is below any start and forces a search; none means no hits are
    // left.
    qsizetype next[4] = {unknown, unknown, unknown, unknown};
    const char* base = s.data();
    const qsizetype last = s.size() - w.size();
    qsizetype from = 0;
    while (from <= last) {
        qsizetype best = none;
        for (int i = 0; i < k; ++i) {
            if (next[i] != none && next[i] < from) {
                // Looks only at positions where the whole word still fits.
                const void* hit = memchr(base + from, first[i], static_cast<size_t>(last - from + 1));
                next[i] = hit ? static_cast<const char*>(hit) - base : none;
            }
            if (next[i] != none && (best == none || next[i] < best)) best = next[i];
        }
        if (best == none) return -1;
        // For word AB folded to capitals in xaAB, candidate a at 1 fails because A is not B; from
        // becomes 2, the remembered A at 2 is tried, B follows, and 2 is returned.
        qsizetype j = 1;
        while (j < w.size()) {
            auto b = static_cast<unsigned char>(base[best + j]);
            if (static_cast<char>(fold ? fold[b] : b) != w[j]) break;
            ++j;
        }
        if (j == w.size()) return best;
        // Moves on by one byte, not by the matched length, so overlapping starts are not skipped.
        from = best + 1;
    }
    return -1;
}

bool contains_bytes(QByteArrayView s, QByteArrayView w, const unsigned char* fold, const FirstBytes& fb) {
    return find_bytes(s, w, fold, fb) >= 0;
}

// The bytes whose fold is b, for each fold, made once.
const FirstBytes& first_bytes(TextRef::Fold f, unsigned char b) {
    // Holds 3 folds by 256 bytes, so a search need not scan all byte values for its first byte.
    // The fold's number is the index and must be 0 to 2.
    struct Table {
        FirstBytes t[3][256];
        Table() {
            for (int k = 0; k < 3; ++k)
                for (int v = 0; v < 256; ++v) {
                    const char c = static_cast<char>(v);
                    t[k][v] = FirstBytes(QByteArrayView(&c, 1), fold_table(static_cast<TextRef::Fold>(k)));
                }
        }
    };
    static const Table table;
    return table.t[static_cast<int>(f)][b];
}

inline QChar folded(QChar ch, TextRef::Fold f) {
    if (f == TextRef::Fold::Upper) return core::upper_char(ch);
    if (f == TextRef::Fold::Lower) return core::lower_char(ch);
    return ch;
}

bool match_folded(QStringView p, QStringView s, TextRef::Fold f) {
    return core::wildcard_match(
        p.data(), p.size(), s.size(), [s, f](qsizetype k) { return folded(s[k], f); }, QChar(u'*'), QChar(u'?'));
}

// The characters whose fold is ch.
int preimages(QChar ch, TextRef::Fold f, QChar out[2]) {
    // At most two characters come out: ch itself if folding leaves it alone, and its other case if
    // that folds to ch. For a small letter under Upper the answer is 0.
    int n = 0;
    if (folded(ch, f) == ch) out[n++] = ch;
    QChar other = f == TextRef::Fold::Upper ? core::lower_char(ch) : core::upper_char(ch);
    if (other != ch && folded(other, f) == ch) out[n++] = other;
    return n;
}

bool contains_folded(QStringView s, QStringView w, TextRef::Fold f) {
    if (w.isEmpty()) return true;
    // With nothing to fold, a plain search does.
    if (f == TextRef::Fold::None) return s.indexOf(w) >= 0;
    QChar first[2];
    int k = preimages(w[0], f, first);
    if (k == 0) return false;
    // Here -2 means not searched yet and -1 means absent, following what indexOf returns;
    // find_bytes uses these two numbers the other way round.
    qsizetype next[2] = {-2, -2};
    qsizetype last = s.size() - w.size();
    qsizetype from = 0;
    while (from <= last) {
        qsizetype best = -1;
        for (int i = 0; i < k; ++i) {
            if (next[i] != -1 && next[i] < from) next[i] = s.indexOf(first[i], from);
            if (next[i] >= 0 && (best < 0 || next[i] < best)) best = next[i];
        }
        // indexOf runs to the end of the text, so a hit may lie where the word no longer fits.
        if (best < 0 || best > last) return false;
        qsizetype j = 1;
        while (j < w.size() && folded(s[best + j], f) == w[j]) ++j;
        if (j == w.size()) return true;
        from = best + 1;
    }
    return false;
}

// Takes the byte route for a two-argument call whose word is a text literal, keeping the
// capitalised word in the call node between evaluations. Other calls go to find_fn.
FN(f_atc) {
    // ATC('word', field) over the field's stored bytes, both sides in capitals.
    const Node& wn = *c.args[0];
    if (c.args.size() == 2 && wn.kind == NodeKind::Literal && wn.value.kind() == K::Character) {
        auto* word = static_cast<const QByteArray*>(c.cache.aux.get());
        if (!word) {
            bool ok = false;
            QByteArray w = core::to_cp1251(wn.value.as_string(), &ok);
            auto owned = std::make_shared<QByteArray>();
            if (ok) {
                const unsigned char* up = byte_folds().up;
                for (char& ch : w) ch = static_cast<char>(up[static_cast<unsigned char>(ch)]);
                *owned = w;
            }
            c.cache.aux = owned;
            // The key records whether the word fits Windows-1251. An empty key with a cached word
            // means it does not, so the conversion is not tried again for each record.
            c.cache.aux_key = ok ? QStringLiteral("bytes") : QString();
            word = owned.get();
        }
        if (!c.cache.aux_key.isEmpty()) {
            TextRef s;
            e.text(*c.args[1], s);
            if (s.null) return null_of('N');
            // Plain and Upper text are both searched through the capitals table; text with the
            // Lower fold goes through materialize() below.
            if (s.is_bytes && s.fold != TextRef::Fold::Lower) {
                // find_bytes would report an empty word at index 0, which would come out as
                // position 1.
                if (word->isEmpty()) return whole(0);
                const qsizetype i =
                    find_bytes(s.bytes, *word, byte_folds().up, first_bytes(TextRef::Fold::Upper, uchar((*word)[0])));
                // Turns a zero-based index into a one-based position, 0 when absent. One byte is
                // one character in Windows-1251, so byte and character positions agree.
                return whole(i < 0 ? 0 : i + 1);
            }
            const QString hay = s.materialize();
            return whole(core::atc(wn.value.as_string(), hay, 1));
        }
    }
    return find_fn(e, c, core::atc);
}

FN(f_like) {
    const Node& pn = *c.args[0];
    // Stays null when the pattern is not a text literal; it is then evaluated on each call and
    // matched character by character.
    Pattern* pat = nullptr;
    if (pn.kind == NodeKind::Literal && pn.value.kind() == K::Character) {
        pat = static_cast<Pattern*>(c.cache.aux.get());
        if (!pat) {
            auto owned = std::make_shared<Pattern>();
            pat = owned.get();
            // The node's cache owns the Pattern, so the raw pointer stays good after owned goes
            // out of scope.
            c.cache.aux = owned;
            pat->p = pn.value.as_string();
            const QString& p = pat->p;
            // "*ab*" becomes a search for ab, while "*a?b*" keeps the wildcard matcher. The length
            // test keeps a lone "*" out, whose one star would serve as both ends.
            if (p.size() >= 2 && p.startsWith(u'*') && p.endsWith(u'*')) {
                QStringView mid = QStringView(p).mid(1, p.size() - 2);
                if (!mid.contains(u'*') && !mid.contains(u'?')) {
                    pat->contains = true;
                    pat->word = mid.toString();
                }
            }
            pat->pb = core::to_cp1251(p, &pat->bytes_ok);
            // Needs no success flag of its own: the word is part of p, so bytes_ok covers it.
            if (pat->contains) pat->wordb = core::to_cp1251(pat->word);
        }
    }
    Value pv;
    if (!pat) {
        pv = e.eval(pn);
        if (!pv.is_null() && pv.kind() != K::Character) throw_args(c.name);
    }
    TextRef s;
    e.text(*c.args[1], s);
    // A null on either side gives a null logical, tested once both sides are evaluated.
    if (s.null || (!pat && pv.is_null())) return null_of('L');
    if (s.is_bytes) {
        if (pat && pat->bytes_ok) {
            const unsigned char* fold = fold_table(s.fold);
            if (pat->contains) {
                int f = static_cast<int>(s.fold);
                // The same literal can meet text with different folds, and the first bytes differ
                // for each, so they are kept per fold.
                if (!pat->have_first[f]) {
                    pat->first[f] = FirstBytes(pat->wordb, fold);
                    pat->have_first[f] = true;
                }
                return logical(contains_bytes(s.bytes, pat->wordb, fold, pat->first[f]));
            }
            return logical(match_bytes(pat->pb, s.bytes, fold));
        }
        // The pattern has a character outside the code page or is not a literal, so the bytes
        // become characters. hold owns the string that view points to, and the fold is reset so
        // that it is not applied again.
        s.hold = Value::text(s.materialize());
        s.view = s.hold.as_string();
        s.fold = TextRef::Fold::None;
        s.is_bytes = false;
    }
    if (pat && pat->contains) return logical(contains_folded(s.view, pat->word, s.fold));
    return logical(match_folded(pat ? QStringView(pat->p) : QStringView(pv.as_string()), s.view, s.fold));
}

#undef FN

}  // namespace tables::library

namespace tables {

using namespace library;

// The word must already be in the case that fold produces, since just the bytes are folded. The
// empty word is answered first because word[0] needs at least one byte.
bool bytes_contain(QByteArrayView bytes, QByteArrayView word, TextRef::Fold fold) {
    if (word.isEmpty()) return true;
    return contains_bytes(bytes, word, fold_table(fold), first_bytes(fold, static_cast<unsigned char>(word[0])));
}

}  // namespace tables
