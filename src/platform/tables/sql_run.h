#pragma once
// What the files of the SQL executor share (sql_*.cpp): the state of one
// statement's run, the translator from expression trees to SQLite SQL, and
// the steps each statement kind is made of. Internal to tables; callers use
// tables/sql_executor.h.
//
// The run state. A Run lives for one call of sql::run(): made after the
// statement is parsed, released before run() returns or throws. While the
// statement executes:
// - `db` is a private in-memory SQLite connection, null for CREATE and ALTER
//   (they need no SQLite). Its virtual-table module, bridge functions,
//   RUSSIAN collation and progress handler all take the Run as user data, so
//   a Run never moves (it is not copied) and outlives `db`.
// - `uses` holds one TableUse per table the statement names, in the order
//   they were added: SQL name t<k> and virtual table v<k> for the k-th. Each
//   owns the VtabSource its virtual table reads and the RowView the bridge
//   fills; the cursors themselves belong to the session (a table file named
//   in FROM is opened there and left open).
// - `sites[k]` is the tree evaluated by the engine behind ad_x(k, ...) in the
//   SQL text. Sites and binds only grow while translating, except that a
//   translation that is thrown away shrinks both back to where it started,
//   so every ad_x(k) and ?n in the text kept has its site and value.
// - `binds` are the values of ?1..?n, bound to every statement the run
//   prepares (all texts of one run share one numbering).
// - `error` keeps the first exception thrown inside a SQLite callback (bridge
//   call, virtual table); `abandoned` says the progress handler saw Esc.
//   The step that failed rethrows them (rethrow()).
// Released in this order: the sites (their contexts point into the uses),
// then the connection (its virtual tables go before the sources they read),
// then the uses and the binds.

#include "core/error.h"
#include "core/value.h"
#include "tables/collation.h"
#include "tables/expr_eval.h"
#include "tables/session.h"
#include "tables/sql_ast.h"
#include "tables/sql_executor.h"
#include "tables/sql_vtab.h"

#include <QString>
#include <sqlite3.h>

#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

