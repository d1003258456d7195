#pragma once
// What the readers of the marks use: the keys of the marked records, and
// the marks of removed records taken out of both structures.

#include <QSet>
#include <vector>

namespace grid {

class smart_grid;

// The num of every unflagged row of the marked-records cursor, in its order.
std::vector<double> marked_keys(smart_grid& g);
// Takes the marks of removed records off: their tokens from SelectedRecNo,
// the rows of their keys from the cursor (closed when no mark is left).
void drop_marks(smart_grid& g, const QSet<qint64>& recnos, const QSet<double>& keys);

}  // namespace grid
