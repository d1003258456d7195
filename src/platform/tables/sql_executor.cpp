// Translation of statements into SQLite SQL over the virtual tables, the
// bridge that evaluates the engine's own constructs row by row, and the
// writing of results.

#include "tables/sql_executor.h"

#include "core/cancel.h"
#include "core/codepage.h"
#include "core/unique_name.h"
#include "core/error.h"
#include "core/vars.h"
#include "tables/collation.h"
#include "tables/expr_eval.h"
#include "tables/functions.h"
#include "tables/program_functions.h"
#include "tables/sql_parser.h"
#include "tables/sql_vtab.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace tables::sql {

namespace {

[[noreturn]] void fail(int number, const QString& message) { throw core::Error(number, message); }

bool is_numeric_type(char t) { return t && std::strchr("NFBIY", t) != nullptr; }
bool is_text_type(char t) { return t == 'C' || t == 'M' || t == 'V'; }
bool is_date_type(char t) { return t == 'D' || t == 'T'; }

QString quoted(const QString& name) { return u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"'; }

// ---- the row a bridge call sees ------------------------------------------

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

// ---- statement state --------------------------------------------------------

struct Scope;

struct TableUse {
    Cursor* cursor = nullptr;
    QString user;      // the name the statement qualifies it with
    QString sql;       // its name in the SQLite text: t1, t2, ...
    QString vtab;
    VtabSource src;
    std::unique_ptr<RowView> view;
};

struct Scope {
    std::vector<TableUse*> tables;
    Scope* outer = nullptr;
};

struct Input {
    enum class Kind { Field, Literal, Rowid, Deleted } kind = Kind::Field;
    TableUse* table = nullptr;
    int field = -1;
    Node* placeholder = nullptr;
    char type = '?';
};

class BridgeContext;

struct Site {
    NodePtr root;
    std::vector<Input> inputs;
    std::unique_ptr<BridgeContext> ctx;
    TableUse* current = nullptr;
};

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

    explicit Run(Session& s) : session(s) {}
    ~Run() {
        sites.clear();
        if (db) sqlite3_close_v2(db);
    }
    const SessionSettings& settings() const { return session.settings(); }
};

// ---- SQLite functions -------------------------------------------------------

QString arg_text(sqlite3_value* v) {
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(v)), sqlite3_value_bytes(v));
}

void keep(Run* r) {
    if (!r->error) r->error = std::current_exception();
}

// ad_x(site, inputs...): one node of the tree evaluated by the engine.
void fn_bridge(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    Run* r = static_cast<Run*>(sqlite3_user_data(ctx));
    try {
        Site& s = *r->sites[static_cast<size_t>(sqlite3_value_int(argv[0]))];
        for (size_t i = 0; i < s.inputs.size() && static_cast<int>(i) + 1 < argc; ++i) {
            Input& in = s.inputs[i];
            sqlite3_value* v = argv[i + 1];
            switch (in.kind) {
            case Input::Kind::Field:
                in.table->view->vals_[static_cast<size_t>(in.field)] = value_of(v, in.type);
                break;
            case Input::Kind::Literal: in.placeholder->value = value_of(v, in.type); break;
            case Input::Kind::Rowid: in.table->view->recno_ = sqlite3_value_int64(v); break;
            case Input::Kind::Deleted: in.table->view->deleted_ = sqlite3_value_int(v) != 0; break;
            }
        }
        Evaluator ev(s.ctx.get(), s.current ? s.current->view.get() : nullptr);
        result_value(ctx, ev.eval(*s.root));
    } catch (...) {
        keep(r);
        sqlite3_result_error(ctx, "bridge", -1);
    }
}

// ad_tcmp(op, kind, a, b): text comparison by one of the engine's kinds.
void fn_text_compare(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[2]) == SQLITE_NULL || sqlite3_value_type(argv[3]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    Run* r = static_cast<Run*>(sqlite3_user_data(ctx));
    const Op op = static_cast<Op>(sqlite3_value_int(argv[0]));
    const TextCompare kind = static_cast<TextCompare>(sqlite3_value_int(argv[1]));
    const QString a = arg_text(argv[2]), b = arg_text(argv[3]);
    const Collation coll = op == Op::ExactEq ? Collation::Machine : r->settings().collation;
    bool res = false;
    if (op == Op::Eq || op == Op::ExactEq) res = text_equal(a, b, kind, coll);
    else if (op == Op::Ne) res = !text_equal(a, b, kind, coll);
    else {
        int c = text_compare(a, b, kind, coll);
        res = op == Op::Lt ? c < 0 : op == Op::Gt ? c > 0 : op == Op::Le ? c <= 0 : c >= 0;
    }
    sqlite3_result_int(ctx, res ? 1 : 0);
}

bool like_match(QStringView s, QStringView p) {
    // % any run, _ one character; iterative with one backtrack point.
    qsizetype i = 0, j = 0, star = -1, mark = 0;
    while (i < s.size()) {
        if (j < p.size() && (p[j] == u'_' || p[j] == s[i])) {
            ++i, ++j;
        } else if (j < p.size() && p[j] == u'%') {
            star = j++;
            mark = i;
        } else if (star >= 0) {
            j = star + 1;
            i = ++mark;
        } else {
            return false;
        }
    }
    while (j < p.size() && p[j] == u'%') ++j;
    return j == p.size();
}

// ad_like(value, pattern): the SQL LIKE with % and _, trailing blanks of both ignored.
void fn_like(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    QString s = arg_text(argv[0]), p = arg_text(argv[1]);
    QStringView sv(s), pv(p);
    while (sv.endsWith(u' ')) sv.chop(1);
    while (pv.endsWith(u' ')) pv.chop(1);
    sqlite3_result_int(ctx, like_match(sv, pv) ? 1 : 0);
}

int collate_russian(void*, int la, const void* a, int lb, const void* b) {
    QString x = QString::fromUtf8(static_cast<const char*>(a), la);
    QString y = QString::fromUtf8(static_cast<const char*>(b), lb);
    return collate_compare(x, y, Collation::Russian);
}

int on_progress(void* p) {
    Run* r = static_cast<Run*>(p);
    try {
        core::poll_cancel();
    } catch (const core::Abandon&) {
        r->abandoned = true;
        return 1;
    } catch (...) {
        keep(r);
        return 1;
    }
    return 0;
}

