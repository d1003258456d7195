/*
 * Runs SQL statements over small tables built by the test and compares the result cursor with
 * expected rows written as text lines. A fixture fills two tables before each test, runs
 * statements through the executor and turns a cursor into lines. The earlier tests state their
 * expected rows outright; the later ones run a statement twice, with native scans switched off for
 * SQLite and then on, and require equal rows, order and field shapes. The number of progress calls
 * tells the two paths apart, since the scan reports by chunk. Results mostly share the alias r, so
 * a comparison closes the first result before the second run. The last test also interrupts
 * statements at successive polls and checks that no partial result stays open.
 */
#include "table_fixture.h"
#include "support/esc_at_poll.h"
#include "support/table_reading.h"

#include "core/cancel.h"
#include "core/error.h"
#include "core/vars.h"
#include "tables/cursor.h"
#include "tables/literal.h"
#include "core/conv.h"
#include "tables/program_functions.h"
#include "tables/sql_executor.h"

#include <QProcess>

#include <limits>

using tables_test::TableTest;
namespace sql = tables::sql;

namespace {

// Holds the session tables and the helpers the tests share. Tests reach tables by alias through
// s(), so a statement and direct cursor calls work on the same open table.
class SqlTest : public TableTest {
protected:
    // Builds ops and names afresh before a test, after the base fixture has set up the session
    // that s() returns. The expected rows in the tests rest on these exact values.
    void SetUp() override {
        TableTest::SetUp();
        // ops: num, korr, sum, d; five rows, row 5 deleted.
        auto& o = s().create_table(path("ops"), {{"num", 'N', 6, 0}, {"korr", 'C', 8}, {"sum", 'N', 10, 2}, {"d", 'D'}},
                                   {.alias = "ops", .area = 0});
        // Rows 1 and 2 share a korr, as do 3 and 5, so grouping and DISTINCT have something to
        // merge. The Cyrillic value brings in letter case and non-Latin order.
        const char* korr[] = {"60.1", "60.1", "51", "Ромашка", "51"};
        const double sums[] = {10.5, 20.25, 5, 7, 100};
        for (int i = 0; i < 5; ++i)
            o.append({core::Value::number(i + 1), core::Value::text(QString::fromUtf8(korr[i])),
                      core::Value::number(sums[i]), core::Value::date(QDate(2024, 1, i + 1))});
        // Row 5 has the largest sum and repeats the korr of row 3, so a statement that failed to
        // hide it would show: TOP 2 by sum would start with 5, and the group 51 would count 2
        // instead of 1.
        o.go(5);
        o.delete_record();
        // names: num, name; rows for 1, 2 and 9.
        auto& n =
            s().create_table(path("names"), {{"num", 'N', 6, 0}, {"name", 'C', 8}}, {.alias = "names", .area = 0});
        // Keys 1 and 2 meet rows of ops, 9 meets none, and rows 3 and 4 of ops meet no name. Each
        // kind of outer join therefore has an unmatched row to show.
        for (int k : {1, 2, 9}) n.append({core::Value::number(k), core::Value::text(QStringLiteral("n%1").arg(k))});
    }

    // The rows of an alias as text lines "v1|v2|...", trailing blanks cut.
    std::vector<QString> rows(const QString& alias) {
        // Moves the record pointer of the alias: it walks from the top in the cursor's current
        // order and under its current filters, so a line's place in the vector is part of what a
        // test compares.
        std::vector<QString> out;
        auto& c = s().get(alias);
        for (c.go_top(); !c.eof(); c.skip()) {
            QStringList parts;
            for (int i = 0; i < c.field_count(); ++i) {
                core::Value v = c.field_value(i);
                // Null is tested before the types, so a null in a text or number column reads
                // .NULL. and stays distinct from an empty text or a 0.
                if (v.is_null())
                    parts << QStringLiteral(".NULL.");
                else if (v.is_text())
                    parts << core::rtrim(v.as_string());
                else if (v.is_numeric())
                    parts << QString::number(v.as_double());
                else if (v.kind() == core::Value::Kind::Logical)
                    parts << (v.as_bool() ? "T" : "F");
                else
                    parts << v.debug();
            }
            // An empty last field leaves its bar in place: an unmatched row of a left join reads
            // "3|".
            out.push_back(parts.join(u'|'));
        }
        // The cursor is left at its end, so a caller that cares about its position has to move it
        // again.
        return out;
    }
    // Runs without a progress callback. Errors leave as core::Error, and a test expecting one
    // catches it itself.
    sql::Outcome run(const QString& text) { return sql::run(s(), text); }

    // A text form of the alias's fields, so that two results can be compared by their structure as
    // well as by their rows.
    QString shape(const QString& alias) { return test_support::field_shape(s().get(alias)); }

