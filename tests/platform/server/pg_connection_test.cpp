// The connection layer against a real PostgreSQL server through ODBC, with the
// program's own connection string ("DRIVER=SQL Server;...").

#include "pg_server.h"

#include "server/connection.h"
#include "server/connection_string.h"

#include <QDate>
#include <gtest/gtest.h>

using namespace server;
using core::Value;

namespace {

// Gives the columns of the round-trip table. Only num refuses nulls, since it is the key. The
// width 20 of column1 matters to the test that uses it: shorter text comes back padded to 20
// characters, and 21 characters are refused.
QList<ColumnDef> import_columns() {
    return {
        {QStringLiteral("pro"), ColumnType::Char, 10},
        {QStringLiteral("primo"), ColumnType::VarcharMax},
        {QStringLiteral("num"), ColumnType::Numeric, 10, 0, false},
        {QStringLiteral("column1"), ColumnType::Char, 20},
        {QStringLiteral("amount"), ColumnType::Float},
        {QStringLiteral("day"), ColumnType::Date},
        {QStringLiteral("mtext2"), ColumnType::VarcharMax},
        {QStringLiteral("stamp"), ColumnType::DateTime},
        {QStringLiteral("flag"), ColumnType::Bit},
    };
}

}  // namespace

// Follows one connection from opening to closing, with the password kept apart from the stored
// connection string and handed over only at connect.
TEST(PgConnection, ConnectsWithPasswordFromSettingsAndDetectsDialect) {
    REQUIRE_PG_SERVER(s);
    const QString stored = strip_password(s.dsn);
    ASSERT_FALSE(stored.contains(s.password));
    Connection c;
    ASSERT_TRUE(c.connect(stored, s.password)) << c.last_error().server_text.toStdString();
    // An empty statement succeeds while the connection is open and fails after disconnect, so it
    // serves as a check of the link.
    EXPECT_TRUE(c.execute(QString()));
    EXPECT_EQ(c.dialect().kind(), ServerKind::PostgreSql);
    EXPECT_EQ(c.database(), s.database);
    EXPECT_TRUE(c.use_database(s.database));
    // Naming the current database succeeds, but another name cannot be switched to. 3D000 is
    // PostgreSQL's state for a database that does not exist.
    EXPECT_FALSE(c.use_database(QStringLiteral("no_such_db")));
    EXPECT_EQ(c.last_error().sqlstate, QStringLiteral("3D000"));
    c.disconnect();
    EXPECT_FALSE(c.is_open());
    EXPECT_FALSE(c.execute(QString()));
    // By now c is closed, so this static check cannot lean on its link.
    EXPECT_TRUE(Connection::test(stored, s.password));
}

TEST(PgConnection, BadPasswordFailsWithTextsThatHoldNoPassword) {
    REQUIRE_PG_SERVER(s);
    const QString wrong = QStringLiteral("Wrong_pw_4711");
    Connection c;
    EXPECT_FALSE(c.connect(strip_password(s.dsn), wrong));
    const ServerError& e = c.last_error();
    EXPECT_TRUE(e.failed);
    EXPECT_FALSE(e.server_text.isEmpty());
    // Finding this word shows that the server's own reason reached the caller, rather than a
    // general failure text.
    EXPECT_TRUE(e.server_text.contains(QStringLiteral("password"), Qt::CaseInsensitive)) << e.server_text.toStdString();
    // Both the password that was tried and the right one are looked for, in the two raw texts and
    // in the text composed for the user.
    for (const QString& text : {e.server_text, e.driver_text, error_box_text(e)}) {
        EXPECT_FALSE(text.contains(wrong));
        EXPECT_FALSE(text.contains(s.password));
    }
    const core::Error err = e.to_error();
    EXPECT_EQ(err.number(), core::err::sql);
    EXPECT_EQ(err.server_text, e.server_text);
    EXPECT_FALSE(Connection::test(strip_password(s.dsn), wrong));
}

TEST(PgConnection, ClosedPortFailsToConnect) {
    REQUIRE_PG_SERVER(s);
    Connection c;
    // Here the password travels inside the connection string, unlike in the tests that strip it
    // first, so the failure text must be checked for it as well.
    EXPECT_FALSE(c.connect(with_connection_value(s.dsn, QStringLiteral("port"), QStringLiteral("1"))));
    EXPECT_FALSE(c.last_error().server_text.isEmpty());
    EXPECT_FALSE(c.last_error().server_text.contains(s.password));
}

