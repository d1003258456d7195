#pragma once
// Writing an edited cell back: the grid's table (or a query result), the
// mother table one level up and one row of the change history. Every write
// and commit is checked; the first failure ends the save with one message
// naming the table and its error. The grid's table gets back the filter and
// order it had when the save started.

#include "core/value.h"

#include <QHash>
#include <QString>

namespace tables {
class Cursor;
class Session;
}  // namespace tables

namespace editor {

// Which rules a save follows.
enum class SaveKind {
    table,  // the table editor: the grid's table is the shown table itself
    table_child,  // its child-window twin: no change history
    result,  // the query-result editor: a result, then its mother table
    result_child,  // its child-window twin: no change history, filter cleared for the search
};

struct CellSave {
    SaveKind kind = SaveKind::table;
    bool stay = false;  // save and stay (true) or save and close
    int session = 1;
    QString cselect;  // alias of the grid's table
    QString table_path;  // its file when the editor opened: the save refuses another table
    QString field;  // the edited field
    core::Value value;  // already in the field's type
    double key = 0;  // num of the record, or its record number when the table has no num
    qint64 cindex = 0;  // record number to go back to
    QString parentable;  // mother table: an alias, or a table file (table editors)
    QString pclon;  // change history: an alias, or a table file (table editors)
    QString workdir;  // folder of table files named without one
    QString parentable0;  // result editors: alias for the mother table's file
    QString file2;  // result editors: the mother table's file
};

struct SaveOutcome {
    enum Status {
        saved,
        not_found,  // no record with the key
        refused,  // the table is gone or cannot be keyed; nothing written
        failed,  // a write or commit failed; message names the table
    } status = refused;
    QString message;
    QString type2;  // mother alias and field written, "" when none
    QString parentable;  // result editors: the mother alias now in use
    bool history = false;  // a history row was appended
    bool mother_written = false;
    bool grid_written = false;  // the grid's record was committed (then the save is logged)
};

// Runs the save. Throws nothing but core::Abandon.
SaveOutcome save_cell(const CellSave& s);

// The change-history row from a copy of the written record: the fields the
// history shares with it, created now, num its record count, num2 the
// record's num. Throws core::Error when the append or the commit fails.
void append_history_row(tables::Cursor& history, const QHash<QString, core::Value>& record);

// The record as it is now, field name (lower case) to value, memo fields included.
QHash<QString, core::Value> record_copy(const tables::Cursor& c);

// A text of the editor box in the field's type: numbers read from the start
// and rounded to the field's decimals, dates and date-times read back (empty
// when unreadable), texts unchanged; any other letter gives `keep`.
core::Value convert_text(const QString& text, char letter, int decimals, const core::Value& keep);

}  // namespace editor
