#pragma once
// The private PostgreSQL server that scripts/test starts (scripts/pg). Without
// it the server tests fail, unless AUDITDESK_ALLOW_NO_SERVER=1 says to skip.

#include "core/unique_name.h"

#include <QString>
#include <gtest/gtest.h>

inline QString operator""_q(const char16_t* s, size_t n) { return QString::fromUtf16(s, qsizetype(n)); }

namespace pgtest {

struct Server {
    QString dsn;  // with the password, as scripts/pg prints it
    QString password;
    QString database;
    bool present = false;
};

inline Server server() {
    Server s;
    s.dsn = qEnvironmentVariable("AUDITDESK_PG_DSN");
    s.password = qEnvironmentVariable("AUDITDESK_PG_PASSWORD");
    s.database = qEnvironmentVariable("AUDITDESK_PG_DATABASE");
    s.present = !s.dsn.isEmpty() && !s.password.isEmpty();
    return s;
}

// A fresh table name for one test.
inline QString table_name(const QString& prefix = QStringLiteral("t")) {
    return prefix + core::unique_name().mid(1).toLower();
}

}  // namespace pgtest

// Opens the test: a missing server is a failure unless skipping is allowed.
#define REQUIRE_PG_SERVER(s)                                                                     \
    const pgtest::Server s = pgtest::server();                                                   \
    if (!s.present) {                                                                            \
        if (qEnvironmentVariable("AUDITDESK_ALLOW_NO_SERVER") == QStringLiteral("1"))            \
            GTEST_SKIP() << "no test server (AUDITDESK_ALLOW_NO_SERVER=1)";                      \
        FAIL() << "AUDITDESK_PG_DSN / AUDITDESK_PG_PASSWORD are not set: run the tests through " \
                  "scripts/test, which starts the server with scripts/pg";                       \
    }
