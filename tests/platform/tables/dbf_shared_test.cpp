// Several processes on one table file: appends lose nothing, a crash in the
// middle of an append leaves whole records.
#include "table_fixture.h"

#include "core/error.h"
#include "tables/dbf_file.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <csignal>
#include <set>

using tables_test::TableTest;

namespace {

tables::FieldList shared_fields() { return {{"who", 'N', 1}, {"seq", 'N', 6}, {"body", 'C', 60}, {"note", 'M'}}; }

// The text follows from writer and number alone, so the parent can work out what each record must
// hold. At number 10000 it is 2 * 24 = 48 characters and still fits the 60 of body.
QString body_of(int who, int seq) { return QStringLiteral("писатель %1 запись %2 ").arg(who).arg(seq).repeated(2); }

// The child side: started by the tests below through this same executable.
TEST(DISABLED_SharedChild, Append) {
    const QString file = qEnvironmentVariable("AD_SHARED_FILE");
    const int who = qEnvironmentVariableIntValue("AD_SHARED_WHO");
    const int count = qEnvironmentVariableIntValue("AD_SHARED_COUNT");
    // An unset variable or a zero gives 0, which means that the child runs to its end.
    const int kill_at = qEnvironmentVariableIntValue("AD_SHARED_KILL_AT");
    ASSERT_FALSE(file.isEmpty());
    // Holds the last finished append, so done + 1 is the one under way. With kill_at 500 the hook
    // fires when done is 499. SIGKILL can't be caught, so no destructor or buffer flush tidies up
    // afterwards.
    int done = 0;
    if (kill_at > 0)
        tables::DbfFile::set_append_hook([&](qint64) {
            if (done + 1 == kill_at) std::raise(SIGKILL);  // the record is written, the count not yet
        });
    auto& c = tables::session(1).use(file, {.alias = "shared", .again = false, .area = 0});
    for (int i = 1; i <= count; ++i) {
        c.append({core::Value::number(who), core::Value::number(i), core::Value::text(body_of(who, i)),
                  core::Value::memo(body_of(who, i) + QStringLiteral("memo"))});
        done = i;
    }
    tables::session(1).close("shared");
}

// Starts the child and returns without waiting, so two of them can run at once. The caller owns
// the process object. The settings travel in the environment, and the DISABLED_ prefix keeps an
// ordinary run from entering the child test, hence the extra flag.
QProcess* start_child(const QString& file, int who, int count, int kill_at = 0) {
    auto* p = new QProcess;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("AD_SHARED_FILE", file);
    env.insert("AD_SHARED_WHO", QString::number(who));
    env.insert("AD_SHARED_COUNT", QString::number(count));
    env.insert("AD_SHARED_KILL_AT", QString::number(kill_at));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p->setProcessEnvironment(env);
    p->start(QCoreApplication::applicationFilePath(),
             {"--gtest_also_run_disabled_tests", "--gtest_filter=DISABLED_SharedChild.Append"});
    return p;
}

class SharedTable : public TableTest {};

TEST_F(SharedTable, TwoProcessesAppendingLoseNothing) {
    const QString file = path("shared.dbf");
    // The table is created and closed before the children start, so both find it complete and
    // empty.
    s().create_table(file, shared_fields(), {.alias = "shared", .again = false, .area = 0});
    s().close("shared");
    std::unique_ptr<QProcess> a(start_child(file, 1, 10000)), b(start_child(file, 2, 10000));
    ASSERT_TRUE(a->waitForFinished(120000));
    ASSERT_TRUE(b->waitForFinished(120000));
    ASSERT_EQ(a->exitCode(), 0) << a->readAllStandardOutput().toStdString();
    ASSERT_EQ(b->exitCode(), 0) << b->readAllStandardOutput().toStdString();

    auto& c = s().use(file, {.alias = "shared", .again = false, .area = 0});
    ASSERT_EQ(c.reccount(), 20000);
    // Indexed by writer, 1 or 2; element 0 stays empty. The range check on who below must stop the
    // test before the index is used.
    std::set<int> seen[3];
    for (qint64 r = 1; r <= c.reccount(); ++r) {
        c.go(r);
        const int who = int(c.value("who").as_double());
        const int seq = int(c.value("seq").as_double());
        ASSERT_TRUE(who == 1 || who == 2) << r;
        ASSERT_EQ(c.value("body").as_string().trimmed(), body_of(who, seq).left(60).trimmed()) << r;
        // The memo is compared whole and untrimmed, so a record that points to the other writer's
        // memo is noticed.
        ASSERT_EQ(c.value("note").as_string(), body_of(who, seq) + QStringLiteral("memo")) << r;
        seen[who].insert(seq);
    }
    // A set drops repeats, so 10000 different numbers for each writer in 20000 records leave no
    // room for a lost or doubled one.
    EXPECT_EQ(seen[1].size(), 10000u);
    EXPECT_EQ(seen[2].size(), 10000u);
}

TEST_F(SharedTable, AProcessKilledInAnAppendLeavesWholeRecords) {
    const QString file = path("killed.dbf");
    s().create_table(file, shared_fields(), {.alias = "killed", .again = false, .area = 0});
    s().close("killed");
    // The child would append 1000 records but kills itself inside the 500th.
    std::unique_ptr<QProcess> p(start_child(file, 1, 1000, 500));
    ASSERT_TRUE(p->waitForFinished(60000));
    EXPECT_EQ(p->exitStatus(), QProcess::CrashExit);

    auto& c = s().use(file, {.alias = "killed", .again = false, .area = 0});
    EXPECT_TRUE(c.file().damaged().isEmpty());
    ASSERT_EQ(c.reccount(), 499);  // the 500th was never counted
    for (qint64 r = 1; r <= c.reccount(); ++r) {
        c.go(r);
        ASSERT_EQ(c.value("seq").as_double(), double(r));
        ASSERT_EQ(c.value("note").as_string(), body_of(1, int(r)) + QStringLiteral("memo"));
    }
    // The new record takes number 500, the place of the one that was never counted, and the count
    // moves on from 499.
    c.append({core::Value::number(3), core::Value::number(500)});
    EXPECT_EQ(c.recno(), 500);
    EXPECT_EQ(c.reccount(), 500);
}

}  // namespace
