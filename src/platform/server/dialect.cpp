/*
 * Builds SQL text for one of two server kinds, fixed when a Dialect is made, and sends nothing
 * itself. Table and column names pass through quote_ident(), directly or by way of
 * plain_or_quoted(), qualified() and dbo_table(); a name the server could not take ends in an
 * exception there. The statement builders join the checked names with parameter markers, named or
 * bare, and leave the values to the caller. A Dialect holds just its kind, so no call depends on
 * an earlier one.
 */
#include "server/dialect.h"

#include "core/error.h"

namespace server {

namespace {

// Passes ASCII letters, digits and "_" with no digit first: "a1" is plain, "1a" is not. Cyrillic
// letters fail too, so plain_or_quoted() delimits such names. An empty name is not plain either
// and goes on to quote_ident(), which throws.
bool is_plain(const QString& s) {
    if (s.isEmpty()) return false;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        const bool ascii_letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
        const bool digit = c >= u'0' && c <= u'9';
        if (!(ascii_letter || (digit && i > 0))) return false;
    }
    return true;
}

[[noreturn]] void bad_name(const QString& name) {
    throw core::Error(core::err::function_args, QStringLiteral("Недопустимое имя объекта сервера: ") + name);
}

}  // namespace

// A name without "postgres" in it counts as SQL Server, including the "unknown" that OdbcBackend
// reports for other drivers.
Dialect Dialect::from_dbms_name(const QString& dbms_name) {
    return Dialect(dbms_name.contains(u"postgres", Qt::CaseInsensitive) ? ServerKind::PostgreSql
                                                                        : ServerKind::SqlServer);
}

// The length is checked before the delimiter is doubled, so the limit applies to the name itself:
// on SQL Server "a]b" counts as 3 and comes out as "[a]]b]".
QString Dialect::quote_ident(const QString& name) const {
    if (name.isEmpty()) bad_name(name);
    for (QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c == u':' || c == u'?') bad_name(name);
    if (is_sql_server()) {
        if (name.size() > 128) bad_name(name);
        QString out = name;
        out.replace(u']', QStringLiteral("]]"));
        return u'[' + out + u']';
    }
    // The PostgreSQL limit is in UTF-8 bytes, not characters: 32 Cyrillic letters take 64 bytes
    // and are refused.
    if (name.toUtf8().size() > 63) bad_name(name);  // longer names are cut silently
    QString out = name;
    out.replace(u'"', QStringLiteral("\"\""));
    return u'"' + out + u'"';
}

QString Dialect::plain_or_quoted(const QString& name) const { return is_plain(name) ? name : quote_ident(name); }

QString Dialect::qualified(const QString& name) const {
    const QString s = name.trimmed();
    QStringList parts;
    qsizetype i = 0;
    const qsizetype n = s.size();
    // Each turn reads one part and steps over its point. With "<=" an empty string still gets one
    // turn, in which quote_ident() throws on the empty part. On SQL Server "dbo.[a]]b]" gives the
    // parts "dbo" and "a]b" and comes out as "[dbo].[a]]b]".
    while (i <= n) {
        while (i < n && s[i] == u' ') ++i;
        QString part;
        if (i < n && (s[i] == u'[' || s[i] == u'"')) {
            const QChar close = s[i] == u'[' ? u']' : u'"';
            qsizetype j = i + 1;
            bool closed = false;
            while (j < n) {
                if (s[j] == close) {
                    // A doubled closing delimiter is one character of the name, so it must be
                    // looked for before the part is taken as closed.
                    if (j + 1 < n && s[j + 1] == close) {
                        part += close;
                        j += 2;
                        continue;
                    }
                    closed = true;
                    ++j;
                    break;
                }
                part += s[j++];
            }
            if (!closed) bad_name(name);
            while (j < n && s[j] == u' ') ++j;
            if (j < n && s[j] != u'.') bad_name(name);
            i = j;
        } else {
            qsizetype j = i;
            while (j < n && s[j] != u'.') ++j;
            part = s.mid(i, j - i).trimmed();
            i = j;
        }
        // Delimiting the bare meaning afresh also changes the style: "[t]" comes out in double
        // quotes for PostgreSQL. An empty part, as in "a..b", throws here.
        parts << quote_ident(part);
        if (i >= n) break;
        ++i;  // the point
        if (i >= n) bad_name(name);
    }
    if (parts.isEmpty() || parts.size() > 3) bad_name(name);
    return parts.join(u'.');
}

QString Dialect::dbo_table(const QString& table) const { return QStringLiteral("dbo.") + quote_ident(table); }

QString Dialect::type_name(const ColumnDef& c) const {
    const bool ms = is_sql_server();
    switch (c.type) {
        case ColumnType::Char: return QStringLiteral("char(%1)").arg(c.length);
        case ColumnType::VarcharMax: return ms ? QStringLiteral("varchar(max)") : QStringLiteral("text");
        case ColumnType::Numeric: return QStringLiteral("numeric(%1,%2)").arg(c.length).arg(c.scale);
        case ColumnType::Float: return ms ? QStringLiteral("float") : QStringLiteral("double precision");
        case ColumnType::Date: return QStringLiteral("date");
        case ColumnType::DateTime: return ms ? QStringLiteral("datetime") : QStringLiteral("timestamp");
        case ColumnType::Bit: return ms ? QStringLiteral("bit") : QStringLiteral("boolean");
    }
    return {};
}

