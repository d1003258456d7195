#pragma once
// The seam under server::Connection: the ODBC link in the program, a fake
// server in unit tests that need scripted failures.

#include "core/value.h"
#include "server/server_error.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace server {

// The result of a statement: the rows of its first result set, if any.
struct Rows {
    QStringList columns;
    std::vector<std::vector<core::Value>> rows;
    int affected = -1;  // rows changed, when the driver says
};

class Prepared {
public:
    virtual ~Prepared() = default;
    // Runs with the positional values; false and `err` filled on failure.
    virtual bool exec(const std::vector<core::Value>& params, Rows* rows, ServerError& err) = 0;
};

class Backend {
public:
    virtual ~Backend() = default;
    virtual bool open(const QString& connection_string, ServerError& err) = 0;
    virtual void close() = 0;
    virtual bool is_open() const = 0;
    virtual QString dbms_name() const = 0;
    // Statement text without markers, sent as it stands (a batch may hold several).
    virtual bool exec_direct(const QString& sql, Rows* rows, ServerError& err) = 0;
    // Text with positional "?" markers; null and `err` filled on failure.
    virtual std::shared_ptr<Prepared> prepare(const QString& sql, ServerError& err) = 0;
    enum class Tx { Begin, Commit, Rollback };
    virtual bool transaction(Tx op, ServerError& err) = 0;
};

std::unique_ptr<Backend> make_odbc_backend();

}  // namespace server
