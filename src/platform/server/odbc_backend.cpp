// The ODBC link: Qt SQL's ODBC driver over unixODBC. The connection string is
// handed over as the database name, which the driver takes as a driver
// connection string.

#include "server/backend.h"
#include "server/connection.h"
#include "server/connection_string.h"
#include "server/value_variant.h"

#include "core/error.h"

#include <QLibrary>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>
#include <atomic>
#include <mutex>

namespace server {

namespace {

// The driver manager's diagnostics, for the SQLSTATE that Qt drops. The
// library is the one the Qt plugin has loaded already.
using DiagRecW = short (*)(short, void*, short, unsigned short*, int*, unsigned short*, short, short*);
constexpr short handle_stmt = 3;

// Looked up once and kept. The pointer stays valid after lib goes out of scope, because QLibrary's
// destructor does not unload the library. It is null when the lookup fails, and statement_diag()
// then finds nothing.
DiagRecW diag_rec() {
    static DiagRecW fn = [] {
        QLibrary lib(QStringLiteral("odbc"), 2);
        return reinterpret_cast<DiagRecW>(lib.resolve("SQLGetDiagRecW"));
    }();
    return fn;
}

struct Diag {
    QString state, message;
    int native = 0;
    bool found = false;
};

// The first record that is not a warning.
Diag statement_diag(const QSqlQuery& q) {
    Diag d;
    DiagRecW fn = diag_rec();
    if (!fn || !q.result()) return d;
    const QVariant h = q.result()->handle();
    // The variant's type is checked before the handle is passed to a C function as a raw pointer.
    void* stmt = h.metaType() == QMetaType::fromType<void*>() ? h.value<void*>() : nullptr;
    if (!stmt) return d;
    // Diagnostic records are numbered from 1; at most 19 are looked at.
    for (short rec = 1; rec < 20; ++rec) {
        unsigned short state[6] = {};
        unsigned short text[1024] = {};
        int native = 0;
        short len = 0;
        const short r = fn(handle_stmt, stmt, rec, state, &native, text, 1023, &len);
        if (r != 0 && r != 1) break;  // SQL_SUCCESS, SQL_SUCCESS_WITH_INFO
        const QString st = QString::fromUtf16(reinterpret_cast<const char16_t*>(state), 5);
        if (st.startsWith(u"01")) continue;
        d.state = st;
        d.native = native;
        // The reported length is that of the full message, which may exceed the buffer: for 1500
        // characters only the 1023 that fit are read.
        d.message = QString::fromUtf16(reinterpret_cast<const char16_t*>(text), qBound(0, int(len), 1023));
        d.found = true;
        break;
    }
    return d;
}

// "[FreeTDS][SQL Server]There is ..." gives "There is ...".
QString without_prefixes(QString s) {
    while (s.startsWith(u'[')) {
        const qsizetype e = s.indexOf(u']');
        // Without this exit a "[" that is never closed would keep the loop running for ever, as
        // nothing would be removed.
        if (e < 0) break;
        s.remove(0, e + 1);
    }
    return s.trimmed();
}

// Qt writes every failed statement with the server's text to the log; that
// text may echo bound values, so those lines are dropped.
QtMessageHandler previous_handler = nullptr;
void quiet_handler(QtMsgType type, const QMessageLogContext& ctx, const QString& msg) {
    if (type == QtWarningMsg && (msg.startsWith(u"QODBC") || msg.contains(u"QODBCResult::"))) return;
    if (previous_handler)
        previous_handler(type, ctx, msg);
    else
        fprintf(stderr, "%s\n", qPrintable(msg));
}
// Installed once per process. A second installation would return quiet_handler itself as the
// previous handler, and it would then call itself without end.
void install_quiet_handler() {
    static std::once_flag once;
    std::call_once(once, [] { previous_handler = qInstallMessageHandler(quiet_handler); });
}

// Qt registers connections by name for the whole process, and adding a name again replaces the
// earlier connection, so each backend gets its own number.
QString connection_name() {
    static std::atomic<int> counter{0};
    return QStringLiteral("auditdesk_server_%1").arg(++counter);
}

class OdbcPrepared;

// One named Qt connection, which can be opened again after close(). The name stays the same for
// the object's life; the QSqlDatabase is fetched by that name when needed, not kept as a member,
// so that no copy is left when the name is removed. Statements from prepare() are tracked so that
// close() can end them first.
class OdbcBackend : public Backend {
public:
    OdbcBackend() : name_(connection_name()) { install_quiet_handler(); }
    ~OdbcBackend() override { close(); }

