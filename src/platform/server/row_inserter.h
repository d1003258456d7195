#pragma once
// Rows to a server table, many to a round trip, with the failures still told
// row by row: a group of rows goes as one statement text; when the server
// refuses the group (which then keeps none of it), its rows are sent again one
// at a time, so every good row is stored and every bad one is reported with its
// own texts. Rows are sent in the order they were added.

#include "server/connection.h"

#include <functional>
#include <vector>

namespace server {

class RowSender {
public:
    // `tag` is the caller's name for the row (its line number); the callback
    // may throw (core::Abandon, or the caller's own) to stop, leaving the rows
    // not yet sent unsent.
    using FailureHandler = std::function<void(qint64 tag, const ServerError& error)>;
    // The text for k rows, with `markers_per_row` markers per row, row after row; it may
    // throw core::Error (a name the server cannot take).
    using GroupText = std::function<QString(int rows)>;

    // rows_per_statement 0: as many as the server's parameter limit allows, up
    // to 50. `in_transaction`: the text for several rows is several statements,
    // run in one transaction so that a refused group leaves nothing behind.
    RowSender(Connection& connection, GroupText text, int markers_per_row, int rows_per_statement = 0,
              bool in_transaction = false);

    // False when the statements could not be prepared; last_error() says why.
    bool valid() const { return single_.valid(); }
    const ServerError& last_error() const { return error_; }
    void on_failure(FailureHandler h) { on_failure_ = std::move(h); }

    // Values in the order of the markers of one row.
    void add(std::vector<core::Value> row, qint64 tag);
    // Sends the rows held back.
    void flush();

    qint64 inserted() const { return inserted_; }  // rows the server took
    qint64 failed() const { return failed_; }
    int rows_per_statement() const { return group_size_; }

private:
    bool send_group(Statement& st, const std::vector<std::vector<core::Value>>& rows);
    void send_one(const std::vector<core::Value>& row, qint64 tag);
    void send(std::vector<std::vector<core::Value>>& rows, std::vector<qint64>& tags, Statement* group);

    Connection& connection_;
    GroupText text_;
    int slots_ = 0;
    int group_size_ = 1;
    bool in_transaction_ = false;
    Statement single_, group_;
    std::vector<std::vector<core::Value>> rows_;
    std::vector<qint64> tags_;
    FailureHandler on_failure_;
    ServerError error_;
    qint64 inserted_ = 0, failed_ = 0;
};

// Inserts into dbo.[table], one multi-row insert per group.
class RowInserter : public RowSender {
public:
    RowInserter(Connection& connection, const QString& table, const QStringList& columns, int rows_per_statement = 0);
};

}  // namespace server