// Takes values of each column type through a prepared insert and back, with two refused rows in
// between to show that the statement stays usable after a failure.
TEST(PgConnection, CreatesTableInsertsBoundValuesAndReadsThemBack) {
    REQUIRE_PG_SERVER(s);
    Connection c;
    ASSERT_TRUE(c.connect(s.dsn));
    const QString t = pgtest::table_name();
    ASSERT_TRUE(c.create_table(s.database, t, import_columns(), QStringLiteral("num")))
        << c.last_error().server_text.toStdString();
    // The call's result tells whether the query ran, and exists carries the answer. Starting from
    // false means that a call which leaves it unset cannot pass.
    bool exists = false;
    ASSERT_TRUE(c.table_exists(QStringLiteral("dbo"), t, exists));
    EXPECT_TRUE(exists);

    // The key is num; the second create of the same name fails with the server's texts.
    Rows key;
    // Lists the columns of the primary key, one row for each, so a single row holding num proves
    // that the key has no second column. The table name is bound as a value and cast to regclass,
    // which parses it as an identifier; the double quotes around it keep PostgreSQL from folding
    // its letters to lower case.
    ASSERT_TRUE(c.execute(QStringLiteral("select a.attname from pg_index i join pg_attribute a on "
                                         "a.attrelid = i.indrelid and a.attnum = any(i.indkey) "
                                         "where i.indisprimary and i.indrelid = ?name::regclass"),
                          Params().set(QStringLiteral("name"), Value::text(u"dbo.\""_q + t + u'"')).binder(), &key))
        << c.last_error().server_text.toStdString();
    ASSERT_EQ(key.rows.size(), 1u);
    EXPECT_EQ(key.rows[0][0].as_string(), QStringLiteral("num"));
    EXPECT_FALSE(c.create_table(s.database, t, import_columns(), QStringLiteral("num")));
    EXPECT_EQ(c.last_error().sqlstate, QStringLiteral("42P07"));
    EXPECT_TRUE(c.last_error().server_text.contains(t)) << c.last_error().server_text.toStdString();
    EXPECT_TRUE(c.last_error().driver_text.contains(QStringLiteral("42P07")));

    // The columns pro and primo have no member here because each row binds a single blank to them.
    struct Row {
        double num;
        Value column1, amount, day, mtext2, stamp, flag;
    };
    // 5003 characters, which is 10007 bytes in UTF-8, so a long text cut at a common buffer size
    // would show up in the comparison.
    const QString long_text = QString(5000, QChar(0x0416)) + QStringLiteral("ёЁ№");
    // Row 1 holds ordinary values, including a leap day. Row 2 holds quotes, brackets and
    // semicolons that must stay data, a negative fraction, and empty dates. Row 3 holds a typed
    // null in each column that allows the comparison.
    const std::vector<Row> rows = {
        {1, Value::text(QStringLiteral("Счёт 60.01")), Value::number(1234.5, 10, 2), Value::date(QDate(2024, 2, 29)),
         Value::memo(long_text), Value::datetime(QDateTime(QDate(2023, 12, 31), QTime(23, 59, 58))),
         Value::logical(true)},
        {2, Value::text(QStringLiteral("it's; drop")), Value::number(-0.25), Value::empty_date(),
         Value::memo(QStringLiteral("a'b\"c;d]e")), Value::empty_datetime(), Value::logical(false)},
        {3, Value::null('C'), Value::null('N'), Value::null('D'), Value::null('M'), Value::null('T'), Value::null('L')},
    };
    Statement ins =
        c.prepare(c.dialect().insert(t, {QStringLiteral("pro"), QStringLiteral("primo"), QStringLiteral("num"),
                                         QStringLiteral("column1"), QStringLiteral("amount"), QStringLiteral("day"),
                                         QStringLiteral("mtext2"), QStringLiteral("stamp"), QStringLiteral("flag")}));
    ASSERT_TRUE(ins.valid()) << ins.last_error().server_text.toStdString();
    // All nine markers are bound again for each row, because values do not carry over from one
    // execution to the next. Binding goes by name, so it does not depend on the order of the
    // column list.
    for (const Row& r : rows) {
        ins.bind(QStringLiteral("pro"), Value::text(QStringLiteral(" ")))
            .bind(QStringLiteral("primo"), Value::text(QStringLiteral(" ")))
            .bind(QStringLiteral("num"), Value::number(r.num, 10, 0))
            .bind(QStringLiteral("column1"), r.column1)
            .bind(QStringLiteral("amount"), r.amount)
            .bind(QStringLiteral("day"), r.day)
            .bind(QStringLiteral("mtext2"), r.mtext2)
            .bind(QStringLiteral("stamp"), r.stamp)
            .bind(QStringLiteral("flag"), r.flag);
        ASSERT_TRUE(ins.execute()) << ins.last_error().server_text.toStdString();
    }
    // The same key again: the row fails, the texts say why, later rows still go in.
    ins.bind(QStringLiteral("pro"), Value::text(QStringLiteral(" ")))
        .bind(QStringLiteral("primo"), Value::text(QStringLiteral(" ")))
        .bind(QStringLiteral("num"), Value::number(1))
        .bind(QStringLiteral("column1"), Value::text(QStringLiteral("dup")))
        .bind(QStringLiteral("amount"), Value::number(0))
        .bind(QStringLiteral("day"), Value::empty_date())
        .bind(QStringLiteral("mtext2"), Value::memo(QStringLiteral("dup")))
        .bind(QStringLiteral("stamp"), Value::empty_datetime())
        .bind(QStringLiteral("flag"), Value::logical(false));
    EXPECT_FALSE(ins.execute());
    // 23505 is PostgreSQL's state for a broken unique key; row 1 already holds this num.
    EXPECT_EQ(ins.last_error().sqlstate, QStringLiteral("23505"));
    EXPECT_FALSE(ins.last_error().server_text.isEmpty());
    // A cell longer than its char column is refused by the server.
    ins.bind(QStringLiteral("pro"), Value::text(QStringLiteral(" ")))
        .bind(QStringLiteral("primo"), Value::text(QStringLiteral(" ")))
        .bind(QStringLiteral("num"), Value::number(9))
        .bind(QStringLiteral("column1"), Value::text(QString(21, u'x')))
        .bind(QStringLiteral("amount"), Value::number(0))
        .bind(QStringLiteral("day"), Value::empty_date())
        .bind(QStringLiteral("mtext2"), Value::memo(QString()))
        .bind(QStringLiteral("stamp"), Value::empty_datetime())
        .bind(QStringLiteral("flag"), Value::logical(false));
    // The key 9 is still free, so the 21 characters for a char(20) column are the only reason to
    // refuse this row. They must not be blanks: PostgreSQL silently cuts surplus trailing spaces.
    EXPECT_FALSE(ins.execute());
    EXPECT_EQ(ins.last_error().sqlstate, QStringLiteral("22001"));

    Rows back;
    ASSERT_TRUE(c.execute(u"select num, column1, amount, day, mtext2, stamp, flag from "_q + c.dialect().dbo_table(t) +
                              u" order by num"_q,
                          &back));
    // Three rows show that neither refused insert left anything behind. Ordering by num lines the
    // result up with the list above, so both can be walked with one index.
    ASSERT_EQ(back.rows.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& got = back.rows[i];
        EXPECT_EQ(got[0].as_double(), rows[i].num);
        // A char(20) column comes back filled with blanks: the ten characters of row 1 return with
        // ten spaces after them, so the expected text is padded the same way.
        if (rows[i].column1.is_null())
            EXPECT_TRUE(got[1].is_null());
        else
            EXPECT_EQ(got[1].as_string(), rows[i].column1.as_string().leftJustified(20, u' '));
        if (rows[i].amount.is_null())
            EXPECT_TRUE(got[2].is_null());
        else
            EXPECT_DOUBLE_EQ(got[2].as_double(), rows[i].amount.as_double());
        // An empty date is stored as null, so after reading back it can no longer be told from a
        // real null. Row 2 covers the first case and row 3 the second; the stamp column below
        // follows the same rule.
        if (rows[i].day.is_null() || rows[i].day.is_empty_date())
            EXPECT_TRUE(got[3].is_null());
        else
            EXPECT_EQ(got[3].as_qdate(), rows[i].day.as_qdate());
        if (rows[i].mtext2.is_null())
            EXPECT_TRUE(got[4].is_null());
        else {
            // The unlimited text column must come back as a memo value, not as plain character
            // text.
            EXPECT_TRUE(got[4].is_memo());
            EXPECT_EQ(got[4].as_string(), rows[i].mtext2.as_string());
        }
        if (rows[i].stamp.is_null() || rows[i].stamp.is_empty_date())
            EXPECT_TRUE(got[5].is_null());
        else
            EXPECT_EQ(got[5].as_qdatetime(), rows[i].stamp.as_qdatetime());
        if (rows[i].flag.is_null()) EXPECT_TRUE(got[6].is_null());
        // A bit column reads back as the number 0 or 1, as SQL Server's does through the driver.
        else
            EXPECT_EQ(got[6].as_double(), rows[i].flag.as_bool() ? 1 : 0) << got[6].debug().toStdString();
    }
    ASSERT_TRUE(c.execute(u"drop table "_q + c.dialect().dbo_table(t)));
}

