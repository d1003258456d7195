#pragma once
// Parser of the SQL dialect: SELECT, UPDATE, INSERT, DELETE, CREATE
// TABLE|CURSOR and ALTER TABLE. Keywords are case-insensitive and may be cut
// to four letters ("sele"); a ';' at the end of a line continues the
// statement on the next one.

#include "tables/sql_ast.h"

#include <QString>

namespace tables::sql {

// Throws core::Error (syntax) with the statement text when it does not parse.
Statement parse(const QString& text);

// True when the text begins with a SQL statement word (SELECT, UPDATE, ...).
bool starts_statement(const QString& text);

}  // namespace tables::sql
