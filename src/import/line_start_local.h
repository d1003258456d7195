#pragma once
// The line-start imports to a local table: order1 (digit start), order3
// (letter start) and order5 (date start).

#include "import/line_start.h"
#include "tables/field_def.h"

#include <QString>
#include <QtGlobal>
#include <functional>

namespace core {
class LineReader;
}
namespace tables {
class Cursor;
class Session;
}  // namespace tables

namespace textimport {

class Importexp;

// The table of the cell mode: mtext2 and num in the back-quote mode; else
// pole1..pole40 (C 245), the audit columns with oborus_d2/oborus_k2, and num.
tables::FieldList line_start_layout(bool back_quote);

struct LineStartResult {
    qint64 rows = 0;  // stored
    qint64 not_stored = 0;  // records that could not be written
    qint64 dropped_cells = 0;  // cells past a record's last slot
    QString write_failure;  // a failed table write that ended the reading
    bool kept = true;  // after a failure: the table holds its stored rows, undamaged
};

// Reads fd from where it stands to its end into the fresh table `c`, one row
// per record, and numbers the rows (tag num). progress(done) gets the count of
// characters read after each line. A failed table write ends the reading at
// once: no later record is written.
LineStartResult fill_line_start_table(tables::Cursor& c, core::LineReader& fd, const LineStartRules& rules,
                                      const std::function<void(qint64 done)>& progress = {});

// The window's variant: question, table, reading with the wait message, hand-over.
void import_line_start_local(Importexp& w, LineStart start);

void order1(Importexp& w);
void order3(Importexp& w);
void order5(Importexp& w);

}  // namespace textimport
