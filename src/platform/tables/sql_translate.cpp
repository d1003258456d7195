// Expression trees into SQLite SQL, one function per kind of node. What
// SQLite would read otherwise than the engine (text comparison, LIKE, the
// function library, program and window calls) goes to the bridge: the engine
// evaluates that subtree row by row from the values SQLite hands it.

#include "tables/sql_run.h"

#include "core/vars.h"
#include "tables/functions.h"
#include "tables/program_functions.h"

#include <QStringList>

#include <algorithm>
#include <functional>

namespace tables::sql::exec {

namespace {

// Calls with the `__` prefix have no function behind them that the engine could run.
// clone_for_site therefore lets SQLite compute them, and volatile_call does not look them up among
// the registered functions.
bool is_sql_only(const Node& n) { return n.kind == NodeKind::Call && !n.builtin && n.name.startsWith(u"__"); }

// Compares with the name in the function's own table entry, not with the spelling in the query. A
// call that was not resolved to a built-in function gives false.
bool is_builtin(const Node& n, const char* name) { return n.builtin && qstrcmp(n.builtin->name, name) == 0; }

// A logical result of SQLite's own.
Translated logical_sql(const QString& sql, bool aggregate = false) {
    Translated t;
    t.sql = sql;
    t.type = 'L';
    t.aggregate = aggregate;
    return t;
}

// The aggregate mark is passed on, so `SUM(x) IS NULL` still counts as an aggregate column in
// select_sql.
Translated null_test(const Translated& a) {
    return logical_sql(QStringLiteral("(%1 IS NULL)").arg(a.sql), a.aggregate);
}

}  // namespace

// Chooses the translation by node kind. The chosen method may still hand its node to bridge() when
// SQLite cannot compute it in the engine's way; array elements and object members go there
// directly.
Translated Translator::expr(const Node& n, Scope* sc) {
    switch (n.kind) {
        case NodeKind::Literal: return literal(n);
        case NodeKind::Variable: return variable(n);
        case NodeKind::Name:
        case NodeKind::Field: return field(n, sc);
        case NodeKind::Unary: return unary(n, sc);
        case NodeKind::Binary: return binary(n, sc);
        case NodeKind::Call: return call(n, sc);
        case NodeKind::Element:
        case NodeKind::Member: break;
    }
    return bridge(n, sc);
}

Translated Translator::literal(const Node& n) {
    Translated t;
    // NULL is written into the text, other values are bound. Type U marks a value of unknown type,
    // which the type checks treat separately from the real types.
    t.sql = n.value.is_null() ? QStringLiteral("NULL") : bind(n.value);
    t.type = n.value.is_null() ? 'U' : n.value.type_letter();
    if (t.type == 'N') t.decimals = std::max(0, n.value.decimals());
    // A memo literal is handled as plain text. Left as M it would make any_memo() switch the whole
    // query to the memo form of duplicate removal.
    if (n.value.is_memo()) t.type = 'C';
    return t;
}

// The variable is read once, while the statement is translated. All rows see that value, even if a
// program function called by the query changes the variable later.
Translated Translator::variable(const Node& n) {
    Translated t;
    core::Value v = core::vars().get(n.name);
    t.sql = bind(v);
    t.type = v.is_null() ? 'U' : v.type_letter();
    if (t.type == 'N') t.decimals = std::max(0, v.decimals());
    return t;
}

// A bare name or alias.name: a field of a table in scope, else the current
// record of another alias, else a variable.
Translated Translator::field(const Node& n, Scope* sc) {
    Translated t;
    TableUse* u = nullptr;
    int f = -1;
    const bool qualified = n.kind == NodeKind::Field;
    if (qualified && !qualifier_in_scope(sc, n.alias)) {
        // ?alias.field, or alias.field of an alias the statement does not
        // name: the value of its current record.
        if (Cursor* c = r_.session.cursor(n.alias)) {
            // This value is also read only once and acts as a constant for the whole query. If it
            // is null, the field's declared type is used, so that type checks on the surrounding
            // expression still work.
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
        // The table and field are kept along with the SQL: select_sql uses them to name the
        // column, to mark it as coming from a field and to decide on raw output.
        t.table = u;
        t.field = f;
        return t;
    }
    // The existence test comes before the read, so a misspelt column is reported as a missing
    // column.
    if (!core::vars().exists(n.name)) fail_no_column(n.name);
    core::Value v = core::vars().get(n.name);
    t.sql = bind(v);
    t.type = v.is_null() ? 'U' : v.type_letter();
    return t;
}

// NOT is given to SQLite for logical or unknown operands, and signs for numbers. A unary plus
// leaves the operand's SQL as it is. Other combinations are left to the engine, which also reports
// the type errors.
Translated Translator::unary(const Node& n, Scope* sc) {
    Translated t;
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

Translated Translator::binary(const Node& n, Scope* sc) {
    if (n.op == Op::And || n.op == Op::Or) return logical(n, sc);
    // These operators go to the engine before the operands are translated, so there is nothing to
    // take back.
    if (n.op == Op::Contains || n.op == Op::Pow || n.op == Op::Mod) return bridge(n, sc);
    // Types first, without keeping binds of a failed try.
    const size_t mark_binds = r_.binds.size(), mark_sites = r_.sites.size();
    Translated a = expr(*n.args[0], sc), b = expr(*n.args[1], sc);
    switch (n.op) {
        case Op::Eq:
        case Op::ExactEq:
        case Op::Ne:
        case Op::Lt:
        case Op::Gt:
        case Op::Le:
        case Op::Ge: return comparison(n, a, b);
        case Op::Add:
        case Op::Sub:
        case Op::Mul:
        case Op::Div:
            if (std::optional<Translated> t = arithmetic(n, a, b)) return *t;
            break;
        default: break;
    }
    // Translating the operands may have added bound values and bridge sites that no SQL will
    // mention. bridge() starts again from the original node and takes the number of its site from
    // the length of the list. If there were two sites before the attempt, the list must be back at
    // two for the new one to be number 2.
    r_.binds.resize(mark_binds);
    r_.sites.resize(mark_sites);
    return bridge(n, sc);
}

Translated Translator::logical(const Node& n, Scope* sc) {
    Translated t;
    Translated a = expr(*n.args[0], sc), b = expr(*n.args[1], sc);
    if ((a.type != 'L' && a.type != 'U') || (b.type != 'L' && b.type != 'U')) fail_type_mismatch();
    // Calls into the program stand where they are written: the right
    // side runs only for the rows the left one lets through.
    if (volatile_call(*n.args[1]))
        t.sql = n.op == Op::And ? QStringLiteral("(CASE WHEN %1 THEN (%2) ELSE 0 END)").arg(a.sql, b.sql)
                                : QStringLiteral("(CASE WHEN %1 THEN 1 ELSE (%2) END)").arg(a.sql, b.sql);
    else
        t.sql = QStringLiteral("(%1 %2 %3)")
                    .arg(a.sql, n.op == Op::And ? QStringLiteral("AND") : QStringLiteral("OR"), b.sql);
    t.type = 'L';
    t.aggregate = a.aggregate || b.aggregate;
    return t;
}

Translated Translator::comparison(const Node& n, const Translated& a, const Translated& b) {
    // The table is indexed by the numeric value of Op: 10 and 11 give `=`, 12 `<>`, 13 `<`, up to
    // 16 for `>=`. A change in the order of the Op values must be repeated here.
    static const char* sym[] = {"", "", "", "", "", "", "", "", "", "", "=", "=", "<>", "<", ">", "<=", ">="};
    Translated t;
    t.aggregate = a.aggregate || b.aggregate;
    // Number with number, date with date and logical with logical compare directly in SQLite, and
    // so does a side of unknown type as long as the other is not text.
    const bool num = is_numeric_type(a.type) && is_numeric_type(b.type);
    const bool comparable = num || (is_date_type(a.type) && is_date_type(b.type)) || (a.type == 'L' && b.type == 'L') ||
                            a.type == 'U' || b.type == 'U';
    if (comparable && !(is_text_type(a.type) || is_text_type(b.type))) {
        t.sql = QStringLiteral("(%1 %2 %3)").arg(a.sql, QLatin1String(sym[static_cast<int>(n.op)]), b.sql);
    } else if (is_text_type(a.type) && is_text_type(b.type)) {
        // Exact equality ignores the settings. The other operators take their rule from the mode
        // stored in the node together with the current settings.
        TextCompare kind = n.op == Op::ExactEq ? TextCompare::Exact : text_compare_kind(n.compare, r_.settings());
        // The two numbers are filled in before the operands' SQL. In the other order a percent
        // sign followed by a digit inside that SQL could be taken for a place still to be filled.
        t.sql = QStringLiteral("ad_tcmp(%1,%2,%3,%4)")
                    .arg(static_cast<int>(n.op))
                    .arg(static_cast<int>(kind))
                    .arg(a.sql, b.sql);
    } else {
        fail_type_mismatch();
    }
    t.type = 'L';
    return t;
}

// Gives the SQL for the type pairs that SQLite handles like the engine. An empty result tells
// binary() to drop the operands' translation and use the bridge.
std::optional<Translated> Translator::arithmetic(const Node& n, const Translated& a, const Translated& b) {
    static const char* sym[] = {"+", "-", "*", "/"};
    // Add, Sub, Mul and Div must be consecutive values of Op in this order, because the sign is
    // found by the distance from Add.
    const char* s = sym[static_cast<int>(n.op) - static_cast<int>(Op::Add)];
    Translated t;
    t.aggregate = a.aggregate || b.aggregate;
    if (is_numeric_type(a.type) && is_numeric_type(b.type)) {
        // Without the cast SQLite divides two integers as integers: 7 / 2 would give 3 instead of
        // 3.5.
        t.sql = n.op == Op::Div ? QStringLiteral("(CAST(%1 AS REAL) / %2)").arg(a.sql, b.sql)
                                : QStringLiteral("(%1 %2 %3)").arg(a.sql, QLatin1String(s), b.sql);
        t.type = 'N';
        // For +, - and * the operand with more decimals decides, so 2 and 3 decimals give 3. For a
        // division the operands say nothing useful, and the number of decimals from the settings
        // is used.
        t.decimals = n.op == Op::Div ? r_.settings().forms.decimals : std::max(a.decimals, b.decimals);
        return t;
    }
    // A date moves by whole days: the cast drops the fraction, so adding 1.9 adds one day. The
    // date has to stand on the left; a number plus a date does not match here and goes to the
    // engine.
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
    // Only + joins text in SQLite. Subtraction of texts falls through to the engine.
    if (is_text_type(a.type) && is_text_type(b.type) && n.op == Op::Add) {
        t.sql = QStringLiteral("(%1 || %2)").arg(a.sql, b.sql);
        t.type = 'C';
        return t;
    }
    // An aggregate operand ends with a type error here instead of being passed on to the bridge.
    if (t.aggregate) fail_type_mismatch();
    return std::nullopt;
}

Translated Translator::call(const Node& n, Scope* sc) {
    // The calls that stand for SQL syntax are sorted out first. They are not functions, and the
    // bridge would find nothing to call under their names.
    if (n.name == QStringView(k_aggregate)) return aggregate(n, sc);
    if (n.name == QStringView(k_like)) return like(n, sc);
    if (n.name == QStringView(k_is_null)) return is_null(n, sc);
    if (n.name == QStringView(k_in_list)) return in_list(n, sc);
    if (n.name == QStringView(k_in_select)) return in_select(n, sc);
    // Without an argument RECNO() means the first table of the query, whose record number is
    // SQLite's rowid. With an argument, or in a query without tables, the engine evaluates it
    // through the bridge.
    if (is_builtin(n, "RECNO") && n.args.empty() && sc && !sc->tables.empty()) {
        Translated t;
        t.sql = sc->tables.front()->sql + QStringLiteral(".rowid");
        t.type = 'N';
        t.recno = true;
        return t;
    }
    if (n.builtin && n.args.size() == 1 && n.name.compare(u"ISNULL", Qt::CaseInsensitive) == 0) {
        // ISNULL() of a date stays with the engine: the empty date is NULL here.
        Translated a = expr(*n.args[0], sc);
        if (!is_date_type(a.type)) return null_test(a);
    }
    return bridge(n, sc);
}

Translated Translator::aggregate(const Node& n, Scope* sc) {
    // The function's name is the first element of the node's path, and the node's value tells
    // whether DISTINCT was written.
    const QString fn = n.path.value(0);
    const bool distinct = n.value.as_bool();
    Translated t;
    t.aggregate = true;
    if (n.args.empty()) {
        t.sql = QStringLiteral("count(*)");
        t.type = 'N';
        t.count = true;
        return t;
    }
    Translated a = expr(*n.args[0], sc);
    // SQLite does not allow one aggregate inside another, so the query stops here with the
    // engine's own message.
    if (a.aggregate) fail(core::err::syntax, QStringLiteral("Агрегатная функция внутри агрегатной."));
    QString d = distinct ? QStringLiteral("DISTINCT ") : QString();
    if (fn == u"COUNT") {
        t.sql = QStringLiteral("count(%1%2)").arg(d, a.sql);
        t.type = 'N';
        t.count = true;
    } else if (fn == u"SUM" || fn == u"AVG") {
        if (!is_numeric_type(a.type) && a.type != 'U') fail_type_mismatch();
        // total() gives 0 when there are no rows or only NULLs, where sum() would give NULL.
        t.sql =
            QStringLiteral("%1(%2%3)").arg(fn == u"SUM" ? QStringLiteral("total") : QStringLiteral("avg"), d, a.sql);
        t.type = 'N';
        // An average has at least the decimals of the settings: with 2 in the field and 4 in the
        // settings the result has 4. A sum keeps those of its argument.
        t.decimals = fn == u"AVG" ? std::max(a.decimals, r_.settings().forms.decimals) : a.decimals;
        const Node& x = *n.args[0];
        t.sum_of_val = x.kind == NodeKind::Call && is_builtin(x, "VAL");
    } else {
        // The remaining functions return one of the argument's own values, so type, decimals and
        // source field are carried over. The collation stands inside the call because it decides
        // which text is smallest or largest.
        t.sql = QStringLiteral("%1(%2%3%4)").arg(fn.toLower(), d, a.sql, collate_suffix(r_, a.type));
        t.type = a.type;
        t.decimals = a.decimals;
        t.table = a.table;
        t.field = a.field;
    }
    return t;
}

Translated Translator::like(const Node& n, Scope* sc) {
    Translated a = expr(*n.args[0], sc), b = expr(*n.args[1], sc);
    if (!is_text_type(a.type) && a.type != 'U') fail_type_mismatch();
    return logical_sql(QStringLiteral("ad_like(%1,%2)").arg(a.sql, b.sql));
}

Translated Translator::is_null(const Node& n, Scope* sc) { return null_test(expr(*n.args[0], sc)); }

// Written out as comparisons joined by OR: `x IN (a, b)` becomes `((x = a) OR (x = b))`. SQLite's
// own IN would compare texts by its rules, while ad_tcmp applies the engine's. The SQL of the left
// side is repeated for each item.
Translated Translator::in_list(const Node& n, Scope* sc) {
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
    return logical_sql(u'(' + parts.join(QStringLiteral(" OR ")) + u')');
}

Translated Translator::in_select(const Node& n, Scope* sc) {
    Translated a = expr(*n.args[0], sc);
    // The node holds only an index into the statement's list of subqueries.
    const Select& sub = *r_.st->subqueries[static_cast<size_t>(n.value.as_int())];
    Scope inner;
    // The link to the outer scope lets the subquery use fields of the surrounding query.
    inner.outer = sc;
    std::vector<Column> cols;
    QString q = select_sql(sub, &inner, &cols);
    if (cols.size() != 1) fail(core::err::syntax, QStringLiteral("Подзапрос IN должен давать один столбец."));
    // Trailing spaces are cut on both sides, so a padded `AB  ` matches `AB`. The text form needs
    // this because fields and expressions may differ in padding only.
    if (is_text_type(a.type))
        // The left side's collation decides how IN compares.
        return logical_sql(QStringLiteral("(rtrim(%1)%3 IN (SELECT rtrim(\"_1\") FROM (%2)))")
                               .arg(a.sql, q, collate_suffix(r_, a.type)));
    return logical_sql(QStringLiteral("(%1 IN (SELECT \"_1\" FROM (%2)))").arg(a.sql, q));
}

// ---- the bridge -------------------------------------------------------------

bool Translator::volatile_call(const Node& n) const {
    // Member access counts as a call into the program. So does a function that is not registered
    // or not declared deterministic. One such node anywhere below is enough, and logical() then
    // fixes the order of evaluation.
    if (n.kind == NodeKind::Member) return true;
    if (n.kind == NodeKind::Call && !n.builtin && !is_sql_only(n)) {
        const RegisteredFunction* f = find_function(n.name);
        if (!f || !f->info.deterministic) return true;
    }
    for (const auto& a : n.args)
        if (a && volatile_call(*a)) return true;
    return false;
}

// Estimates the decimals of a numeric bridge result as the largest number found anywhere in the
// tree: a field with 2 decimals times the literal 1.125 gives 3. A division or VAL() brings in the
// number from the settings.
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
    if (n.kind == NodeKind::Call && is_builtin(n, "VAL")) d = r_.settings().forms.decimals;
    for (const auto& a : n.args)
        if (a) d = std::max(d, decimals_in(*a, sc));
    return d;
}

// Copies the tree for the engine and gathers in site.inputs what SQLite has to supply for each
// row. The copy is needed because names are rewritten in it, and the original node may still be
// translated in another way.
NodePtr Translator::clone_for_site(const Node& n, Scope* sc, Site& site) {
    auto c = std::make_shared<Node>();
    if (is_sql_only(n)) {
        // Evaluated by SQLite; its value reaches the engine as an input.
        Translated t = expr(n, sc);
        c->kind = NodeKind::Literal;
        c->pos = n.pos;
        Input in;
        in.kind = Input::Kind::Literal;
        // The input points at the placeholder in the copied tree, which must live as long as the
        // site does; the site's root keeps it alive.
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
        if ((!qualified || qualifier_in_scope(sc, n.alias)) &&
            resolve(sc, qualified ? n.alias : QString(), n.name, &t, &f)) {
            // A bare name that proves to be a column becomes a qualified field under the table's
            // SQL name. Names that do not resolve stay unchanged, for the engine to find as
            // variables or members.
            c->kind = NodeKind::Field;
            c->alias = t->sql;
            c->path.clear();
            Input in;
            in.kind = Input::Kind::Field;
            in.table = t;
            in.field = f;
            in.type = t->cursor->field_type(f);
            // A field used several times is passed only once: `name + UPPER(name)` needs one
            // argument for name.
            bool have = false;
            for (const Input& x : site.inputs)
                if (x.kind == Input::Kind::Field && x.table == t && x.field == f) have = true;
            if (!have) site.inputs.push_back(in);
        }
    }
    // Empty arguments are copied as empty, so the later ones keep their positions.
    for (const auto& a : n.args) c->args.push_back(a ? clone_for_site(*a, sc, site) : nullptr);
    return c;
}

// Turns a subtree into a call `ad_x(site, inputs...)`. The site stored in r_ keeps the tree and
// the list of inputs, and the arguments in the SQL follow the order of that list exactly. Inputs
// may be added or reordered only before the text is built.
Translated Translator::bridge(const Node& n, Scope* sc) {
    auto site = std::make_unique<Site>();
    site->root = clone_for_site(n, sc, *site);
    std::vector<TableUse*> all;
    // The scopes are walked from the inside out, so the tables of a subquery come before those of
    // the query around it.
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
            // A registered function whose result type is `?` stays unknown, and its type is left
            // to the values.
            t.type = f->info.result_type == '?' ? 'U' : f->info.result_type;
        } else if (n.kind != NodeKind::Member) {
            // Fails with the engine's own error: unknown name, type mismatch.
            Evaluator probe(site->ctx.get(), site->current ? site->current->view.get() : nullptr);
            for (Input& in : site->inputs)
                if (in.kind == Input::Kind::Field)
                    in.table->view->vals_[static_cast<size_t>(in.field)] =
                        in.table->cursor->file().decode(in.table->cursor->file().blank_record().constData(), in.field);
            // Looks for the more precise reason first: a name that is neither column nor variable,
            // then an alias that is not open. Only if the whole tree passes is the failure
            // reported as a type mismatch.
            std::function<void(const Node&)> check = [&](const Node& x) {
                if (x.kind == NodeKind::Name && !core::vars().exists(x.name)) fail_no_column(x.name);
                if (x.kind == NodeKind::Field && !qualifier_in_scope(sc, x.alias) && !r_.session.used(x.alias))
                    fail_no_alias(x.alias);
                for (const auto& a : x.args)
                    if (a) check(*a);
            };
            check(*site->root);
            fail_type_mismatch();
        }
    }
    if (t.type == 'N') t.decimals = decimals_in(n, sc);
    if (n.kind == NodeKind::Call && is_builtin(n, "RECNO")) t.recno = true;

    // The number is read after the tree has been cloned, because cloning may create sites of its
    // own for nested expressions. With three sites stored the text begins `ad_x(3`, and the
    // push_back below must put this site at index 3, so nothing in between may add another.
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
    // The name was only a carrier for the input's SQL. It is cleared once the text has been built,
    // which leaves the placeholder a plain literal.
    for (Input& in : site->inputs)
        if (in.kind == Input::Kind::Literal) in.placeholder->name.clear();
    t.sql = sql;
    r_.sites.push_back(std::move(site));
    return t;
}

}  // namespace tables::sql::exec
