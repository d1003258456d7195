#pragma once
// What differs between SQL Server and the PostgreSQL server the tests run
// against: delimiters, "use", types, the clustered key, catalogue queries.
// The SQL Server text is the one the design writes; the PostgreSQL text is its
// equivalent. Identifiers that come from the user are always delimited.

#include <QList>
#include <QString>
#include <QStringList>

namespace server {

enum class ServerKind { SqlServer, PostgreSql };

enum class ColumnType { Char, VarcharMax, Numeric, Float, Date, DateTime, Bit };

struct ColumnDef {
    QString name;
    ColumnType type = ColumnType::Char;
    int length = 0;  // char(n); numeric precision
    int scale = 0;  // numeric scale
    bool nullable = true;
};

class Dialect {
public:
    explicit Dialect(ServerKind kind = ServerKind::SqlServer) : kind_(kind) {}
    // From the DBMS name the driver reports ("Microsoft SQL Server", "PostgreSQL").
    static Dialect from_dbms_name(const QString& dbms_name);

    ServerKind kind() const { return kind_; }
    bool is_sql_server() const { return kind_ == ServerKind::SqlServer; }
    QString schema() const { return QStringLiteral("dbo"); }

    // [x] with "]" doubled, or "x" with '"' doubled. Throws core::Error for an
    // empty name, a control character, ":" or "?" (which the statement layers
    // below would take for parameter markers) or a name longer than the server allows.
    QString quote_ident(const QString& name) const;
    // A name made of letters, digits and "_" (not starting with a digit) as it
    // stands; any other delimited.
    QString plain_or_quoted(const QString& name) const;
    // "[schema.]table" as the user or a window wrote it: each part delimited,
    // parts that are delimited already ([x] or "x") taken as they mean.
    QString qualified(const QString& name) const;
    // "dbo." followed by the delimited table name.
    QString dbo_table(const QString& table) const;

    QString type_name(const ColumnDef& c) const;
    // "(c1 type null,...,num numeric(10,0)  not null,...,primary key clustered (num))"
    QString column_list(const QList<ColumnDef>& columns, const QString& key) const;

    // "use [db]"; empty for PostgreSQL, where the database is chosen at connect time.
    QString use_database(const QString& database) const;
    // The table-creating batch: "use [db]" CR "create table dbo.[t]" CR column list
    // (PostgreSQL: without the use line).
    QString create_table_batch(const QString& database, const QString& table, const QList<ColumnDef>& columns,
                               const QString& key) const;
    // "insert into dbo.[t] (c1,c2) values (?c1,?c2)": one marker per column, named after it.
    QString insert(const QString& table, const QStringList& columns) const;
    // The same for `rows` rows at once, with bare "?" markers, row after row:
    // "insert into dbo.[t] (c1,c2) values (?,?),(?,?)".
    QString insert_rows(const QString& table, const QStringList& columns, int rows) const;
    // "UPDATE <t> SET F1=?alias.F1,... WHERE <t>.NUM=?alias.num", <t> from qualified().
    QString update_by_num(const QString& table, const QString& alias, const QStringList& fields) const;
    // `rows` of those updates in one batch, separated by ";", each with its markers.
    QString update_by_num_rows(const QString& table, const QString& alias, const QStringList& fields, int rows) const;
    // "ALTER TABLE [t] DROP COLUMN c"
    QString drop_column(const QString& table, const QString& column) const;

    QString list_databases() const;  // one column: the name
    QString list_tables() const;  // two columns: schema, table
    QString table_exists() const;  // markers ?schema, ?table; one row, the count
    QString current_database() const;

private:
    ServerKind kind_;
};

}  // namespace server