namespace tables::sql::exec {

[[noreturn]] inline void fail(int number, const QString& message) { throw core::Error(number, message); }
[[noreturn]] inline void fail_type_mismatch() {
    fail(core::err::type_mismatch, QStringLiteral("Несовпадение типов операндов."));
}
[[noreturn]] inline void fail_no_column(const QString& name) {
    fail(core::err::field_not_found, QStringLiteral("Столбец %1 не найден.").arg(name));
}
[[noreturn]] inline void fail_no_alias(const QString& name) {
    fail(core::err::alias_not_found, QStringLiteral("Псевдоним %1 не найден.").arg(name));
}

inline bool is_numeric_type(char t) { return t && std::strchr("NFBIY", t) != nullptr; }
inline bool is_text_type(char t) { return t == 'C' || t == 'M' || t == 'V'; }
inline bool is_date_type(char t) { return t == 'D' || t == 'T'; }

// A name as a quoted SQL identifier.
inline QString quoted(const QString& name) { return u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"'; }

// ---- the row a bridge call sees --------------------------------------------

// The current row of one table as the bridge last received it: the values of
// the fields the site reads, the record number and the delete mark; the rest
// of the cursor's description read from the cursor.
class RowView : public RecordSource {
public:
    RowView(Cursor* c, QString alias) : c_(c), alias_(std::move(alias)), vals_(static_cast<size_t>(c->field_count())) {}
    QString alias() const override { return alias_; }
    int field_count() const override { return c_->field_count(); }
    int field_index(const QString& name) const override { return c_->field_index(name); }
    QString field_name(int i) const override { return c_->field_name(i); }
    char field_type(int i) const override { return c_->field_type(i); }
    int field_width(int i) const override { return c_->field_width(i); }
    int field_decimals(int i) const override { return c_->field_decimals(i); }
    core::Value field_value(int i) const override {
        if (i < 0 || i >= static_cast<int>(vals_.size()))
            fail(core::err::field_not_found, QStringLiteral("Нет поля номер %1 в %2").arg(i + 1).arg(alias_));
        return vals_[static_cast<size_t>(i)];
    }
    qint64 recno() const override { return recno_; }
    qint64 reccount() const override { return c_->reccount(); }
    bool eof() const override { return false; }
    bool bof() const override { return false; }
    bool deleted() const override { return deleted_; }
    bool found() const override { return c_->found(); }
    QString dbf_path() const override { return c_->dbf_path(); }
    QString filter_text() const override { return c_->filter_text(); }
    QString order_tag() const override { return c_->order_tag(); }
    QString order_key() const override { return c_->order_key(); }
    QString relation_text(int n) const override { return c_->relation_text(n); }
    QString relation_target(int n) const override { return c_->relation_target(n); }

    Cursor* c_;
    QString alias_;
    std::vector<core::Value> vals_;
    qint64 recno_ = 0;
    bool deleted_ = false;
};

// ---- statement state -------------------------------------------------------

struct TableUse {
    Cursor* cursor = nullptr;
    QString user;  // the name the statement qualifies it with
    QString sql;  // its name in the SQLite text: t1, t2, ...
    QString vtab;
    VtabSource src;
    std::unique_ptr<RowView> view;
};

// The tables a SELECT (or the target of a change) sees; a subquery's scope
// has its enclosing one as outer.
struct Scope {
    std::vector<TableUse*> tables;
    Scope* outer = nullptr;
};

// One argument of ad_x after the site number: where its value goes.
struct Input {
    enum class Kind { Field, Literal, Rowid, Deleted } kind = Kind::Field;
    TableUse* table = nullptr;
    int field = -1;
    Node* placeholder = nullptr;
    char type = '?';
};

class BridgeContext : public EvalContext {
public:
    BridgeContext(Session& s, std::vector<TableUse*> tables, TableUse* current)
        : s_(s), tables_(std::move(tables)), current_(current) {}
    RecordSource* selected() override { return current_ ? current_->view.get() : s_.selected(); }
    RecordSource* by_alias(const QString& alias) override {
        for (TableUse* t : tables_)
            if (t->sql.compare(alias, Qt::CaseInsensitive) == 0 || t->user.compare(alias, Qt::CaseInsensitive) == 0)
                return t->view.get();
        return s_.by_alias(alias);
    }
    RecordSource* by_area(int area) override { return s_.by_area(area); }
    const SessionSettings& settings() const override { return s_.settings(); }

private:
    Session& s_;
    std::vector<TableUse*> tables_;
    TableUse* current_;
};

// A subtree the engine evaluates row by row, with the inputs SQLite hands it.
struct Site {
    NodePtr root;
    std::vector<Input> inputs;
    std::unique_ptr<BridgeContext> ctx;
    TableUse* current = nullptr;
};

// An expression as SQLite text, with what the result writer needs of it.
struct Translated {
    QString sql;
    char type = 'U';
    int decimals = 0;
    bool aggregate = false;
    // A plain field reference keeps the field's definition.
    TableUse* table = nullptr;
    int field = -1;
    bool recno = false;  // RECNO(): N(10,0)
    bool count = false;
    bool sum_of_val = false;
};

struct Column {
    Translated t;
    QString name;
    bool from_field = false;
    // Copied as stored from its table's record: the SELECT list gives the
    // record number instead of the value.
    bool raw = false;
};

struct Run {
    Session& session;
    sqlite3* db = nullptr;
    std::exception_ptr error;
    std::vector<std::unique_ptr<TableUse>> uses;
    std::vector<std::unique_ptr<Site>> sites;
    std::vector<core::Value> binds;
    const Statement* st = nullptr;
    bool abandoned = false;
    RowProgress progress;  // called from the Esc poll with the first table's position

    explicit Run(Session& s) : session(s) {}
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;
    ~Run() {
        sites.clear();
        if (db) sqlite3_close_v2(db);
    }
    const SessionSettings& settings() const { return session.settings(); }
};

// " COLLATE RUSSIAN" after a text of the given type when the session sorts
// Russian, "" otherwise.
inline QString collate_suffix(const Run& r, char type) {
    return is_text_type(type) && r.settings().collation == Collation::Russian ? QStringLiteral(" COLLATE RUSSIAN")
                                                                              : QString();
}

// ---- the connection (sql_run.cpp) ------------------------------------------

// Opens r.db with the virtual-table module, the bridge functions, the
// collation and the Esc poll.
void open_db(Run& r);
// Throws what made a step fail: the callback's exception, Abandon, or the
// SQLite message.
[[noreturn]] void rethrow(Run& r, int rc);
void bind_all(Run& r, sqlite3_stmt* stmt);

// Prepares sql, binds the run's values and calls row(stmt) for each row.
template <class F>
void execute(Run& r, const QString& sql, F&& row) {
    sqlite3_stmt* stmt = nullptr;
    QByteArray u = sql.toUtf8();
    int rc = sqlite3_prepare_v2(r.db, u.constData(), static_cast<int>(u.size()), &stmt, nullptr);
    if (rc != SQLITE_OK) rethrow(r, rc);
    struct Finalize {
        sqlite3_stmt* s;
        ~Finalize() { sqlite3_finalize(s); }
    } fin{stmt};
    bind_all(r, stmt);
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) row(stmt);
    if (rc != SQLITE_DONE || r.error) rethrow(r, rc);
}

// ---- tables of a statement (sql_run.cpp) -----------------------------------

// The alias by that name, or the table file opened under its own name.
Cursor* find_or_open(Run& r, const QString& name);
// A new table use of c: its virtual table, and the cursor's buffered rows
// read when it has pending changes.
TableUse* add_use(Run& r, Cursor* c, const QString& user);
// The FROM item ref: opened, added and put in scope.
TableUse* add_from(Run& r, Scope& sc, const TableRef& ref);
// "v<k> AS t<k>", as a FROM list names the use.
QString from_item(const TableUse& u);
// A column of a table in scope by name (qualified or bare); inner scope first.
bool resolve(const Scope* sc, const QString& qual, const QString& name, TableUse** t, int* f);
bool qualifier_in_scope(const Scope* sc, const QString& qual);

// Puts c's record pointer back where it stood (past the end when it was at
// the end or its record is gone).
void put_back(Cursor* c, bool was_eof, qint64 at);

// ---- translation (sql_translate.cpp, sql_select.cpp) -----------------------

class Translator {
public:
    explicit Translator(Run& r) : r_(r) {}

