// The SQLite side of a statement's run: the connection with the functions
// that call back into the engine, value binding, and the tables a statement
// names.

#include "tables/sql_run.h"

#include "core/cancel.h"
#include "core/paths.h"
#include "core/wildcard.h"

#include <QFileInfo>

namespace tables::sql::exec {

namespace {

// ---- SQLite functions -------------------------------------------------------

QString arg_text(sqlite3_value* v) {
    // Passing the byte count keeps text with embedded zero characters whole.
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(v)), sqlite3_value_bytes(v));
}

// Must be called inside a catch block, where current_exception() is set. The first exception wins,
// so a later failure in the same run doesn't hide the cause.
void keep(Run* r) {
    if (!r->error) r->error = std::current_exception();
}

// ad_x(site, inputs...): one node of the tree evaluated by the engine.
void fn_bridge(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    Run* r = static_cast<Run*>(sqlite3_user_data(ctx));
    try {
        // The first argument is an index into r->sites. The site's tree and the views of its
        // tables are working storage that each call overwrites before evaluating.
        Site& s = *r->sites[static_cast<size_t>(sqlite3_value_int(argv[0]))];
        // Input i takes argument i + 1, since argument 0 is the site number: ad_x(4, a, b) puts a
        // into inputs[0] and b into inputs[1].
        for (size_t i = 0; i < s.inputs.size() && static_cast<int>(i) + 1 < argc; ++i) {
            Input& in = s.inputs[i];
            sqlite3_value* v = argv[i + 1];
            switch (in.kind) {
                case Input::Kind::Field:
                    // The view belongs to the table use, so sites reading the same table share it.
                    // Fields that are not among this site's inputs keep whatever an earlier call
                    // left there.
                    in.table->view->vals_[static_cast<size_t>(in.field)] = value_of(v, in.type);
                    break;
                // The value is written into the tree itself, where the evaluator meets it as an
                // ordinary literal.
                case Input::Kind::Literal: in.placeholder->value = value_of(v, in.type); break;
                case Input::Kind::Rowid: in.table->view->recno_ = sqlite3_value_int64(v); break;
                case Input::Kind::Deleted: in.table->view->deleted_ = sqlite3_value_int(v) != 0; break;
            }
        }
        Evaluator ev(s.ctx.get(), s.current ? s.current->view.get() : nullptr);
        result_value(ctx, ev.eval(*s.root));
    } catch (...) {
        // A C++ exception must not unwind through SQLite's C frames. It is kept here and the SQL
        // error only stops the statement; rethrow() later throws the kept one, so the text
        // "bridge" is not what gets reported.
        keep(r);
        sqlite3_result_error(ctx, "bridge", -1);
    }
}

