#pragma once
// The earlier journal import to a local table: the export read whole into
// rows, the rows gathered into blocks at their dated lines, each block split
// into its left cells, its further lines and its right cells, the three
// written to text files, loaded side by side and joined by block number. No
// window calls it; order15 is the import the window runs.

#include <QByteArray>
#include <QList>

namespace textimport {

class Importexp;

// Every run of TABs (a "|" counting as one) made one TAB per four, rounded up.
QByteArray merge_tab_runs(const QByteArray& text);

void order14(Importexp& w);

}  // namespace textimport
