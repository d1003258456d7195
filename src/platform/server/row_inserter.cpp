#include "server/row_inserter.h"

#include "core/error.h"

namespace server {

RowInserter::RowInserter(Connection& connection, const QString& table, const QStringList& columns,
                         int rows_per_statement)
    : connection_(connection), columns_(static_cast<int>(columns.size())) {
    // SQL Server takes at most 2100 parameters in one statement.
    const int limit = columns_ > 0 ? qMax(1, 2000 / columns_) : 1;
    group_size_ = rows_per_statement > 0 ? qMin(rows_per_statement, limit) : qMin(50, limit);
    QString one, many;
    try {
        one = connection_.dialect().insert_rows(table, columns, 1);
        many = connection_.dialect().insert_rows(table, columns, group_size_);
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

void RowInserter::add(std::vector<core::Value> row, qint64 tag) {
    rows_.push_back(std::move(row));
    tags_.push_back(tag);
    if (static_cast<int>(rows_.size()) >= group_size_) send_group();
}

void RowInserter::flush() {
    // The rest is smaller than a group: one at a time.
    std::vector<std::vector<core::Value>> rows;
    std::vector<qint64> tags;
    rows.swap(rows_);
    tags.swap(tags_);
    for (size_t i = 0; i < rows.size(); ++i) send_one(rows[i], tags[i]);
}

void RowInserter::send_group() {
    std::vector<std::vector<core::Value>> rows;
    std::vector<qint64> tags;
    rows.swap(rows_);
    tags.swap(tags_);
    rows_.reserve(group_size_);
    tags_.reserve(group_size_);
    if (group_size_ == 1 || static_cast<int>(rows.size()) != group_size_) {
        for (size_t i = 0; i < rows.size(); ++i) send_one(rows[i], tags[i]);
        return;
    }
    int slot = 0;
    for (const auto& row : rows)
        for (int c = 0; c < columns_; ++c) group_.bind(slot++, c < static_cast<int>(row.size()) ? row[c] : core::Value());
    if (group_.execute()) {
        inserted_ += static_cast<qint64>(rows.size());
        return;
    }
    for (size_t i = 0; i < rows.size(); ++i) send_one(rows[i], tags[i]);
}

void RowInserter::send_one(const std::vector<core::Value>& row, qint64 tag) {
    for (int c = 0; c < columns_; ++c) single_.bind(c, c < static_cast<int>(row.size()) ? row[c] : core::Value());
    if (single_.execute()) {
        ++inserted_;
        return;
    }
    ++failed_;
    error_ = single_.last_error();
    if (on_failure_) on_failure_(tag, error_);
}

}  // namespace server