void open_db(Run& r) {
    if (sqlite3_open_v2(":memory:", &r.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
        fail(core::err::sql, QStringLiteral("Не удалось открыть SQL-движок."));
    register_vtab_module(r.db);
    sqlite3_create_function(r.db, "ad_x", -1, SQLITE_UTF8, &r, fn_bridge, nullptr, nullptr);
    sqlite3_create_function(r.db, "ad_tcmp", 4, SQLITE_UTF8 | SQLITE_DETERMINISTIC, &r, fn_text_compare, nullptr, nullptr);
    sqlite3_create_function(r.db, "ad_like", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, &r, fn_like, nullptr, nullptr);
    sqlite3_create_collation(r.db, "RUSSIAN", SQLITE_UTF8, nullptr, collate_russian);
    sqlite3_progress_handler(r.db, 20000, on_progress, &r);
}

void rethrow(Run& r, int rc) {
    if (r.error) std::rethrow_exception(r.error);
    if (r.abandoned || rc == SQLITE_INTERRUPT) throw core::Abandon{};
    fail(core::err::sql, QStringLiteral("Ошибка SQL: %1").arg(QString::fromUtf8(sqlite3_errmsg(r.db))));
}

// ---- tables of a statement ------------------------------------------------

Cursor* find_or_open(Run& r, const QString& name) {
    if (Cursor* c = r.session.cursor(name)) return c;
    QString path = name;
    QFileInfo fi(path);
    if (fi.suffix().isEmpty()) path += QStringLiteral(".dbf");
    if (QFileInfo::exists(path) && (name.contains(u'/') || name.contains(u'\\') || name.contains(u'.') ||
                                    true)) {
        // A table file named in FROM is opened and left open.
        UseOptions o;
        o.area = 0;
        try {
            return &r.session.use(path, o);
        } catch (const core::Error&) {
            o.again = true;
            o.alias.clear();
            return &r.session.use(path, o);
        }
    }
    fail(core::err::alias_not_found, QStringLiteral("Псевдоним %1 не найден.").arg(name));
}

TableUse* add_use(Run& r, Cursor* c, const QString& user) {
    auto u = std::make_unique<TableUse>();
    u->cursor = c;
    u->user = user;
    const int n = static_cast<int>(r.uses.size()) + 1;
    u->sql = QStringLiteral("t%1").arg(n);
    u->vtab = QStringLiteral("v%1").arg(n);
    u->src.cursor = c;
    u->src.hide_deleted = r.settings().deleted;
    u->src.error = &r.error;
    if (c->has_pending()) {
        // The alias's own buffered changes: read through the cursor, its
        // position put back afterwards.
        const bool was_eof = c->eof();
        const qint64 at = c->recno();
        u->src.overlaid = true;
        const qint64 n_rows = c->reccount();
        u->src.rows.reserve(static_cast<size_t>(n_rows));
        for (qint64 k = 1; k <= n_rows; ++k) {
            c->go(k);
            u->src.rows.push_back(c->scatter(true));
            u->src.row_deleted.push_back(c->deleted() ? 1 : 0);
        }
        if (was_eof || at > n_rows) {
            c->go_bottom();
            if (!c->eof()) c->skip(1);
        } else {
            c->go(at);
        }
    }
    u->view = std::make_unique<RowView>(c, u->sql);
    create_vtab(r.db, u->vtab, &u->src);
    TableUse* p = u.get();
    r.uses.push_back(std::move(u));
    return p;
}

// A column of a table in scope by name (qualified or bare); inner scope first.
bool resolve(const Scope* sc, const QString& qual, const QString& name, TableUse** t, int* f) {
    for (const Scope* s = sc; s; s = s->outer) {
        for (TableUse* u : s->tables) {
            if (!qual.isEmpty() && u->user.compare(qual, Qt::CaseInsensitive) != 0 &&
                u->cursor->alias().compare(qual, Qt::CaseInsensitive) != 0)
                continue;
            int i = u->cursor->field_index(name);
            if (i >= 0) {
                *t = u;
                *f = i;
                return true;
            }
            if (!qual.isEmpty())
                fail(core::err::field_not_found, QStringLiteral("Столбец %1.%2 не найден.").arg(qual, name));
        }
    }
    return false;
}

bool qualifier_in_scope(const Scope* sc, const QString& qual) {
    for (const Scope* s = sc; s; s = s->outer)
        for (TableUse* u : s->tables)
            if (u->user.compare(qual, Qt::CaseInsensitive) == 0 || u->cursor->alias().compare(qual, Qt::CaseInsensitive) == 0)
                return true;
    return false;
}

// ---- translation ------------------------------------------------------------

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
    Translated bridge(const Node& n, Scope* sc);
    NodePtr clone_for_site(const Node& n, Scope* sc, Site& site);
    bool volatile_call(const Node& n) const;
    int decimals_in(const Node& n, Scope* sc);

    Run& r_;
};

bool is_sql_only(const Node& n) { return n.kind == NodeKind::Call && !n.builtin && n.name.startsWith(u"__"); }

bool Translator::volatile_call(const Node& n) const {
    if (n.kind == NodeKind::Member) return true;
    if (n.kind == NodeKind::Call && !n.builtin && !is_sql_only(n)) {
        const RegisteredFunction* f = find_function(n.name);
        if (!f || !f->info.deterministic) return true;
    }
    for (const auto& a : n.args)
        if (a && volatile_call(*a)) return true;
    return false;
}

int Translator::decimals_in(const Node& n, Scope* sc) {
    int d = 0;
    if (n.kind == NodeKind::Literal && n.value.is_numeric()) d = std::max(0, n.value.decimals());
    if (n.kind == NodeKind::Field || n.kind == NodeKind::Name) {
        TableUse* t = nullptr;
        int f = -1;
        if (resolve(sc, n.kind == NodeKind::Field ? n.alias : QString(), n.name, &t, &f))
            d = t->cursor->field_decimals(f);
    }
    if (n.kind == NodeKind::Binary && n.op == Op::Div) d = r_.settings().forms.decimals;
    if (n.kind == NodeKind::Call && n.builtin && qstrcmp(n.builtin->name, "VAL") == 0)
        d = r_.settings().forms.decimals;
    for (const auto& a : n.args)
        if (a) d = std::max(d, decimals_in(*a, sc));
    return d;
}

NodePtr Translator::clone_for_site(const Node& n, Scope* sc, Site& site) {
    auto c = std::make_shared<Node>();
    if (is_sql_only(n)) {
        // Evaluated by SQLite; its value reaches the engine as an input.
        Translated t = expr(n, sc);
        c->kind = NodeKind::Literal;
        c->pos = n.pos;
        Input in;
        in.kind = Input::Kind::Literal;
        in.placeholder = c.get();
        in.type = t.type == 'U' ? '?' : t.type;
        site.inputs.push_back(in);
        c->name = t.sql;  // the SQL of the input, read back by bridge()
        return c;
    }
    c->kind = n.kind;
    c->op = n.op;
    c->compare = n.compare;
    c->member_call = n.member_call;
    c->pos = n.pos;
    c->name = n.name;
    c->alias = n.alias;
    c->path = n.path;
    c->value = n.value;
    c->builtin = n.builtin;
    if (n.kind == NodeKind::Field || n.kind == NodeKind::Name) {
        TableUse* t = nullptr;
        int f = -1;
        const bool qualified = n.kind == NodeKind::Field;
        if ((!qualified || qualifier_in_scope(sc, n.alias)) && resolve(sc, qualified ? n.alias : QString(), n.name, &t, &f)) {
            c->kind = NodeKind::Field;
            c->alias = t->sql;
            c->path.clear();
            Input in;
            in.kind = Input::Kind::Field;
            in.table = t;
            in.field = f;
            in.type = t->cursor->field_type(f);
            bool have = false;
            for (const Input& x : site.inputs)
                if (x.kind == Input::Kind::Field && x.table == t && x.field == f) have = true;
            if (!have) site.inputs.push_back(in);
        }
    }
    for (const auto& a : n.args) c->args.push_back(a ? clone_for_site(*a, sc, site) : nullptr);
    return c;
}

Translated Translator::bridge(const Node& n, Scope* sc) {
    auto site = std::make_unique<Site>();
    site->root = clone_for_site(n, sc, *site);
    std::vector<TableUse*> all;
    for (Scope* s = sc; s; s = s->outer)
        for (TableUse* u : s->tables) all.push_back(u);
    site->current = sc && !sc->tables.empty() ? sc->tables.front() : nullptr;
    // Every table's record number and delete mark, for RECNO() and DELETED().
    for (TableUse* u : all) {
        Input rn;
        rn.kind = Input::Kind::Rowid;
        rn.table = u;
        site->inputs.push_back(rn);
        Input dl;
        dl.kind = Input::Kind::Deleted;
        dl.table = u;
        site->inputs.push_back(dl);
    }
    site->ctx = std::make_unique<BridgeContext>(r_.session, all, site->current);

    Translated t;
    Expr e = Expr::from_tree(site->root);
    t.type = e.type(site->ctx.get(), site->current ? site->current->view.get() : nullptr);
    if (t.type == 'U') {
        // Not typable without values (a program function, a member): find out by
        // the kind of node, or leave it to the values.
        if (n.kind == NodeKind::Call && !n.builtin) {
            const RegisteredFunction* f = find_function(n.name);
            if (!f) fail(core::err::unknown_function, QStringLiteral("Функция %1 не найдена.").arg(n.name));
            t.type = f->info.result_type == '?' ? 'U' : f->info.result_type;
        } else if (n.kind != NodeKind::Member) {
            // Fails with the engine's own error: unknown name, type mismatch.
            Evaluator probe(site->ctx.get(), site->current ? site->current->view.get() : nullptr);
            for (Input& in : site->inputs)
                if (in.kind == Input::Kind::Field)
                    in.table->view->vals_[static_cast<size_t>(in.field)] =
                        in.table->cursor->file().decode(in.table->cursor->file().blank_record().constData(), in.field);
            std::function<void(const Node&)> check = [&](const Node& x) {
                if (x.kind == NodeKind::Name && !core::vars().exists(x.name))
                    fail(core::err::field_not_found, QStringLiteral("Столбец %1 не найден.").arg(x.name));
                if (x.kind == NodeKind::Field && !qualifier_in_scope(sc, x.alias) && !r_.session.used(x.alias))
                    fail(core::err::alias_not_found, QStringLiteral("Псевдоним %1 не найден.").arg(x.alias));
                for (const auto& a : x.args)
                    if (a) check(*a);
            };
            check(*site->root);
            fail(core::err::type_mismatch, QStringLiteral("Несовпадение типов операндов."));
        }
    }
    if (t.type == 'N') t.decimals = decimals_in(n, sc);
    if (n.kind == NodeKind::Call && n.builtin && qstrcmp(n.builtin->name, "RECNO") == 0) t.recno = true;

    QString sql = QStringLiteral("ad_x(%1").arg(r_.sites.size());
    for (const Input& in : site->inputs) {
        sql += u',';
        switch (in.kind) {
        case Input::Kind::Field:
            sql += in.table->sql + u'.' + quoted(in.table->cursor->field_name(in.field));
            break;
        case Input::Kind::Literal: sql += in.placeholder->name; break;
        case Input::Kind::Rowid: sql += in.table->sql + QStringLiteral(".rowid"); break;
        case Input::Kind::Deleted: sql += in.table->sql + QStringLiteral("._DEL"); break;
        }
    }
    sql += u')';
    for (Input& in : site->inputs)
        if (in.kind == Input::Kind::Literal) in.placeholder->name.clear();
    t.sql = sql;
    r_.sites.push_back(std::move(site));
    return t;
}

Translated Translator::expr(const Node& n, Scope* sc) {
    Translated t;
    switch (n.kind) {
    case NodeKind::Literal:
        t.sql = n.value.is_null() ? QStringLiteral("NULL") : bind(n.value);
        t.type = n.value.is_null() ? 'U' : n.value.type_letter();
        if (t.type == 'N') t.decimals = std::max(0, n.value.decimals());
        if (n.value.is_memo()) t.type = 'C';
        return t;
    case NodeKind::Variable: {
        core::Value v = core::vars().get(n.name);
        t.sql = bind(v);
        t.type = v.is_null() ? 'U' : v.type_letter();
        if (t.type == 'N') t.decimals = std::max(0, v.decimals());
        return t;
    }
    case NodeKind::Name:
    case NodeKind::Field: {
        TableUse* u = nullptr;
        int f = -1;
        const bool qualified = n.kind == NodeKind::Field;
        if (qualified && !qualifier_in_scope(sc, n.alias)) {
            // ?alias.field, or alias.field of an alias the statement does not
            // name: the value of its current record.
            if (Cursor* c = r_.session.cursor(n.alias)) {
                core::Value v = c->value(n.name);
                t.sql = bind(v);
                t.type = v.is_null() ? c->field_type(c->field_or_throw(n.name)) : v.type_letter();
                return t;
            }
            return bridge(n, sc);  // a member of an object
        }
        if (resolve(sc, qualified ? n.alias : QString(), n.name, &u, &f)) {
            t.sql = u->sql + u'.' + quoted(u->cursor->field_name(f));
            t.type = u->cursor->field_type(f);
            t.decimals = u->cursor->field_decimals(f);
            t.table = u;
            t.field = f;
            return t;
        }
        if (!core::vars().exists(n.name))
            fail(core::err::field_not_found, QStringLiteral("Столбец %1 не найден.").arg(n.name));
        core::Value v = core::vars().get(n.name);
        t.sql = bind(v);
        t.type = v.is_null() ? 'U' : v.type_letter();
        return t;
    }
    case NodeKind::Unary: {
        Translated a = expr(*n.args[0], sc);
        if (n.op == Op::Not && (a.type == 'L' || a.type == 'U')) {
            t.sql = QStringLiteral("(NOT %1)").arg(a.sql);
            t.type = 'L';
        } else if ((n.op == Op::Neg || n.op == Op::Plus) && is_numeric_type(a.type)) {
            t.sql = n.op == Op::Neg ? QStringLiteral("(-%1)").arg(a.sql) : a.sql;
            t.type = 'N';
            t.decimals = a.decimals;
        } else {
            return bridge(n, sc);
        }
        t.aggregate = a.aggregate;
        return t;
    }
    case NodeKind::Binary: {
        if (n.op == Op::And || n.op == Op::Or) {
            Translated a = expr(*n.args[0], sc), b = expr(*n.args[1], sc);
            if ((a.type != 'L' && a.type != 'U') || (b.type != 'L' && b.type != 'U'))
                fail(core::err::type_mismatch, QStringLiteral("Несовпадение типов операндов."));
            // Calls into the program stand where they are written: the right
            // side runs only for the rows the left one lets through.
            if (volatile_call(*n.args[1]))
                t.sql = n.op == Op::And ? QStringLiteral("(CASE WHEN %1 THEN (%2) ELSE 0 END)").arg(a.sql, b.sql)
                                        : QStringLiteral("(CASE WHEN %1 THEN 1 ELSE (%2) END)").arg(a.sql, b.sql);
            else
                t.sql = QStringLiteral("(%1 %2 %3)").arg(a.sql, n.op == Op::And ? QStringLiteral("AND") : QStringLiteral("OR"), b.sql);
            t.type = 'L';
            t.aggregate = a.aggregate || b.aggregate;
            return t;
        }
        if (n.op == Op::Contains || n.op == Op::Pow || n.op == Op::Mod) return bridge(n, sc);
        // Types first, without keeping binds of a failed try.
        const size_t mark_binds = r_.binds.size(), mark_sites = r_.sites.size();
        Translated a = expr(*n.args[0], sc), b = expr(*n.args[1], sc);
        auto undo = [&] {
            r_.binds.resize(mark_binds);
            r_.sites.resize(mark_sites);
        };
        const bool num = is_numeric_type(a.type) && is_numeric_type(b.type);
        t.aggregate = a.aggregate || b.aggregate;
        switch (n.op) {
        case Op::Eq: case Op::ExactEq: case Op::Ne: case Op::Lt: case Op::Gt: case Op::Le: case Op::Ge: {
            static const char* sym[] = {"", "", "", "", "", "", "", "", "", "", "=", "=", "<>", "<", ">", "<=", ">="};
            const bool comparable = num || (is_date_type(a.type) && is_date_type(b.type)) ||
                                    (a.type == 'L' && b.type == 'L') || a.type == 'U' || b.type == 'U';
            if (comparable && !(is_text_type(a.type) || is_text_type(b.type))) {
                t.sql = QStringLiteral("(%1 %2 %3)").arg(a.sql, QLatin1String(sym[static_cast<int>(n.op)]), b.sql);
            } else if (is_text_type(a.type) && is_text_type(b.type)) {
                TextCompare kind = n.op == Op::ExactEq ? TextCompare::Exact : text_compare_kind(n.compare, r_.settings());
                t.sql = QStringLiteral("ad_tcmp(%1,%2,%3,%4)")
                            .arg(static_cast<int>(n.op))
                            .arg(static_cast<int>(kind))
                            .arg(a.sql, b.sql);
            } else {
                fail(core::err::type_mismatch, QStringLiteral("Несовпадение типов операндов."));
            }
            t.type = 'L';
            return t;
        }
        case Op::Add: case Op::Sub: case Op::Mul: case Op::Div: {
            static const char* sym[] = {"+", "-", "*", "/"};
            const char* s = sym[static_cast<int>(n.op) - static_cast<int>(Op::Add)];
            if (num) {
                t.sql = n.op == Op::Div ? QStringLiteral("(CAST(%1 AS REAL) / %2)").arg(a.sql, b.sql)
                                        : QStringLiteral("(%1 %2 %3)").arg(a.sql, QLatin1String(s), b.sql);
                t.type = 'N';
                t.decimals = n.op == Op::Div ? r_.settings().forms.decimals : std::max(a.decimals, b.decimals);
                return t;
            }
            if (a.type == 'D' && is_numeric_type(b.type) && (n.op == Op::Add || n.op == Op::Sub)) {
                t.sql = QStringLiteral("(%1 %2 CAST(%3 AS INTEGER))").arg(a.sql, QLatin1String(s), b.sql);
                t.type = 'D';
                return t;
            }
            if (a.type == 'D' && b.type == 'D' && n.op == Op::Sub) {
                t.sql = QStringLiteral("(%1 - %2)").arg(a.sql, b.sql);
                t.type = 'N';
                return t;
            }
            if (is_text_type(a.type) && is_text_type(b.type) && n.op == Op::Add) {
                t.sql = QStringLiteral("(%1 || %2)").arg(a.sql, b.sql);
                t.type = 'C';
                return t;
            }
            if (t.aggregate) fail(core::err::type_mismatch, QStringLiteral("Несовпадение типов операндов."));
            undo();
            return bridge(n, sc);
        }
        default: break;
        }
        undo();
        return bridge(n, sc);
    }
    case NodeKind::Call: {
        if (n.name == QStringView(k_aggregate)) {
            const QString fn = n.path.value(0);
            const bool distinct = n.value.as_bool();
            t.aggregate = true;
            if (n.args.empty()) {
                t.sql = QStringLiteral("count(*)");
                t.type = 'N';
                t.count = true;
                return t;
            }
            Translated a = expr(*n.args[0], sc);
            if (a.aggregate) fail(core::err::syntax, QStringLiteral("Агрегатная функция внутри агрегатной."));
            QString d = distinct ? QStringLiteral("DISTINCT ") : QString();
            if (fn == u"COUNT") {
                t.sql = QStringLiteral("count(%1%2)").arg(d, a.sql);
                t.type = 'N';
                t.count = true;
            } else if (fn == u"SUM" || fn == u"AVG") {
                if (!is_numeric_type(a.type) && a.type != 'U')
                    fail(core::err::type_mismatch, QStringLiteral("Несовпадение типов операндов."));
                t.sql = QStringLiteral("%1(%2%3)").arg(fn == u"SUM" ? QStringLiteral("total") : QStringLiteral("avg"), d, a.sql);
                t.type = 'N';
                t.decimals = fn == u"AVG" ? std::max(a.decimals, r_.settings().forms.decimals) : a.decimals;
                const Node& x = *n.args[0];
                t.sum_of_val = x.kind == NodeKind::Call && x.builtin && qstrcmp(x.builtin->name, "VAL") == 0;
            } else {
                t.sql = is_text_type(a.type) && r_.settings().collation == Collation::Russian
                            ? QStringLiteral("%1(%2%3 COLLATE RUSSIAN)").arg(fn.toLower(), d, a.sql)
                            : QStringLiteral("%1(%2%3)").arg(fn.toLower(), d, a.sql);
                t.type = a.type;
                t.decimals = a.decimals;
                t.table = a.table;
                t.field = a.field;
            }
            return t;
        }
        if (n.name == QStringView(k_like)) {
            Translated a = expr(*n.args[0], sc), b = expr(*n.args[1], sc);
            if (!is_text_type(a.type) && a.type != 'U') fail(core::err::type_mismatch, QStringLiteral("Несовпадение типов операндов."));
            t.sql = QStringLiteral("ad_like(%1,%2)").arg(a.sql, b.sql);
            t.type = 'L';
            return t;
        }
        if (n.name == QStringView(k_is_null)) {
            Translated a = expr(*n.args[0], sc);
            t.sql = QStringLiteral("(%1 IS NULL)").arg(a.sql);
            t.type = 'L';
            t.aggregate = a.aggregate;
            return t;
        }
        if (n.name == QStringView(k_in_list)) {
            Translated a = expr(*n.args[0], sc);
            QStringList parts;
            for (size_t i = 1; i < n.args.size(); ++i) {
                Translated b = expr(*n.args[i], sc);
                if (is_text_type(a.type) && is_text_type(b.type))
                    parts << QStringLiteral("ad_tcmp(%1,%2,%3,%4)")
                                 .arg(static_cast<int>(Op::Eq))
                                 .arg(static_cast<int>(text_compare_kind(CompareMode::Sql, r_.settings())))
                                 .arg(a.sql, b.sql);
                else
                    parts << QStringLiteral("(%1 = %2)").arg(a.sql, b.sql);
            }
            t.sql = u'(' + parts.join(QStringLiteral(" OR ")) + u')';
            t.type = 'L';
            return t;
        }
        if (n.name == QStringView(k_in_select)) {
            Translated a = expr(*n.args[0], sc);
            const Select& sub = *r_.st->subqueries[static_cast<size_t>(n.value.as_int())];
            Scope inner;
            inner.outer = sc;
            std::vector<Column> cols;
            QString q = select_sql(sub, &inner, &cols);
            if (cols.size() != 1) fail(core::err::syntax, QStringLiteral("Подзапрос IN должен давать один столбец."));
            if (is_text_type(a.type))
                // The left side's collation decides how IN compares.
                t.sql = QStringLiteral("(rtrim(%1)%3 IN (SELECT rtrim(\"_1\") FROM (%2)))")
                            .arg(a.sql, q,
                                 r_.settings().collation == Collation::Russian ? QStringLiteral(" COLLATE RUSSIAN")
                                                                               : QString());
            else
                t.sql = QStringLiteral("(%1 IN (SELECT \"_1\" FROM (%2)))").arg(a.sql, q);
            t.type = 'L';
            return t;
        }
        if (n.builtin && n.args.empty() && qstrcmp(n.builtin->name, "RECNO") == 0 && sc &&
            !sc->tables.empty()) {
            t.sql = sc->tables.front()->sql + QStringLiteral(".rowid");
            t.type = 'N';
            t.recno = true;
            return t;
        }
        if (n.builtin && n.args.size() == 1 && n.name.compare(u"ISNULL", Qt::CaseInsensitive) == 0) {
            Translated a = expr(*n.args[0], sc);
            if (!is_date_type(a.type)) {
                t.sql = QStringLiteral("(%1 IS NULL)").arg(a.sql);
                t.type = 'L';
                t.aggregate = a.aggregate;
                return t;
            }
        }
        return bridge(n, sc);
    }
    default: return bridge(n, sc);
    }
}

QString cut_name(const QString& n) { return n.left(10).toUpper(); }

QString result_names(size_t n) {
    QStringList names;
    for (size_t i = 1; i <= n; ++i) names << QStringLiteral("\"_%1\"").arg(i);
    return names.join(u',');
}

// " GROUP BY" the result columns other than memo ones ("" when all are memo).
QString group_without_memo(const std::vector<Column>& cols) {
    QStringList keys;
    for (size_t i = 0; i < cols.size(); ++i)
        if (cols[i].t.type != 'M') keys << QStringLiteral("\"_%1\"").arg(i + 1);
    return keys.isEmpty() ? QString() : QStringLiteral(" GROUP BY ") + keys.join(u',');
}

QString default_name(const Node& n, const Translated& t, int& exp_no) {
    if (t.table && t.field >= 0 && (n.kind == NodeKind::Field || n.kind == NodeKind::Name))
        return t.table->cursor->field_name(t.field);
    if (n.kind == NodeKind::Call && n.name == QStringView(k_aggregate)) {
        const QString fn = n.path.value(0);
        if (n.args.empty()) return QStringLiteral("CNT");
        const Node& a = *n.args[0];
        QString base = fn == u"COUNT" ? QStringLiteral("CNT") : fn;
        if (a.kind == NodeKind::Field || a.kind == NodeKind::Name) return cut_name(base + u'_' + a.name);
        return QStringLiteral("%1_%2").arg(base).arg(++exp_no);
    }
    return QStringLiteral("EXP_%1").arg(++exp_no);
}

QString Translator::select_sql(const Select& s, Scope* sc, std::vector<Column>* cols) {
    const bool raw_here = want_raw;  // not for the subqueries translated below
    want_raw = false;
    for (const TableRef& ref : s.from) {
        Cursor* c = find_or_open(r_, ref.name);
        QString user = ref.local.isEmpty() ? c->alias() : ref.local;
        sc->tables.push_back(add_use(r_, c, user));
    }
    // The select list, with * and alias.* written out.
    struct Item {
        NodePtr node;
        QString as;
    };
    std::vector<Item> items;
    for (const SelectItem& it : s.items) {
        if (it.star.isEmpty()) {
            items.push_back({it.expr, it.as});
            continue;
        }
        bool any = false;
        for (TableUse* u : sc->tables) {
            if (it.star != u"*" && u->user.compare(it.star, Qt::CaseInsensitive) != 0 &&
                u->cursor->alias().compare(it.star, Qt::CaseInsensitive) != 0)
                continue;
            any = true;
            for (int i = 0; i < u->cursor->field_count(); ++i) {
                auto f = std::make_shared<Node>();
                f->kind = NodeKind::Field;
                f->alias = u->user;
                f->name = u->cursor->field_name(i);
                items.push_back({f, {}});
            }
        }
        if (!any) fail(core::err::alias_not_found, QStringLiteral("Псевдоним %1 не найден.").arg(it.star));
    }
    int exp_no = 0;
    QStringList exprs;
    std::vector<Column> out;
    for (const Item& it : items) {
        Column c;
        c.t = expr(*it.node, sc);
        c.from_field = c.t.table && c.t.field >= 0 && !c.t.aggregate;
        c.name = it.as.isEmpty() ? default_name(*it.node, c.t, exp_no) : cut_name(it.as);
        out.push_back(std::move(c));
        exprs << out.back().t.sql;
    }
    // Duplicate names: _a, _b, _c by the table the column comes from.
    std::map<QString, int> seen;
    for (const Column& c : out) seen[c.name.toUpper()]++;
    std::map<QString, int> occurrence;
    for (Column& c : out) {
        const QString key = c.name.toUpper();
        if (seen[key] < 2) continue;
        int letter = occurrence[key]++;
        if (c.from_field) {
            for (size_t k = 0; k < sc->tables.size(); ++k)
                if (sc->tables[k] == c.t.table) letter = static_cast<int>(k);
        }
        c.name = c.name.left(8) + u'_' + QChar(u'a' + letter);
    }
    if (raw_here && !s.distinct && s.group.empty() && !s.having && s.unions.empty()) {
        bool any_aggregate = false;
        for (const Column& c : out) any_aggregate = any_aggregate || c.t.aggregate;
        for (size_t i = 0; !any_aggregate && i < out.size(); ++i) {
            Column& c = out[i];
            if (!c.from_field || c.t.table->src.overlaid) continue;
            const Field& f = c.t.table->cursor->file().field(c.t.field);
            if (f.nullable || !std::strchr("CNFDLIBYT", f.type)) continue;
            c.raw = true;
            exprs[static_cast<qsizetype>(i)] = c.t.table->sql + QStringLiteral(".rowid");
        }
    }
    bool memo = false;
    for (const Column& c : out) memo = memo || c.t.type == 'M';
    QString sql = QStringLiteral("SELECT ");
    if (s.distinct && !memo) sql += QStringLiteral("DISTINCT ");
    for (qsizetype i = 0; i < exprs.size(); ++i) {
        if (i) sql += u',';
        sql += exprs[i] + QStringLiteral(" AS \"_%1\"").arg(i + 1);
    }
    if (!sc->tables.empty()) {
        sql += QStringLiteral(" FROM ");
        for (size_t k = 0; k < s.from.size(); ++k) {
            TableUse* u = sc->tables[k];
            const TableRef& ref = s.from[k];
            if (k) {
                switch (ref.join) {
                case JoinKind::Comma: sql += QStringLiteral(" CROSS JOIN "); break;
                case JoinKind::Inner: sql += QStringLiteral(" INNER JOIN "); break;
                case JoinKind::Left: sql += QStringLiteral(" LEFT JOIN "); break;
                case JoinKind::Right: sql += QStringLiteral(" RIGHT JOIN "); break;
                case JoinKind::Full: sql += QStringLiteral(" FULL JOIN "); break;
                }
                if (ref.join == JoinKind::Comma) sql.replace(sql.size() - 12, 12, QStringLiteral(", "));
            }
            sql += u->vtab + QStringLiteral(" AS ") + u->sql;
            if (ref.on) {
                Translated on = expr(*ref.on, sc);
                sql += QStringLiteral(" ON ") + on.sql;
            }
        }
    }
    if (s.where) {
        Translated w = expr(*s.where, sc);
        if (w.type != 'L' && w.type != 'U') fail(core::err::type_mismatch, QStringLiteral("Условие WHERE не логическое."));
        sql += QStringLiteral(" WHERE ") + w.sql;
    }
    auto by_result = [&](const OrderItem& o, bool collate) -> QString {
        int pos = o.position;
        if (!o.expr) {
            if (pos < 1 || pos > static_cast<int>(out.size()))
                fail(core::err::syntax, QStringLiteral("Номер столбца %1 вне списка.").arg(pos));
        } else if (o.expr->kind == NodeKind::Name) {
            for (size_t i = 0; i < out.size(); ++i)
                if (out[i].name.compare(o.expr->name, Qt::CaseInsensitive) == 0) pos = static_cast<int>(i) + 1;
        }
        if (pos > 0) {
            QString ref = QStringLiteral("\"_%1\"").arg(pos);
            if (collate && is_text_type(out[static_cast<size_t>(pos - 1)].t.type) &&
                r_.settings().collation == Collation::Russian)
                ref += QStringLiteral(" COLLATE RUSSIAN");
            return ref;
        }
        Translated x = expr(*o.expr, sc);
        if (collate && is_text_type(x.type) && r_.settings().collation == Collation::Russian)
            x.sql += QStringLiteral(" COLLATE RUSSIAN");
        return x.sql;
    };
    if (!s.group.empty()) {
        QStringList g;
        for (const OrderItem& o : s.group) g << by_result(o, false);
        sql += QStringLiteral(" GROUP BY ") + g.join(u',');
    }
    if (s.having) sql += QStringLiteral(" HAVING ") + expr(*s.having, sc).sql;
    if (s.distinct && memo) {
        // Memo columns take no part in removing duplicates: a row for each
        // distinct rest, the first one met, in the order the rows come.
        const QString names = result_names(out.size());
        sql = QStringLiteral("SELECT %1 FROM (SELECT %1, min(\"_seq\") AS \"_first\" FROM "
                             "(SELECT *, row_number() OVER () AS \"_seq\" FROM (%2))%3 ORDER BY \"_first\")")
                  .arg(names, sql, group_without_memo(out));
    }
    if (cols) *cols = std::move(out);
    return sql;
}

// ---- results ----------------------------------------------------------------

FieldSpec spec_for(const Column& c, const std::vector<std::vector<core::Value>>& rows, size_t col,
                   const SessionSettings& st) {
    FieldSpec f;
    f.name = c.name;
    const Translated& t = c.t;
    if (t.count || t.recno) {
        f.type = 'N';
        f.width = 10;
        return f;
    }
    if (t.table && t.field >= 0) {
        const Field& src = t.table->cursor->file().field(t.field);
        if (!t.aggregate || src.type == t.type) {
            f.type = src.type;
            f.width = src.width;
            f.decimals = src.decimals;
            f.nullable = src.nullable;
            f.binary = src.binary;
            if (!t.aggregate || f.type != 'N' || t.sql.startsWith(u"min") || t.sql.startsWith(u"max")) return f;
        }
    }
    switch (t.type) {
    case 'N': case 'F': case 'B': case 'I': case 'Y':
        f.type = 'N';
        f.width = 20;
        f.decimals = t.sum_of_val ? st.forms.decimals : std::min(t.decimals, 18);
        if (t.type == 'Y' && !t.aggregate) f.type = 'Y', f.width = 8, f.decimals = 4;
        return f;
    case 'L': f.type = 'L'; f.width = 1; return f;
    case 'D': f.type = 'D'; f.width = 8; return f;
    case 'T': f.type = 'T'; f.width = 8; return f;
    case 'M': f.type = 'M'; f.width = 4; return f;
    default: {
        // Text: as wide as the longest value.
        int w = 1;
        bool texts = false;
        for (const auto& r : rows) {
            const core::Value& v = r[col];
            if (v.is_text()) {
                texts = true;
                w = std::max(w, static_cast<int>(v.as_string().size()));
            }
        }
        if (!texts && t.type == 'U') {
            for (const auto& r : rows) {
                const core::Value& v = r[col];
                if (v.is_null()) continue;
                if (v.is_numeric()) return f.type = 'N', f.width = 20, f.decimals = st.forms.decimals, f;
                if (v.kind() == core::Value::Kind::Logical) return f.type = 'L', f.width = 1, f;
                if (v.kind() == core::Value::Kind::Date) return f.type = 'D', f.width = 8, f;
                if (v.kind() == core::Value::Kind::DateTime) return f.type = 'T', f.width = 8, f;
            }
            f.nullable = true;
        }
        if (w > 254) f.type = 'M', f.width = 4;
        else f.type = 'C', f.width = w;
        return f;
    }
    }
}

char value_type(const Column& c) {
    if (c.t.table && c.t.field >= 0 && (!c.t.aggregate || c.t.type == c.t.table->cursor->field_type(c.t.field)))
        return c.t.table->cursor->field_type(c.t.field);
    if (c.t.count || c.t.recno) return 'N';
    return c.t.type == 'U' ? '?' : c.t.type;
}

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
};

