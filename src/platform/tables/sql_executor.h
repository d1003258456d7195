#pragma once
// Runs statements of the SQL dialect over a data session through SQLite.
// Every alias a statement names is a virtual table over the alias's table
// (tables/sql_vtab.h); expressions are translated from the tree, with the
// constructs whose meaning differs in SQLite (text comparison, LIKE, the
// function library, program and window calls) evaluated by the engine row by
// row. Values are bound, never spliced into the SQL text.

#include "core/value.h"
#include "tables/session.h"

#include <QString>
#include <functional>

namespace tables::sql {

struct Outcome {
    QString result_alias;  // the alias of the result (INTO CURSOR/TABLE, or "Query"); "" otherwise
    qint64 rows = 0;  // rows selected, changed, inserted or deleted
};

// Told now and then while a statement reads its first table: the record
// number reached, the table's record count and its alias.
using RowProgress = std::function<void(qint64 recno, qint64 reccount, const QString& alias)>;

// Runs one statement in the session. Throws core::Error (syntax, unknown
// alias or field, ...) carrying the statement text; Esc throws core::Abandon,
// and so may `progress`.
Outcome run(Session& session, const QString& statement, const RowProgress& progress = {});

// SELECTs of one table under a condition on numbers, and groupings of one
// table by text fields with counts and sums, are answered by the engine's own
// parallel scan (on by default; the same rows and fields as through SQLite).
void set_native_scans(bool on);

// Per-row progress: while a RowProgressScope lives, every record that a
// statement's scan of a table reads is reported (the table's alias, the
// record number, its record count). The callback may throw core::Abandon
// to stop the statement. One at a time; a nested one stands in for the outer.
using RowProgressFn = std::function<void(const QString& alias, qint64 recno, qint64 count)>;
class RowProgressScope {
public:
    explicit RowProgressScope(RowProgressFn fn);
    ~RowProgressScope();
    RowProgressScope(const RowProgressScope&) = delete;
    RowProgressScope& operator=(const RowProgressScope&) = delete;

private:
    RowProgressFn fn_;
    const RowProgressFn* saved_;
};
// The callback in force; null when none.
const RowProgressFn* row_progress();

}  // namespace tables::sql
