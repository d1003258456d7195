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

// Record numbers by the value of one column: the pairs sorted by value (and
// record number within a value), found through an open-addressing table.
struct KeyIndex {
    std::vector<double> keys;
    std::vector<qint64> recnos;
    std::vector<qint32> buckets;  // index of a value's first pair; -1 free
    quint64 mask = 0;
    // Builds from pairs in record order.
    void build(std::vector<std::pair<double, qint64>>& pairs);
    // The pairs [first, last) holding key.
    std::pair<size_t, size_t> find(double key) const;
};

struct VtabSource {
    Cursor* cursor = nullptr;
    bool hide_deleted = true;
    // Buffered rows seen in place of the file's (a cursor with pending changes).
    bool overlaid = false;
    std::vector<std::vector<core::Value>> rows;  // by recno - 1
    std::vector<char> row_deleted;
    // Hash indexes by column, built on first use.
    std::unordered_map<int, KeyIndex> indexes;
    std::unordered_map<int, int> lookups;  // equality lookups by column so far
    // The file's records read whole when an index is built (tables small
    // enough), so that lookups need no read each.
    QByteArray image;
    qint64 image_n = 0;
    // The record a scan of this table reached last (its progress).
    qint64 at = 0;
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
