/*
 * Checks the helpers that build, read and edit connection strings of key=value pairs parted by
 * semicolons. The cases follow a password through them: masked or stripped, put back from the
 * settings, and left out of the reference that joins a connection string to a table name.
 */
#include "server/connection_string.h"

#include <gtest/gtest.h>

using namespace server;

TEST(ConnectionString, MasksThePasswordOnly) {
    struct Case {
        QString in, masked, stripped;
    };
    // The mask has one star for each character of the raw value, braces included: {a;b}};c} gives
    // nine, an empty password none. Stripping takes the whole pair with its separator, wherever it
    // stands.
    const Case cases[] = {
        {"DRIVER=SQL Server;server=srv;uid=sa;pwd=secret;database=db",
         "DRIVER=SQL Server;server=srv;uid=sa;pwd=******;database=db",
         "DRIVER=SQL Server;server=srv;uid=sa;database=db"},
        // the password last, in capitals, empty, in braces holding ";"
        {"server=s;PWD=abc", "server=s;PWD=***", "server=s"},
        {"server=s;pwd=;database=d", "server=s;pwd=;database=d", "server=s;database=d"},
        {"server=s;pwd={a;b}};c};database=d", "server=s;pwd=*********;database=d", "server=s;database=d"},
        {"Password=x1;server=s", "Password=**;server=s", "server=s"},
        // no password, and a key that only ends in "pwd"
        {"server=s;database=d", "server=s;database=d", "server=s;database=d"},
        {"server=s;oldpwd=x;database=d", "server=s;oldpwd=x;database=d", "server=s;oldpwd=x;database=d"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in.toStdString());
        EXPECT_EQ(mask_password(c.in), c.masked);
        EXPECT_EQ(strip_password(c.in), c.stripped);
    }
}

TEST(ConnectionString, KeysAreReadWithoutRegardToCaseAndBracesKeepSemicolons) {
    // A password holding ";" or "}" is put in braces with "}" doubled, and connection_value()
    // undoes both. The spaces around the database name are trimmed.
    const QString built = build_connection_string("srv\\inst", "sa", "p;w}d", " Base ");
    EXPECT_EQ(built, "DRIVER=SQL Server;server=srv\\inst;uid=sa;pwd={p;w}}d};database=Base");
    EXPECT_EQ(connection_value(built, "PWD"), "p;w}d");
    EXPECT_EQ(database_of(built), "Base");
    EXPECT_EQ(database_of("DRIVER=SQL Server;server=s;Database=Big"), "Big");
    EXPECT_EQ(database_of("server=s;database=db;port=5"), "db");
    // The semicolon in braces does not split, and "c" counts as a part without "=".
    EXPECT_EQ(parse_connection_string("a=1;b={x;y};c").size(), 3);

    // The password from the settings goes in after the login, or replaces the old one.
    const QString stored = strip_password(built);
    EXPECT_FALSE(stored.contains("p;w"));
    EXPECT_EQ(with_password(stored, "new;1"), "DRIVER=SQL Server;server=srv\\inst;uid=sa;pwd={new;1};database=Base");
    EXPECT_EQ(with_password(built, "x"), "DRIVER=SQL Server;server=srv\\inst;uid=sa;pwd=x;database=Base");
    // A key not yet there is added at the end.
    EXPECT_EQ(with_connection_value("server=s;database=d", "port", "5432"), "server=s;database=d;port=5432");
}

TEST(ConnectionString, TableReferenceCarriesNoPassword) {
    const QString cs = "DRIVER=SQL Server;server=s;uid=u;pwd=topsecret;database=d";
    const QString ref = table_reference(cs, "t1");
    EXPECT_EQ(ref, "DRIVER=SQL Server;server=s;uid=u;database=d -таблица-t1");
    const TableReference r = split_table_reference(ref);
    ASSERT_TRUE(r.valid);
    // The space before the mark stays on the connection string.
    EXPECT_EQ(r.connection_string, "DRIVER=SQL Server;server=s;uid=u;database=d ");
    EXPECT_EQ(r.table, "t1");
    // An old reference with the password is still read.
    const TableReference old = split_table_reference(cs + " -таблица-t2");
    EXPECT_EQ(old.table, "t2");
    // Splitting does not strip: a password in the reference comes back with it.
    EXPECT_EQ(connection_value(old.connection_string, "pwd"), "topsecret");
    EXPECT_FALSE(split_table_reference("no mark").valid);
}
