#pragma once
// The text analysis import: rows of cells separated by TABs or back-quotes,
// sized by a structure probe of the export's first lines.

#include <QString>

namespace tables {
class Cursor;
}

namespace textimport {

class Importexp;

struct ProbeResult {
    int n = 0;  // cells of the widest line probed
    int width = 0;  // the column width
    tables::Cursor* table = nullptr;  // null when it could not be made
};

// Reads up to 1001 lines of the window's chosen file (fd, from its start),
// counting cells by the separator, and creates the imported table: pole1 ..
// poleN (character, the width of the longest cell), then mtext2, and, unless
// data_only, num and parent. fd is open again at the start afterwards.
ProbeResult analiaz2(Importexp& w, char separator, bool data_only = false);

// The probe for an intermediate file: reads every line of the file named by
// the global ex_file (quotes, apostrophes, end TABs and a leading blank
// taken out), creates the same table and sets only the globals N_TAB and
// C_TABLE; fd is open again on that file afterwards. No window calls it.
void analiz4(Importexp& w);

// The variant of the file type "Анализ текста" to a local table.
void order11(Importexp& w);

}  // namespace textimport
