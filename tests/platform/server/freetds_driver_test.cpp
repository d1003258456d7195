// The driver name of the program's connection string, "SQL Server", resolves
// to FreeTDS in the system's ODBC configuration (scripts/deps registers it).
// The test server's private configuration maps that name to PostgreSQL, and
// the driver manager reads its configuration path once per process, so the
// check runs this test again in a child process without the private paths.

#include "server/connection.h"

#include <QCoreApplication>
#include <QProcess>
#include <gtest/gtest.h>

TEST(FreeTdsDriver, SqlServerNameReachesFreeTdsNetworkError) {
    if (qEnvironmentVariable("AUDITDESK_FREETDS_CHILD") == QStringLiteral("1")) {
        server::Connection c;
        // Nothing listens on port 1 of the loopback address.
        ASSERT_FALSE(
            c.connect(QStringLiteral("DRIVER=SQL Server;server=127.0.0.1;port=1;uid=sa;pwd=Secret_1;database=x")));
        const QString text = c.last_error().server_text + u' ' + c.last_error().driver_text;
        EXPECT_FALSE(text.contains(QStringLiteral("Can't open lib"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("not found"), Qt::CaseInsensitive)) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("FreeTDS"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("Secret_1")));
        return;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("ODBCSYSINI"));
    env.remove(QStringLiteral("ODBCINI"));
    env.insert(QStringLiteral("AUDITDESK_FREETDS_CHILD"), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=FreeTdsDriver.SqlServerNameReachesFreeTdsNetworkError")});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QString out = QString::fromUtf8(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << "run scripts/deps to register the driver \"SQL Server\"\n" << out.toStdString();
}
