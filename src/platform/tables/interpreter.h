#pragma once
// The interpreter for query and program text written by the user: runs the
// text from memory, statement by statement, each one step under the error
// handler in force (core::step with the line number and the statement).
//
// Accepted: the SQL statements of tables/sql_parser.h; SELECT <alias|area>;
// SET RELATION TO <expr> INTO <alias> [, ...] [ADDITIVE]; SET RELATION TO;
// SET RELATION OFF INTO <alias>; SET DATASESSION TO <n>;
// CURSORSETPROP("Buffering", <mode>[, <alias>]) (the buffering switch);
// TABLEUPDATE(.T.[, <force>][, <alias>]) (commit all changed rows) and
// TABLEREVERT(.T.[, <alias>]), each optionally written after "=";
// assignments <name> = <expr> and STORE <expr> TO <name>[, ...].
// Remarks: a line beginning with "*", and "&&" to the end of a line. A line
// ending with ";" continues on the next one, and a line beginning with a
// SQL clause word (FROM, WHERE, ...) continues the SQL statement before it.
// Keywords may be cut to four letters. Nothing else runs: no file, shell or
// macro commands.
//
// UNIQUE_NAME() gives a fresh name for a result: INTO TABLE (UNIQUE_NAME()).

#include "tables/session.h"

#include <QString>
#include <vector>

namespace tables {

struct ScriptStatement {
    int line = 0;  // 1-based line where it begins
    QString text;  // remarks removed, continued lines joined with a blank
};

// The statements of a text (CR, LF or CR LF line ends).
std::vector<ScriptStatement> split_statements(const QString& text);

struct ScriptOutcome {
    QString result_alias;  // the result of the last INTO (or query), "" when none
    int result_session = 0;  // the session that result was made in; 0 when none
    int session = 1;  // the session the run ended in
    // Aliases the run opened that are still open at its end (the result among
    // them), by session: tables named in FROM, cursors made by INTO.
    struct Opened {
        int session = 1;
        QString alias;
    };
    std::vector<Opened> opened;
};

// Runs text in the session; method names the steps for the error handler.
// A statement that fails goes to the handler in force; "No" there throws
// core::Abandon out of this call.
ScriptOutcome run_script(Session& session, const QString& text, const QString& method = QStringLiteral("query"));

}  // namespace tables