    // The statement run by SQLite, then by the native scan: the same rows and
    // fields, and no more than most_calls progress calls from the scan.
    void expect_native_as_sqlite(const QString& st, int most_calls, const char* no_scan) {
        // The switch is set explicitly before each half, so the outcome does not depend on what an
        // earlier statement left. Native scans are on when the helper returns.
        sql::set_native_scans(false);
        const sql::Outcome old = run(st);
        const std::vector<QString> by_sqlite = rows(old.result_alias);
        const QString fields_by_sqlite = shape(old.result_alias);
        // Both halves write to the same alias. Closing the first result here means the rows read
        // afterwards can come only from the second run.
        s().close(old.result_alias);
        sql::set_native_scans(true);
        int calls = 0;
        // The callback only counts. A scan calls it about once a chunk, so a count above
        // most_calls is the sign that the statement took the other path although its rows agree.
        const sql::Outcome o = sql::run(s(), st, [&](qint64, qint64, const QString&) { ++calls; });
        EXPECT_EQ(rows(o.result_alias), by_sqlite);
        EXPECT_EQ(shape(o.result_alias), fields_by_sqlite);
        // The outcome's own row count has to match the rows really found by walking the result.
        EXPECT_EQ(o.rows, qint64(by_sqlite.size()));
        EXPECT_LE(calls, most_calls) << no_scan;
        s().close(o.result_alias);
    }
};

using Lines = std::vector<QString>;

// One statement per row of the table, each run against the fresh fixture data and compared line by
// line, so the order of the rows is checked too, also where the statement has no ORDER BY.
TEST_F(SqlTest, SelectsIntoCursorsWithTheirExactRows) {
    // Traced by hand: the group 60.1 sums 10.5 + 20.25 = 30.75 and shows num 1, its first row.
    // BETWEEN 6 AND 11 meets the sums 10.5 and 7, rows 1 and 4. In the outer joins a missing
    // number reads 0 and a missing text is empty, not .NULL., so ordering by name puts "3|" and
    // "4|" before "1|n1".
    struct Case {
        const char* statement;
        Lines expected;
    } cases[] = {
        {"SELECT num, korr FROM ops WHERE sum > 6 INTO CURSOR r", {"1|60.1", "2|60.1", "4|Ромашка"}},
        {"sele num FROM ops WHERE korr = '60.1' ORDER BY num DESC INTO CURSOR r", {"2", "1"}},
        // grouping with a column neither grouped nor aggregated
        {"SELECT korr, COUNT(*) AS n, SUM(sum) AS s, num FROM ops GROUP BY korr INTO CURSOR r",
         {"51|1|5|3", "60.1|2|30.75|1", "Ромашка|1|7|4"}},
        {"SELECT korr, COUNT(*) FROM ops GROUP BY 1 HAVING COUNT(*) > 1 INTO CURSOR r", {"60.1|2"}},
        {"SELECT a.num, b.name FROM ops a INNER JOIN names b ON a.num = b.num INTO CURSOR r", {"1|n1", "2|n2"}},
        {"SELECT a.num, b.name FROM ops a LEFT JOIN names b ON a.num = b.num INTO CURSOR r",
         {"1|n1", "2|n2", "3|", "4|"}},
        {"SELECT a.num, b.name FROM ops a RIGHT JOIN names b ON a.num = b.num ORDER BY b.name INTO CURSOR r",
         {"1|n1", "2|n2", "0|n9"}},
        {"SELECT a.num, b.name FROM ops a FULL JOIN names b ON a.num = b.num ORDER BY 2, 1 INTO CURSOR r",
         {"3|", "4|", "1|n1", "2|n2", "0|n9"}},
        {"SELECT a.num, b.name FROM ops a, names b WHERE a.num = b.num INTO CURSOR r", {"1|n1", "2|n2"}},
        {"SELECT korr FROM ops WHERE num < 3 UNION SELECT korr FROM ops WHERE num < 3 INTO CURSOR r", {"60.1"}},
        {"SELECT korr FROM ops WHERE num < 3 UNION ALL SELECT korr FROM ops WHERE num < 3 INTO CURSOR r",
         {"60.1", "60.1", "60.1", "60.1"}},
        {"SELECT DISTINCT korr FROM ops ORDER BY korr INTO CURSOR r", {"51", "60.1", "Ромашка"}},
        {"SELECT TOP 2 num FROM ops ORDER BY sum DESC INTO CURSOR r", {"2", "1"}},
        {"SELECT num FROM ops WHERE num IN (SELECT num FROM names) INTO CURSOR r", {"1", "2"}},
        // text IN a subquery compares as = does: letter case folded
        {"SELECT num FROM ops WHERE korr IN (SELECT 'РОМАШКА' FROM names WHERE num = 1) INTO CURSOR r", {"4"}},
        {"SELECT num FROM ops WHERE num NOT IN (1, 2) AND korr IS NOT NULL INTO CURSOR r", {"3", "4"}},
        {"SELECT num FROM ops WHERE sum BETWEEN 6 AND 11 INTO CURSOR r", {"1", "4"}},
        {"SELECT num FROM ops WHERE UPPER(korr) LIKE 'РОМ%' INTO CURSOR r", {"4"}},
        {"SELECT num FROM ops WHERE LIKE('*ашк*', korr) INTO CURSOR r", {"4"}},
        // a % in the text is no wildcard: the pattern's % still spans it
        {"SELECT num FROM ops WHERE num = 1 AND '%b%a' LIKE '%a' INTO CURSOR r", {"1"}},
        {"SELECT num FROM ops WHERE d = {^2024.01.03} INTO CURSOR r", {"3"}},
        // equality on a constant: one pass over the records, the deleted one hidden
        {"SELECT num FROM ops WHERE sum = 20.25 INTO CURSOR r", {"2"}},
        {"SELECT num FROM ops WHERE sum = 100 INTO CURSOR r", {}},
        {"SELECT num FROM ops WHERE korr = '51' AND sum = 5 INTO CURSOR r", {"3"}},
        {"SELECT num, RECNO() AS rn FROM ops WHERE korr = '51' INTO CURSOR r", {"3|3"}},
        {"SELECT num * 2 + 1 AS x, ALLTRIM(korr) + '!' AS t FROM ops WHERE num = 2 INTO CURSOR r", {"5|60.1!"}},
    };
    // The cursor r is not closed between the cases: each SELECT has to replace the one the case
    // before it left open.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        // An error is recorded as a failure of its own case, and the loop goes on, so one broken
        // statement does not hide the results of those after it.
        try {
            run(QString::fromUtf8(c.statement));
            EXPECT_EQ(rows("r"), c.expected);
        } catch (const core::Error& e) {
            ADD_FAILURE() << e.message().toStdString();
        }
    }
}

