#pragma once
// The journal import to a new server table: the records split at their
// account item, the left, right and quantity cells side by side in column2
// to columnN, one row per record.

#include <QByteArray>
#include <QStringList>

namespace textimport {

class Importexp;

// The cells of one record at positions 2 to lalen + lalen2 + lalen3, from its
// marked left-part line, right-part line and quantity line (the record
// numbers are not stored); cells beyond a part's positions are dropped.
QStringList journal_row_cells(const QByteArray& marked, const QByteArray& right, const QByteArray& quantity, int lalen,
                              int lalen2, int lalen3);

void order16(Importexp& w);

}  // namespace textimport
