// A server that does not answer: the connection gives up after a few
// seconds (the driver's login timeout), not after the driver's default.

#include "support/closed_port.h"
#include "server/connection.h"

#include <QRegularExpression>
#include <QSqlDatabase>
#include <gtest/gtest.h>

TEST(LoginTimeout, AConnectionToAWrongPortFailsWithTheLoginTimeoutOfAFewSecondsSet) {
    test_support::ClosedPort closed;
    ASSERT_GT(closed.port, 0);
    server::Connection c;
    EXPECT_FALSE(c.connect(
        QStringLiteral("DRIVER=SQL Server;server=127.0.0.1;port=%1;uid=sa;database=x").arg(closed.port), "Pw_1"));
    EXPECT_FALSE(c.last_error().server_text.isEmpty());
    // The driver was asked for a timeout of a few seconds on this very attempt.
    int seconds = -1;
    for (const QString& name : QSqlDatabase::connectionNames()) {
        const QString o = QSqlDatabase::database(name, false).connectOptions();
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=(\\d+)")).match(o);
        if (m.hasMatch()) seconds = m.captured(1).toInt();
    }
    EXPECT_GE(seconds, 1);
    EXPECT_LE(seconds, 5);
}
