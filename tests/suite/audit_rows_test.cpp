// New keys of the audit-file tables: one allocator, under the table's lock.
#include "core/value.h"
#include "suite/audit_rows.h"
#include "suite/audit_tables.h"
#include "support/child_process.h"
#include "tables/cursor.h"
#include "tables/session.h"

#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <iostream>
#include <string>

namespace {

tables::Cursor& open_shared(const QString& folder, const char* table, const char* alias = nullptr) {
    tables::UseOptions o;
    o.alias = QLatin1String(alias ? alias : table);
    o.again = true;
    o.area = 0;
    tables::Cursor& c = tables::session(1).use(folder + QLatin1String(table) + QStringLiteral(".dbf"), o);
    // As the import window opens them.
    c.set_buffering(tables::buffering::table);
    c.set_order(QStringLiteral("cod"));
    return c;
}

suite::AuditRow named(const QString& name) { return {{QStringLiteral("name"), core::Value::text(name)}}; }
suite::AuditRow register_row(qint64 cod) { return {{QStringLiteral("cod"), core::Value::number(double(cod), 10, 0)}}; }

}  // namespace

// A second workstation: says "ready", waits for "go" on its input, then adds rows rows to
// t_trud and as many pairs of register rows, as fast as it can.
AD_TEST_CHILD_BODY(audit_rows_writer) {
    const QString folder = args.value(0);
    const int rows = args.value(1).toInt();
    tables::Cursor& t = open_shared(folder, "t_trud");
    tables::Cursor& r = open_shared(folder, "reestr");
    std::cout << "ready" << std::endl;
    std::string line;
    std::getline(std::cin, line);
    for (int i = 0; i < rows; ++i) {
        const qint64 cod = suite::add_t_trud_row(t, named(QStringLiteral("узел %1").arg(i)));
        suite::add_reestr_rows(r, {register_row(cod), register_row(cod)});
    }
    tables::session(1).close_all();
    return 0;
}

class AuditRows : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        folder = dir.path() + u'/';
        suite::create_audit_tables(folder);
    }
    void TearDown() override { tables::session(1).close_all(); }
    QTemporaryDir dir;
    QString folder;
};

TEST_F(AuditRows, TwoProgramsAddingAtOnceNeverShareACodOrARegisterNumber) {
    constexpr int rows = 150;
    auto a = test_support::start_child(QStringLiteral("audit_rows_writer"), {folder, QString::number(rows)});
    auto b = test_support::start_child(QStringLiteral("audit_rows_writer"), {folder, QString::number(rows)});
    // Both have their tables open before either adds a row.
    for (QProcess* p : {a.get(), b.get()}) {
        ASSERT_TRUE(p->waitForStarted());
        while (!p->canReadLine()) ASSERT_TRUE(p->waitForReadyRead(60000));
    }
    for (QProcess* p : {a.get(), b.get()}) p->write("go\n");
    for (QProcess* p : {a.get(), b.get()}) ASSERT_TRUE(p->waitForBytesWritten(60000));
    for (QProcess* p : {a.get(), b.get()}) {
        ASSERT_TRUE(p->waitForFinished(120000));
        ASSERT_EQ(p->exitStatus(), QProcess::NormalExit);
        ASSERT_EQ(p->exitCode(), 0);
    }

    tables::Cursor& t = open_shared(folder, "t_trud");
    ASSERT_EQ(t.reccount(), 2 * rows);
    QSet<qint64> cods;
    for (t.go_top(); !t.eof(); t.skip()) cods.insert(t.value(QStringLiteral("cod")).as_int());
    EXPECT_EQ(cods.size(), 2 * rows);
    EXPECT_EQ(*std::max_element(cods.begin(), cods.end()), 2 * rows);

    // Each use gave its two rows one register number of their own; rnum is the record number.
    tables::Cursor& r = open_shared(folder, "reestr");
    ASSERT_EQ(r.reccount(), 4 * rows);
    QHash<qint64, int> per_num;
    QHash<qint64, qint64> cod_of_num;
    for (qint64 n = 1; n <= r.reccount(); ++n) {
        r.go(n);
        const qint64 num = r.value(QStringLiteral("num")).as_int();
        ++per_num[num];
        EXPECT_EQ(r.value(QStringLiteral("rnum")).as_int(), n);
        const qint64 cod = r.value(QStringLiteral("cod")).as_int();
        if (cod_of_num.contains(num)) {
            EXPECT_EQ(cod_of_num[num], cod) << "num " << num;
        }
        cod_of_num[num] = cod;
    }
    EXPECT_EQ(per_num.size(), 2 * rows);
    for (auto it = per_num.begin(); it != per_num.end(); ++it) EXPECT_EQ(it.value(), 2) << "num " << it.key();
}