// The key is a single column name, delimited as a whole if it is not plain; an empty key leaves
// the clause out.
QString Dialect::column_list(const QList<ColumnDef>& columns, const QString& key) const {
    QStringList items;
    for (const ColumnDef& c : columns)
        items << plain_or_quoted(c.name) + u' ' + type_name(c) +
                     (c.nullable ? QStringLiteral(" null") : QStringLiteral("  not null"));
    if (!key.isEmpty())
        items << (is_sql_server() ? QStringLiteral("primary key clustered (") : QStringLiteral("primary key (")) +
                     plain_or_quoted(key) + u')';
    return u'(' + items.join(u',') + u')';
}

QString Dialect::use_database(const QString& database) const {
    return is_sql_server() ? QStringLiteral("use ") + quote_ident(database) : QString();
}

QString Dialect::create_table_batch(const QString& database, const QString& table, const QList<ColumnDef>& columns,
                                    const QString& key) const {
    QString out;
    // The use line travels in the same batch, so the table is created in the named database. For
    // PostgreSQL the database argument is ignored and the connection's own database is used.
    if (is_sql_server()) out = use_database(database) + u'\r';
    return out + QStringLiteral("create table ") + dbo_table(table) + u'\r' + column_list(columns, key);
}

QString Dialect::insert(const QString& table, const QStringList& columns) const {
    QStringList names, markers;
    for (const QString& c : columns) {
        names << plain_or_quoted(c);
        // Delimiting would let a name with a blank through, but the marker carries the name
        // undelimited, so such a column is refused.
        if (!is_plain(c)) bad_name(c);  // a marker name must be plain
        markers << u'?' + c;
    }
    return QStringLiteral("insert into ") + dbo_table(table) + QStringLiteral(" (") + names.join(u',') +
           QStringLiteral(") values (") + markers.join(u',') + u')';
}

QString Dialect::insert_rows(const QString& table, const QStringList& columns, int rows) const {
    QStringList names;
    for (const QString& c : columns) names << plain_or_quoted(c);
    // One group has a marker per column and is repeated per row: 2 columns and 3 rows need 6
    // values. No marker carries a name, so columns that need delimiting are accepted.
    QString one = QStringLiteral("(");
    for (qsizetype i = 0; i < columns.size(); ++i) one += i ? QStringLiteral(",?") : QStringLiteral("?");
    one += u')';
    QStringList groups;
    for (int r = 0; r < rows; ++r) groups << one;
    return QStringLiteral("insert into ") + dbo_table(table) + QStringLiteral(" (") + names.join(u',') +
           QStringLiteral(") values ") + groups.join(u',');
}

// The alias and fields go into marker names undelimited, so they must be plain; the table may have
// several parts. The key's marker comes last, after those of the fields.
QString Dialect::update_by_num(const QString& table, const QString& alias, const QStringList& fields) const {
    if (!is_plain(alias)) bad_name(alias);
    const QString t = qualified(table);
    QStringList sets;
    for (const QString& f : fields) {
        if (!is_plain(f)) bad_name(f);
        sets << f + QStringLiteral("=?") + alias + u'.' + f;
    }
    return QStringLiteral("UPDATE ") + t + QStringLiteral(" SET ") + sets.join(u',') + QStringLiteral(" WHERE ") + t +
           QStringLiteral(".NUM=?") + alias + QStringLiteral(".num");
}

QString Dialect::update_by_num_rows(const QString& table, const QString& alias, const QStringList& fields,
                                    int rows) const {
    // A count of zero or less still gives one update. The copies are identical, marker names
    // included, so only position tells the rows apart.
    return QStringList(qMax(1, rows), update_by_num(table, alias, fields)).join(u';');
}

// The table is one bare name: a point in it is taken as part of the name, unlike in
// update_by_num().
QString Dialect::drop_column(const QString& table, const QString& column) const {
    return QStringLiteral("ALTER TABLE ") + quote_ident(table) + QStringLiteral(" DROP COLUMN ") +
           plain_or_quoted(column);
}

QString Dialect::list_databases() const {
    return is_sql_server() ? QStringLiteral("select name from sys.databases order by name")
                           : QStringLiteral("select datname from pg_database where not datistemplate order by datname");
}

// The type test leaves views out of both lists.
QString Dialect::list_tables() const {
    return is_sql_server() ? QStringLiteral(
                                 "select TABLE_SCHEMA, TABLE_NAME from INFORMATION_SCHEMA.TABLES "
                                 "where TABLE_TYPE = 'BASE TABLE' order by TABLE_SCHEMA, TABLE_NAME")
                           : QStringLiteral(
                                 "select table_schema, table_name from information_schema.tables "
                                 "where table_type = 'BASE TABLE' and table_schema not in "
                                 "('pg_catalog', 'information_schema') order by table_schema, table_name");
}

QString Dialect::table_exists() const {
    return is_sql_server() ? QStringLiteral(
                                 "select count(*) from INFORMATION_SCHEMA.TABLES where TABLE_SCHEMA = ?schema "
                                 "and TABLE_NAME = ?table")
                           : QStringLiteral(
                                 "select count(*) from information_schema.tables where table_schema = ?schema "
                                 "and table_name = ?table");
}

QString Dialect::current_database() const {
    return is_sql_server() ? QStringLiteral("select db_name()") : QStringLiteral("select current_database()");
}

}  // namespace server