// Changes one row of three through a prepared update whose key and new values both come from the
// row bound under the alias x.
TEST(PgConnection, UpdateKeyedByNumFromTheCurrentRow) {
    REQUIRE_PG_SERVER(s);
    Connection c;
    ASSERT_TRUE(c.connect(s.dsn));
    const QString t = pgtest::table_name();
    ASSERT_TRUE(c.create_table(
        s.database, t,
        {{QStringLiteral("num"), ColumnType::Numeric, 10, 0, false}, {QStringLiteral("name"), ColumnType::Char, 10}},
        QStringLiteral("num")));
    // The temporary Params object lives until the end of the whole expression, so its binder is
    // still usable while execute runs.
    for (int n = 1; n <= 3; ++n)
        ASSERT_TRUE(c.execute(c.dialect().insert(t, {QStringLiteral("num"), QStringLiteral("name")}),
                              Params()
                                  .set(QStringLiteral("num"), Value::number(n))
                                  .set(QStringLiteral("name"), Value::text(QStringLiteral("old")))
                                  .binder()));

    Statement up = c.prepare(
        c.dialect().update_by_num(u"dbo."_q + t, QStringLiteral("x"), {QStringLiteral("NUM"), QStringLiteral("NAME")}));
    ASSERT_TRUE(up.valid()) << up.last_error().server_text.toStdString();
    // Names appear in the order of their markers: the two of the SET list first, then the key of
    // the WHERE clause.
    EXPECT_EQ(up.parameters(), QStringList({"x.NUM", "x.NAME", "x.num"}));
    // The row as the browse window holds it: bound through the alias.
    Params row;
    // Only two lower-case names are supplied for three markers. Names are matched without regard
    // to case, so the value 2 fills both x.NUM and x.num; the row is found by its key and the key
    // is written back unchanged.
    row.set(QStringLiteral("x.num"), Value::number(2))
        .set(QStringLiteral("x.name"), Value::text(QStringLiteral("new';--")));
    Rows r;
    ASSERT_TRUE(up.bind_from(row.binder()).execute(&r)) << up.last_error().server_text.toStdString();
    // Exactly one row may be touched; the rows read back below confirm that 1 and 3 keep their old
    // text.
    EXPECT_EQ(r.affected, 1);

    Rows back;
    ASSERT_TRUE(c.execute(u"select num, name from "_q + c.dialect().dbo_table(t) + u" order by num"_q, &back));
    ASSERT_EQ(back.rows.size(), 3u);
    // Trimming removes the blanks that the char(10) column adds.
    EXPECT_EQ(back.rows[0][1].as_string().trimmed(), QStringLiteral("old"));
    EXPECT_EQ(back.rows[1][1].as_string().trimmed(), QStringLiteral("new';--"));
    EXPECT_EQ(back.rows[2][1].as_string().trimmed(), QStringLiteral("old"));

    // A marker without a value is refused before anything is sent.
    EXPECT_FALSE(up.execute());
    // The values bound for the previous run are gone, so the message names x.NUM, the first marker
    // without one.
    EXPECT_TRUE(up.last_error().server_text.contains(QStringLiteral("x.NUM")));
    ASSERT_TRUE(c.execute(u"drop table "_q + c.dialect().dbo_table(t)));
}

