#pragma once
// The SQLite virtual table over an open alias: full scans in record order,
// rowid = record number, deleted rows hidden as the session says, and the
// alias's own buffered changes seen. Equality on a number or date column is
// answered from a hash index built on first use (joins on num).

#include "core/value.h"

#include <QString>
#include <exception>
#include <memory>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_context;
struct sqlite3_value;

namespace tables {
class Cursor;
}

namespace tables::sql {

struct VtabSource {
    Cursor* cursor = nullptr;
    bool hide_deleted = true;
    // Buffered rows seen in place of the file's (a cursor with pending changes).
    bool overlaid = false;
    std::vector<std::vector<core::Value>> rows;  // by recno - 1
    std::vector<char> row_deleted;
    // Hash indexes by column, built on first use.
    std::unordered_map<int, std::unordered_multimap<double, qint64>> indexes;
    // The file's records read whole when an index is built (tables small
    // enough), so that lookups need no read each.
    QByteArray image;
    qint64 image_n = 0;
    // The first failure inside a callback; the executor rethrows it.
    std::exception_ptr* error = nullptr;
};

// Registers the module "adtab" on db.
void register_vtab_module(sqlite3* db);
// CREATE VIRTUAL TABLE temp.<name> over src (src must outlive the table).
void create_vtab(sqlite3* db, const QString& name, VtabSource* src);

// Value conversions between the engine and SQLite. Dates are julian day
// numbers, date-times julian days with a fraction, logicals 0/1, the empty
// date NULL.
void result_value(sqlite3_context* ctx, const core::Value& v);
core::Value value_of(sqlite3_value* v, char type);
// A date or date-time as SQLite holds it.
double result_number(const core::Value& v);

}  // namespace tables::sql