// The result field is known without seeing the rows (not a text expression).
bool spec_known(const Column& c) {
    const Translated& t = c.t;
    if (t.count || t.recno) return true;
    if (t.table && t.field >= 0 && (!t.aggregate || t.table->cursor->field_type(t.field) == t.type)) return true;
    return t.type && std::strchr("NFBIYLDT", t.type);
}

// Records of a source table by number, read in runs while the numbers rise.
struct RawReader {
    DbfFile* file = nullptr;
    QByteArray block;
    qint64 first = 0, n = 0, last = -1;
    const char* get(qint64 rn) {
        const int len = file->record_length();
        if (rn < first || rn >= first + n) {
            const qint64 want = rn == last + 1 ? 512 : 1;
            if (block.size() < want * len) block.resize(static_cast<qsizetype>(want * len));
            first = rn;
            n = file->read_records(rn, want, block.data());
            if (n <= 0) {
                n = 0;
                return nullptr;
            }
        }
        last = rn;
        return block.constData() + (rn - first) * len;
    }
};

core::Value fit_value(const core::Value& v, const FieldSpec& f);

void bind_all(Run& r, sqlite3_stmt* stmt) {
    for (size_t i = 0; i < r.binds.size(); ++i) {
        const core::Value& v = r.binds[i];
        const int k = static_cast<int>(i) + 1;
        using K = core::Value::Kind;
        switch (v.kind()) {
        case K::Null: sqlite3_bind_null(stmt, k); break;
        case K::Logical: sqlite3_bind_int(stmt, k, v.as_bool() ? 1 : 0); break;
        case K::Integer: sqlite3_bind_int64(stmt, k, v.as_int()); break;
        case K::Number:
        case K::Currency: sqlite3_bind_double(stmt, k, v.as_double()); break;
        case K::Character: {
            QByteArray u = v.as_string().toUtf8();
            sqlite3_bind_text(stmt, k, u.constData(), static_cast<int>(u.size()), SQLITE_TRANSIENT);
            break;
        }
        case K::Date:
            if (v.is_empty_date()) sqlite3_bind_null(stmt, k);
            else sqlite3_bind_int64(stmt, k, v.julian_day());
            break;
        case K::DateTime:
            if (v.is_empty_date()) sqlite3_bind_null(stmt, k);
            else sqlite3_bind_double(stmt, k, result_number(v));
            break;
        default: fail(core::err::type_mismatch, QStringLiteral("Значение этого типа нельзя передать в SQL."));
        }
    }
}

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