TEST_F(AuditRows, ADeletedRowKeepsItsCodAndTheRowIsOnDiskAtOnce) {
    tables::Cursor& t = open_shared(folder, "t_trud");
    EXPECT_EQ(suite::add_t_trud_row(t, named(QStringLiteral("первый"))), 1);
    EXPECT_EQ(suite::add_t_trud_row(t, named(QStringLiteral("второй"))), 2);
    // A buffered change elsewhere in the table stays pending and untouched.
    t.go(1);
    t.replace(QStringLiteral("razd"), core::Value::text(QStringLiteral("правка")));
    t.go(2);
    t.delete_record();
    ASSERT_TRUE(t.table_update());
    EXPECT_EQ(suite::add_t_trud_row(t, named(QStringLiteral("третий"))), 3);  // 2 is not given again
    EXPECT_EQ(t.recno(), 3);
    EXPECT_EQ(t.value(QStringLiteral("name")).as_string().trimmed(), "третий");

    // Another alias (as another window would open it) sees the row without a commit.
    tables::Cursor& other = open_shared(folder, "t_trud", "t_trud_b");
    EXPECT_EQ(other.reccount(), 3);
    other.go(3);
    EXPECT_EQ(other.value(QStringLiteral("cod")).as_int(), 3);

    // The cod order takes the new row.
    t.go_bottom();
    EXPECT_EQ(t.value(QStringLiteral("cod")).as_int(), 3);

    // A key the caller left under another letter case is replaced, not written beside the new one.
    suite::AuditRow stale = named(QStringLiteral("четвёртый"));
    stale.insert(QStringLiteral("COD"), core::Value::number(1, 10, 0));
    EXPECT_EQ(suite::add_t_trud_row(t, stale), 4);
    EXPECT_EQ(t.value(QStringLiteral("cod")).as_int(), 4);
}

TEST_F(AuditRows, AnAppendStillInTheBufferMovesPastTheNewRow) {
    tables::Cursor& t = open_shared(folder, "t_trud");
    suite::add_t_trud_row(t, named(QStringLiteral("первый")));
    t.append(QHash<QString, core::Value>{{QStringLiteral("name"), core::Value::text(QStringLiteral("в буфере"))}});
    EXPECT_EQ(t.recno(), 2);
    EXPECT_EQ(suite::add_t_trud_row(t, named(QStringLiteral("второй"))), 2);
    EXPECT_EQ(t.recno(), 2);
    EXPECT_EQ(t.value(QStringLiteral("name")).as_string().trimmed(), "второй");
    t.go(3);
    EXPECT_EQ(t.value(QStringLiteral("name")).as_string().trimmed(), "в буфере");
    ASSERT_TRUE(t.table_update());
    EXPECT_EQ(t.reccount(), 3);
    t.go(3);
    EXPECT_EQ(t.value(QStringLiteral("name")).as_string().trimmed(), "в буфере");
}

TEST_F(AuditRows, AnEmptyRegisterGivesNumberOne) {
    tables::Cursor& r = open_shared(folder, "reestr");
    EXPECT_EQ(suite::add_reestr_rows(r, {register_row(7)}), 1);
    EXPECT_EQ(suite::add_reestr_rows(r, {register_row(7), register_row(8)}), 2);
    r.go(3);
    EXPECT_EQ(r.value(QStringLiteral("num")).as_int(), 2);
    EXPECT_EQ(r.value(QStringLiteral("rnum")).as_int(), 3);
    EXPECT_EQ(r.value(QStringLiteral("cod")).as_int(), 8);
}
