/*
 * Compiles a condition tree into a list of byte searches and runs them on raw record images.
 * compile() walks the tree through add(), which uses word_of() and chain_of() to turn each LIKE or
 * $ into a Search; one part that does not fit makes the whole result null. found() then looks for
 * places where the word's first and last bytes both fit before comparing the bytes between. The
 * filter refers to the table and copies field offsets, so the table must outlive it with its
 * layout unchanged.
 */
#include "tables/byte_filter.h"

#include "core/codepage.h"
#include "tables/expr_eval.h"
#include "tables/functions.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tables {

namespace {

// The field a text argument reads, through a chain of one case change and
// trims, as the interpreter's text() takes it; false for anything else.
struct TextChain {
    int field = -1;
    const unsigned char* fold = nullptr;
    bool folded = false;
    bool trim_left = false, trim_right = false;
};

// Recurses to the innermost field first, then adds each call's effect on the way out: for
// UPPER(ALLTRIM(f)) the trims are set before the fold.
bool chain_of(const Node& n, const DbfFile& file, const QString& alias, TextChain& out) {
    if (n.kind == NodeKind::Call) {
        if (!n.builtin || n.member_call || n.args.size() != 1 || !n.args[0]) return false;
        const Fn k = n.builtin->kind;
        if (k != Fn::Upper && k != Fn::Lower && k != Fn::Alltrim && k != Fn::Ltrim && k != Fn::Rtrim) return false;
        if (!chain_of(*n.args[0], file, alias, out)) return false;
        if (k == Fn::Upper || k == Fn::Lower) {
            const unsigned char* f = k == Fn::Upper ? byte_folds().up : byte_folds().low;
            // Two different cases make the interpreter compute the text.
            if (out.folded && out.fold != f) return false;
            out.fold = f;
            out.folded = true;
        } else {
            // LTRIM sets left, RTRIM right and ALLTRIM both; the flags add up, so LTRIM(RTRIM(f))
            // equals ALLTRIM(f).
            out.trim_left = out.trim_left || k != Fn::Rtrim;
            out.trim_right = out.trim_right || k != Fn::Ltrim;
        }
        return true;
    }
    if (n.kind == NodeKind::Name) {
        out.field = file.field_index(n.name);
    } else if (n.kind == NodeKind::Field && n.path.size() <= 2 &&
               (n.alias.isEmpty() ? n.path.isEmpty() : n.alias.compare(alias, Qt::CaseInsensitive) == 0)) {
        out.field = file.field_index(n.name);
    } else {
        return false;
    }
    if (out.field < 0) return false;
    const Field& f = file.field(out.field);
    return f.type == 'C' && !f.binary;
}

// A non-empty text literal in Windows-1251.
bool word_of(const Node& n, QByteArray& out) {
    if (n.kind != NodeKind::Literal || n.value.kind() != core::Value::Kind::Character) return false;
    const QString& w = n.value.as_string();
    if (w.isEmpty()) return false;
    bool ok = false;
    out = core::to_cp1251(w, &ok);
    return ok && !out.isEmpty();
}

}  // namespace

std::unique_ptr<ByteFilter> ByteFilter::compile(const Node& root, const DbfFile& file, const QString& alias) {
    std::unique_ptr<ByteFilter> f(new ByteFilter(file));
    if (!f->add(root, alias) || f->searches_.empty()) return nullptr;
    return f;
}

