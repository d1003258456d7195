#pragma once
// The flat import to the server: one row of a new dbo table per line of the
// export, one column per cell.

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <vector>

namespace textimport {

class Importexp;

void order7(Importexp& w);

// The cells of one line as the work table holds them: each padded with
// blanks to the work table's width (n cells; missing ones blank, further
// ones dropped), and mtext2 the n of them joined. A cell is cut only at
// the server column's 245 characters; `cut` counts the cells that lost
// more than blanks there.
struct FlatRow {
    QStringList cells;
    QString mtext2;
    int cut = 0;
};
FlatRow flat_row(const std::vector<QByteArrayView>& cells, int n, int width);

}  // namespace textimport
