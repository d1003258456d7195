#pragma once
// An in-process stand-in for a server, for unit tests that need scripted
// failures: it records every statement with its bound values and answers from
// rules. Hand it to server::Connection through backend().

#include "server/backend.h"

#include <functional>
#include <memory>
#include <vector>

namespace server {

class FakeServer {
public:
    struct Call {
        QString sql;  // as the driver would get it, markers as "?"
        std::vector<core::Value> params;  // empty for direct text
        bool prepared = false;
    };
    // Returns true to fail the call with `error`.
    using FailRule = std::function<bool(const Call&)>;
    using Answer = std::function<bool(const Call&, Rows&)>;  // true when it answered

    explicit FakeServer(QString dbms_name = QStringLiteral("Microsoft SQL Server")) : dbms_(std::move(dbms_name)) {}

    std::unique_ptr<Backend> backend();

    // Scripting.
    void refuse_connect(const ServerError& e) { connect_error_ = e; }
    void fail_when(FailRule rule, const ServerError& e) { rules_.push_back({std::move(rule), e}); }
    // Fails calls whose text contains `part` (prepared runs included).
    void fail_on(const QString& part, const ServerError& e);
    // Fails the n-th execution of a prepared statement (1-based, over all of them).
    void fail_prepared_run(int n, const ServerError& e);
    void answer(Answer a) { answers_.push_back(std::move(a)); }

    // What happened.
    const std::vector<Call>& calls() const { return calls_; }
    const QStringList& connection_strings() const { return connections_; }
    int transactions_begun = 0, commits = 0, rollbacks = 0;

private:
    friend class FakeBackend;
    friend class FakePrepared;
    bool run(Call call, Rows* rows, ServerError& err);

    QString dbms_;
    ServerError connect_error_;
    std::vector<std::pair<FailRule, ServerError>> rules_;
    std::vector<Answer> answers_;
    std::vector<Call> calls_;
    QStringList connections_;
    int prepared_runs_ = 0;
};

}  // namespace server
