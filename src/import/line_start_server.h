#pragma once
// The line-start imports to a new server table: order2 (digit start), order4
// (letter start) and order8 (date start, quotes kept).

#include "import/line_start.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace textimport {

class Importexp;

// The row of a record in the TAB mode: slots 1..40 as the work table holds
// them (245 characters), trimmed of blanks and cut to the server's 150;
// mtext2 the first thirty before the cut, joined. `cut` counts the cells
// that lost characters.
struct LineStartServerRow {
    QStringList cells;
    QString mtext2;
    int cut = 0;
};
LineStartServerRow line_start_server_row(const Slots& record);

// The server table's key of a record: the line counter, and past the key
// before it when a last record starts on the last line.
inline qint64 next_record_key(qint64 line, qint64 previous, bool first) {
    return first || line > previous ? line : previous + 1;
}

class ServerTable;

// Reads the window's export line by line into the records until its end, a
// stop after a failing row, or Esc; the wait message shows the bytes done
// (and `after_wait` runs with them each time). Flushes the last record.
qint64 send_line_records(Importexp& w, RecordAssembler& records, ServerTable& t,
                         const std::function<void(qint64 done)>& after_wait = {});

void import_line_start_server(Importexp& w, LineStart start);

void order2(Importexp& w);
void order4(Importexp& w);
void order8(Importexp& w);

}  // namespace textimport
