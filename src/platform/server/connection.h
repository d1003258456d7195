#pragma once
// A connection to the server by an ODBC connection string, as the import
// window builds it. Statements carry named markers bound from the current row;
// values are always bound, never written into the text. The last failure's
// number and texts are kept for the messages.
//
// The password comes from the settings at connect time and is never kept in a
// string that is shown, logged or stored (see connection_string.h).

#include "server/backend.h"
#include "server/dialect.h"
#include "server/server_error.h"
#include "server/statement_text.h"

#include "core/value.h"

#include <QHash>
#include <QString>
#include <functional>
#include <memory>

namespace server {

// Gives the value of a marker name ("pole1", "alias.field", "m.var").
// Returns false for a name it does not know.
using Binder = std::function<bool(const QString& name, core::Value& out)>;

// Named values, looked up without regard to letter case.
class Params {
public:
    Params& set(const QString& name, const core::Value& v);
    bool find(const QString& name, core::Value& out) const;
    Binder binder() const;

private:
    QHash<QString, core::Value> values_;
};

// Seconds a connection waits for a server that does not answer before it
// gives up, so a wrong server or port ends in the caller's message soon.
constexpr int login_timeout_s = 5;

class Connection;

// A statement prepared once and run many times, each time with the values
// bound in that moment. After its connection is closed it fails with
// "Нет соединения".
class Statement {
public:
    Statement() = default;
    bool valid() const { return prepared_ != nullptr; }
    const QString& text() const { return text_; }
    // The marker names in order; empty for a bare "?".
    const QStringList& parameters() const { return parsed_.names; }

    // Every marker of that name (case-insensitive).
    Statement& bind(const QString& name, const core::Value& v);
    // The slot by its place, from 0.
    Statement& bind(int index, const core::Value& v);
    // Every named marker not bound yet, from the binder.
    Statement& bind_from(const Binder& b);
    void clear_bindings();

    // False when a marker has no value or the server refuses; last_error() says why.
    // The bindings are cleared after each run, failed or not.
    bool execute(Rows* rows = nullptr);
    const ServerError& last_error() const { return error_; }

private:
    friend class Connection;
    QString text_;
    StatementText parsed_;
    std::vector<core::Value> values_;
    std::vector<bool> bound_;
    std::shared_ptr<Prepared> prepared_;
    ServerError error_;
};

class Connection {
public:
    Connection();  // over ODBC
    explicit Connection(std::unique_ptr<Backend> backend);  // a fake server in tests
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Connects with the string. A non-empty password replaces the string's own
    // (strings kept by the program carry none). False on failure.
    bool connect(const QString& connection_string, const QString& password = {});
    void disconnect();
    bool is_open() const;
    // Connects and disconnects at once.
    static bool test(const QString& connection_string, const QString& password = {});

    const Dialect& dialect() const { return dialect_; }
    QString dbms_name() const;
    // The database named by the connection string.
    const QString& database() const { return database_; }

    // Text sent as it stands: one batch, possibly several statements, no markers.
    // Empty text sends nothing and tells whether the connection is open.
    bool execute(const QString& batch, Rows* rows = nullptr);
    // One statement with markers, bound from `bind`.
    bool execute(const QString& sql, const Binder& bind, Rows* rows = nullptr);
    // Prepares; on failure the statement is not valid and last_error() says why.
    Statement prepare(const QString& sql);

    // SQL Server: "use [db]". PostgreSQL chooses the database at connect time:
    // a check that the connection's database is `db`.
    bool use_database(const QString& db);
    // The table-creating batch of the dialect in the database.
    bool create_table(const QString& db, const QString& table, const QList<ColumnDef>& columns, const QString& key);
    // The server's databases, and its tables as "schema.table".
    bool databases(QStringList& out);
    bool tables(QStringList& out);
    // Whether schema.table exists; false with last_error() when the question failed.
    bool table_exists(const QString& schema, const QString& table, bool& exists);

    // Statements are their own transactions unless one is begun.
    bool begin();
    bool commit();
    bool rollback();

    const ServerError& last_error() const { return error_; }
    // Throws last_error() as core::Error.
    [[noreturn]] void raise() const;

private:
    std::unique_ptr<Backend> backend_;
    Dialect dialect_;
    QString database_;
    ServerError error_;
    bool fail(const QString& server_text, const QString& driver_text = {});
};

}  // namespace server
