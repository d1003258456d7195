#pragma once
// The account card import: each posting block of the export becomes one row,
// the date line's cells spread over columns and each other kind of line (by
// its TAB count) in a column of its own.

namespace textimport {

class Importexp;

// The variant of the file type "Карточка счета" to a local table.
void order12(Importexp& w);

}  // namespace textimport