// ad_tcmp(op, kind, a, b): text comparison by one of the engine's kinds.
void fn_text_compare(sqlite3_context* ctx, int, sqlite3_value** argv) {
    // As with SQL's own comparisons, a null operand gives null, not false, so negating the result
    // doesn't turn it into true.
    if (sqlite3_value_type(argv[2]) == SQLITE_NULL || sqlite3_value_type(argv[3]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    Run* r = static_cast<Run*>(sqlite3_user_data(ctx));
    const Op op = static_cast<Op>(sqlite3_value_int(argv[0]));
    const TextCompare kind = static_cast<TextCompare>(sqlite3_value_int(argv[1]));
    const QString a = arg_text(argv[2]), b = arg_text(argv[3]);
    // Exact equality ignores the session's collation; every other operator follows it.
    const Collation coll = op == Op::ExactEq ? Collation::Machine : r->settings().collation;
    bool res = false;
    if (op == Op::Eq || op == Op::ExactEq)
        res = text_equal(a, b, kind, coll);
    else if (op == Op::Ne)
        res = !text_equal(a, b, kind, coll);
    else {
        int c = text_compare(a, b, kind, coll);
        // Any operator not named earlier is taken as >=. With c = -1, Lt and Le give true while Gt
        // and >= give false.
        res = op == Op::Lt ? c < 0 : op == Op::Gt ? c > 0 : op == Op::Le ? c <= 0 : c >= 0;
    }
    sqlite3_result_int(ctx, res ? 1 : 0);
}

bool like_match(QStringView s, QStringView p) {
    return core::wildcard_match(
        p.data(), p.size(), s.size(), [s](qsizetype k) { return s[k]; }, QChar(u'%'), QChar(u'_'));
}

// ad_like(value, pattern): the SQL LIKE with % and _, trailing blanks of both ignored.
void fn_like(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    QString s = arg_text(argv[0]), p = arg_text(argv[1]);
    // The views point into s and p and only shrink, so trimming copies nothing. The value "AB  "
    // against the pattern "A_ " becomes "AB" against "A_" and matches.
    QStringView sv(s), pv(p);
    while (sv.endsWith(u' ')) sv.chop(1);
    while (pv.endsWith(u' ')) pv.chop(1);
    sqlite3_result_int(ctx, like_match(sv, pv) ? 1 : 0);
}

// SQLite passes lengths in bytes and doesn't promise a terminating zero, so both must be used to
// build the strings.
int collate_russian(void*, int la, const void* a, int lb, const void* b) {
    QString x = QString::fromUtf8(static_cast<const char*>(a), la);
    QString y = QString::fromUtf8(static_cast<const char*>(b), lb);
    return collate_compare(x, y, Collation::Russian);
}

// A nonzero return makes SQLite stop the running step with SQLITE_INTERRUPT. Exceptions are turned
// into state on the Run, for the same reason as in fn_bridge.
int on_progress(void* p) {
    Run* r = static_cast<Run*>(p);
    try {
        // Progress is reported for the first table added, even when the statement joins several.
        if (r->progress && !r->uses.empty()) {
            const TableUse& u = *r->uses.front();
            r->progress(u.src.at, u.cursor->reccount(), u.cursor->alias());
        }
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

}  // namespace

void open_db(Run& r) {
    // Even a failed open can leave a handle in r.db; the Run's destructor closes it.
    if (sqlite3_open_v2(":memory:", &r.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK)
        fail(core::err::sql, QStringLiteral("Не удалось открыть SQL-движок."));
    register_vtab_module(r.db);
    // -1 accepts any number of arguments, as sites differ in their inputs. Unlike the two
    // functions below, ad_x is not declared deterministic, so SQLite may not assume that equal
    // arguments give equal results.
    sqlite3_create_function(r.db, "ad_x", -1, SQLITE_UTF8, &r, fn_bridge, nullptr, nullptr);
    // Deterministic holds only while the session's collation stays the same during the statement,
    // because the function reads it on each call.
    sqlite3_create_function(r.db, "ad_tcmp", 4, SQLITE_UTF8 | SQLITE_DETERMINISTIC, &r, fn_text_compare, nullptr,
                            nullptr);
    sqlite3_create_function(r.db, "ad_like", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, &r, fn_like, nullptr, nullptr);
    sqlite3_create_collation(r.db, "RUSSIAN", SQLITE_UTF8, nullptr, collate_russian);
    // The handler runs about once per 1000 virtual machine instructions, which bounds how long a
    // cancel waits between callbacks.
    sqlite3_progress_handler(r.db, 1000, on_progress, &r);
}

void rethrow(Run& r, int rc) {
    // The kept exception comes first because it is the real cause; SQLite's code and message would
    // only show the generic callback error. It applies even when rc itself reports success.
    if (r.error) std::rethrow_exception(r.error);
    if (r.abandoned || rc == SQLITE_INTERRUPT) throw core::Abandon{};
    fail(core::err::sql, QStringLiteral("Ошибка SQL: %1").arg(QString::fromUtf8(sqlite3_errmsg(r.db))));
}

void bind_all(Run& r, sqlite3_stmt* stmt) {
    for (size_t i = 0; i < r.binds.size(); ++i) {
        const core::Value& v = r.binds[i];
        // SQLite numbers parameters from 1, so binds[0] is ?1. Bind results are not checked, so a
        // text using fewer parameters than the run holds still executes.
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
                // SQLITE_TRANSIENT makes SQLite copy the bytes at once; u is destroyed at the end
                // of this case, before the statement is stepped.
                sqlite3_bind_text(stmt, k, u.constData(), static_cast<int>(u.size()), SQLITE_TRANSIENT);
                break;
            }
            // Dates travel as whole Julian day numbers so that SQLite can compare them as
            // integers. An empty date becomes null.
            case K::Date:
                if (v.is_empty_date())
                    sqlite3_bind_null(stmt, k);
                else
                    sqlite3_bind_int64(stmt, k, v.julian_day());
                break;
            case K::DateTime:
                if (v.is_empty_date())
                    sqlite3_bind_null(stmt, k);
                else
                    sqlite3_bind_double(stmt, k, result_number(v));
                break;
            default: fail(core::err::type_mismatch, QStringLiteral("Значение этого типа нельзя передать в SQL."));
        }
    }
}

// ---- tables of a statement --------------------------------------------------

Cursor* find_or_open(Run& r, const QString& name) {
    // An open alias takes precedence over a table file of the same name.
    if (Cursor* c = r.session.cursor(name)) return c;
    QString path = name;
    QFileInfo fi(path);
    // "orders" becomes "orders.dbf", while a name that already has an extension is left alone.
    if (fi.suffix().isEmpty()) path += QStringLiteral(".dbf");
    // A relative name is taken in the default folder, as every file name is.
    try {
        path = core::resolve_path(path);
    } catch (const core::Error&) {
        // A path that can't be resolved is reported as an unknown alias, with the name as the
        // statement wrote it.
        fail_no_alias(name);
    }
    if (QFileInfo::exists(path)) {
        // A table file named in FROM is opened and left open.
        UseOptions o;
        o.area = 0;
        try {
            return &r.session.use(path, o);
        } catch (const core::Error&) {
            // If the plain open fails, one more attempt is made with the again option. An error
            // from this second attempt goes to the caller.
            o.again = true;
            o.alias.clear();
            return &r.session.use(path, o);
        }
    }
    fail_no_alias(name);
}

void put_back(Cursor* c, bool was_eof, qint64 at) {
    // There is no record to go to in these cases, so the pointer is moved one past the last: with
    // 10 records, go to 10, then skip 1. The eof() test avoids skipping when the table is empty.
    if (was_eof || at > c->reccount()) {
        c->go_bottom();
        if (!c->eof()) c->skip(1);
    } else {
        c->go(at);
    }
}

TableUse* add_use(Run& r, Cursor* c, const QString& user) {
    auto u = std::make_unique<TableUse>();
    u->cursor = c;
    u->user = user;
    // Numbers come from the list's size, so uses must never be removed during a run: the third
    // table is t3 over v3. The same cursor added twice gets two separate names, sources and views.
    const int n = static_cast<int>(r.uses.size()) + 1;
    u->sql = QStringLiteral("t%1").arg(n);
    u->vtab = QStringLiteral("v%1").arg(n);
    u->src.cursor = c;
    u->src.hide_deleted = r.settings().deleted;
    // Lets the virtual table record its failure in the same slot the callbacks use, where
    // rethrow() finds it.
    u->src.error = &r.error;
    if (c->has_pending()) {
        // The alias's own buffered changes: read through the cursor, its
        // position put back afterwards.
        const bool was_eof = c->eof();
        const qint64 at = c->recno();
        u->src.overlaid = true;
        const qint64 n_rows = c->reccount();
        u->src.rows.reserve(static_cast<size_t>(n_rows));
        // Record numbers start at 1 and rows at 0, so record k lands in rows[k - 1], with its
        // delete mark at the same index. Deleted records are stored too, which keeps that mapping
        // intact.
        for (qint64 k = 1; k <= n_rows; ++k) {
            c->go(k);
            u->src.rows.push_back(c->scatter(true));
            u->src.row_deleted.push_back(c->deleted() ? 1 : 0);
        }
        put_back(c, was_eof, at);
    }
    u->view = std::make_unique<RowView>(c, u->sql);
    // The virtual table keeps reading through this address. The TableUse lives on the heap, so the
    // address stays valid when uses grows and its pointers move.
    create_vtab(r.db, u->vtab, &u->src);
    TableUse* p = u.get();
    r.uses.push_back(std::move(u));
    return p;
}

TableUse* add_from(Run& r, Scope& sc, const TableRef& ref) {
    Cursor* c = find_or_open(r, ref.name);
    // Without a local name in the statement, the cursor's alias serves as the qualifier.
    TableUse* u = add_use(r, c, ref.local.isEmpty() ? c->alias() : ref.local);
    sc.tables.push_back(u);
    return u;
}

QString from_item(const TableUse& u) { return u.vtab + QStringLiteral(" AS ") + u.sql; }

bool resolve(const Scope* sc, const QString& qual, const QString& name, TableUse** t, int* f) {
    // Outputs are set only on success. A bare name found in two tables of one scope goes to the
    // table listed first, with no ambiguity error.
    for (const Scope* s = sc; s; s = s->outer) {
        for (TableUse* u : s->tables) {
            // A qualifier may be either the statement's local name or the cursor's own alias, in
            // any letter case.
            if (!qual.isEmpty() && u->user.compare(qual, Qt::CaseInsensitive) != 0 &&
                u->cursor->alias().compare(qual, Qt::CaseInsensitive) != 0)
                continue;
            int i = u->cursor->field_index(name);
            if (i >= 0) {
                *t = u;
                *f = i;
                return true;
            }
            // A qualified name stops at the first table that matches the qualifier: if t has no
            // such column, an outer table also called t is not tried. A bare name goes on to the
            // next table and then outward.
            if (!qual.isEmpty())
                fail(core::err::field_not_found, QStringLiteral("Столбец %1.%2 не найден.").arg(qual, name));
        }
    }
    return false;
}

// Uses the same name test as resolve() but looks at no column, so it never throws for a missing
// one.
bool qualifier_in_scope(const Scope* sc, const QString& qual) {
    for (const Scope* s = sc; s; s = s->outer)
        for (TableUse* u : s->tables)
            if (u->user.compare(qual, Qt::CaseInsensitive) == 0 ||
                u->cursor->alias().compare(qual, Qt::CaseInsensitive) == 0)
                return true;
    return false;
}

}  // namespace tables::sql::exec