Rows run_select(Run& r, Translator& tr, const Select& s, bool images_wanted = false) {
    Rows out;
    Scope sc;
    tr.want_raw = images_wanted;
    QString sql = tr.select_sql(s, &sc, &out.cols);
    std::vector<Scope> more(s.unions.size());
    bool memo = false;
    for (const Column& c : out.cols) memo = memo || c.t.type == 'M';
    // With memo columns, the parts up to the last plain UNION are joined whole
    // and their duplicates removed over the other columns.
    size_t dedup_to = 0;
    if (memo)
        for (size_t k = 0; k < s.unions.size(); ++k)
            if (!s.unions[k].all) dedup_to = k + 1;
    for (size_t k = 0; k < s.unions.size(); ++k) {
        std::vector<Column> cols;
        QString part = tr.select_sql(*s.unions[k].select, &more[k], &cols);
        if (cols.size() != out.cols.size())
            fail(core::err::syntax, QStringLiteral("Части UNION дают разное число столбцов."));
        sql += (s.unions[k].all || k < dedup_to ? QStringLiteral(" UNION ALL ") : QStringLiteral(" UNION ")) + part;
        if (k + 1 == dedup_to)
            sql = QStringLiteral("SELECT %1 FROM (%2)%3").arg(result_names(out.cols.size()), sql, group_without_memo(out.cols));
    }
    if (!s.order.empty()) {
        QStringList o;
        for (const OrderItem& it : s.order) {
            int pos = it.position;
            if (it.expr && it.expr->kind == NodeKind::Name) {
                for (size_t i = 0; i < out.cols.size(); ++i)
                    if (out.cols[i].name.compare(it.expr->name, Qt::CaseInsensitive) == 0) pos = static_cast<int>(i) + 1;
            }
            if (it.expr && pos == 0 && (it.expr->kind == NodeKind::Field || it.expr->kind == NodeKind::Name)) {
                // A field of the source by name: the result column that shows it.
                for (size_t i = 0; i < out.cols.size(); ++i) {
                    const Column& c = out.cols[i];
                    if (c.from_field && c.t.table->cursor->field_name(c.t.field).compare(it.expr->name, Qt::CaseInsensitive) == 0 &&
                        (it.expr->kind == NodeKind::Name || c.t.table->user.compare(it.expr->alias, Qt::CaseInsensitive) == 0)) {
                        pos = static_cast<int>(i) + 1;
                        break;
                    }
                }
            }
            QString ref;
            if (pos > 0) {
                if (pos > static_cast<int>(out.cols.size()))
                    fail(core::err::syntax, QStringLiteral("Номер столбца %1 вне списка.").arg(pos));
                const Column& oc = out.cols[static_cast<size_t>(pos - 1)];
                ref = oc.raw ? oc.t.sql : QStringLiteral("\"_%1\"").arg(pos);
                if (is_text_type(out.cols[static_cast<size_t>(pos - 1)].t.type) &&
                    r.settings().collation == Collation::Russian)
                    ref += QStringLiteral(" COLLATE RUSSIAN");
            } else {
                if (!s.unions.empty()) fail(core::err::syntax, QStringLiteral("ORDER BY в UNION — только по столбцам результата."));
                Translated x = tr.expr(*it.expr, &sc);
                ref = x.sql;
                if (is_text_type(x.type) && r.settings().collation == Collation::Russian) ref += QStringLiteral(" COLLATE RUSSIAN");
            }
            o << ref + (it.desc ? QStringLiteral(" DESC") : QString());
        }
        sql += QStringLiteral(" ORDER BY ") + o.join(u',');
    }
    if (s.top >= 0) sql += QStringLiteral(" LIMIT %1").arg(s.top);
    std::vector<char> types;
    for (const Column& c : out.cols) types.push_back(value_type(c));
    const int n = static_cast<int>(types.size());
    bool images = images_wanted;
    for (size_t i = 0; images && i < out.cols.size(); ++i) {
        if (!spec_known(out.cols[i])) images = false;
        else out.fields.push_back(spec_for(out.cols[i], {}, i, r.settings()));
        if (images && DbfFile::is_memo_type(out.fields.back().type)) images = false;
    }
    if (images) {
        // Rows straight into record images: a scratch table of the result's
        // fields lends its layout and encoding.
        const QString scratch_path = temp_folder() + QLatin1Char('/') + core::unique_name() + QStringLiteral(".dbf");
        struct Scratch {
            QString path;
            std::shared_ptr<DbfFile> file;
            ~Scratch() {
                file.reset();
                QFile::remove(path);
            }
        } scratch{scratch_path, DbfFile::create(scratch_path, out.fields)};
        DbfFile& f = *scratch.file;
        const QByteArray blank = f.blank_record();
        const int len = f.record_length();
        out.images_used = true;
        out.record_length = len;
        std::map<TableUse*, RawReader> readers;
        for (const Column& c : out.cols)
            if (c.raw) readers[c.t.table].file = &c.t.table->cursor->file();
        qsizetype used = 0;
        execute(r, sql, [&](sqlite3_stmt* st) {
            if (out.images.size() < used + len) out.images.resize(std::max<qsizetype>(used + len, out.images.size() * 2 + 64 * len));
            char* rec = out.images.data() + used;
            std::memcpy(rec, blank.constData(), static_cast<size_t>(len));
            for (int i = 0; i < n; ++i) {
                const Column& c = out.cols[static_cast<size_t>(i)];
                if (c.raw) {
                    if (sqlite3_column_type(st, i) == SQLITE_NULL) continue;  // outer join: blank
                    const char* src = readers[c.t.table].get(sqlite3_column_int64(st, i));
                    if (!src) continue;
                    const Field& sf = c.t.table->cursor->file().field(c.t.field);
                    const Field& df = f.field(i);
                    std::memcpy(rec + df.offset, src + sf.offset, static_cast<size_t>(std::min(sf.width, df.width)));
                    continue;
                }
                f.encode(rec, i, fit_value(value_of(sqlite3_column_value(st, i), types[static_cast<size_t>(i)]),
                                           out.fields[static_cast<size_t>(i)]));
            }
            used += len;
            ++out.image_count;
        });
        out.images.resize(used);
        return out;
    }
    out.fields.clear();
    execute(r, sql, [&](sqlite3_stmt* st) {
        std::vector<core::Value> row;
        row.reserve(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) row.push_back(value_of(sqlite3_column_value(st, i), types[static_cast<size_t>(i)]));
        out.rows.push_back(std::move(row));
    });
    return out;
}