TEST(PgConnection, TableNamesWithQuotesAndBracketsStayOneIdentifier) {
    REQUIRE_PG_SERVER(s);
    Connection c;
    ASSERT_TRUE(c.connect(s.dsn));
    const QString base = pgtest::table_name();
    // Each name tries one hazard: a double quote followed by a second statement, a closing
    // bracket, a single quote, and a space with Cyrillic letters. The first must reach the server
    // with its double quote doubled, or the text after it would run as SQL.
    for (const QString& t : {base + u"\"; drop table x; --"_q, base + u"]x["_q, base + u"'q"_q, base + u" Ёлка"_q}) {
        SCOPED_TRACE(t.toStdString());
        ASSERT_TRUE(c.create_table(s.database, t, {{QStringLiteral("num"), ColumnType::Numeric, 10, 0, false}},
                                   QStringLiteral("num")))
            << c.last_error().server_text.toStdString();
        ASSERT_TRUE(c.execute(c.dialect().insert(t, {QStringLiteral("num")}),
                              Params().set(QStringLiteral("num"), Value::number(7)).binder()))
            << c.last_error().server_text.toStdString();
        bool exists = false;
        ASSERT_TRUE(c.table_exists(QStringLiteral("dbo"), t, exists));
        EXPECT_TRUE(exists);
        QStringList all;
        ASSERT_TRUE(c.tables(all));
        // The list gives the schema and the raw name without delimiters, so it is compared with t
        // itself and not with the quoted form.
        EXPECT_TRUE(all.contains(u"dbo."_q + t));
        ASSERT_TRUE(c.execute(u"drop table "_q + c.dialect().dbo_table(t)));
    }
}

