#pragma once
// What the server imports share: the table name check, the connection by the
// window's settings (the password from the settings, never from a shown or
// stored string), the new dbo table with num as clustered primary key, the
// rows sent with bound values and failures told once and counted, the
// closing message without the password, and the server table reference
// (ex_file, kid, typ) left for the audit-file viewer.
//
// A variant runs:
//   ServerTable t(w);
//   if (!t.check_name()) return;                         // "Нет файла записи в SQL server"
//   ... its own questions and probe ...
//   if (!t.connect_and_create(server_table_columns(...))) return;
//   for each record: t.insert(values in column order, num); if (t.stopped()) break;
//   t.finish(kid, typ);

#include "core/value.h"
#include "server/connection.h"
#include "server/dialect.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace server {
class RowInserter;
}
namespace tables {
class Cursor;
}

namespace textimport {

class Importexp;

// "column1".."columnN" (from `first`).
QStringList data_column_names(int n, int first = 1);

// The server table of the imports: pro char(10), primo varchar(max), num
// numeric(10,0) not null, the data columns char(width), da and net
// numeric(1,0), otvet and inoe varchar(max), oborus_d2, kurs2, oborus_k2
// float, vib numeric(1,0), doc char(10), mtext2 varchar(max).
// mtext2_after_num: the layout without data columns, mtext2 right after num.
QList<server::ColumnDef> server_table_columns(const QStringList& data_columns, int width,
                                              bool mtext2_after_num = false);
QStringList column_names(const QList<server::ColumnDef>& columns);

// One row of that layout, in its column order: the fixed values (one blank,
// 0), num, the cells and mtext2.
std::vector<core::Value> server_row(qint64 num, const QStringList& cells, const QString& mtext2,
                                    bool mtext2_after_num = false);

// The connection string of the window's settings box without its password,
// and the password: a typed one, or the settings' one when the box shows it
// masked or left it out.
struct ServerLogin {
    QString connection_string;  // no password
    QString password;
};
ServerLogin server_login(Importexp& w);

// The wording of the shared steps; several variants write the texts of the
// connection and creation steps with a small first letter.
struct ServerTexts {
    bool small_first = false;
    QString row_error_title = QStringLiteral("Ошибка первой части");
};

class ServerTable {
public:
    explicit ServerTable(Importexp& w, ServerTexts texts = {});
    ~ServerTable();  // disconnects when finish() did not run
    ServerTable(const ServerTable&) = delete;
    ServerTable& operator=(const ServerTable&) = delete;

    // Step 1: the table name box; false after the box when it is empty.
    bool check_name();
    const QString& table() const { return table_; }
    // The database the settings name.
    const QString& database() const { return database_; }
    const ServerLogin& login() const { return login_; }

    // Steps 2 to 5: connect ("Нет соединения" on failure), create dbo.<table>
    // with num as key (the box of the server's texts on failure). Sets the
    // insert's columns to the created ones. False when the import must end.
    bool connect_and_create(const QList<server::ColumnDef>& columns);
    // Creates the table on the open connection (the journal splits its export
    // between connecting and creating); disconnects when that fails.
    bool create(const QList<server::ColumnDef>& columns);
    // Only connects (steps 2, 3), for a table of another layout.
    bool connect();
    // The columns that insert() fills, for a table not made by connect_and_create.
    void set_insert_columns(const QStringList& columns);
    server::Connection& connection() { return con_; }

    // Step 6: one row, values in the order of the insert's columns; `num`
    // names the row in the failure box. Rows go in groups; a failing row is
    // sent alone and reported: the first failure shows its box and asks
    // whether to go on without further boxes; later ones are counted.
    void insert(std::vector<core::Value> row, qint64 num);
    // Sends the rows held back, so that statements after them see every row.
    void flush_rows();
    // The user chose to stop at the first failure.
    bool stopped() const { return stopped_; }
    // The reading ended early (Esc): the closing message says so.
    void interrupted() { interrupted_ = true; }
    // Cells cut to their server column, for the closing message.
    void count_cut(qint64 cells) { cut_ += cells; }

    // Steps 7 to 10: the rows held back are sent, the connection closed, the
    // closing message shown, ex_file/kid/typ set, Command12 shown, the wait
    // message "импорт окончен", the program folder current, the status line hidden.
    void finish(int kid, const QString& typ);

    qint64 inserted() const;
    qint64 failed() const;
    qint64 cut() const { return cut_; }
    // The closing message's text.
    QString closing_text() const;

private:
    QString text(const char* capital) const;
    void on_failure(qint64 num, const server::ServerError& e);

    Importexp& w_;
    ServerTexts texts_;
    ServerLogin login_;
    QString table_, database_;
    server::Connection con_;
    std::unique_ptr<server::RowInserter> rows_;
    bool quiet_ = false, stopped_ = false, interrupted_ = false, finished_ = false;
    qint64 cut_ = 0;
};

// Sets ex_file (connection string without password + " -таблица-" + table),
// kid and typ, each released and declared again as a global.
void set_server_table_reference(const QString& connection_string, const QString& table, int kid, const QString& typ);

// The inserters: each reads the first row of the work table plan1, sends it
// with num = n_num (the global) and empties plan1, whatever the outcome.
// sqltext2: forty cells pole1..pole40 trimmed, mtext2 = the first thirty joined.
void sqltext2(ServerTable& t, tables::Cursor& plan1);
// sqltext3: the record as one text in plan1's mtext2; no data columns.
void sqltext3(ServerTable& t, tables::Cursor& plan1);
// sqltext: fifteen cells, mtext2 = the fifteen joined.
void sqltext(ServerTable& t, tables::Cursor& plan1);
// sql: one posting into a posting table of its own layout (sql_columns()),
// NUM from the global c_num.
QStringList sql_columns();
void sql(ServerTable& t, tables::Cursor& plan1);
// sqltext8: the flat row, n cells as stored (padded to the work table's
// width), mtext2 the n cells joined; cells longer than the server column
// (245) are cut and counted.
void sqltext8(ServerTable& t, tables::Cursor& plan1, int n);

}  // namespace textimport
