/*
 * Searches, replaces, cuts and pads text, taking views and returning numbers or new strings.
 * Positions given to and by callers count from 1, with 0 for nothing found, while find_from inside
 * counts from 0 and answers -1. at, atc, strtran and strextract all rest on find_from, so a change
 * to its matching reaches each of them.
 */
#include "core/text_functions.h"

#include "core/codepage.h"
#include "core/wildcard.h"

#include <algorithm>
#include <vector>

namespace core {

namespace {

bool eq_nocase(QChar a, QChar b) { return a == b || upper_char(a) == upper_char(b); }

qsizetype find_from(QStringView s, QStringView needle, qsizetype from, bool ignore_case) {
    if (!ignore_case) return s.indexOf(needle, from);
    if (needle.isEmpty()) return from <= s.size() ? from : -1;
    // Candidates for the first character in either case, then the rest.
    const QChar up = upper_char(needle[0]);
    const QChar low = lower_char(needle[0]);
    const qsizetype last = s.size() - needle.size();
    // Each holds the last place found for its letter case and is searched anew only when from has
    // passed it, so a far-off hit is not sought again for every candidate. A character without
    // case has up == low and needs only one search.
    qsizetype next_up = -1, next_low = -1;
    bool up_gone = false, low_gone = up == low;
    while (from <= last) {
        if (!up_gone && next_up < from) {
            next_up = s.indexOf(up, from);
            up_gone = next_up < 0;
        }
        if (!low_gone && next_low < from) {
            next_low = s.indexOf(low, from);
            low_gone = next_low < 0;
        }
        qsizetype i;
        if (up_gone && low_gone) return -1;
        if (up_gone)
            i = next_low;
        else if (low_gone)
            i = next_up;
        else
            i = std::min(next_up, next_low);
        // Beyond last the needle no longer fits; the test also keeps s[i + k] in range.
        if (i > last) return -1;
        qsizetype k = 1;
        while (k < needle.size() && eq_nocase(s[i + k], needle[k])) ++k;
        if (k == needle.size()) return i;
        from = i + 1;
    }
    return -1;
}

int nth(QStringView needle, QStringView s, int occurrence, bool ignore_case) {
    if (needle.isEmpty() || occurrence < 1 || needle.size() > s.size()) return 0;
    qsizetype pos = -1;
    for (int k = 0; k < occurrence; ++k) {
        // Going on one character after a hit counts overlapping ones: the second "aa" in "aaaa" is
        // at 2.
        pos = find_from(s, needle, pos + 1, ignore_case);
        if (pos < 0) return 0;
    }
    return static_cast<int>(pos + 1);
}

}  // namespace

int at(QStringView needle, QStringView s, int occurrence) { return nth(needle, s, occurrence, false); }

int atc(QStringView needle, QStringView s, int occurrence) { return nth(needle, s, occurrence, true); }

int rat(QStringView needle, QStringView s, int occurrence) {
    if (needle.isEmpty() || occurrence < 1 || needle.size() > s.size()) return 0;
    qsizetype from = s.size() - needle.size();
    for (int k = 0; k < occurrence; ++k) {
        qsizetype pos = s.lastIndexOf(needle, from);
        if (pos < 0) return 0;
        if (k + 1 == occurrence) return static_cast<int>(pos + 1);
        from = pos - 1;
        // Qt takes a negative start as counted from the end, which would begin the search anew.
        if (from < 0) return 0;
    }
    return 0;
}

int occurs(QStringView needle, QStringView s) {
    if (needle.isEmpty()) return 0;
    int n = 0;
    qsizetype pos = 0;
    while ((pos = s.indexOf(needle, pos)) >= 0) {
        ++n;
        // Steps over the whole hit, so unlike at this counts no overlaps: "aa" occurs twice in
        // "aaaa".
        pos += needle.size();
    }
    return n;
}

QString strtran(QStringView s, QStringView find, QStringView repl, int start, int count, bool ignore_case) {
    if (find.isEmpty() || count == 0) return s.toString();
    if (start < 1) start = 1;
    QString out;
    out.reserve(s.size());
    qsizetype pos = 0;
    int seen = 0, done = 0;
    while (true) {
        qsizetype hit = find_from(s, find, pos, ignore_case);
        if (hit < 0) break;
        ++seen;
        out.append(s.mid(pos, hit - pos));
        if (seen >= start && (count < 0 || done < count)) {
            out.append(repl);
            ++done;
        } else {
            // Hits outside the range are copied from s, not from find, since their letter case may
            // differ. With start 2 and count 1, "-" for "X" turns "aXaXaX" into "aXa-aX".
            out.append(s.mid(hit, find.size()));
        }
        pos = hit + find.size();
    }
    out.append(s.mid(pos));
    return out;
}

QString chrtran(QStringView s, QStringView from, QStringView to) {
    QString out;
    out.reserve(s.size());
    for (QChar c : s) {
        // The first place in from decides when a character is there twice; one with no partner in
        // to is dropped: "abc" with "ab" and "x" gives "xc".
        qsizetype i = from.indexOf(c);
        if (i < 0)
            out.append(c);
        else if (i < to.size())
            out.append(to[i]);
    }
    return out;
}

QString strextract(QStringView s, QStringView begin, QStringView end, int occurrence, int flags) {
    bool nocase = flags & extract_ignore_case;
    if (occurrence < 1) occurrence = 1;
    qsizetype start = 0, bpos = 0;
    // An empty begin means the start of s, and occurrence then has no effect.
    if (!begin.isEmpty()) {
        qsizetype pos = -1;
        for (int k = 0; k < occurrence; ++k) {
            pos = find_from(s, begin, pos + 1, nocase);
            if (pos < 0) return {};
        }
        bpos = pos;
        start = pos + begin.size();
    }
    qsizetype stop = s.size();
    qsizetype epos = s.size();
    if (!end.isEmpty()) {
        qsizetype hit = find_from(s, end, start, nocase);
        if (hit < 0) {
            if (!(flags & extract_end_optional)) return {};
        } else {
            stop = hit;
            epos = hit + end.size();
        }
    }
    // For the second "<" up to ">" in "<a><b>" the plain answer is "b" (4 to 5), the inclusive one
    // "<b>" (3 to 6).
    if (flags & extract_include) return s.mid(bpos, epos - bpos).toString();
    return s.mid(start, stop - start).toString();
}

QString padr(QStringView s, int n, QChar fill) {
    if (n <= 0) return {};
    if (s.size() >= n) return s.left(n).toString();
    return s.toString() + QString(n - s.size(), fill);
}

QString padl(QStringView s, int n, QChar fill) {
    if (n <= 0) return {};
    // A text too long keeps its left part here too: "12345" at 3 gives "123".
    if (s.size() >= n) return s.left(n).toString();
    return QString(n - s.size(), fill) + s.toString();
}

QString padc(QStringView s, int n, QChar fill) {
    if (n <= 0) return {};
    if (s.size() >= n) return s.left(n).toString();
    // An odd fill goes to the right: "ab" at 5 gets one before and two after.
    qsizetype total = n - s.size(), left = total / 2;
    return QString(left, fill) + s.toString() + QString(total - left, fill);
}

QString proper(QStringView s) {
    QString out(s.size(), Qt::Uninitialized);
    bool start = true;
    for (qsizetype i = 0; i < s.size(); ++i) {
        out[i] = start ? upper_char(s[i]) : lower_char(s[i]);
        start = s[i] == u' ';
    }
    return out;
}

QString stuff(QStringView s, int start, int len, QStringView repl) {
    if (start < 1) start = 1;
    if (len < 0) len = 0;
    // Both ends are held inside s, so a start past the end appends repl. "abcd" with start 2, len
    // 2 and "X" gives b = 1, e = 3 and "aXd".
    qsizetype b = std::min<qsizetype>(start - 1, s.size());
    qsizetype e = std::min<qsizetype>(b + len, s.size());
    return s.left(b).toString() + repl.toString() + s.mid(e).toString();
}

bool like(QStringView p, QStringView s) {
    return wildcard_match(
        p.data(), p.size(), s.size(), [s](qsizetype k) { return s[k]; }, QChar(u'*'), QChar(u'?'));
}

}  // namespace core
