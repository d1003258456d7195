/*
 * Counts, strips and splits the cells of one line without copying its bytes. strip_leading and
 * split_cells return views into the caller's buffer, which must therefore outlive them. The count
 * and the split treat a trailing separator differently, so their results may differ by one for the
 * same line.
 */
#include "import/cells.h"

#include <cstring>

namespace textimport {

int probe_cell_count(QByteArrayView line, char separator) {
    line = trim_blanks(line);
    qsizetype len = line.size();
    int seps = 0;
    char last = 0;
    if (separator == tab) {
        // Back-quotes are removed and the rest trimmed again: count what is left.
        qsizetype b = 0, e = len;
        auto skip = [&](qsizetype i) { return line[i] == back_quote || line[i] == ' '; };
        while (b < e && skip(b)) ++b;
        while (e > b && skip(e - 1)) --e;
        // Inner blanks around removed back-quotes do not matter for the count;
        // only the two ends do.
        len = e - b;
        if (len == 0) return 0;
        for (qsizetype i = b; i < e; ++i) {
            if (line[i] == tab) ++seps;
        }
        last = line[e - 1];
    } else {
        if (len == 0) return 0;
        const char* d = line.data();
        for (qsizetype i = 0; i < len; ++i) {
            if (d[i] == separator) ++seps;
        }
        last = d[len - 1];
    }
    // "a", TAB, "b", TAB has two separators and counts 2; without the last TAB it is 1 + 1, again
    // 2.
    return last == separator ? seps : seps + 1;
}

QByteArrayView strip_leading(QByteArrayView line, char separator) {
    if (line.isEmpty()) return line;
    const char c = line[0];
    if (separator == tab) return c == tab ? line.sliced(1) : line;
    return (c == ' ' || c == tab || c == '\r' || c == '\n') ? line.sliced(1) : line;
}

void split_cells(QByteArrayView line, char separator, std::vector<QByteArrayView>& out) {
    out.clear();
    const char* d = line.data();
    const qsizetype n = line.size();
    qsizetype start = 0;
    for (;;) {
        // After a trailing separator start equals n, so the search is skipped and one last empty
        // cell is stored; an empty line likewise gives one empty cell.
        const void* hit = n > start ? std::memchr(d + start, separator, size_t(n - start)) : nullptr;
        if (!hit) {
            out.push_back(line.sliced(start));
            return;
        }
        const qsizetype at = static_cast<const char*>(hit) - d;
        out.push_back(line.sliced(start, at - start));
        start = at + 1;
    }
}

}  // namespace textimport