// Memo columns take no part in deciding which rows are alike: ('b', 'x') and ('b', 'z') count as
// one row, and the memo of the first is the one shown.
TEST_F(SqlTest, DistinctAndUnionLeaveMemoColumnsOut) {
    run("CREATE CURSOR m (k C(3), t M)");
    for (const char* v : {"('b', 'x')", "('a', 'y')", "('b', 'z')"})
        run(QStringLiteral("INSERT INTO m VALUES %1").arg(v));
    // The last case shows the joining from left to right: the UNION reduces its two equal rows to
    // one, then UNION ALL adds another without comparing, which gives a|y twice.
    struct Case {
        const char* statement;
        Lines expected;
    } cases[] = {
        // the first row of each k, in record order
        {"SELECT DISTINCT k, t FROM m INTO CURSOR r", {"b|x", "a|y"}},
        {"SELECT DISTINCT k, t FROM m ORDER BY k INTO CURSOR r", {"a|y", "b|x"}},
        {"SELECT k, t FROM m UNION SELECT k, t FROM m WHERE k = 'a' ORDER BY 1 INTO CURSOR r", {"a|y", "b|x"}},
        {"SELECT k, t FROM m WHERE k = 'a' UNION SELECT k, t FROM m WHERE k = 'a' UNION ALL "
         "SELECT k, t FROM m WHERE k = 'a' INTO CURSOR r",
         {"a|y", "a|y"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        try {
            run(QString::fromUtf8(c.statement));
            EXPECT_EQ(rows("r"), c.expected);
        } catch (const core::Error& e) {
            ADD_FAILURE() << e.message().toStdString();
        }
    }
}

// Checks the fields of a result rather than its rows: names, types, widths and decimals for plain
// columns, aggregates and expressions.
TEST_F(SqlTest, ResultTypesAndWidthsFollowTheSources) {
    // Two columns are called num, one from each table, so the result has to tell them apart: they
    // become NUM_A and NUM_B. The width of K comes from the values, 7 for Ромашка, not from the 8
    // of the field korr.
    auto out =
        run("SELECT a.num, a.korr, COUNT(*) AS cnt, SUM(a.sum) AS total, MAX(a.d) AS last, "
            "ALLTRIM(a.korr) AS k, a.sum / 3 AS third, a.num > 1 AS big, b.num "
            "FROM ops a LEFT JOIN names b ON a.num = b.num GROUP BY a.korr INTO CURSOR r");
    EXPECT_EQ(out.result_alias.toUpper(), "R");
    auto& c = s().get("r");
    struct Want {
        const char* name;
        char type;
        int width, decimals;
    } want[] = {{"NUM_A", 'N', 6, 0},  {"KORR", 'C', 8, 0}, {"CNT", 'N', 10, 0},
                {"TOTAL", 'N', 20, 2}, {"LAST", 'D', 8, 0}, {"K", 'C', 7, 0},
                {"THIRD", 'N', 20, 2}, {"BIG", 'L', 1, 0},  {"NUM_B", 'N', 6, 0}};
    // Fatal on a mismatch, because the loop below reads nine fields by index.
    ASSERT_EQ(c.field_count(), 9);
    for (int i = 0; i < 9; ++i) {
        SCOPED_TRACE(want[i].name);
        EXPECT_EQ(c.field_name(i), want[i].name);
        EXPECT_EQ(c.field_type(i), want[i].type);
        EXPECT_EQ(c.field_width(i), want[i].width);
        EXPECT_EQ(c.field_decimals(i), want[i].decimals);
    }
    // Without INTO the result is the cursor "Query", the selected one.
    run("SELECT num FROM ops");
    // Fatal if the cursor is missing, so the next line does not go on to ask for the selected
    // alias of a result that was never made.
    ASSERT_TRUE(s().used("Query"));
    EXPECT_EQ(s().selected()->alias().toUpper(), "QUERY");
}

// The fixture's korr values make the difference visible: '60' against '60.1' is equal over two
// characters and unequal once '60' is padded with blanks.
TEST_F(SqlTest, TextEqualityFollowsTheAnsiSetting) {
    // ANSI on pads the shorter text; off compares over the shorter length.
    s().edit_settings().ansi = true;
    run("SELECT num FROM ops WHERE korr = '60' INTO CURSOR r");
    EXPECT_TRUE(rows("r").empty());
    // The operator == counts trailing blanks: the field value is eight characters wide and equals
    // '60.1' with four blanks, while the trimmed value of four characters differs from '60.1' with
    // one.
    run("SELECT num FROM ops WHERE korr == '60.1    ' AND NOT ALLTRIM(korr) == '60.1 ' INTO CURSOR r");
    EXPECT_EQ(rows("r"), (Lines{"1", "2"}));
    s().edit_settings().ansi = false;
    // The same statement as the first one, now matching rows 1 and 2, because only the two
    // characters of '60' are compared.
    run("SELECT num FROM ops WHERE korr = '60' INTO CURSOR r");
    EXPECT_EQ(rows("r"), (Lines{"1", "2"}));
    s().edit_settings().ansi = true;
}

// A function called from the WHERE clause, as a program does to draw its progress, has to run once
// for each row that reaches it and must not disturb the table's own position.
TEST_F(SqlTest, ProgressCallRunsOncePerExaminedRowAndLeavesPointersAlone) {
    int calls = 0;
    std::vector<qint64> recnos;
    // The lambda holds references to the two locals above, so it must be unregistered before they
    // go out of scope. It is flagged as not deterministic because its calls have an effect that is
    // being counted, and it returns true so that it filters out no row.
    tables::register_function("drawstatus",
                              [&](const std::vector<core::Value>& a) {
                                  ++calls;
                                  recnos.push_back(a.at(0).as_int());
                                  return core::Value::logical(true);
                              },
                              {.deterministic = false, .result_type = 'L'});
    auto& ops = s().get("ops");
    // Parks the table on record 2, so that a scan moving the shared pointer would show in the last
    // check.
    ops.go(2);
    run("SELECT num FROM ops WHERE num > 1 AND drawstatus(RECNO(), RECCOUNT(), 'ops') INTO CURSOR r");
    tables::unregister_function("drawstatus");
    EXPECT_EQ(rows("r"), (Lines{"2", "3", "4"}));
    EXPECT_EQ(calls, 3);  // the rows meeting the restriction before it, deleted row 5 not examined
    // The record numbers passed by RECNO() show that the rows are visited in record order and that
    // row 1, stopped by num > 1, never reaches the function.
    EXPECT_EQ(recnos, (std::vector<qint64>{2, 3, 4}));
    EXPECT_EQ(ops.recno(), 2);
}

// The keys 1 and 2 have a partner and are written. Rows 3 and 4 have none and keep their korr, and
// the name with key 9 changes nothing, so the count is 2.
TEST_F(SqlTest, UpdateFromJoinedOnNumWritesTheTarget) {
    auto out = run("UPDATE ops SET korr = b.name FROM ops, names b WHERE ops.num = b.num");
    EXPECT_EQ(out.rows, 2);
    run("SELECT num, korr FROM ops INTO CURSOR r");
    EXPECT_EQ(rows("r"), (Lines{"1|n1", "2|n2", "3|51", "4|Ромашка"}));
}

// An UPDATE has to leave the table's side structures in step with its records: the memo texts in
// the first half, the index keys in the second.
TEST_F(SqlTest, UpdateKeepsOrdersAndMemosOfTheTarget) {
    // Several rows with a memo: written in place.
    run("CREATE CURSOR m (k N(3), t M)");
    for (int k = 1; k <= 4; ++k) run(QStringLiteral("INSERT INTO m VALUES (%1, 'старый')").arg(k));
    // The condition leaves out the second of four rows, so the changed rows are not adjacent, and
    // the row between them must keep its old memo.
    EXPECT_EQ(run("UPDATE m SET t = 'новый текст' WHERE k <> 2").rows, 3);
    run("SELECT k, t FROM m INTO CURSOR r");
    EXPECT_EQ(rows("r"), (Lines{"1|новый текст", "2|старый", "3|новый текст", "4|новый текст"}));
    // An alias with an order: its keys follow the change.
    auto& ops = s().get("ops");
    // The index exists before the UPDATE, so the seeks below find the new keys only if the
    // statement maintained it.
    ops.index_on("korr", "korr");
    ops.set_order("korr");
    run("UPDATE ops SET korr = 'zz' WHERE num < 4");
    EXPECT_TRUE(ops.seek(core::Value::text("zz")));
    // Records 1, 2 and 3 now share the key zz, and the seek stops at the first of them.
    EXPECT_EQ(ops.recno(), 1);
    // Record 3 had this key and lost it. Record 5 still holds 51 but is deleted, so the seek must
    // not land there either.
    EXPECT_FALSE(ops.seek(core::Value::text("51")));
}

// Covers a memo column, SELECT * and a text expression, each beside plain fields.
TEST_F(SqlTest, PlainFieldsBesideAMemoOrATextExpressionKeepTheirValues) {
    // Fields beside a column whose width needs the rows: the values, not the
    // record numbers.
    run("CREATE CURSOR m (k N(3), c C(4), d D, t M)");
    // The values 50 and 70 are far from the record numbers 1 and 2, so a mix-up of the two cannot
    // pass unnoticed.
    run("INSERT INTO m VALUES (50, 'x', {^2024.3.1}, 'a')");
    run("INSERT INTO m VALUES (70, 'y', {^2024.3.2}, 'b')");
    run("SELECT k, c, t FROM m INTO CURSOR r");
    EXPECT_EQ(rows("r"), (Lines{"50|x|a", "70|y|b"}));
    // Descending order puts record 2 first, so each row must fetch its fields and its memo by the
    // right record and not by its place in the result.
    run("SELECT * FROM m ORDER BY k DESC INTO CURSOR r");
    EXPECT_EQ(rows("r"), (Lines{"70|y|2024-03-02|b", "50|x|2024-03-01|a"}));
    run("SELECT k, ALLTRIM(c) + '!' AS e FROM m INTO CURSOR r");
    EXPECT_EQ(rows("r"), (Lines{"50|x!", "70|y!"}));
}

// With table buffering on, statements have to read the pending changes of the same session, and a
// revert has to take back an update, a deletion and an insertion together.
TEST_F(SqlTest, BufferedChangesAreSeenAndUndoneByRevert) {
    auto& ops = s().get("ops");
    // Has to come before the changes: the revert at the end takes back what was made under
    // buffering. The deletion of row 5 in the fixture came earlier and stays.
    ops.set_buffering(tables::buffering::table);
    run("UPDATE ops SET sum = 0 WHERE num = 1");
    run("SELECT sum FROM ops WHERE num = 1 INTO CURSOR r");
    EXPECT_EQ(rows("r"), (Lines{"0"}));
    run("DELETE FROM ops WHERE num = 2");
    // Names two of the four fields; the row counts as present for the next SELECT although it is
    // still only in the buffer.
    run("INSERT INTO ops (num, korr) VALUES (7, 'new')");
    run("SELECT num FROM ops INTO CURSOR r");
    EXPECT_EQ(rows("r"), (Lines{"1", "3", "4", "7"}));
    // Row 1 has its 10.5 again, row 2 is back and row 7 is gone.
    ops.table_revert();
    run("SELECT num, sum FROM ops INTO CURSOR r");
    EXPECT_EQ(rows("r"), (Lines{"1|10.5", "2|20.25", "3|5", "4|7"}));
}

// Takes one cursor through creation, both forms of INSERT, a change of its columns and a selection
// into an array, each step working on what the one before it left.
TEST_F(SqlTest, CreateInsertAlterAndIntoArray) {
    run("CREATE CURSOR t (a C(5), b N(8,2) NULL, c D)");
    run("INSERT INTO t VALUES ('x', 1.5, {^2024.2.1})");
    // The source field is eight wide and the target five, so the value arrives as 51 with three
    // blanks, as the array shows at the end.
    run("INSERT INTO t (a) SELECT korr FROM ops WHERE num = 3");
    // One statement adds a column and drops another, so three columns stay three, and the values
    // of a and b must survive the change.
    run("ALTER TABLE t ADD COLUMN e L DROP COLUMN c");
    EXPECT_EQ(s().get("t").field_count(), 3);
    run("SELECT a, b FROM t INTO ARRAY arr");
    auto arr = core::vars().get("arr").as_array();
    // Fatal when the variable is no array, because the lines below use the pointer.
    ASSERT_TRUE(arr);
    EXPECT_EQ(arr->rows(), 2);
    // Elements are counted from 1, row first and then column. Text keeps the full field width: x
    // and four blanks make five.
    EXPECT_EQ(arr->at(1, 1).as_string(), "x    ");
    EXPECT_DOUBLE_EQ(arr->at(1, 2).as_double(), 1.5);
    EXPECT_EQ(arr->at(2, 1).as_string(), "51   ");
}

// ORDER BY sum stores the rows as 3, 4, 1, 2 (sums 5, 7, 10.5, 20.25), so a walk giving 1, 2, 3, 4
// proves that the new index is followed. No set_order is called: index_on makes the order current.
TEST_F(SqlTest, IntoCursorThenIndexOnNum) {
    run("SELECT num, korr FROM ops ORDER BY sum INTO CURSOR r READWRITE");
    auto& r = s().get("r");
    r.index_on("num", "num");
    std::vector<int> order;
    for (r.go_top(); !r.eof(); r.skip()) order.push_back(int(r.value("num").as_double()));
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
}

// Reads the written file back with a separate program, so an error that the engine's own reader
// and writer share would still show. It needs Python with the dbfread module on the machine.
TEST_F(SqlTest, IntoTableIsReadByAnIndependentReader) {
    const QString file = path("res.dbf");
    run(QStringLiteral("SELECT num, korr, sum FROM ops WHERE num > 2 INTO TABLE %1").arg(file));
    // The table took its alias from the file name. It is closed first, so that the other process
    // reads a finished file.
    s().close("res");
    QProcess p;
    // The reader is told the code page cp1251, so Ромашка comes out right only if the file holds
    // its text in that encoding.
    p.start("/usr/bin/python3", {"-c",
                                 "import sys, dbfread\n"
                                 "for r in dbfread.DBF(sys.argv[1], encoding='cp1251'):\n"
                                 "    print(int(r['NUM']), r['KORR'].strip(), r['SUM'])\n",
                                 file});
    // Waits at most 30 seconds, and stops the test when the process cannot be run, since its exit
    // code and output would then mean nothing.
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8("3 51 5.0\n4 Ромашка 7.0\n"));
}

// Each failure must carry the number of its kind, and also the whole statement text, so that a
// message can show what was being run.
TEST_F(SqlTest, BadStatementsFailWithTheirKindAndText) {
    struct Case {
        const char* statement;
        int number;
    } cases[] = {
        {"SELECT num FROM ops WHERE", core::err::syntax},
        {"SELECT num FRM ops", core::err::syntax},
        {"SELECT num FROM nosuch", core::err::alias_not_found},
        {"SELECT nosuch FROM ops", core::err::field_not_found},
        {"SELECT x.num FROM ops a", core::err::alias_not_found},
        {"UPDATE ops SET nosuch = 1", core::err::field_not_found},
        {"SELECT num FROM ops WHERE korr = 1", core::err::type_mismatch},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        try {
            run(QString::fromUtf8(c.statement));
            // Reached only when the statement threw nothing, which counts as a failure here.
            ADD_FAILURE() << "no error";
        } catch (const core::Error& e) {
            EXPECT_EQ(e.number(), c.number) << e.message().toStdString();
            EXPECT_EQ(e.statement(), QString::fromUtf8(c.statement));
        }
    }
}

// The selections and groupings the engine answers by its own scan give the
// rows, their order and the fields SQLite gives.
TEST_F(SqlTest, TheEnginesOwnScanGivesWhatSqliteGives) {
    // Big enough for groups of several hundred rows, with each field repeating in its own rhythm
    // so that names, nulls and amounts meet in many combinations.
    auto& t = s().create_table(
        path("big"),
        {{"num", 'N', 6, 0}, {"name", 'C', 6}, {"amount", 'N', 9, 2}, {"ok", 'L'}, {"d", 'D'}, {"txt", 'C', 10}},
        {.alias = "big", .area = 0});
    // ё and Ё sort after я and Я by their characters, before them by their bytes.
    const char* names[] = {"б", "а", "Б", "", "а ", "аб", "я", "ё", "Ё"};
    // Numbers as VAL reads them out of text, and texts it reads as none.
    const char* texts[] = {" 12.5", "-3", "abc", "1,5", "7.", "", "+4.125x", "0.0005", "-.25", "1e3"};
    // The amounts run from -3 to 12 in steps of 1.25, with each eleventh null: for i = 5 the value
    // is 5 * 1.25 - 3 = 3.25, the one the first statement looks for. Names repeat after 9 rows,
    // amounts after 13.
    for (int i = 1; i <= 3000; ++i)
        t.append({core::Value::number(i), core::Value::text(QString::fromUtf8(names[i % 9])),
                  i % 11 == 0 ? core::Value() : core::Value::number((i % 13) * 1.25 - 3),
                  core::Value::logical(i % 3 == 0), core::Value::date(QDate(2024, 1, 1 + i % 28)),
                  core::Value::text(QString::fromUtf8(texts[i % 10]))});
    // Record 5 holds the amount 3.25 and would be the first row of the first statement if its
    // deletion were overlooked.
    for (int r : {5, 700, 2999}) {
        t.go(r);
        t.delete_record();
    }
    // Built apart from the list because the file's path is known only at run time. Its result has
    // an alias of its own, so the loop uses the alias the outcome gives.
    const QString into_table = QStringLiteral("SELECT * FROM big WHERE ok INTO TABLE ") + path("rt");
    const QStringList statements = {
        "SELECT * FROM big WHERE amount = 3.25 INTO CURSOR r",
        "SELECT * FROM big WHERE amount > -1.75 AND NOT ok OR num < 10 INTO CURSOR r",
        "SELECT name, num FROM big WHERE .T. INTO CURSOR r",
        into_table,
        "SELECT num AS num, COUNT(*) AS dups, name, SUM(amount) AS amount FROM big GROUP BY name INTO CURSOR r",
        "SELECT name, COUNT(*) AS n, SUM(amount) AS s, d FROM big WHERE amount <> 0 GROUP BY 1 INTO CURSOR r",
        "SELECT RECNO() AS rn, name, SUM(num) AS s FROM big WHERE ok GROUP BY name INTO CURSOR r",
        "SELECT name, COUNT(*) AS n, SUM(amount) AS s FROM big WHERE UPPER(name) LIKE '%А%' OR d > {^2024.1.20} "
        "GROUP BY name INTO CURSOR r",
        "SELECT RECNO() AS num, COUNT(*) AS dups, name, SUM(VAL(txt)) AS summa FROM big GROUP BY name INTO CURSOR r",
        "SELECT name, SUM(VAL(txt)) AS a, SUM(amount) AS b, COUNT(*) AS n FROM big WHERE ok GROUP BY name, txt "
        "INTO CURSOR r",
    };
    // Written out instead of using the helper, because here the values passed to the progress
    // callback are checked, not just how often it is called.
    for (const QString& st : statements) {
        SCOPED_TRACE(st.toStdString());
        sql::set_native_scans(false);
        const QString alias = run(st).result_alias;
        const Lines by_sqlite = rows(alias);
        const QString fields_by_sqlite = shape(alias);
        // Needed before the second run: for INTO TABLE both runs write to the same file.
        s().close(alias);
        sql::set_native_scans(true);
        // Filled by the callback with the last position and the total it was told. Both must end
        // at 3000, the physical records, the three deleted ones included.
        qint64 last = 0, total = 0;
        const sql::Outcome o = sql::run(s(), st, [&](qint64 recno, qint64 count, const QString&) {
            last = recno;
            total = count;
        });
        EXPECT_EQ(rows(o.result_alias), by_sqlite);
        EXPECT_EQ(shape(o.result_alias), fields_by_sqlite);
        // Two empty results would agree as well, so each statement is required to find something.
        EXPECT_FALSE(by_sqlite.empty());
        EXPECT_EQ(total, 3000) << "the scan reports its progress";
        EXPECT_EQ(last, 3000);
        s().close(o.result_alias);
    }
}

}  // namespace

