// A server that does not answer: the connection gives up after a few
// seconds (the driver's login timeout), not after the driver's default, and
// in the protocol that gives up at all.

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
    // What this very attempt asked of the driver: a timeout of a few seconds,
    // and the protocol of SQL Server (FreeTDS, left to choose, falls back to
    // the old Sybase one on a silent server and then never gives up).
    QSqlDatabase attempt;
    for (const QString& name : QSqlDatabase::connectionNames()) {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (db.databaseName().contains(QStringLiteral("port=%1;").arg(closed.port))) attempt = db;
    }
    ASSERT_TRUE(attempt.isValid());
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=(\\d+)")).match(attempt.connectOptions());
    ASSERT_TRUE(m.hasMatch()) << attempt.connectOptions().toStdString();
    EXPECT_GE(m.captured(1).toInt(), 1);
    EXPECT_LE(m.captured(1).toInt(), 5);
    EXPECT_TRUE(attempt.databaseName().contains(QStringLiteral(";TDS_Version=7.4"), Qt::CaseInsensitive));
}

// A server that takes the connection and then says nothing: the login
// timeout still ends the attempt, with the driver's text for the user.
TEST(LoginTimeout, AServerThatAcceptsAndNeverAnswersIsGivenUp) {
    test_support::SilentListener silent;
    ASSERT_GT(silent.port, 0);
    server::Connection c;
    EXPECT_FALSE(c.connect(
        QStringLiteral("DRIVER=SQL Server;server=127.0.0.1;port=%1;uid=sa;database=x").arg(silent.port), "Pw_1"));
    EXPECT_FALSE(c.last_error().server_text.isEmpty());
    EXPECT_FALSE(c.last_error().server_text.contains(QStringLiteral("Pw_1"))) << "no password in the message";
}