QString into_name(Run& r, const Into& in) {
    if (!in.name) return {};
    if (in.name->kind == NodeKind::Literal) return in.name->value.as_string();
    Evaluator ev(&r.session, r.session.selected());
    core::Value v = ev.eval(*in.name);
    if (!v.is_text()) fail(core::err::type_mismatch, QStringLiteral("Имя результата должно быть текстом."));
    return core::alltrim(v.as_string());
}

core::Value fit_value(const core::Value& v, const FieldSpec& f) {
    // A column that cannot hold null gets its blank.
    if (v.is_null() && !f.nullable) return core::Value();
    if (f.type == 'N' && v.is_numeric()) {
        double x = v.as_double();
        double p = std::pow(10.0, f.decimals);
        return core::Value::number(std::round(x * p) / p, f.width, f.decimals);
    }
    return v;
}

std::vector<core::Value> fit(const std::vector<core::Value>& row, const FieldList& fields) {
    std::vector<core::Value> out;
    out.reserve(row.size());
    for (size_t i = 0; i < row.size(); ++i) out.push_back(fit_value(row[i], fields[i]));
    return out;
}

Outcome write_result(Run& r, Rows& res, const Into& in) {
    Outcome o;
    o.rows = res.images_used ? res.image_count : static_cast<qint64>(res.rows.size());
    FieldList fields = res.fields;
    if (!res.images_used)
        for (size_t i = 0; i < res.cols.size(); ++i) fields.push_back(spec_for(res.cols[i], res.rows, i, r.settings()));
    if (in.kind == Into::Kind::Array) {
        const QString name = into_name(r, in);
        if (res.rows.empty()) return o;  // the array is left as it was
        auto a = core::vars().dimension(name, static_cast<int>(res.rows.size()), static_cast<int>(res.cols.size()));
        for (size_t i = 0; i < res.rows.size(); ++i)
            for (size_t j = 0; j < res.cols.size(); ++j)
                a->at(static_cast<int>(i) + 1, static_cast<int>(j) + 1) = res.rows[i][j];
        return o;
    }
    Cursor* target = nullptr;
    if (in.kind == Into::Kind::Table) {
        QString path = into_name(r, in);
        if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".dbf");
        QString alias = QFileInfo(path).completeBaseName();
        if (r.session.used(alias)) r.session.close(alias);
        UseOptions u;
        u.alias = alias;
        u.area = 0;
        target = &r.session.create_table(path, fields, u);
    } else {
        QString name = in.kind == Into::Kind::Cursor ? into_name(r, in) : QStringLiteral("Query");
        target = &r.session.create_cursor(name, fields);
    }
    if (res.images_used) {
        DbfFile& f = target->file();
        if (f.record_length() != res.record_length)
            fail(core::err::internal, QStringLiteral("Результат %1 не совпадает с разметкой записей.").arg(target->alias()));
        const qint64 per_write = std::max<qint64>(1, (4 << 20) / res.record_length);
        for (qint64 k = 0; k < res.image_count; k += per_write)
            f.append_records(res.images.constData() + k * res.record_length, std::min(per_write, res.image_count - k));
        res.images = QByteArray();
    } else {
        Cursor::Appender app(*target);
        for (const auto& row : res.rows) app.add(fit(row, fields));
        app.flush();
    }
    target->go_top();
    r.session.select(target->area());
    o.result_alias = target->alias();
    return o;
}

