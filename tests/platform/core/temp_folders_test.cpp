// The program's temporary folders: what a killed run leaves is removed at
// the next start, and nothing else.
#include "core/paths.h"
#include "core/temp_folders.h"
#include "support/child_process.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <iostream>
#include <string>

namespace {

// A running program with its temporary folder and a table in it. Prints the
// folder, then waits for a line on its input and ends normally.
AD_TEST_CHILD_BODY(temp_folder_holder) {
    const QString folder = core::temp_folder();
    QFile f(folder + QStringLiteral("import.dbf"));
    if (!f.open(QIODevice::WriteOnly) || f.write(QByteArray(4096, 'x')) != 4096) return 3;
    f.close();
    QDir().mkpath(folder + QStringLiteral("sub/deeper"));
    std::cout << folder.toStdString() << std::endl;
    std::string line;
    std::getline(std::cin, line);
    return 0;
}

QString read_line(QProcess& p) {
    while (!p.canReadLine())
        if (!p.waitForReadyRead(60000)) return QString();
    return QString::fromLocal8Bit(p.readLine()).trimmed();
}

class TempFolders : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sandbox.isValid());
        saved_tmpdir = qgetenv("TMPDIR");
        qputenv("TMPDIR", sandbox.path().toLocal8Bit());  // for this process and its children
    }
    void TearDown() override {
        if (saved_tmpdir.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", saved_tmpdir);
    }
    QTemporaryDir sandbox;
    QByteArray saved_tmpdir;
};

TEST_F(TempFolders, AKilledRunsFolderGoesAndNothingElseIsTouched) {
    const QString root = core::temp_root();
    ASSERT_EQ(root, sandbox.path() + QStringLiteral("/auditdesk-%1/").arg(::getuid()));

    auto killed = test_support::start_child(QStringLiteral("temp_folder_holder"));
    auto live = test_support::start_child(QStringLiteral("temp_folder_holder"));
    const QString killed_folder = read_line(*killed);
    const QString live_folder = read_line(*live);
    ASSERT_TRUE(QFileInfo(killed_folder).isDir()) << killed_folder.toStdString();
    ASSERT_TRUE(QFileInfo(live_folder).isDir()) << live_folder.toStdString();
    // Each folder is in the root and carries its program's pid.
    EXPECT_TRUE(killed_folder.startsWith(root + QString::number(killed->processId()) + u'-'));
    EXPECT_TRUE(live_folder.startsWith(root + QString::number(live->processId()) + u'-'));

    // Things that must survive: a folder outside the root that a link inside
    // the killed run's folder points to, a link in the root named like a
    // stale folder, and a folder of another name.
    const QString outside = sandbox.path() + QStringLiteral("/outside/");
    QDir().mkpath(outside);
    QFile keep(outside + QStringLiteral("keep.txt"));
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.close();
    ASSERT_TRUE(QFile::link(outside, killed_folder + QStringLiteral("sub/to-outside")));
    ASSERT_TRUE(QFile::link(outside, root + QStringLiteral("999999999-abcDEF")));
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("other")));

    killed->kill();  // SIGKILL: no chance to clean up
    ASSERT_TRUE(killed->waitForFinished(60000));
    ASSERT_TRUE(QFileInfo(killed_folder).isDir());  // left behind

    EXPECT_EQ(core::remove_stale_temp_folders(), 1);
    EXPECT_FALSE(QFileInfo::exists(killed_folder));
    EXPECT_TRUE(QFileInfo::exists(live_folder + QStringLiteral("import.dbf")));
    EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("keep.txt")));
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("999999999-abcDEF")).isSymLink());
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("other")).isDir());
    EXPECT_EQ(core::remove_stale_temp_folders(), 0);

    // A program that ends normally takes its folder with it.
    live->write("end\n");
    ASSERT_TRUE(live->waitForFinished(60000));
    EXPECT_EQ(live->exitCode(), 0);
    EXPECT_FALSE(QFileInfo::exists(live_folder));
}

TEST_F(TempFolders, ARootThatIsALinkOrNotOursIsNotUsed) {
    const QString root = sandbox.path() + QStringLiteral("/auditdesk-%1").arg(::getuid());
    const QString elsewhere = sandbox.path() + QStringLiteral("/elsewhere");
    ASSERT_TRUE(QDir().mkpath(elsewhere + QStringLiteral("/123-abcdef")));
    ASSERT_TRUE(QFile::link(elsewhere, root));
    EXPECT_EQ(core::temp_root(), QString());
    EXPECT_EQ(core::remove_stale_temp_folders(), 0);
    EXPECT_TRUE(QFileInfo(elsewhere + QStringLiteral("/123-abcdef")).isDir());
}

}  // namespace
