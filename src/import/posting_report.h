#pragma once
// The posting report import: each posting block becomes one row of three
// texts (the date line, the block's further lines, their tails), whose cells
// are then spread over the columns at fixed places.

#include <QString>

namespace textimport {

class Importexp;

// Column 2's rule: every "|" counts as a TAB and a run of k TABs becomes
// ceil(k / 4) TABs.
QString shrink_tab_runs(const QString& s);

// The variant of the file type "Отчеты проводок" to a local table.
void order13(Importexp& w);

}  // namespace textimport