// ---- data changes -----------------------------------------------------------

struct KeepPointer {
    Cursor* c;
    bool eof;
    qint64 at;
    explicit KeepPointer(Cursor* cur) : c(cur), eof(cur->eof()), at(cur->recno()) {}
    ~KeepPointer() {
        try {
            if (eof || at > c->reccount()) {
                c->go_bottom();
                if (!c->eof()) c->skip(1);
            } else {
                c->go(at);
            }
        } catch (...) {
        }
    }
};

Cursor* target_cursor(Run& r, const QString& name) { return find_or_open(r, name); }

Outcome run_update(Run& r, Translator& tr, const Statement& st) {
    Cursor* c = target_cursor(r, st.target);
    Scope sc;
    TableUse* tu = add_use(r, c, c->alias());
    sc.tables.push_back(tu);
    QString from;
    for (const TableRef& ref : st.from) {
        // The target named again in FROM is the target itself.
        if (ref.local.isEmpty() && (ref.name.compare(st.target, Qt::CaseInsensitive) == 0 ||
                                    ref.name.compare(c->alias(), Qt::CaseInsensitive) == 0))
            continue;
        if (!ref.local.isEmpty() && ref.local.compare(st.target, Qt::CaseInsensitive) == 0) {
            tu->user = ref.local;
            continue;
        }
        Cursor* fc = find_or_open(r, ref.name);
        TableUse* u = add_use(r, fc, ref.local.isEmpty() ? fc->alias() : ref.local);
        sc.tables.push_back(u);
        from += (from.isEmpty() ? QString() : QStringLiteral(", ")) + u->vtab + QStringLiteral(" AS ") + u->sql;
    }
    std::vector<int> fields;
    std::vector<char> types;
    QString sql = QStringLiteral("SELECT ") + tu->sql + QStringLiteral(".rowid");
    for (const Assignment& a : st.sets) {
        int f = c->field_index(a.field);
        if (f < 0) fail(core::err::field_not_found, QStringLiteral("Столбец %1 не найден.").arg(a.field));
        Translated t = tr.expr(*a.value, &sc);
        fields.push_back(f);
        types.push_back(t.type == 'U' ? '?' : t.type);
        sql += u',' + t.sql;
    }
    sql += QStringLiteral(" FROM ") + tu->vtab + QStringLiteral(" AS ") + tu->sql;
    if (!from.isEmpty()) sql += QStringLiteral(", ") + from;
    if (st.where) sql += QStringLiteral(" WHERE ") + tr.expr(*st.where, &sc).sql;
    std::vector<std::pair<qint64, std::vector<core::Value>>> changes;
    std::vector<char> done(static_cast<size_t>(c->reccount()) + 1, 0);
    execute(r, sql, [&](sqlite3_stmt* s) {
        qint64 rn = sqlite3_column_int64(s, 0);
        if (rn < 1) return;
        if (static_cast<size_t>(rn) >= done.size()) done.resize(static_cast<size_t>(rn) + 1, 0);
        if (done[static_cast<size_t>(rn)]) return;  // one of several matching rows
        done[static_cast<size_t>(rn)] = 1;
        std::vector<core::Value> vals;
        vals.reserve(fields.size());
        for (size_t i = 0; i < fields.size(); ++i) vals.push_back(value_of(sqlite3_column_value(s, static_cast<int>(i) + 1), types[i]));
        changes.emplace_back(rn, std::move(vals));
    });
    KeepPointer keep(c);
    size_t through_cursor = 0;
    if (c->buffering() == 1 && !c->has_pending() && c->tag_name(1).isEmpty() && changes.size() > 1) {
        // No buffer and no order to keep up: the record images are changed in
        // place, read in runs. The last change goes through the cursor, which
        // so forgets any records it read ahead.
        std::sort(changes.begin(), changes.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        DbfFile& f = c->file();
        const int len = f.record_length();
        constexpr qint64 k_run = 1024;
        QByteArray block(static_cast<qsizetype>(len * k_run), '\0');
        qint64 first = 0, got = 0;
        // Consecutive changed records go out in one write.
        qint64 run_start = 0, run_len = 0;
        auto flush = [&] {
            if (run_len > 0) f.write_records(run_start, run_len, block.constData() + (run_start - first) * len);
            run_len = 0;
        };
        const size_t direct = changes.size() - 1;
        for (size_t k = 0; k < direct; ++k) {
            const qint64 rn = changes[k].first;
            if (rn < first || rn >= first + got) {
                flush();
                first = rn;
                got = f.read_records(rn, k_run, block.data());
                if (got <= 0) fail(core::err::eof, QStringLiteral("Запись %1 вне таблицы %2").arg(rn).arg(c->alias()));
            }
            char* rec = block.data() + (rn - first) * len;
            for (size_t i = 0; i < fields.size(); ++i) f.encode(rec, fields[i], changes[k].second[i], true);
            if (run_len > 0 && rn != run_start + run_len) flush();
            if (run_len == 0) run_start = rn;
            ++run_len;
        }
        flush();
        through_cursor = direct;
    }
    for (size_t k = through_cursor; k < changes.size(); ++k) {
        c->go(changes[k].first);
        for (size_t i = 0; i < fields.size(); ++i) c->replace(fields[i], changes[k].second[i]);
    }
    Outcome o;
    o.rows = static_cast<qint64>(changes.size());
    return o;
}

Outcome run_delete(Run& r, Translator& tr, const Statement& st) {
    Cursor* c = target_cursor(r, st.target);
    Scope sc;
    TableUse* tu = add_use(r, c, c->alias());
    sc.tables.push_back(tu);
    QString sql = QStringLiteral("SELECT DISTINCT ") + tu->sql + QStringLiteral(".rowid FROM ") + tu->vtab +
                  QStringLiteral(" AS ") + tu->sql;
    for (const TableRef& ref : st.from) {
        if (ref.name.compare(st.target, Qt::CaseInsensitive) == 0 && ref.local.isEmpty()) continue;
        Cursor* fc = find_or_open(r, ref.name);
        TableUse* u = add_use(r, fc, ref.local.isEmpty() ? fc->alias() : ref.local);
        sc.tables.push_back(u);
        sql += QStringLiteral(", ") + u->vtab + QStringLiteral(" AS ") + u->sql;
    }
    if (st.where) sql += QStringLiteral(" WHERE ") + tr.expr(*st.where, &sc).sql;
    std::vector<qint64> rows;
    execute(r, sql, [&](sqlite3_stmt* s) { rows.push_back(sqlite3_column_int64(s, 0)); });
    KeepPointer keep(c);
    for (qint64 rn : rows) {
        c->go(rn);
        c->delete_record();
    }
    Outcome o;
    o.rows = static_cast<qint64>(rows.size());
    return o;
}

Outcome run_insert(Run& r, Translator& tr, const Statement& st) {
    Cursor* c = target_cursor(r, st.target);
    std::vector<int> fields;
    for (const QString& f : st.fields) {
        int i = c->field_index(f);
        if (i < 0) fail(core::err::field_not_found, QStringLiteral("Столбец %1 не найден.").arg(f));
        fields.push_back(i);
    }
    std::vector<std::vector<core::Value>> rows;
    if (st.select) {
        Rows res = run_select(r, tr, *st.select);
        rows = std::move(res.rows);
    } else {
        Evaluator ev(&r.session, r.session.selected());
        std::vector<core::Value> row;
        for (const NodePtr& n : st.values) row.push_back(ev.eval(*n));
        rows.push_back(std::move(row));
    }
    if (fields.empty())
        for (int i = 0; i < c->field_count(); ++i) fields.push_back(i);
    for (const auto& row : rows) {
        if (row.size() != fields.size())
            fail(core::err::function_args, QStringLiteral("Число значений не совпадает с числом полей."));
        std::vector<core::Value> vals(static_cast<size_t>(c->field_count()));
        std::vector<bool> given(vals.size(), false);
        for (size_t i = 0; i < fields.size(); ++i) {
            vals[static_cast<size_t>(fields[i])] = row[i];
            given[static_cast<size_t>(fields[i])] = true;
        }
        c->append_blank();
        for (size_t i = 0; i < vals.size(); ++i)
            if (given[i]) c->replace(static_cast<int>(i), vals[i]);
    }
    Outcome o;
    o.rows = static_cast<qint64>(rows.size());
    return o;
}

Outcome run_create(Run& r, const Statement& st) {
    Outcome o;
    std::set<QString> names;
    for (const FieldSpec& f : st.columns)
        if (!names.insert(f.name.left(10).toUpper()).second)
            fail(core::err::syntax, QStringLiteral("Поле %1 указано дважды.").arg(f.name));
    if (st.cursor) {
        Cursor& c = r.session.create_cursor(st.target, st.columns);
        r.session.select(c.area());
        o.result_alias = c.alias();
    } else {
        QString path = st.target;
        if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".dbf");
        UseOptions u;
        u.area = 0;
        Cursor& c = r.session.create_table(path, st.columns, u);
        r.session.select(c.area());
        o.result_alias = c.alias();
    }
    return o;
}

