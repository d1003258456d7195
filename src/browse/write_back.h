#pragma once
// The write-back of the rows a browse window shows: every field of every row
// in view goes back, by the row key num, either to a table on the server (one
// parameterised UPDATE per row, many of them to a round trip) or to the source table
// file (the file opened again, one update joined on num, one checked commit).
//
// Neither path writes part of what it was asked when it fails before its end:
// the local path commits all rows or none; the server path stops at the first
// failing row (rows sent before stay written, as the server has them).

#include "core/value.h"

#include <QString>
#include <functional>
#include <vector>

namespace tables {
class Cursor;
class RowSet;
class Session;
}  // namespace tables

namespace browse {

// Progress of a write-back: row k of n (1-based). It may throw core::Abandon
// (Esc), which stops the write-back.
using Progress = std::function<void(qint64 k, qint64 n)>;

// The rows in view: the rows of `rows` (0-based) that satisfy `condition`, an
// expression of the local engine over the shown table (empty: every row).
// The condition is tested on the shown cursor, whose record pointer is put
// back afterwards. Throws core::Error when the condition cannot be evaluated.
std::vector<qint64> rows_in_view(tables::Cursor& shown, tables::RowSet& rows, const QString& condition,
                                 const Progress& progress = {});

struct WriteBackResult {
    bool ok = false;
    qint64 written = 0;  // rows written (server: statements that succeeded)
    qint64 not_written = 0;  // rows of the request that were not written
    QString message;  // the cause when !ok
    QString failed_statement;  // server: the text of the statement that failed
};

// The shown rows into the source table file `path`, opened again shared in
// the shown cursor's session under `alias` (empty: "t_table" and the lowest
// free work area) with optimistic buffering; closed at the end. Refused with
// its cause, nothing written, when a shown field or num is missing in the
// file, the file cannot be opened, a record is locked or another user changed
// a row meanwhile (then not_written counts the rows of the request).
WriteBackResult local_write_back(tables::Cursor& shown, tables::RowSet& rows, const std::vector<qint64>& view,
                                 const QString& path, const QString& alias = {}, const Progress& progress = {});

struct ServerTarget {
    QString table;  // csql: [schema.]table, each part quoted when sent
    QString connection_string;  // without a password; the password comes from the settings
    QString password;  // empty: the string's own (old strings may carry one)
};

// Per row step notices of the server path.
struct ServerNotices {
    bool per_row_wait = true;  // "Изменения вносятся" after each row
    std::function<void()> before_rows;  // after the statement is built, before the first row
};

// The shown rows to the server table: "UPDATE t SET F=?alias.F,... WHERE
// t.NUM=?alias.num" per row with the row's values bound, sent in groups, each
// group in a transaction. A failed connection stops at once with the
// connection's diagnostics; a failing row stops the write-back with the
// server's diagnostics and its statement text, the rows before it written.
// Esc (core::Abandon from `progress`) stops it with the rows before it written.
WriteBackResult server_write_back(tables::Cursor& shown, tables::RowSet& rows, const std::vector<qint64>& view,
                                  const ServerTarget& target, const Progress& progress = {},
                                  const ServerNotices& notices = {});

// The password the server write-back connects with: the settings' one, kept
// by the suite (suite/server_login.h); the import window sets it, tests too.
void set_server_password(const QString& password);
QString server_password();

// The name part of a file path: after its last (back)slash up to the next point.
QString file_table_name(const QString& path);

}  // namespace browse
