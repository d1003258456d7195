// The statements of the SQL dialect (SELECT, UPDATE, INSERT, DELETE, CREATE
// and ALTER) and the parser's entry points; the tokens are in sql_lexer.cpp,
// the expressions in sql_parser_expr.cpp.

#include "tables/sql_parser.h"
#include "tables/sql_grammar.h"

#include "core/error.h"

namespace tables::sql {

namespace grammar {

// Recursive descent over a token list: kw() and punct() consume a match and report it, is_kw() and
// is_punct() only look, and need() and need_kw() insist on one. The statement methods run after
// their leading keyword has been read and fill the shared st_, while select() builds and returns
// its own tree, so that it can also serve UNION parts, INSERT ... SELECT and IN subqueries. Lists
// of tables, sort keys and columns have their own methods, which stop at the first token they do
// not know and leave it to the caller. parse() ties this together: it creates the Statement, runs
// the parser on it and adds the text to errors.
std::shared_ptr<Select> Parser::select() {
    auto s = std::make_shared<Select>();
    if (kw("DISTINCT"))
        s->distinct = true;
    else
        kw("ALL");
    if (kw("TOP")) {
        // The limit must be a plain number token, not an expression; a fraction is cut off, so TOP
        // 10.7 gives 10.
        if (cur().kind != T::Number) syntax_error();
        s->top = static_cast<qint64>(cur().value.as_double());
        next();
        kw("PERCENT");
    }
    do {
        SelectItem item;
        if (is_punct("*")) {
            next();
            item.star = QStringLiteral("*");
        } else if (cur().kind == T::Name && is_punct(".", 1) && is_punct("*", 2)) {
            // For alias.* the star field holds the alias instead of "*", and the three tokens
            // (name, dot, star) are skipped by hand.
            item.star = cur().text;
            next();
            next();
            next();
        } else {
            item.expr = expr();
            // A column name may follow without AS, but a clause word is left alone; otherwise the
            // FROM in "SELECT a FROM t" would become the name of column a.
            if (kw("AS"))
                item.as = name();
            else if (cur().kind == T::Name && !is_clause_word())
                item.as = name();
        }
        s->items.push_back(std::move(item));
    } while (punct(","));
    if (kw("FROM")) from_list(s->from);
    // Clauses in any order the dialect allows; INTO may stand before or after WHERE.
    while (true) {
        if (kw("INTO")) {
            into(s->into);
        } else if (kw("WHERE")) {
            s->where = expr();
        } else if (is_kw("GROUP") && is_kw("BY", 1)) {
            // Both words were checked ahead before either was consumed, so GROUP without BY falls
            // through to the end of the loop untouched.
            next();
            next();
            s->group = order_list(false);
        } else if (kw("HAVING")) {
            s->having = expr();
        } else if (is_kw("ORDER") && is_kw("BY", 1)) {
            next();
            next();
            s->order = order_list(true);
        } else if (kw("UNION")) {
            Select::Union u;
            u.all = kw("ALL");
            // SELECT has to be consumed here because select() starts at the word after it.
            need_kw("SELECT");
            // The recursive call reads everything to the right, further UNIONs included. For A
            // UNION B UNION C it returns B with unions [C]; the lines below flatten that, so A
            // ends with [B, C], each with its own ALL flag.
            u.select = select();
            // ORDER BY and INTO of the last part belong to the whole.
            auto nested = std::move(u.select->unions);
            u.select->unions.clear();
            // With three parts, C's ORDER BY first moves up to B and then, as the recursion
            // unwinds, to A. The part is left without one, so it is not sorted by itself.
            if (!u.select->order.empty()) s->order = std::move(u.select->order), u.select->order.clear();
            if (u.select->into.kind != Into::Kind::None) s->into = u.select->into, u.select->into = {};
            s->unions.push_back(u);
            for (auto& more : nested) s->unions.push_back(more);
        } else if (kw("NOFILTER") || kw("READWRITE")) {
            // The matched word is already consumed, hence k_ - 1. Testing only its start also
            // covers the shortened READ; NOFILTER is accepted and sets nothing.
            if (toks_[k_ - 1].upper.startsWith(u"READ")) s->into.readwrite = true;
        } else {
            // Any other token ends the SELECT without an error here, which lets the closing
            // bracket of an IN subquery reach the code that expects it.
            break;
        }
    }
    return s;
}

void Parser::into(Into& in) {
    if (kw("CURSOR"))
        in.kind = Into::Kind::Cursor;
    else if (kw("TABLE") || kw("DBF"))
        in.kind = Into::Kind::Table;
    else if (kw("ARRAY"))
        in.kind = Into::Kind::Array;
    else
        syntax_error();
    int p = cur().pos;
    // A bracketed name is an expression, worked out when the result is written. A bare name
    // becomes a Literal node instead, and streamable() in sql_results.cpp accepts only that form.
    if (is_punct("(")) {
        next();
        in.name = expr();
        need(")");
    } else {
        in.name = make(NodeKind::Literal, p);
        in.name->value = core::Value::text(in.kind == Into::Kind::Table ? table_name() : name());
    }
    while (true) {
        if (kw("READWRITE"))
            in.readwrite = true;
        else if (!kw("NOFILTER"))
            break;
    }
}

void Parser::from_list(std::vector<TableRef>& out) {
    // The list is flat, in source order: "a JOIN b ON x LEFT JOIN c ON y" gives a, then b as Inner
    // with x, then c as Left with y. Each entry's join kind tells how it attaches to what stands
    // before it.
    TableRef first;
    table_ref(first);
    out.push_back(std::move(first));
    while (true) {
        TableRef r;
        if (punct(",")) {
            r.join = JoinKind::Comma;
        } else if (kw("JOIN")) {
            r.join = JoinKind::Inner;
        } else if (kw("INNER")) {
            need_kw("JOIN");
            r.join = JoinKind::Inner;
        } else if (is_kw("LEFT") || is_kw("RIGHT") || is_kw("FULL")) {
            // The kind is read from the current token, so it has to be settled before next() moves
            // on.
            r.join = is_kw("LEFT") ? JoinKind::Left : is_kw("RIGHT") ? JoinKind::Right : JoinKind::Full;
            next();
            kw("OUTER");
            need_kw("JOIN");
        } else {
            return;
        }
        table_ref(r);
        // A comma join has no condition of its own, while the other kinds must have ON.
        if (r.join != JoinKind::Comma) {
            need_kw("ON");
            r.on = expr();
        }
        out.push_back(std::move(r));
    }
}

void Parser::table_ref(TableRef& r) {
    r.name = table_name();
    // A local name may stand without AS. Clause words are excluded, or "FROM t WHERE ..." would
    // take WHERE as the name of t.
    if (kw("AS"))
        r.local = name();
    else if (cur().kind == T::Name && !is_clause_word() && !is_kw("WHERE") && !is_kw("INTO"))
        r.local = name();
}

std::vector<OrderItem> Parser::order_list(bool directions) {
    std::vector<OrderItem> out;
    do {
        OrderItem o;
        // A lone number is a result column's position, but one that starts an expression is not:
        // "2 DESC" and "2, 3" give position 2, while "2 + x" goes to expr().
        if (cur().kind == T::Number && (peek().kind == T::End || is_punct(",", 1) || peek().kind == T::Name)) {
            o.position = static_cast<int>(cur().value.as_double());
            next();
        } else {
            o.expr = expr();
        }
        // GROUP BY passes false, so a direction word after its items is not consumed. ASC is the
        // default and is read without setting anything.
        if (directions) {
            if (kw("DESC") || kw("DESCENDING"))
                o.desc = true;
            else if (!kw("ASC"))
                kw("ASCENDING");
        }
        out.push_back(std::move(o));
    } while (punct(","));
    return out;
}

void Parser::update() {
    st_.kind = Statement::Kind::Update;
    st_.target = table_name();
    need_kw("SET");
    do {
        Assignment a;
        a.field = name();
        // The alias is dropped and only the field name is kept: "t.price = 5" assigns to price.
        if (is_punct(".") && peek().kind == T::Name) {  // alias.field
            next();
            a.field = name();
        }
        need("=");
        a.value = expr();
        st_.sets.push_back(std::move(a));
    } while (punct(","));
    if (kw("FROM")) from_list(st_.from);
    if (kw("WHERE")) st_.where = expr();
}

void Parser::insert() {
    st_.kind = Statement::Kind::Insert;
    need_kw("INTO");
    st_.target = table_name();
    // Without a column list st_.fields stays empty.
    if (punct("(")) {
        do st_.fields.push_back(name());
        while (punct(","));
        need(")");
    }
    if (kw("VALUES")) {
        // arguments() expects the opening bracket to be consumed already and takes the closing one
        // itself.
        need("(");
        st_.values = arguments();
    } else if (kw("SELECT")) {
        st_.select = select();
    } else {
        syntax_error();
    }
}

void Parser::del() {
    st_.kind = Statement::Kind::Delete;
    if (!kw("FROM")) {
        // DELETE alias FROM ...: the target names one of the tables
        st_.target = table_name();
        if (kw("FROM")) from_list(st_.from);
    } else {
        st_.target = table_name();
        // The FROM after the target lists further tables, as in "DELETE FROM a FROM a JOIN b ON
        // ...".
        if (kw("FROM")) from_list(st_.from);
    }
    if (kw("WHERE")) st_.where = expr();
}

FieldSpec Parser::column() {
    FieldSpec f;
    f.name = name();
    if (cur().kind != T::Name) syntax_error();
    QString type = cur().upper;
    next();
    static const std::pair<const char*, char> long_names[] = {
        {"CHARACTER", 'C'}, {"CHAR", 'C'},    {"VARCHAR", 'V'},  {"NUMERIC", 'N'}, {"FLOAT", 'F'},
        {"INTEGER", 'I'},   {"INT", 'I'},     {"CURRENCY", 'Y'}, {"DOUBLE", 'B'},  {"DATE", 'D'},
        {"DATETIME", 'T'},  {"LOGICAL", 'L'}, {"MEMO", 'M'},     {"GENERAL", 'G'}, {"BLOB", 'W'}};
    char letter = 0;
    // A type is either a one-letter code or one of the full words above. The words are compared
    // whole, so unlike keywords they cannot be shortened.
    if (type.size() == 1 && QStringLiteral("CNFIYBDTLMGWVQ").contains(type)) letter = type[0].toLatin1();
    for (const auto& [w, l] : long_names)
        if (type == QLatin1String(w)) letter = l;
    if (!letter) syntax_error();
    f.type = letter;
    if (punct("(")) {
        if (cur().kind != T::Number) syntax_error();
        f.width = static_cast<int>(cur().value.as_double());
        next();
        if (punct(",")) {
            if (cur().kind != T::Number) syntax_error();
            f.decimals = static_cast<int>(cur().value.as_double());
            next();
        }
        need(")");
    }
    // A width left out and a width written as 0 both get the type's default. N(10,2) keeps width
    // 10 and 2 decimals.
    if (f.width == 0) f.width = default_width(f.type);
    // NULL can arrive as a name or as a Null token, so both forms are tested, here and after NOT.
    // NOT NULL leaves nullable at its initial value.
    if (kw("NULL"))
        f.nullable = true;
    else if (is_kw_exact("NOT")) {
        next();
        if (cur().kind != T::Null && !is_kw("NULL")) syntax_error();
        next();
    } else if (cur().kind == T::Null) {
        next();
        f.nullable = true;
    }
    if (kw("NOCPTRANS")) f.binary = true;
    return f;
}

void Parser::create() {
    st_.kind = Statement::Kind::Create;
    if (kw("CURSOR"))
        st_.cursor = true;
    else if (!kw("TABLE") && !kw("DBF"))
        syntax_error();
    st_.target = table_name();
    // FREE is accepted and leaves no trace in the statement.
    if (kw("FREE")) {}
    need("(");
    do st_.columns.push_back(column());
    while (punct(","));
    need(")");
}

void Parser::alter() {
    st_.kind = Statement::Kind::Alter;
    need_kw("TABLE");
    st_.target = table_name();
    do {
        ColumnChange c;
        if (kw("ADD")) {
            kw("COLUMN");
            c.kind = ColumnChange::Kind::Add;
            c.field = column();
            // The name is repeated outside the spec so that c.name is filled for all three kinds
            // of change, DROP included, which has no spec.
            c.name = c.field.name;
        } else if (kw("DROP")) {
            kw("COLUMN");
            c.kind = ColumnChange::Kind::Drop;
            c.name = name();
        } else if (kw("ALTER")) {
            kw("COLUMN");
            c.kind = ColumnChange::Kind::Alter;
            c.field = column();
            c.name = c.field.name;
        } else {
            syntax_error();
        }
        // The comma between changes is optional: "ADD a I DROP b" gives two changes. After a comma
        // the loop still demands ADD, DROP or ALTER.
        st_.changes.push_back(std::move(c));
    } while (is_kw("ADD") || is_kw("DROP") || is_kw("ALTER") || punct(","));
}

}  // namespace grammar

using namespace grammar;

Statement parse(const QString& text) {
    Statement st;
    st.text = text;
    try {
        Parser p(text, st);
        p.statement();
    } catch (core::Error& e) {
        // The error is caught by reference and rethrown with a bare throw, so the caller receives
        // the same object with the statement text added.
        e.set_context({}, 0, text);
        throw;
    }
    return st;
}

bool starts_statement(const QString& text) {
    try {
        // The first token alone decides, so a short prefix is enough and long texts are not lexed
        // in full.
        auto toks = lex(text.left(40) + QLatin1Char(' '));
        if (toks.empty() || toks[0].kind != T::Name) return false;
        for (const char* w : {"SELECT", "UPDATE", "INSERT", "DELETE", "CREATE", "ALTER"})
            if (kw_match(toks[0].upper, w)) return true;
    } catch (const core::Error&) {}
    // An error from the lexer also ends here: the caller gets false, not an exception.
    return false;
}

}  // namespace tables::sql