    bool open(const QString& connection_string, ServerError& err) override {
        close();
        // Kept until close() so that fill() can blank it out of error texts.
        password_ = connection_value(connection_string, QStringLiteral("pwd"));
        if (password_.isEmpty()) password_ = connection_value(connection_string, QStringLiteral("password"));
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), name_);
            // Set before anything can fail: a failed open() leaves the name registered, and the
            // next close() or the destructor removes it.
            added_ = true;
            if (!db.isValid()) {
                err = ServerError{
                    true,
                    0,
                    {},
                    QStringLiteral("Драйвер ODBC не загружен"),
                    QStringLiteral("QODBC driver not available"),
                };
                return false;
            }
            // FreeTDS reads no protocol version from the driver's registration:
            // left to choose, it falls back from 7.4 to the old Sybase protocol
            // when a server does not answer, and that one then waits on the
            // silent peer for ever. SQL Server speaks 7.x; other drivers
            // ignore the key.
            db.setDatabaseName(
                has_connection_key(connection_string, QStringLiteral("TDS_Version"))
                    ? connection_string
                    : with_connection_value(connection_string, QStringLiteral("TDS_Version"), QStringLiteral("7.4")));
            db.setConnectOptions(QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1").arg(login_timeout_s));
            if (!db.open()) {
                fill(err, db.lastError(), nullptr);
                return false;
            }
            switch (db.driver()->dbmsType()) {
                case QSqlDriver::PostgreSQL: dbms_ = QStringLiteral("PostgreSQL"); break;
                case QSqlDriver::MSSqlServer: dbms_ = QStringLiteral("Microsoft SQL Server"); break;
                default: dbms_ = QStringLiteral("unknown"); break;
            }
        }
        open_ = true;
        return true;
    }

    void close() override;

    bool is_open() const override { return open_; }
    QString dbms_name() const override { return dbms_; }

    bool exec_direct(const QString& sql, Rows* rows, ServerError& err) override {
        if (!open_) return not_open(err);
        // The false keeps Qt from opening the connection by itself when it is found closed.
        QSqlQuery q(QSqlDatabase::database(name_, false));
        q.setForwardOnly(true);
        q.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
        if (!q.exec(sql)) {
            fill(err, q.lastError(), &q);
            return false;
        }
        read(q, rows);
        return true;
    }

    std::shared_ptr<Prepared> prepare(const QString& sql, ServerError& err) override;

    bool transaction(Tx op, ServerError& err) override {
        if (!open_) return not_open(err);
        QSqlDatabase db = QSqlDatabase::database(name_, false);
        const bool ok = op == Tx::Begin ? db.transaction() : op == Tx::Commit ? db.commit() : db.rollback();
        if (!ok) fill(err, db.lastError(), nullptr);
        return ok;
    }

    bool not_open(ServerError& err) const {
        err = ServerError{true, 0, {}, QStringLiteral("Нет соединения"), QStringLiteral("not connected")};
        return false;
    }

    // Starts from Qt's error and lets the driver manager's record replace the code and text where
    // there is one. Without a query, as for connecting and transactions, the SQLSTATE stays empty.
    // The password is replaced last, so that both finished texts are covered.
    void fill(ServerError& err, const QSqlError& e, const QSqlQuery* q) const {
        err = ServerError{};
        err.failed = true;
        // Qt may join several native codes with ";"; the first is taken, so "208;8180" gives 208.
        err.native_code = e.nativeErrorCode().section(u';', 0, 0).toInt();
        err.server_text = e.databaseText().trimmed();
        if (q) {
            const Diag d = statement_diag(*q);
            if (d.found) {
                err.sqlstate = d.state;
                err.native_code = d.native;
                err.server_text = without_prefixes(d.message);
            }
        }
        err.driver_text = e.driverText();
        if (!err.sqlstate.isEmpty())
            err.driver_text = QStringLiteral("SQLSTATE ") + err.sqlstate + QStringLiteral(": ") + err.driver_text;
        if (err.server_text.isEmpty()) err.server_text = e.driverText();
        // A driver that echoes the connection string must not show the password.
        if (password_.size() >= 3) {
            // Every occurrence is replaced, so a one-letter password would garble ordinary words;
            // the text is touched only from three characters up.
            err.server_text.replace(password_, QStringLiteral("***"));
            err.driver_text.replace(password_, QStringLiteral("***"));
        }
    }