    Translated expr(const Node& n, Scope* sc);
    QString select_sql(const Select& s, Scope* sc, std::vector<Column>* cols);
    // Set for the statement's own SELECT when its rows become a table: plain
    // fields may then be copied byte for byte.
    bool want_raw = false;

private:
    QString bind(const core::Value& v) {
        r_.binds.push_back(v);
        return QStringLiteral("?%1").arg(r_.binds.size());
    }

    // One per node kind.
    Translated literal(const Node& n);
    Translated variable(const Node& n);
    Translated field(const Node& n, Scope* sc);
    Translated unary(const Node& n, Scope* sc);
    Translated binary(const Node& n, Scope* sc);
    Translated call(const Node& n, Scope* sc);

    // The binary operators by family; arithmetic gives nothing when SQLite
    // cannot do it and the engine must.
    Translated logical(const Node& n, Scope* sc);
    Translated comparison(const Node& n, const Translated& a, const Translated& b);
    std::optional<Translated> arithmetic(const Node& n, const Translated& a, const Translated& b);

    // The SQL-only calls the parser makes.
    Translated aggregate(const Node& n, Scope* sc);
    Translated like(const Node& n, Scope* sc);
    Translated is_null(const Node& n, Scope* sc);
    Translated in_list(const Node& n, Scope* sc);
    Translated in_select(const Node& n, Scope* sc);

