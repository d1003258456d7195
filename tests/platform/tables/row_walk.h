#pragma once
// The rows a cursor shows and the rows a set holds, as record numbers, for
// tests that hold the one against the other.

#include "tables/cursor.h"
#include "tables/row_set.h"

#include <vector>

namespace tables_test {

// The rows the cursor shows by itself, walking it (its filter through the
// interpreter); the cursor is back on its record afterwards.
inline std::vector<qint64> walked(tables::Cursor& c) {
    std::vector<qint64> out;
    const qint64 keep = c.eof() ? 0 : c.recno();
    for (c.go_top(); !c.eof(); c.skip()) out.push_back(c.recno());
    if (keep > 0) c.go(keep);
    return out;
}

inline std::vector<qint64> rows(tables::RowSet& set) {
    std::vector<qint64> out;
    for (qint64 i = 0, n = set.size(); i < n; ++i) out.push_back(set.recno_at(i));
    return out;
}

}  // namespace tables_test
