/*
 * Runs statements against scripted rules held in memory. FakeBackend and the FakePrepared objects
 * it makes pass their statements to FakeServer::run(), which records the call, tries the failure
 * rules and then the answers. Both keep a plain pointer to the FakeServer, which must outlive
 * them. A shared flag tells prepared statements whether their connection is still open.
 */
#include "server/fake_server.h"

#include "server/connection_string.h"

namespace server {

void FakeServer::fail_on(const QString& part, const ServerError& e) {
    fail_when([part](const Call& c) { return c.sql.contains(part, Qt::CaseInsensitive); }, e);
}

void FakeServer::fail_prepared_run(int n, const ServerError& e) {
    // The count is shared, so copies of the rule advance the same number. Direct calls do not
    // advance it. With n = 2 the first prepared run passes, the second fails and the third passes
    // again.
    auto count = std::make_shared<int>(0);
    fail_when([count, n](const Call& c) { return c.prepared && ++*count == n; }, e);
}

bool FakeServer::run(Call call, Rows* rows, ServerError& err) {
    calls_.push_back(call);
    for (const auto& [rule, e] : rules_) {
        // The call is recorded already, so failed calls appear in calls() too. The first matching
        // rule wins, and later rules, counting ones included, do not see the call.
        if (rule(calls_.back())) {
            err = e;
            err.failed = true;
            return false;
        }
    }
    // When no answer takes the call it still succeeds, with an empty result.
    Rows r;
    for (const Answer& a : answers_)
        if (a(calls_.back(), r)) break;
    if (rows) *rows = std::move(r);
    return true;
}

class FakePrepared : public Prepared {
public:
    FakePrepared(FakeServer* s, QString sql, std::shared_ptr<bool> open)
        : server_(s), sql_(std::move(sql)), open_(std::move(open)) {}
    bool exec(const std::vector<core::Value>& params, Rows* rows, ServerError& err) override {
        if (!*open_) {
            err = ServerError{true, 0, {}, QStringLiteral("Нет соединения"), QStringLiteral("not connected")};
            return false;
        }
        return server_->run({sql_, params, true}, rows, err);
    }

private:
    FakeServer* server_;
    QString sql_;
    std::shared_ptr<bool> open_;
};

class FakeBackend : public Backend {
public:
    explicit FakeBackend(FakeServer* s) : server_(s) {}
    ~FakeBackend() override { close(); }
    bool open(const QString& cs, ServerError& err) override {
        server_->connections_ << mask_password(cs);
        // The attempt is recorded even when refused. The scripted error must have its failed flag
        // set to take effect here; run() sets that flag itself.
        if (server_->connect_error_.failed) {
            err = server_->connect_error_;
            return false;
        }
        open_ = std::make_shared<bool>(true);
        return true;
    }
    void close() override {
        // Prepared statements hold the same flag, so it must turn false before this reference is
        // dropped. A later open() makes a new flag, and the old statements stay closed.
        if (open_) *open_ = false;
        open_.reset();
    }
    bool is_open() const override { return open_ && *open_; }
    QString dbms_name() const override { return server_->dbms_; }
    bool exec_direct(const QString& sql, Rows* rows, ServerError& err) override {
        if (!is_open()) return not_open(err);
        return server_->run({sql, {}, false}, rows, err);
    }
    std::shared_ptr<Prepared> prepare(const QString& sql, ServerError& err) override {
        if (!is_open()) {
            not_open(err);
            return nullptr;
        }
        return std::make_shared<FakePrepared>(server_, sql, open_);
    }
    bool transaction(Tx op, ServerError& err) override {
        if (!is_open()) return not_open(err);
        (op == Tx::Begin ? server_->transactions_begun : op == Tx::Commit ? server_->commits : server_->rollbacks)++;
        return true;
    }

private:
    static bool not_open(ServerError& err) {
        err = ServerError{true, 0, {}, QStringLiteral("Нет соединения"), QStringLiteral("not connected")};
        return false;
    }
    FakeServer* server_;
    std::shared_ptr<bool> open_;
};

std::unique_ptr<Backend> FakeServer::backend() { return std::make_unique<FakeBackend>(this); }

}  // namespace server