bool ByteFilter::add(const Node& n, const QString& alias) {
    // Both sides must compile: leaving one out would let records through that the full condition
    // rejects.
    if (n.kind == NodeKind::Binary && n.op == Op::And)
        return n.args.size() == 2 && n.args[0] && n.args[1] && add(*n.args[0], alias) && add(*n.args[1], alias);
    Search s;
    TextChain chain;
    if (n.kind == NodeKind::Call && n.builtin && n.builtin->kind == Fn::Like && !n.member_call && n.args.size() == 2 &&
        n.args[0] && n.args[1]) {
        // LIKE('*word*', text) with no other wildcard.
        const Node& p = *n.args[0];
        if (p.kind != NodeKind::Literal || p.value.kind() != core::Value::Kind::Character) return false;
        const QString& pattern = p.value.as_string();
        if (pattern.size() < 3 || !pattern.startsWith(u'*') || !pattern.endsWith(u'*')) return false;
        const QStringView mid = QStringView(pattern).mid(1, pattern.size() - 2);
        if (mid.contains(u'*') || mid.contains(u'?')) return false;
        if (!word_of(p, s.word)) return false;
        // word_of() converted the whole pattern, and each asterisk is one byte, so *abc* is 5
        // bytes and bytes 1 to 3 are the word.
        s.word = s.word.mid(1, s.word.size() - 2);
        if (!chain_of(*n.args[1], file_, alias, chain)) return false;
    } else if (n.kind == NodeKind::Binary && n.op == Op::Contains && n.args.size() == 2 && n.args[0] && n.args[1]) {
        if (!word_of(*n.args[0], s.word) || !chain_of(*n.args[1], file_, alias, chain)) return false;
    } else {
        return false;
    }
    if (s.word.isEmpty()) return false;
    const Field& f = file_.field(chain.field);
    s.field = chain.field;
    s.offset = f.offset;
    s.width = f.width;
    s.fold = chain.fold;
    // A word that neither starts nor ends with a blank is found in the
    // trimmed text exactly where it is found in the whole field.
    s.trim_left = chain.trim_left && s.word.front() == ' ';
    s.trim_right = chain.trim_right && s.word.back() == ' ';
    // The case change is worked into these tables, so found() can look at stored bytes: under
    // UPPER the word AB has A and a as heads. The word itself is not folded, so under UPPER the
    // word ab fits no byte and finds nothing.
    for (int c = 0; c < 256; ++c) {
        const char b = char(s.fold ? s.fold[c] : c);
        s.first[c] = b == s.word.front();
        s.last[c] = b == s.word.back();
        // nh counts on past four while further bytes overwrite the spare fifth place; a count
        // above four tells found() that the list is incomplete.
        if (s.first[c]) s.heads[std::min(s.nh++, 4)] = static_cast<unsigned char>(c);
        if (s.last[c]) s.tails[std::min(s.nt++, 4)] = static_cast<unsigned char>(c);
    }
    searches_.push_back(std::move(s));
    return true;
}

bool ByteFilter::Search::found(const char* rec, const DbfFile& file) const {
    if (file.is_null(rec, field)) return false;
    const char* p = rec + offset;
    qsizetype n = width;
    // Blanks are cut only where that can change the answer: under LTRIM a field holding ' ab' must
    // not match the word ' a', though its stored bytes contain it.
    if (trim_left)
        while (n > 0 && *p == ' ') ++p, --n;
    if (trim_right)
        while (n > 0 && p[n - 1] == ' ') --n;
    const qsizetype m = word.size();
    if (m > n) return false;
    const char* w = word.constData();
    auto rest = [&](const char* at) {
        // The callers have already matched the first and last bytes, so words of one or two bytes
        // leave nothing to compare.
        for (qsizetype j = 1; j + 1 < m; ++j) {
            const auto c = static_cast<unsigned char>(at[j]);
            if (char(fold ? fold[c] : c) != w[j]) return false;
        }
        return true;
    };
    if (nh == 0 || nt == 0) return false;  // no byte folds to the word's
    const qsizetype last_start = n - m;
    qsizetype i = 0;
#if defined(__SSE2__)
    // Sixteen starts at a time: the start's byte and the end's byte both
    // fit the word before the bytes between are compared.
    if (nh <= 4 && nt <= 4) {
        // Up to four bytes each side, the list filled up with its first.
        __m128i h[4], t[4];
        for (int k = 0; k < 4; ++k) {
            h[k] = _mm_set1_epi8(char(heads[k < nh ? k : 0]));
            t[k] = _mm_set1_epi8(char(tails[k < nt ? k : 0]));
        }
        // All sixteen starts must be valid, which also keeps the second load inside the field: its
        // last byte is i + 15 + m - 1, at most n - 1. With n = 40 and m = 5, last_start is 35, so
        // blocks begin at 0 and 16 and the loop below takes 32 to 35.
        for (; i + 15 <= last_start; i += 16) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + m - 1));
            const __m128i ha = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(a, h[0]), _mm_cmpeq_epi8(a, h[1])),
                                            _mm_or_si128(_mm_cmpeq_epi8(a, h[2]), _mm_cmpeq_epi8(a, h[3])));
            const __m128i tb = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(b, t[0]), _mm_cmpeq_epi8(b, t[1])),
                                            _mm_or_si128(_mm_cmpeq_epi8(b, t[2]), _mm_cmpeq_epi8(b, t[3])));
            // Bit j stands for start i + j; the loop takes the lowest set bit and then clears it.
            unsigned mask = unsigned(_mm_movemask_epi8(_mm_and_si128(ha, tb)));
            while (mask) {
                const int j = __builtin_ctz(mask);
                if (rest(p + i + j)) return true;
                mask &= mask - 1;
            }
        }
    }
#endif
    // Takes the starts left over from the blocks, or all of them when a list overflowed or SSE2 is
    // absent.
    for (; i <= last_start; ++i)
        if (first[static_cast<unsigned char>(p[i])] && last[static_cast<unsigned char>(p[i + m - 1])] && rest(p + i))
            return true;
    return false;
}

}  // namespace tables
