/*
 * Compares the exact SQL text that dialect objects render for SQL Server and PostgreSQL, with no
 * connection opened. Two constant dialects are shared by the tests, so the same call can be
 * checked for both servers side by side. The insert and update texts carry named markers such as
 * ?pro; parse_markers then turns markers into bare question marks and a list of names in the same
 * order. The last test checks how a server error is worded for the user and for the log.
 */
#include "server/dialect.h"
#include "server/server_error.h"
#include "server/statement_text.h"

#include "core/error.h"

#include <gtest/gtest.h>

using namespace server;

namespace {
const Dialect ms(ServerKind::SqlServer);
const Dialect pg(ServerKind::PostgreSql);
}  // namespace

TEST(Dialect, ChosenFromTheDbmsName) {
    EXPECT_EQ(Dialect::from_dbms_name("Microsoft SQL Server").kind(), ServerKind::SqlServer);
    EXPECT_EQ(Dialect::from_dbms_name("PostgreSQL").kind(), ServerKind::PostgreSql);
}

TEST(Dialect, DelimitsIdentifiersAndRefusesUnsafeOnes) {
    struct Case {
        QString name, ms, pg;
    };
    // The closing delimiter is doubled inside a name and the other server's delimiter is left
    // alone: a]b becomes [a]]b] for SQL Server but "a]b" for PostgreSQL.
    const Case cases[] = {
        {"t1", "[t1]", "\"t1\""},
        {"a]b", "[a]]b]", "\"a]b\""},
        {"a\"b", "[a\"b]", "\"a\"\"b\""},
        {"x]; drop table t; --", "[x]]; drop table t; --]", "\"x]; drop table t; --\""},
        {"Ёлка 1", "[Ёлка 1]", "\"Ёлка 1\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ms.quote_ident(c.name), c.ms);
        EXPECT_EQ(pg.quote_ident(c.name), c.pg);
    }
    // The explicit length 3 keeps the zero character inside the string; without it the text would
    // end after the a. The last name has 129 characters, one more than SQL Server allows.
    for (const QString& bad : {QString(), QString("a\rb"), QString::fromUtf16(u"a\0b", 3), QString("a:b"),
                               QString("a?b"), QString(129, u'x')})
        EXPECT_THROW(ms.quote_ident(bad), core::Error) << bad.toStdString();
    // PostgreSQL limits a name to 63 bytes, not characters. This Cyrillic letter takes two bytes
    // in UTF-8, so 32 of them are one byte too long, while SQL Server counts 32 characters and
    // accepts them.
    EXPECT_THROW(pg.quote_ident(QString(32, QChar(0x0416))), core::Error);  // 64 bytes
    EXPECT_NO_THROW(ms.quote_ident(QString(32, QChar(0x0416))));
}

TEST(Dialect, QualifiedNamesQuoteEachPartOnce) {
    EXPECT_EQ(ms.qualified("dbo.t1"), "[dbo].[t1]");
    EXPECT_EQ(ms.qualified("t1"), "[t1]");
    // A part that arrives delimited is unwrapped before it is quoted again, so the dot inside
    // [a.b] does not split the name and the doubled bracket in the next case is not doubled twice.
    EXPECT_EQ(ms.qualified("[dbo].[a.b]"), "[dbo].[a.b]");
    EXPECT_EQ(ms.qualified("[x]]y]"), "[x]]y]");
    EXPECT_EQ(pg.qualified("[dbo].[t]"), "\"dbo\".\"t\"");
    EXPECT_EQ(pg.qualified("\"dbo\".\"q\"\"x\""), "\"dbo\".\"q\"\"x\"");
    // Refused in turn: an empty last part, a bracket never closed, text after a closing bracket,
    // and an empty middle part.
    for (const QString& bad : {QString("dbo."), QString("[open"), QString("[a]x"), QString("a..b")})
        EXPECT_THROW(ms.qualified(bad), core::Error) << bad.toStdString();
}

TEST(Dialect, RendersTheServerTableBatchForBothServers) {
    // The final false on num makes it the one column rendered as not null.
    const QList<ColumnDef> cols = {
        {"pro", ColumnType::Char, 10},
        {"primo", ColumnType::VarcharMax},
        {"num", ColumnType::Numeric, 10, 0, false},
        {"column1", ColumnType::Char, 245},
        {"da", ColumnType::Numeric, 1, 0},
        {"kurs2", ColumnType::Float},
    };
    EXPECT_EQ(ms.create_table_batch("base]1", "t'1", cols, "num"),
              "use [base]]1]\rcreate table dbo.[t'1]\r(pro char(10) null,primo varchar(max) null,"
              "num numeric(10,0)  not null,column1 char(245) null,da numeric(1,0) null,kurs2 float null,"
              "primary key clustered (num))");
    // The database name is absent here because a PostgreSQL connection stays in one database; for
    // the same reason use_database gives an empty text below.
    EXPECT_EQ(pg.create_table_batch("base", "t'1", cols, "num"),
              "create table dbo.\"t'1\"\r(pro char(10) null,primo text null,"
              "num numeric(10,0)  not null,column1 char(245) null,da numeric(1,0) null,"
              "kurs2 double precision null,primary key (num))");
    EXPECT_EQ(ms.use_database("d"), "use [d]");
    EXPECT_EQ(pg.use_database("d"), "");
}

TEST(Dialect, RendersInsertUpdateAndDropColumn) {
    EXPECT_EQ(ms.insert("t]", {"pro", "num"}), "insert into dbo.[t]]] (pro,num) values (?pro,?num)");
    // The SET list keeps the caller's spelling of the columns, while the key marker is written in
    // lower case as num.
    EXPECT_EQ(ms.update_by_num("dbo.t1", "brow", {"NUM", "NAME"}),
              "UPDATE [dbo].[t1] SET NUM=?brow.NUM,NAME=?brow.NAME WHERE [dbo].[t1].NUM=?brow.num");
    EXPECT_EQ(pg.update_by_num("dbo.t1", "brow", {"NUM"}),
              "UPDATE \"dbo\".\"t1\" SET NUM=?brow.NUM WHERE \"dbo\".\"t1\".NUM=?brow.num");
    // Several updates in one batch: statements separated by ";", as both servers take them.
    EXPECT_EQ(ms.update_by_num_rows("dbo.t1", "brow", {"NUM", "NAME"}, 2),
              "UPDATE [dbo].[t1] SET NUM=?brow.NUM,NAME=?brow.NAME WHERE [dbo].[t1].NUM=?brow.num;"
              "UPDATE [dbo].[t1] SET NUM=?brow.NUM,NAME=?brow.NAME WHERE [dbo].[t1].NUM=?brow.num");
    EXPECT_EQ(pg.update_by_num_rows("t1", "brow", {"NUM"}, 1), pg.update_by_num("t1", "brow", {"NUM"}));
    EXPECT_EQ(ms.drop_column("t", "pole3"), "ALTER TABLE [t] DROP COLUMN pole3");
    // The alias becomes part of a marker name, as in ?brow.NUM, so one holding a space is refused.
    EXPECT_THROW(ms.update_by_num("t", "a b", {"NUM"}), core::Error);
}

TEST(StatementText, MarkersBecomePositionalOutsideQuotedText) {
    struct Case {
        QString in, out;
        QStringList names;
    };
    // A bare question mark yields an empty name, so names and positions stay in step. A line
    // comment ends at the carriage return, which is why ?yes after it counts. A double colon is a
    // cast, and the colon in a:b starts no marker because it follows a letter. Names keep their
    // case and are listed once per occurrence.
    const Case cases[] = {
        {"insert into t values (?pro, ?a.b, ?m.var)", "insert into t values (?, ?, ?)", {"pro", "a.b", "m.var"}},
        {"x = :name and y = ?", "x = ? and y = ?", {"name", ""}},
        {"select '?no', \"?no\", [?no] where a = ?yes", "select '?no', \"?no\", [?no] where a = ?", {"yes"}},
        {"select 'it''s ?no' -- ?no\r, ?yes /* :no */", "select 'it''s ?no' -- ?no\r, ? /* :no */", {"yes"}},
        {"select ?x::regclass, a:b", "select ?::regclass, a:b", {"x"}},
        {"UPDATE [dbo].[t] SET NUM=?w.NUM WHERE [dbo].[t].NUM=?w.num",
         "UPDATE [dbo].[t] SET NUM=? WHERE [dbo].[t].NUM=?",
         {"w.NUM", "w.num"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in.toStdString());
        const StatementText t = parse_markers(c.in);
        EXPECT_EQ(t.positional, c.out);
        EXPECT_EQ(t.names, c.names);
    }
}

TEST(ServerError, BoxTextHasTheFourLines) {
    ServerError e{true, 2714, "42S01", "There is already an object named 't1' in the database.",
                  "SQLSTATE 42S01: QODBC: Unable to execute statement"};
    EXPECT_EQ(error_box_text(e),
              "ошибка выборки\rкод ошибки      2714\rThere is already an object named 't1' in the database.\r"
              "SQLSTATE 42S01: QODBC: Unable to execute statement");
    // The error number is the general SQL one; the server's own 2714 moves to server_code.
    const core::Error err = e.to_error();
    EXPECT_EQ(err.number(), core::err::sql);
    EXPECT_EQ(err.server_code, 2714);
    EXPECT_FALSE(err.message().contains("t1"));  // the server's text stays out of the logged message
}
