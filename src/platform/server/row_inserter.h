#pragma once
// Rows into a server table, many to a statement, with the failures still told
// row by row: a group of rows goes in one insert; when the server refuses the
// group (which then stores none of it), its rows are sent again one at a time,
// so every good row is stored and every bad one is reported with its own texts.

#include "server/connection.h"

#include <functional>
#include <vector>

namespace server {

class RowInserter {
public:
    // `tag` is the caller's name for the row (its line number); the callback
    // may throw core::Abandon to stop, leaving the rows not yet sent unsent.
    using FailureHandler = std::function<void(qint64 tag, const ServerError& error)>;

    // rows_per_statement 0: as many as the server's parameter limit allows, up to 50.
    RowInserter(Connection& connection, const QString& table, const QStringList& columns,
                int rows_per_statement = 0);

    // False when the statements could not be prepared; last_error() says why.
    bool valid() const { return single_.valid(); }
    const ServerError& last_error() const { return error_; }
    void on_failure(FailureHandler h) { on_failure_ = std::move(h); }

    // Values in the order of the columns.
    void add(std::vector<core::Value> row, qint64 tag);
    // Sends the rows held back.
    void flush();

    qint64 inserted() const { return inserted_; }
    qint64 failed() const { return failed_; }
    int rows_per_statement() const { return group_size_; }

private:
    void send_group();
    void send_one(const std::vector<core::Value>& row, qint64 tag);

    Connection& connection_;
    int columns_ = 0;
    int group_size_ = 1;
    Statement single_, group_;
    std::vector<std::vector<core::Value>> rows_;
    std::vector<qint64> tags_;
    FailureHandler on_failure_;
    ServerError error_;
    qint64 inserted_ = 0, failed_ = 0;
};

}  // namespace server
