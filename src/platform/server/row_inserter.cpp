/*
 * Holds rows back until a group is full, sends the group as one prepared statement and, if that is
 * refused, repeats its rows through the single-row statement. add() fills rows_ and tags_ in step,
 * so index i in both means the same row. flush() must follow the last add(), since destruction
 * sends nothing. A refused row raises failed_ and reaches the callback, which may throw out of
 * add() or flush().
 */
#include "server/row_inserter.h"

#include "core/error.h"

namespace server {

RowSender::RowSender(Connection& connection, GroupText text, int markers_per_row, int rows_per_statement,
                     bool in_transaction)
    : connection_(connection), text_(std::move(text)), slots_(markers_per_row), in_transaction_(in_transaction) {
    // SQL Server takes at most 2100 parameters in one statement.
    const int limit = slots_ > 0 ? qMax(1, 2000 / slots_) : 1;
    // The limit also caps a size the caller asks for: 30 markers give 2000 / 30 = 66, so the
    // default stays 50, while 100 markers allow 20 rows.
    group_size_ = rows_per_statement > 0 ? qMin(rows_per_statement, limit) : qMin(50, limit);
    QString one, many;
    try {
        one = text_(1);
        if (group_size_ > 1) many = text_(group_size_);
    } catch (const core::Error& e) {
        error_ = ServerError{true, 0, {}, e.message(), {}};
        return;
    }
    single_ = connection_.prepare(one);
    if (!single_.valid()) {
        error_ = single_.last_error();
        return;
    }
    if (group_size_ > 1) {
        group_ = connection_.prepare(many);
        if (!group_.valid()) group_size_ = 1;  // one row at a time still works
    }
    rows_.reserve(group_size_);
    tags_.reserve(group_size_);
}

void RowSender::add(std::vector<core::Value> row, qint64 tag) {
    rows_.push_back(std::move(row));
    tags_.push_back(tag);
    if (static_cast<int>(rows_.size()) >= group_size_) {
        // The buffers are emptied before sending, so a callback that throws leaves no row of this
        // group behind for flush() to send again.
        std::vector<std::vector<core::Value>> rows;
        std::vector<qint64> tags;
        rows.swap(rows_);
        tags.swap(tags_);
        rows_.reserve(group_size_);
        tags_.reserve(group_size_);
        send(rows, tags, group_size_ > 1 ? &group_ : nullptr);
    }
}

void RowSender::flush() {
    std::vector<std::vector<core::Value>> rows;
    std::vector<qint64> tags;
    rows.swap(rows_);
    tags.swap(tags_);
    // The rest, shorter than a group, goes as a group of its own size.
    Statement rest;
    if (rows.size() > 1 && group_size_ > 1) {
        try {
            rest = connection_.prepare(text_(static_cast<int>(rows.size())));
        } catch (const core::Error&) {}
    }
    send(rows, tags, rest.valid() ? &rest : nullptr);
}

void RowSender::send(std::vector<std::vector<core::Value>>& rows, std::vector<qint64>& tags, Statement* group) {
    if (group && send_group(*group, rows)) {
        inserted_ += static_cast<qint64>(rows.size());
        return;
    }
    for (size_t i = 0; i < rows.size(); ++i) send_one(rows[i], tags[i]);
}

bool RowSender::send_group(Statement& st, const std::vector<std::vector<core::Value>>& rows) {
    int slot = 0;
    // Slots run on across rows: with 3 markers per row, column 1 of row 2, both counted from 0, is
    // slot 7. A short row is filled up with default values.
    for (const auto& row : rows)
        for (int c = 0; c < slots_; ++c) st.bind(slot++, c < static_cast<int>(row.size()) ? row[c] : core::Value());
    if (!in_transaction_) return st.execute();
    if (!connection_.begin()) {
        st.clear_bindings();
        return false;
    }
    // A failed commit counts as a refusal too. The rollback must come before the rows are sent
    // singly, or they would run inside the refused transaction.
    if (st.execute() && connection_.commit()) return true;
    connection_.rollback();
    return false;
}

void RowSender::send_one(const std::vector<core::Value>& row, qint64 tag) {
    for (int c = 0; c < slots_; ++c) single_.bind(c, c < static_cast<int>(row.size()) ? row[c] : core::Value());
    if (single_.execute()) {
        ++inserted_;
        return;
    }
    ++failed_;
    error_ = single_.last_error();
    if (on_failure_) on_failure_(tag, error_);
}

RowInserter::RowInserter(Connection& connection, const QString& table, const QStringList& columns,
                         int rows_per_statement)
    : RowSender(
          connection,
          [&connection, table, columns](int rows) { return connection.dialect().insert_rows(table, columns, rows); },
          static_cast<int>(columns.size()), rows_per_statement) {}

}  // namespace server
