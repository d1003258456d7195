#pragma once
// The 1С 8 conversions to a local table: the export is rewritten into a text
// file of one posting per line in the working folder, then loaded into an
// imported table and handed to the result viewer.

#include <QString>

namespace tables {
class Cursor;
}

namespace textimport {

class Importexp;

// Postings starting at a date and a time, gathered as free text.
void order18(Importexp& w);
// Postings starting at a date and a time, laid into the template's slots.
void order19(Importexp& w);
// Postings starting at a date, laid into the template's slots.
void order20(Importexp& w);

// The imported table for t data columns without reading a file (text or memo
// columns by the window's option; answer and file are not used). Leaves its
// name in the global c_table and the window's c_table; shows the error box
// and returns null when it cannot be made.
tables::Cursor* analiz7n(Importexp& w, bool answer, const QString& file, int t);
tables::Cursor* analiz70n(Importexp& w, bool answer, const QString& file, int t);

}  // namespace textimport