namespace {

// Conditions the selections write, over every field type, null values,
// empty dates, deleted rows and Cyrillic case: the engine's scan keeps the
// rows, their order and the fields (memo texts too) that SQLite keeps, and
// reports its progress by chunks, not by row.
TEST_F(SqlTest, ConditionsTheScanEvaluatesKeepWhatSqliteKeeps) {
    // One field for each type the conditions touch. Only nn and amount are declared to accept
    // nulls, and the rows below put nulls in those two.
    auto& t = s().create_table(path("mix"),
                               {{"num", 'N', 7, 0},
                                {"name", 'C', 24},
                                {"nn", 'C', 10, 0, true},
                                {"amount", 'N', 10, 2, true},
                                {"f", 'F', 12, 3},
                                {"i", 'I'},
                                {"b", 'B', 8, 3},
                                {"y", 'Y'},
                                {"d", 'D'},
                                {"tt", 'T'},
                                {"ok", 'L'},
                                {"note", 'M'}},
                               {.alias = "mix", .area = 0});
    // The names vary in letter case, hold ё, and include an empty one. The last begins with the
    // micro sign, whose Unicode capital is the Greek letter mu, so UPPER turns it into a letter of
    // another alphabet.
    const char* names[] = {"ООО Ромашка",  "ооо ромашка", "ЗАО Берёзка", "",      "ип Ёлкин",
                           "Romashka ltd", "ромашка",     "ООО",         "µ-метр"};
    // The fractions are chosen for the conditions: b is 2 / 3 when i % 8 is 2, which ROUND(b, 3) =
    // 0.667 must find, and amount is 0.75 when i % 13 is 3, which the pattern on '.75' must find.
    for (int i = 1; i <= 2500; ++i) {
        // Each ninth date is empty. The others stay within days 1 to 28, and 10 January, the day
        // the conditions compare with, comes when i % 28 is 9, as for i = 37.
        const core::Value date = i % 9 == 0 ? core::Value::empty_date() : core::Value::date(QDate(2024, 1, 1 + i % 28));
        const core::Value stamp = i % 10 == 0
                                      ? core::Value::empty_datetime()
                                      : core::Value::datetime(QDateTime(QDate(2024, 2, 1 + i % 5), QTime(i % 24, 0)));
        t.append({core::Value::number(i), core::Value::text(QString::fromUtf8(names[i % 9])),
                  i % 4 == 0 ? core::Value() : core::Value::text(QStringLiteral("x%1").arg(i % 5)),
                  i % 11 == 0 ? core::Value() : core::Value::number((i % 13) * 1.25 - 3),
                  core::Value::number(i % 17 * 0.5), core::Value::number(i % 6), core::Value::number(i % 8 / 3.0),
                  core::Value::number(i % 5 * 1.5), date, stamp, core::Value::logical(i % 3 == 0),
                  core::Value::text(i % 6 == 0 ? QString() : QString::fromUtf8("заметка %1").arg(i))});
    }
    // These rows matter to the conditions on name: record 3 has an empty one, record 700 has ООО
    // and record 2499 has ромашка, so showing or hiding deleted rows changes what is kept.
    for (int r : {3, 700, 2499}) {
        t.go(r);
        t.delete_record();
    }
    // Dates enter a statement as text, so the value is written by the engine's own literal
    // function.
    const QString day = tables::literal(core::Value::date(QDate(2024, 1, 10)));
    // Each is placed alone in a WHERE clause. RECNO() > 2400, for example, keeps 100 rows, or 99
    // when the deleted record 2499 is hidden.
    const QStringList conditions = {
        QString::fromUtf8("name LIKE '%Ромашка%'"),
        QString::fromUtf8("UPPER(name) LIKE '%РОМАШКА%'"),
        QString::fromUtf8("UPPER(name) LIKE '%ЁЛКИН%' OR UPPER(name) LIKE '%БЕРЁЗКА%'"),
        QString::fromUtf8("!(name LIKE '%ромашка%')"),
        QString::fromUtf8("name LIKE '%ООО %'"),
        QString::fromUtf8("UPPER(name) LIKE '%-МЕТР%'"),
        QString::fromUtf8("UPPER(name) LIKE '%Μ-%'"),
        "nn LIKE '%1%'",
        QString::fromUtf8("name = 'ООО'"),
        QString::fromUtf8("name == 'ромашка'"),
        QString::fromUtf8("name > 'З'"),
        "EMPTY(name)",
        "nn = 'x1'",
        "nn IS NULL",
        "NOT nn IS NULL AND amount > 2",
        "amount <> 3.25",
        "ALLTRIM(STR(amount, 20, 2)) LIKE '%.75%'",
        "ROUND(b, 3) = 0.667",
        "f >= 4 AND i < 3",
        "y = 3",
        "ALLTRIM(DTOC(d)) == " + tables::literal(core::dtoc(core::Value::date(QDate(2024, 1, 10)))),
        "d < " + day,
        "EMPTY(d)",
        "tt > " + tables::literal(core::Value::datetime(QDateTime(QDate(2024, 2, 3), QTime(12, 0)))),
        "DTOC(d) LIKE '%01%' AND ok",
        "RECNO() > 2400",
    };
    // Runs the whole list under both settings, since the scan and SQLite each have to follow the
    // setting on deleted rows.
    for (bool hide_deleted : {true, false}) {
        s().edit_settings().deleted = hide_deleted;
        // The edited setting is applied before the statements run, so that both paths work under
        // the same value.
        s().apply();
        for (const QString& c : conditions) {
            const QString st = QStringLiteral("SELECT * FROM mix WHERE ") + c + QStringLiteral(" INTO CURSOR r");
            SCOPED_TRACE(st.toStdString() + (hide_deleted ? " (deleted hidden)" : ""));
            // At most three calls for 2500 records: a report for each row or each kept row would
            // go far past that.
            expect_native_as_sqlite(st, 3, "progress by chunks: the scan did not run");
        }
    }
}

}  // namespace

