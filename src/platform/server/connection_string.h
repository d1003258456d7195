#pragma once
// ODBC connection strings: "DRIVER=SQL Server;server=...;uid=...;pwd=...;database=...".
// Keys are read case-insensitively; a value holding ";" is written in braces.
// A connection string that is shown or stored carries no password: the
// password is put in from the settings at connect time.

#include <QList>
#include <QPair>
#include <QString>

namespace server {

using ConnectionParts = QList<QPair<QString, QString>>;  // key as written, value unbraced

// Splits at ";" outside braces; "{...}" values lose their braces ("}}" is "}").
// Pieces without "=" are kept with an empty key.
ConnectionParts parse_connection_string(const QString& s);
// Writes the parts back; a value holding ";", "{" or "}" or blanks at its ends goes in braces.
QString join_connection_string(const ConnectionParts& parts);

// The value of a key (case-insensitive), the first one; empty when absent.
QString connection_value(const QString& s, const QString& key);
bool has_connection_key(const QString& s, const QString& key);
// Sets (or appends) a key's value, keeping the other parts as written.
QString with_connection_value(const QString& s, const QString& key, const QString& value);

// The string as the import window builds it, nothing after the database.
QString build_connection_string(const QString& server, const QString& login, const QString& password,
                                const QString& database);

// The database the string names ("database=", any case).
QString database_of(const QString& s);

// The password value replaced by asterisks of its length; the rest unchanged.
QString mask_password(const QString& s);
// The "pwd=" (or "password=") part removed; the rest unchanged.
QString strip_password(const QString& s);
// The password put in (replacing one that is there).
QString with_password(const QString& s, const QString& password);

// The server table reference: connection string + " -таблица-" + table name.
// Built without the password; readers accept an old one with it.
QString table_reference(const QString& connection_string, const QString& table);
struct TableReference {
    QString connection_string;  // left part, its trailing blank kept
    QString table;
    bool valid = false;
};
TableReference split_table_reference(const QString& reference);

}  // namespace server
