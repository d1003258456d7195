#pragma once
// The journal import to a local table: the records split at their account
// item, the three parts loaded side by side, the audit columns, the row
// number NUM and the search text mtext.

#include <QString>
#include <QStringList>

namespace textimport {

class Importexp;
struct JournalSplit;

// The imported table's data column names for part widths (data cells, the
// record number not counted): a name found in more than one part takes
// "_a", "_b" or "_c" by its part.
QStringList journal_column_names(int left, int right, int quantity);

// The notice of an ended journal import: records kept whole as their left
// part, lines not stored, cells beyond the table. "" when there is nothing to tell.
QString journal_notice(qint64 whole_left, qint64 not_stored, bool cut);

// The journal's import windows input for the splitting.
struct JournalInput;
JournalInput journal_input(Importexp& w);

void order15(Importexp& w);

}  // namespace textimport
