#pragma once
// The wildcard match behind LIKE() and the SQL LIKE, written once for
// characters and for stored bytes: the byte form runs inside filters over
// every record, so it stays a template the compiler inlines into its caller.

#include <QtGlobal>

namespace core {

// Whether the subject (n characters; at(i) gives its i-th one as the pattern
// compares it, folded or not) matches the pattern p (pn characters), where
// `any_run` stands for any run of characters, `any_one` for one character
// and every other character for itself. Greedy, with one backtrack point:
// the last `any_run` seen. Ch is char or QChar.
template <typename Ch, typename At>
inline bool wildcard_match(const Ch* p, qsizetype pn, qsizetype n, At&& at, Ch any_run, Ch any_one) {
    qsizetype i = 0, j = 0, star = -1, mark = 0;
    while (i < n) {
        if (j < pn && p[j] == any_run) {
            star = j++;
            mark = i;
        } else if (j < pn && (p[j] == any_one || p[j] == at(i))) {
            ++i;
            ++j;
        } else if (star >= 0) {
            j = star + 1;
            i = ++mark;
        } else {
            return false;
        }
    }
    while (j < pn && p[j] == any_run) ++j;
    return j == pn;
}

}  // namespace core