namespace {

// Records wide enough that the scan takes them in many chunks: the rows the
// workers keep (with their memo texts, null and empty memos, and every byte a
// memo may hold) and groups met in several chunks reach the result as SQLite
// gives them, in its order.
TEST_F(SqlTest, ScansOverManyChunksGiveWhatSqliteGives) {
    // Five narrow fields, two of them memos; the last one accepts nulls. The wide columns added
    // next bring the record to over 4 kB.
    tables::FieldList fields = {
        {"num", 'N', 7, 0}, {"party", 'C', 40}, {"amount", 'C', 12}, {"note", 'M'}, {"extra", 'M', 4, 0, true}};
    // Sixteen fields of 254 bytes are 4064 bytes a record, so 6000 records take about 24 MB and
    // the scan has to divide them.
    for (int k = 0; k < 16; ++k) fields.push_back({QStringLiteral("wide%1").arg(k), 'C', 254});
    auto& t = s().create_table(path("wide"), fields, {.alias = "wide", .area = 0});
    QByteArray every_byte;
    // Starts at 1, so the text holds the 255 byte values other than zero, control characters
    // included.
    for (int b = 1; b < 256; ++b) every_byte.append(char(b));
    // Keys alike in more than their first 16 bytes, and keys a tab (below a
    // blank) ends, sort as SQLite sorts them with their blanks.
    const char* forms[] = {"ООО", "АО", "ИП", "Общество с огранич."};
    // The number in party is i * 7919 % 2100, and 7919 shares no factor with 2100, so it runs
    // through 2100 values before it repeats. The forms repeat with it, as 2100 is a multiple of
    // 28. Records 1, 2101 and 4201 thus share a key, and a group is put together from distant
    // chunks.
    for (int i = 1; i <= 6000; ++i) {
        QString party = QString::fromUtf8("%1 «%2-%3»")
                            .arg(QString::fromUtf8(forms[i % 4]),
                                 i % 7 == 0 ? QString::fromUtf8("Ромашка") : QString::fromUtf8("Вектор"))
                            .arg(i * 7919 % 2100);
        // A zero byte in a key, in rows none of the selections keep: SQLite
        // reads it as a blank, and so does the grouping.
        if (i % 1000 == 2 && i % 7 != 0) party += QChar(0);
        if (i % 500 == 7) party += QChar(u'\t');
        // The memo is empty in each fifth row and holds every_byte where i is a multiple of 611
        // but not of 5: eight rows, from 611 to 5499. The test for 5 comes first, so record 3055
        // is empty.
        std::vector<core::Value> v = {core::Value::number(i), core::Value::text(party),
                                      core::Value::text(QString::number((i % 97) * 1.25, 'f', 2)),
                                      i % 5 == 0     ? core::Value::text(QString())
                                      : i % 611 == 0 ? core::Value::binary(every_byte, 'M')
                                                     : core::Value::text(QString::fromUtf8("строка %1 Ёж").arg(i)),
                                      i % 3 == 0 ? core::Value() : core::Value::text(QStringLiteral("x%1").arg(i % 4))};
        for (int k = 0; k < 16; ++k) v.push_back(core::Value::text(QStringLiteral("w%1").arg(i + k)));
        t.append(v);
    }
    // Each would be kept by one of the first two statements: 14 and 5999 are multiples of 7 and
    // hold Ромашка, and 3000 has the form ООО.
    for (int r : {14, 3000, 5999}) {
        t.go(r);
        t.delete_record();
    }
    // Whole rows, chosen columns, an empty result and groupings. The two keys party and amount are
    // grouped in both orders, because the result's order follows the order in which they are
    // named.
    const QStringList statements = {
        QString::fromUtf8("SELECT * FROM wide WHERE UPPER(party) LIKE '%РОМАШКА%' INTO CURSOR r"),
        QString::fromUtf8("SELECT num, note, party FROM wide WHERE num > 100 AND UPPER(party) LIKE '%ООО%' "
                          "INTO CURSOR r"),
        "SELECT * FROM wide WHERE num < 0 INTO CURSOR r",
        // Memo conditions over memos of every byte, null and empty ones.
        QString::fromUtf8("SELECT num, note FROM wide WHERE UPPER(note) LIKE '%Ж%' INTO CURSOR r"),
        "SELECT * FROM wide WHERE (note LIKE '%~%' OR extra = 'x1' OR UPPER(extra) LIKE '%X2%') AND "
        "MOD(num, 1000) <> 2 INTO CURSOR r",
        // More rows than may wait for the file at once: workers then wait for the writer.
        "SELECT * FROM wide WHERE MOD(num, 1000) <> 2 INTO CURSOR r",
        "SELECT RECNO() AS num, COUNT(*) AS dups, party, SUM(VAL(amount)) AS summa FROM wide GROUP BY party "
        "INTO CURSOR r",
        QString::fromUtf8("SELECT party, COUNT(*) AS n, wide3 FROM wide WHERE UPPER(party) LIKE '%ВЕКТОР%' "
                          "GROUP BY party INTO CURSOR r"),
        // Two keys: the second field lies past the first one's blanks.
        "SELECT RECNO() AS num, amount, party, COUNT(*) AS dups, SUM(VAL(amount)) AS summa FROM wide "
        "GROUP BY party, amount INTO CURSOR r",
        "SELECT party, amount, COUNT(*) AS dups FROM wide GROUP BY amount, party INTO CURSOR r",
    };
    for (const QString& st : statements) {
        SCOPED_TRACE(st.toStdString());
        // SQLite reports every thousand steps; the scan once a chunk (6 chunks).
        expect_native_as_sqlite(st, 6, "the native scan did not run");
    }
}

}  // namespace

