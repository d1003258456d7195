#pragma once
// What the readers of the marks use: the keys of the marked records, and
// the marks of removed records taken out of both structures.

#include <QSet>
#include <QString>
#include <vector>

namespace grid {

class smart_grid;

// Whether the token of recno stands in a marked-records string. Many draws
// of one string read one set of its record numbers, made again when the
// string changes.
bool marks_contain(const QString& marks, qint64 recno);

// The num of every unflagged row of the marked-records cursor, in its order.
std::vector<double> marked_keys(smart_grid& g);
// Takes the marks of removed records off: their tokens from SelectedRecNo,
// the rows of their keys from the cursor (closed when no mark is left).
void drop_marks(smart_grid& g, const QSet<qint64>& recnos, const QSet<double>& keys);

}  // namespace grid
