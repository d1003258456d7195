/*
 * Runs SQL through a Backend and keeps the outcome of the latest operation in error_. A connection
 * is opened first, which also picks the dialect that later supplies server-specific SQL. Text
 * without markers goes straight to the backend; text with markers is parsed into a Statement with
 * one value slot per marker, bound and then executed. Statement has an error of its own, which
 * Connection copies when it runs one itself. Most failures come back as false, and raise() turns
 * the stored error into an exception.
 */
#include "server/connection.h"

#include "server/connection_string.h"

#include "core/error.h"

namespace server {

// ---- Params

Params& Params::set(const QString& name, const core::Value& v) {
    // Keys are stored in lower case and looked up the same way, so "Pole1" and "pole1" are one
    // entry and the later value wins.
    values_.insert(name.toLower(), v);
    return *this;
}

bool Params::find(const QString& name, core::Value& out) const {
    auto it = values_.constFind(name.toLower());
    if (it == values_.constEnd()) return false;
    out = *it;
    return true;
}

Binder Params::binder() const {
    // A copy, so the binder may outlive this object.
    return [values = values_](const QString& name, core::Value& out) {
        auto it = values.constFind(name.toLower());
        if (it == values.constEnd()) return false;
        out = *it;
        return true;
    };
}

// ---- Statement

Statement& Statement::bind(const QString& name, const core::Value& v) {
    // No break after a match: a name used twice in the text has two slots, and both need the
    // value.
    for (int i = 0; i < parsed_.names.size(); ++i)
        if (parsed_.names[i].compare(name, Qt::CaseInsensitive) == 0) {
            values_[i] = v;
            bound_[i] = true;
        }
    return *this;
}

Statement& Statement::bind(int index, const core::Value& v) {
    // An index out of range is ignored; a marker missed this way shows up in execute() as not
    // bound.
    if (index >= 0 && index < static_cast<int>(values_.size())) {
        values_[index] = v;
        bound_[index] = true;
    }
    return *this;
}

Statement& Statement::bind_from(const Binder& b) {
    for (int i = 0; i < parsed_.names.size(); ++i) {
        // Values bound by hand take precedence over the binder, and a bare "?" has no name to ask
        // for, so it can only be bound by index.
        if (bound_[i] || parsed_.names[i].isEmpty()) continue;
        core::Value v;
        if (b(parsed_.names[i], v)) {
            values_[i] = v;
            bound_[i] = true;
        }
    }
    return *this;
}

void Statement::clear_bindings() {
    std::fill(bound_.begin(), bound_.end(), false);
    std::fill(values_.begin(), values_.end(), core::Value());
}

// Checks come first, then the run. A missing connection or an unbound marker returns before
// anything is sent and leaves the bindings in place, so the caller can add the missing value and
// call again.
bool Statement::execute(Rows* rows) {
    error_ = ServerError{};
    auto fail = [&](const ServerError& e) {
        error_ = e;
        return false;
    };
    if (!prepared_)
        return fail(ServerError{true, 0, {}, QStringLiteral("Нет соединения"), QStringLiteral("not connected")});
    for (int i = 0; i < static_cast<int>(bound_.size()); ++i)
        if (!bound_[i]) {
            // A nameless marker is reported by its place counted from 1, so the second slot
            // appears as "?2".
            const QString n = parsed_.names[i].isEmpty() ? QString::number(i + 1) : parsed_.names[i];
            return fail(ServerError{
                true, 0, {}, QStringLiteral("Не задан параметр ?") + n, QStringLiteral("parameter not bound")});
        }
    // Each run starts from nothing bound, so a failed row's values never go out again.
    ServerError e;
    bool ok = false;
    // A value that cannot be converted is thrown as core::Error; catching it here keeps the
    // contract of false plus last_error() and lets the bindings be cleared below.
    try {
        ok = prepared_->exec(values_, rows, e);
    } catch (const core::Error& ce) {
        e = ServerError{true, 0, {}, ce.message(), QStringLiteral("value has no server form")};
    }
    clear_bindings();
    return ok ? true : fail(e);
}

// ---- Connection

Connection::Connection() : backend_(make_odbc_backend()) {}
Connection::Connection(std::unique_ptr<Backend> backend) : backend_(std::move(backend)) {}
Connection::~Connection() { disconnect(); }

bool Connection::fail(const QString& server_text, const QString& driver_text) {
    error_ = ServerError{true, 0, {}, server_text, driver_text};
    return false;
}

// Any open link is closed first, so one object can be connected repeatedly. database_ is set
// before the attempt and therefore names the requested database even when opening fails. The
// dialect can be chosen only afterwards, since the DBMS name is asked of the open backend.
bool Connection::connect(const QString& connection_string, const QString& password) {
    disconnect();
    error_ = ServerError{};
    const QString cs = password.isEmpty() ? connection_string : with_password(connection_string, password);
    database_ = database_of(cs);
    if (!backend_->open(cs, error_)) return false;
    dialect_ = Dialect::from_dbms_name(backend_->dbms_name());
    return true;
}

void Connection::disconnect() {
    if (backend_) backend_->close();
}

bool Connection::is_open() const { return backend_ && backend_->is_open(); }

// Uses a connection of its own, so no existing link is touched; the error text is lost with it and
// only the yes or no remains.
bool Connection::test(const QString& connection_string, const QString& password) {
    Connection c;
    const bool ok = c.connect(connection_string, password);
    c.disconnect();
    return ok;
}

QString Connection::dbms_name() const { return backend_->dbms_name(); }

bool Connection::execute(const QString& batch, Rows* rows) {
    error_ = ServerError{};
    // An empty statement only asks whether the link is there.
    if (batch.trimmed().isEmpty()) {
        if (rows) *rows = Rows{};
        if (!is_open())
            error_ = ServerError{true, 0, {}, QStringLiteral("Нет соединения"), QStringLiteral("not connected")};
        return is_open();
    }
    return backend_->exec_direct(batch, rows, error_);
}

// When preparation fails, prepare() has already filled error_. After a run the statement's error
// is copied over, which also leaves error_ empty on success. A null binder is allowed and leaves
// all markers unbound.
bool Connection::execute(const QString& sql, const Binder& bind, Rows* rows) {
    Statement st = prepare(sql);
    if (!st.valid()) return false;
    if (bind) st.bind_from(bind);
    const bool ok = st.execute(rows);
    error_ = st.last_error();
    return ok;
}

Statement Connection::prepare(const QString& sql) {
    error_ = ServerError{};
    Statement st;
    st.text_ = sql;
    st.parsed_ = parse_markers(sql);
    // Slots run parallel to parsed_.names, repeated names included; execute() and bind() index all
    // three lists with the same number.
    st.values_.assign(st.parsed_.names.size(), core::Value());
    st.bound_.assign(st.parsed_.names.size(), false);
    st.prepared_ = backend_->prepare(st.parsed_.positional, error_);
    // The statement gets the error too, so it can be asked without the connection.
    if (!st.prepared_) st.error_ = error_;
    return st;
}

bool Connection::use_database(const QString& db) {
    if (dialect_.is_sql_server()) return execute(dialect_.use_database(db));
    Rows r;
    if (!execute(dialect_.current_database(), &r)) return false;
    // An empty result counts as an empty name, which matches only an empty db. The comparison is
    // case-sensitive.
    const QString current = r.rows.empty() || r.rows[0].empty() ? QString() : r.rows[0][0].as_string();
    if (current == db) return true;
    error_ = ServerError{true, 0, QStringLiteral("3D000"),
                         QStringLiteral("database \"%1\" is not the connected database").arg(db),
                         QStringLiteral("SQLSTATE 3D000")};
    return false;
}

bool Connection::create_table(const QString& db, const QString& table, const QList<ColumnDef>& columns,
                              const QString& key) {
    QString batch;
    try {
        // The dialect may throw core::Error while building the batch; it becomes an ordinary
        // failure before anything is sent.
        batch = dialect_.create_table_batch(db, table, columns, key);
    } catch (const core::Error& e) {
        return fail(e.message());
    }
    // SQL Server needs no check here because its batch is built with the database name; elsewhere
    // the connection must already be in db.
    if (!dialect_.is_sql_server() && !use_database(db)) return false;
    return execute(batch);
}

bool Connection::databases(QStringList& out) {
    out.clear();
    Rows r;
    if (!execute(dialect_.list_databases(), &r)) return false;
    for (const auto& row : r.rows) out << row[0].as_string().trimmed();
    return true;
}

bool Connection::tables(QStringList& out) {
    out.clear();
    Rows r;
    if (!execute(dialect_.list_tables(), &r)) return false;
    for (const auto& row : r.rows) out << row[0].as_string().trimmed() + u'.' + row[1].as_string().trimmed();
    return true;
}

bool Connection::table_exists(const QString& schema, const QString& table, bool& exists) {
    exists = false;
    Rows r;
    Params p;
    p.set(QStringLiteral("schema"), core::Value::text(schema)).set(QStringLiteral("table"), core::Value::text(table));
    if (!execute(dialect_.table_exists(), p.binder(), &r)) return false;
    // The query's first cell is read as a number, and above zero means the table exists. A false
    // return means the query failed, so exists then says nothing.
    exists = !r.rows.empty() && !r.rows[0].empty() && r.rows[0][0].as_double() > 0;
    return true;
}

bool Connection::begin() {
    error_ = ServerError{};
    return backend_->transaction(Backend::Tx::Begin, error_);
}
bool Connection::commit() {
    error_ = ServerError{};
    return backend_->transaction(Backend::Tx::Commit, error_);
}
bool Connection::rollback() {
    error_ = ServerError{};
    return backend_->transaction(Backend::Tx::Rollback, error_);
}

void Connection::raise() const { throw error_.to_error(); }

}  // namespace server