    // A subtree evaluated by the engine row by row: ad_x(site, inputs...).
    Translated bridge(const Node& n, Scope* sc);
    NodePtr clone_for_site(const Node& n, Scope* sc, Site& site);
    bool volatile_call(const Node& n) const;
    int decimals_in(const Node& n, Scope* sc);

    Run& r_;
};

// ---- SELECT (sql_select.cpp) -----------------------------------------------

// " GROUP BY" the result columns other than memo ones ("" when all are memo).
QString group_without_memo(const std::vector<Column>& cols);
// "_1","_2",...: the names of n result columns.
QString result_names(size_t n);
// The whole SELECT with its UNION parts, ORDER BY and TOP, and its columns.
QString compose_select(Run& r, Translator& tr, const Select& s, bool raw_wanted, std::vector<Column>* cols);

// ---- results (sql_results.cpp) ---------------------------------------------

struct Rows {
    std::vector<Column> cols;
    std::vector<std::vector<core::Value>> rows;
    // Or, when every result field is known before the rows: the record
    // images, laid out as a table of `fields` lays them out.
    bool images_used = false;
    FieldList fields;
    QByteArray images;
    qint64 image_count = 0;
    int record_length = 0;
    // The result table the rows were written into as they came (the native
    // scan into a new cursor); null when they are held here.
    Cursor* target = nullptr;
};

// The field a result column becomes when it is known without the rows.
FieldSpec result_field(const Column& c, const SessionSettings& st);
// A value as a result field of that definition stores it (numbers rounded to
// its decimals, null as blank where the field cannot hold null).
core::Value fit_value(const core::Value& v, const FieldSpec& f);
// The 1-based position of the result column by that name (the last of
// several), or pos when there is none.
int position_by_name(const std::vector<Column>& cols, const QString& name, int pos);

// A scratch table file of the given fields that lends its record layout and
// encoding; removed when the object goes.
class ScratchLayout {
public:
    explicit ScratchLayout(const FieldList& fields);
    ~ScratchLayout();
    ScratchLayout(const ScratchLayout&) = delete;
    ScratchLayout& operator=(const ScratchLayout&) = delete;
    DbfFile& file() { return *file_; }

private:
    QString path_;
    std::shared_ptr<DbfFile> file_;
};

// The SELECT answered by the engine's own parallel scan of its one table,
// into record images, when its shape allows (sql_native.cpp); false leaves
// it to SQLite. With stream_into, plain rows go straight into the result
// table it names (Rows::target), made once the scan is sure to run.
bool run_native(Run& r, const Select& s, Rows& out, const Into* stream_into = nullptr);
// The new result table INTO names, of these fields.
Cursor* make_target(Run& r, const FieldList& fields, const Into& in);
// Whether the rows may go into the table INTO names while the source is read:
// a new cursor by a name not in use.
bool streamable(Run& r, const Into& in);

// Every result field is known before the rows and none is a memo: the rows
// can go straight into record images.
bool images_possible(const std::vector<Column>& cols, const SessionSettings& st);
// Runs the SELECT; with images_wanted, straight into record images where the
// result's fields allow.
Rows run_select(Run& r, Translator& tr, const Select& s, bool images_wanted = false, const Into* stream_into = nullptr);
// The rows into the array, cursor or table INTO names ("Query" by default).
Outcome write_result(Run& r, Rows& res, const Into& in);

// ---- data changes (sql_change.cpp) -----------------------------------------

Outcome run_update(Run& r, Translator& tr, const Statement& st);
Outcome run_delete(Run& r, Translator& tr, const Statement& st);
Outcome run_insert(Run& r, Translator& tr, const Statement& st);
Outcome run_create(Run& r, const Statement& st);
Outcome run_alter(Run& r, const Statement& st);

}  // namespace tables::sql::exec