Outcome run_alter(Run& r, const Statement& st) {
    Cursor* c = target_cursor(r, st.target);
    for (const ColumnChange& ch : st.changes)
        if (ch.kind != ColumnChange::Kind::Add && c->field_index(ch.name) < 0)
            fail(core::err::field_not_found, QStringLiteral("Столбец %1 не найден.").arg(ch.name));
    c->alter(st.changes);
    return {};
}

}  // namespace

Outcome run(Session& session, const QString& statement) {
    Statement st = parse(statement);
    try {
        Run r(session);
        r.st = &st;
        Translator tr(r);
        switch (st.kind) {
        case Statement::Kind::Create: return run_create(r, st);
        case Statement::Kind::Alter: return run_alter(r, st);
        default: break;
        }
        open_db(r);
        switch (st.kind) {
        case Statement::Kind::Select: {
            Rows res = run_select(r, tr, *st.select, st.select->into.kind != Into::Kind::Array);
            return write_result(r, res, st.select->into);
        }
        case Statement::Kind::Update: return run_update(r, tr, st);
        case Statement::Kind::Delete: return run_delete(r, tr, st);
        case Statement::Kind::Insert: return run_insert(r, tr, st);
        default: return {};
        }
    } catch (core::Error& e) {
        e.set_context({}, 0, statement);
        throw;
    }
}

}  // namespace tables::sql