namespace {

// A selection word by word is one SELECT a word joined by UNION: the scan
// keeps the rows any word keeps, drops rows alike in every field (memo texts
// aside, as SQLite groups them) and gives them in SQLite's order, with the
// same fields. Memo conditions run on the scan too.
TEST_F(SqlTest, UnionsAndMemoConditionsOnTheScanKeepWhatSqliteKeeps) {
    // Two date fields and two further fields accept nulls besides the amount, and there are two
    // memos, one of which may be null.
    auto& t = s().create_table(path("words"),
                               {{"num", 'N', 7, 0},
                                {"name", 'C', 20},
                                {"nn", 'C', 6, 0, true},
                                {"amount", 'N', 10, 2, true},
                                {"i", 'I'},
                                {"y", 'Y'},
                                {"d", 'D'},
                                {"tt", 'T'},
                                {"ok", 'L'},
                                {"note", 'M'},
                                {"extra", 'M', 4, 0, true},
                                {"nd", 'D', 8, 0, true},
                                {"nt", 'T', 8, 0, true}},
                               {.alias = "words", .area = 0});
    const char* names[] = {"ООО Ромашка", "ооо ромашка", "ЗАО Берёзка", "", "ип Ёлкин", "Ромашка и Берёзка"};
    const char* notes[] = {"", "заметка о Ромашке", "ЁЛКИ и палки", "оплата по счёту 15", "Berry"};
    // Makes rows that a UNION must merge: k, not i, decides the field values, so record 50 takes
    // those of 49 and record 70 those of 69.
    for (int i = 1; i <= 3000; ++i) {
        // Every 50th row repeats the one before it in every field, num too;
        // every 70th repeats it but for its memo.
        const int k = i % 50 == 0 || i % 70 == 0 ? i - 1 : i;
        // The choice of the text moves on by one in each 70th row while the digit stays: record 69
        // has Berry0 and record 70 just 0. The two differ by memo alone and still count as one
        // row.
        const QString note = QString::fromUtf8(notes[(i % 70 == 0 ? k + 1 : k) % 5]) + QString::number(k % 3);
        // Everything here is computed from k, so a repeated row is equal down to its nulls and
        // empty dates. Using i in one field would make the twins differ and leave nothing to
        // merge.
        t.append({core::Value::number(k), core::Value::text(QString::fromUtf8(names[k % 6])),
                  k % 4 == 0 ? core::Value() : core::Value::text(QStringLiteral("x%1").arg(k % 5)),
                  k % 11 == 0 ? core::Value() : core::Value::number((k % 13) * 1.25 - 3), core::Value::number(k % 6),
                  core::Value::number(k % 5 * 1.5),
                  k % 9 == 0 ? core::Value::empty_date() : core::Value::date(QDate(2024, 1, 1 + k % 28)),
                  core::Value::datetime(QDateTime(QDate(2024, 2, 1 + k % 5), QTime(k % 24, 0))),
                  core::Value::logical(k % 3 == 0), k % 7 == 0 ? core::Value::text(QString()) : core::Value::text(note),
                  k % 3 == 0 ? core::Value() : core::Value::text(QStringLiteral("e%1").arg(k % 4)),
                  // Null dates: SQL reads them as empty ones.
                  k % 6 == 0   ? core::Value::null('D')
                  : k % 5 == 0 ? core::Value::empty_date()
                               : core::Value::date(QDate(2023, 1 + k % 12, 1)),
                  k % 8 == 0 ? core::Value::null('T')
                             : core::Value::datetime(QDateTime(QDate(2023, 5, 1), QTime(k % 3, 0)))});
    }
    // Two of these have a twin: 700 repeats 699 but for the memo, and 3000 repeats 2999. With
    // deleted rows hidden the twin must still appear, and with them shown the pair must give one
    // row.
    for (int r : {2, 700, 2999}) {
        t.go(r);
        t.delete_record();
    }
    // Texts, dates and null numbers first: SQLite's order is theirs.
    auto& b =
        s().create_table(path("byname"), {{"name", 'C', 12}, {"d", 'D'}, {"amount", 'N', 8, 2, true}, {"note", 'M'}},
                         {.alias = "byname", .area = 0});
    // Accents, ё, an empty name and a Latin first letter make the order of the texts depend on how
    // letters are compared.
    const char* firsts[] = {"Ёлка", "елка", "Яблоко", "ábc", "", "Ель", "Z-ель"};
    // Names and dates also tie, so later columns decide: rows 35 and 70 share a name and an empty
    // date, with amounts 3.5 and 2.5. The amounts include negative values, and each fourth is
    // null.
    for (int i = 1; i <= 600; ++i)
        b.append({core::Value::text(QString::fromUtf8(firsts[i % 7])),
                  i % 5 == 0 ? core::Value::empty_date() : core::Value::date(QDate(2023, 1 + i % 12, 1 + i % 3)),
                  i % 4 == 0 ? core::Value() : core::Value::number(i % 9 - 4.5),
                  core::Value::text(QStringLiteral("n%1").arg(i % 2))});
    // Rows alike but for their memo, the later one met first; and a table of
    // memo fields alone, whose rows the SQL path keeps every one.
    auto& m = s().create_table(path("memos"), {{"name", 'C', 4}, {"note", 'M'}}, {.alias = "memos", .area = 0});
    // All four have the name x, so they are one row to a UNION. The condition on 'two' meets
    // record 2 first while the one on the name starts with record 1, and the memo kept has to be
    // the one SQLite keeps.
    for (const char* n : {"one", "two", "two", "one"}) m.append({core::Value::text("x"), core::Value::text(n)});
    auto& only = s().create_table(path("onlymemo"), {{"note", 'M'}}, {.alias = "onlymemo", .area = 0});
    // Record 3, ab, meets both conditions used on this table below, and records 1 and 4 are equal.
    for (const char* n : {"a", "b", "ab", "a"}) only.append({core::Value::text(n)});
    // Joins one SELECT for each condition: "ok" and "num < 10" become SELECT * FROM words WHERE ok
    // UNION SELECT * FROM words WHERE num < 10, followed by a single INTO CURSOR r for the whole.
    auto words = [](std::initializer_list<const char*> conditions, const char* table = "words") {
        QStringList parts;
        // The condition is appended after arg() has filled in the table name. Placed inside the
        // template, a pattern such as '%1%' would be taken for a placeholder.
        for (const char* c : conditions)
            parts << QStringLiteral("SELECT * FROM %1 WHERE ").arg(QLatin1String(table)) + QString::fromUtf8(c);
        return parts.join(QStringLiteral(" UNION ")) + QStringLiteral(" INTO CURSOR r");
    };
    // Includes overlapping conditions, a union that finds nothing (num < 0, num < -1) and single
    // selections whose conditions read memo texts.
    const QStringList statements = {
        // Words that overlap: rows both keep come once.
        words({"UPPER(name) LIKE '%РОМАШКА%'", "UPPER(name) LIKE '%БЕРЁЗКА%'"}),
        words({"UPPER(name) LIKE '%ООО%'", "UPPER(name) LIKE '%РОМ%'", "UPPER(name) LIKE '%ЁЛК%'"}),
        words({"nn = 'x1'", "amount > 2", "nn IS NULL"}),
        words({"EMPTY(d)", "ok", "num < 10"}),
        words({"UPPER(note) LIKE '%РОМАШК%'", "UPPER(note) LIKE '%ЁЛКИ%'"}),
        words({"num < 0", "num < -1"}),
        words({"UPPER(name) LIKE '%ЕЛ%'", "amount > 0", "EMPTY(d)"}, "byname"),
        words({"UPPER(note) LIKE '%1%'", "name = 'Я'"}, "byname"),
        words({"note LIKE '%two%'", "name = 'x'"}, "memos"),
        // Memo conditions of a single SELECT.
        QString::fromUtf8("SELECT * FROM words WHERE UPPER(note) LIKE '%РОМАШКЕ%' INTO CURSOR r"),
        QString::fromUtf8("SELECT * FROM words WHERE note LIKE '%счёту 1%' OR extra = 'e1' INTO CURSOR r"),
        QString::fromUtf8("SELECT * FROM words WHERE EMPTY(note) AND ok INTO CURSOR r"),
        QString::fromUtf8("SELECT * FROM words WHERE 'ЁЛКИ' $ UPPER(note) INTO CURSOR r"),
        QString::fromUtf8("SELECT num, note FROM words WHERE extra IS NULL AND note = 'Berry' INTO CURSOR r"),
        QString::fromUtf8("SELECT * FROM words WHERE ALLTRIM(note) == 'Berry1' INTO CURSOR r"),
    };
    for (bool hide_deleted : {true, false}) {
        s().edit_settings().deleted = hide_deleted;
        s().apply();
        for (const QString& st : statements) {
            SCOPED_TRACE(st.toStdString() + (hide_deleted ? " (deleted hidden)" : ""));
            // At most two progress calls, for a union too: its SELECTs are not allowed a report
            // each on top of that.
            expect_native_as_sqlite(st, 2, "progress by chunks: the scan did not run");
        }
        // What the scan leaves to SQLite: functions of null dates, and a
        // table of memo fields alone.
        for (const QString& st : {words({"EMPTY(nd)", "ok"}), words({"EMPTY(nt) OR YEAR(nd) = 2023", "num < 100"}),
                                  words({"note LIKE '%a%'", "note LIKE '%b%'"}, "onlymemo")}) {
            SCOPED_TRACE(st.toStdString() + (hide_deleted ? " (deleted hidden)" : ""));
            // The limit is the largest int, so any number of progress calls is accepted here and
            // only rows, fields and the row count are compared.
            expect_native_as_sqlite(st, std::numeric_limits<int>::max(), "");
        }
    }
    // Into a table, the rows as images (no memo field); the deleted row 5 hidden.
    s().edit_settings().deleted = true;
    s().apply();
    // The three parts find row 3, then rows 1, 2 and 4, then row 3 again. The union gives it once,
    // and the rows come out by num.
    const QString into_table = QStringLiteral(
                                   "SELECT * FROM ops WHERE korr = '51' UNION SELECT * FROM ops WHERE sum > 6 "
                                   "UNION SELECT * FROM ops WHERE num = 3 INTO TABLE ") +
                               path("united");
    sql::set_native_scans(false);
    const Lines by_sqlite = rows(run(into_table).result_alias);
    // Closes the table so that the second run can write the same file anew.
    s().close(QStringLiteral("united"));
    sql::set_native_scans(true);
    int calls = 0;
    const sql::Outcome o = sql::run(s(), into_table, [&](qint64, qint64, const QString&) { ++calls; });
    EXPECT_EQ(rows(o.result_alias), by_sqlite);
    // The rows are also stated outright, so an error common to both paths would not pass as
    // agreement.
    EXPECT_EQ(by_sqlite, (Lines{"1|60.1|10.5|2024-01-01", "2|60.1|20.25|2024-01-02", "3|51|5|2024-01-03",
                                "4|Ромашка|7|2024-01-04"}));
    EXPECT_LE(calls, 1);
    s().close(o.result_alias);
    // Esc while the scan runs: the statement stops and leaves no result table.
    core::EscInterrupts esc;
    // The handler agrees to every request to cancel, so a requested stop is carried through
    // without a question to a user.
    core::set_cancel_handler([] { return true; });
    for (const QString& st : {words({"UPPER(name) LIKE '%РОМАШКА%'", "ok"}),
                              QString::fromUtf8("SELECT * FROM words WHERE UPPER(note) LIKE '%ЁЛКИ%' INTO CURSOR r")}) {
        SCOPED_TRACE(st.toStdString());
        // The request is made from the progress callback, so it arrives while the statement is at
        // work and not before it starts. The stop surfaces as core::Abandon.
        EXPECT_THROW(sql::run(s(), st, [](qint64, qint64, const QString&) { core::request_cancel(); }), core::Abandon);
        EXPECT_FALSE(s().used(QStringLiteral("r")));
    }
    // Both the handler and the pending request are cleared, or the statements below could be
    // stopped before they give a result.
    core::set_cancel_handler({});
    core::clear_cancel();
    // Esc at each poll in turn (the scan, the sort, the rows and memo texts
    // written) stops the selection with no result left; past the last poll
    // it gives the whole result.
    const QString united = words({"UPPER(name) LIKE '%РОМАШКА%'", "ok", "UPPER(note) LIKE '%ЁЛКИ%'"});
    // The whole result comes from SQLite, as the measure for the run of the scan that is finally
    // left to finish.
    sql::set_native_scans(false);
    const Lines whole = rows(run(united).result_alias);
    s().close(QStringLiteral("r"));
    sql::set_native_scans(true);
    int poll = 1;
    // Stops the statement at its first poll, then its second, and so on. The loop ends with the
    // first number past the last poll, when the statement runs to its end and leaves r open.
    while (test_support::stopped_at_poll(poll, [&] { run(united); })) {
        EXPECT_FALSE(s().used(QStringLiteral("r"))) << "stopped at poll " << poll;
        // Moves to the next poll, and ends the test at 1000 so that a statement stopped each time
        // cannot loop forever.
        ASSERT_LT(++poll, 1000);
    }
    // A final value of 3 or more means that at least two separate polls stopped the statement.
    EXPECT_GT(poll, 2) << "the scan and the writing poll for Esc";
    // Reads the cursor left by that last, uninterrupted run: the stopped runs before it must have
    // left nothing behind that changes the result.
    EXPECT_EQ(rows(QStringLiteral("r")), whole);
}

}  // namespace