    static void read(QSqlQuery& q, Rows* rows) {
        if (!rows) return;
        *rows = Rows{};
        rows->affected = q.numRowsAffected();
        // A statement without a result set leaves just the affected count, with no columns or
        // rows.
        if (!q.isSelect()) return;
        const QSqlRecord rec = q.record();
        std::vector<QMetaType> types;
        std::vector<int> lengths;
        for (int i = 0; i < rec.count(); ++i) {
            rows->columns << rec.fieldName(i);
            // Types and lengths are taken from the result's description once, and each value is
            // converted by its column's entry.
            types.push_back(rec.field(i).metaType());
            lengths.push_back(rec.field(i).length());
        }
        while (q.next()) {
            std::vector<core::Value> row;
            row.reserve(types.size());
            for (int i = 0; i < static_cast<int>(types.size()); ++i)
                row.push_back(from_variant(q.value(i), types[i], lengths[i]));
            rows->rows.push_back(std::move(row));
        }
    }

    QString name_;
    QString dbms_;
    QString password_;
    bool open_ = false;
    bool added_ = false;
    // Weak, because the callers own the statements; the list serves only to reach those still
    // alive when the connection closes.
    std::vector<std::weak_ptr<OdbcPrepared>> prepared_;
};

// A prepared query tied to the backend that made it. The plain owner pointer holds until
// release(), which close() calls and the backend's destructor therefore calls too. The object may
// live on with its caller, but exec() then reports that there is no connection.
class OdbcPrepared : public Prepared {
public:
    OdbcPrepared(OdbcBackend* owner, std::unique_ptr<QSqlQuery> q) : owner_(owner), q_(std::move(q)) {}

    bool exec(const std::vector<core::Value>& params, Rows* rows, ServerError& err) override {
        if (!q_ || !owner_ || !owner_->is_open()) {
            err = ServerError{true, 0, {}, QStringLiteral("Нет соединения"), QStringLiteral("not connected")};
            return false;
        }
        // Binding is by position: the first value goes to the first "?", whatever names the text
        // had earlier.
        for (int i = 0; i < static_cast<int>(params.size()); ++i) q_->bindValue(i, to_variant(params[i]));
        if (!q_->exec()) {
            owner_->fill(err, q_->lastError(), q_.get());
            return false;
        }
        // Must come before nextResult(), which discards the current result. The caller thus gets
        // the first statement's rows and count.
        OdbcBackend::read(*q_, rows);
        // A text of several statements reports a later statement's failure
        // only with that statement's result.
        while (q_->nextResult()) {}
        // nextResult() returns false both at the end and on a failure; only the error tells them
        // apart.
        if (q_->lastError().isValid()) {
            owner_->fill(err, q_->lastError(), q_.get());
            q_->finish();
            return false;
        }
        // Frees the result but keeps the statement prepared, so it can run again with new values.
        q_->finish();
        return true;
    }

    // The connection goes away: the query must go first.
    void release() {
        q_.reset();
        owner_ = nullptr;
    }

private:
    OdbcBackend* owner_;
    std::unique_ptr<QSqlQuery> q_;
};

std::shared_ptr<Prepared> OdbcBackend::prepare(const QString& sql, ServerError& err) {
    if (!open_) {
        not_open(err);
        return nullptr;
    }
    auto q = std::make_unique<QSqlQuery>(QSqlDatabase::database(name_, false));
    q->setForwardOnly(true);
    // The policy takes effect at prepare(), so it has to be set before it.
    q->setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
    if (!q->prepare(sql)) {
        fill(err, q->lastError(), q.get());
        return nullptr;
    }
    auto p = std::make_shared<OdbcPrepared>(this, std::move(q));
    // Drops entries whose statements are gone, so the list does not grow with each prepare().
    std::erase_if(prepared_, [](const auto& w) { return w.expired(); });
    prepared_.push_back(p);
    return p;
}

// The order matters: queries go first, then the connection is closed, then its name is removed. It
// can be called repeatedly, since each step checks its own state, and open() starts with it.
void OdbcBackend::close() {
    for (auto& w : prepared_)
        if (auto p = w.lock()) p->release();
    prepared_.clear();
    if (open_) {
        QSqlDatabase db = QSqlDatabase::database(name_, false);
        db.close();
        open_ = false;
    }
    if (added_) {
        // Qt warns and breaks queries still using the connection at this point. The local copy
        // above has gone out of scope by now, and the prepared queries are released.
        QSqlDatabase::removeDatabase(name_);
        added_ = false;
    }
    password_.clear();
}

}  // namespace

// The backend comes unconnected; statements are refused until open() succeeds.
std::unique_ptr<Backend> make_odbc_backend() { return std::make_unique<OdbcBackend>(); }

}  // namespace server