TEST(PgConnection, ListsDatabasesAndRunsBatches) {
    REQUIRE_PG_SERVER(s);
    Connection c;
    ASSERT_TRUE(c.connect(s.dsn));
    QStringList dbs;
    ASSERT_TRUE(c.databases(dbs));
    EXPECT_TRUE(dbs.contains(s.database));
    const QString t = pgtest::table_name();
    const QString q = c.dialect().dbo_table(t);
    // One call carries three statements separated by semicolons; the count of 2 below proves that
    // the later ones ran too.
    ASSERT_TRUE(c.execute(u"create table "_q + q + u" (num int); insert into "_q + q + u" values (1); insert into "_q +
                          q + u" values (2)"_q))
        << c.last_error().server_text.toStdString();
    Rows r;
    ASSERT_TRUE(c.execute(u"select count(*) from "_q + q, &r));
    EXPECT_EQ(r.rows[0][0].as_double(), 2);
    EXPECT_FALSE(c.execute(QStringLiteral("select * from dbo.no_such_table_at_all")));
    // 42P01 is PostgreSQL's state for a table that does not exist.
    EXPECT_EQ(c.last_error().sqlstate, QStringLiteral("42P01"));
    ASSERT_TRUE(c.execute(u"drop table "_q + q));
    // Prepared while the connection is open, so that its behaviour can be checked once the link is
    // gone.
    Statement before = c.prepare(QStringLiteral("select ?n"));
    ASSERT_TRUE(before.valid());
    c.disconnect();
    // Statements of a closed connection fail instead of reaching a stale link.
    EXPECT_FALSE(before.bind(QStringLiteral("n"), Value::number(1)).execute());
    EXPECT_EQ(before.last_error().server_text, QStringLiteral("Нет соединения"));
    // Preparing on a closed connection still returns a statement object, but an invalid one whose
    // execution fails.
    Statement after = c.prepare(QStringLiteral("select 1"));
    EXPECT_FALSE(after.valid());
    EXPECT_FALSE(after.execute());
    // The same object connects again.
    ASSERT_TRUE(c.connect(s.dsn));
    // The result object still holds the row of the earlier count, so a size of 1 also shows that
    // execute replaces old rows instead of adding to them.
    ASSERT_TRUE(c.execute(QStringLiteral("select 1"), &r));
    EXPECT_EQ(r.rows.size(), 1u);
}

// A connection string treats semicolons and braces as syntax, so a password holding them works
// only if it is escaped on the way in. A second connection as administrator creates the role and
// stays open to drop it at the end.
TEST(PgConnection, PasswordHoldingSemicolonAndBraceConnects) {
    REQUIRE_PG_SERVER(s);
    Connection admin;
    ASSERT_TRUE(admin.connect(s.dsn));
    const QString role = pgtest::table_name(QStringLiteral("r"));
    const QString password = QStringLiteral("p;w}d=1{x");
    // The role is the test's own; its fixed password holds no quote.
    ASSERT_TRUE(admin.execute(u"create role "_q + role + u" login password '"_q + password + u"'"_q))
        << admin.last_error().server_text.toStdString();
    // The string is built with an empty password and then given the port; the password is passed
    // separately to connect.
    const QString cs = with_connection_value(
        build_connection_string(qEnvironmentVariable("AUDITDESK_PG_HOST"), role, QString(), s.database),
        QStringLiteral("port"), qEnvironmentVariable("AUDITDESK_PG_PORT"));
    Connection c;
    EXPECT_TRUE(c.connect(strip_password(cs), password)) << c.last_error().server_text.toStdString();
    EXPECT_EQ(mask_password(with_password(strip_password(cs), password)).count(password), 0);
    c.disconnect();
    // This is what would be left of the password if it were cut at its first semicolon. The
    // refusal shows that the server does check passwords and that the earlier login sent the whole
    // one.
    EXPECT_FALSE(c.connect(strip_password(cs), QStringLiteral("p")));
    ASSERT_TRUE(admin.execute(u"drop role "_q + role));
}
