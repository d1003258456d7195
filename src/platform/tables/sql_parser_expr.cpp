// The expressions of the SQL dialect: they follow the precedence of the
// expression language, with LIKE, IN, BETWEEN and IS NULL among the
// comparisons.

#include "tables/sql_grammar.h"

#include <charconv>
#include <string>

namespace tables::sql::grammar {

// Builds expression trees by precedence climbing, one method per level: OR, AND, NOT, comparisons,
// + and -, then * / %, powers, signs and finally single operands. Each level reads its operands
// from the next tighter one and folds repeated operators to the left. Brackets, call arguments and
// IN lists come back to expr(), and IN (SELECT ...) goes through select() and stores the subquery
// in st_. The methods share the token position, and each leaves it on the first token it cannot
// use. expr(), not_expr() and unary() hold a Depth on the shared depth_ while they recurse.
NodePtr Parser::expr() {
    Depth d(depth_);
    NodePtr a = and_expr();
    while (is_kw_exact("OR")) {
        int p = cur().pos;
        next();
        a = binary(Op::Or, a, and_expr(), p);
    }
    return a;
}

// Compares the whole word, so the operators of an expression cannot be shortened as statement
// keywords can: in "x BETW 1 AND 5" the comparison ends before BETW.
bool Parser::is_kw_exact(const char* w, int d) const {
    const Tok& t = peek(d);
    return t.kind == T::Name && t.upper == QLatin1String(w);
}

NodePtr Parser::and_expr() {
    NodePtr a = not_expr();
    while (is_kw_exact("AND")) {
        int p = cur().pos;
        next();
        a = binary(Op::And, a, not_expr(), p);
    }
    return a;
}

NodePtr Parser::not_expr() {
    // A "!" directly followed by "=" is not a negation. NOT binds looser than comparisons, so "NOT
    // a = b" is NOT (a = b).
    if (is_kw_exact("NOT") || (is_punct("!") && !is_punct("=", 1))) {
        int p = cur().pos;
        next();
        Depth d(depth_);
        return negate(not_expr(), p);
    }
    return comparison();
}

NodePtr Parser::comparison() {
    NodePtr a = additive();
    // Comparisons chain to the left: "a = b = c" becomes (a = b) = c.
    while (true) {
        int p = cur().pos;
        static const std::pair<const char*, Op> ops[] = {
            {"==", Op::ExactEq}, {"=", Op::Eq},  {"<>", Op::Ne}, {"!=", Op::Ne}, {"#", Op::Ne},
            {"<=", Op::Le},      {">=", Op::Ge}, {"<", Op::Lt},  {">", Op::Gt},  {"$", Op::Contains}};
        bool done = false;
        for (const auto& [sym, op] : ops) {
            if (is_punct(sym)) {
                next();
                a = binary(op, a, additive(), p);
                done = true;
                break;
            }
        }
        if (done) continue;
        bool neg = false;
        // NOT is consumed here only when LIKE, IN or BETWEEN follows, so the look ahead comes
        // first. The negation is applied to the finished comparison at the end of the loop.
        if (is_kw_exact("NOT") && (is_kw_exact("LIKE", 1) || is_kw_exact("IN", 1) || is_kw_exact("BETWEEN", 1))) {
            neg = true;
            next();
        }
        NodePtr r;
        if (is_kw_exact("LIKE")) {
            next();
            r = sql_call(k_like, {a, additive()}, p);
        } else if (is_kw_exact("IN")) {
            next();
            need("(");
            if (kw("SELECT")) {
                // The subquery is parsed before its number is taken, and its own IN subqueries are
                // stored during that call. In a statement with one nested pair the inner one gets
                // 0 and the outer 1.
                auto sub = select();
                need(")");
                r = sql_call(k_in_select, {a}, p);
                // The node carries no query, only the index into st_.subqueries, so the order of
                // that list must not change after parsing.
                r->value = core::Value::integer(static_cast<qint64>(st_.subqueries.size()));
                st_.subqueries.push_back(sub);
            } else {
                // The tested value is the first argument: "x IN (1, 2)" gives x, 1, 2. An empty
                // list fails, because expr() needs an operand.
                std::vector<NodePtr> args{a};
                do {
                    args.push_back(expr());
                } while (punct(","));
                need(")");
                r = sql_call(k_in_list, std::move(args), p);
            }
        } else if (is_kw_exact("BETWEEN")) {
            next();
            // The bounds are read at the additive level, below AND. With expr() the lower bound
            // would swallow the AND that separates the two.
            NodePtr lo = additive();
            if (!is_kw_exact("AND")) syntax_error();
            next();
            NodePtr hi = additive();
            // Both bounds by the SQL comparison rules.
            r = binary(Op::And, binary(Op::Ge, a, lo, p), binary(Op::Le, a, hi, p), p);
        } else if (is_kw_exact("IS")) {
            next();
            bool is_not = false;
            if (is_kw_exact("NOT")) {
                is_not = true;
                next();
            }
            // NULL may be a Null token or a plain name, so both are accepted.
            if (cur().kind != T::Null && !is_kw_exact("NULL")) syntax_error();
            next();
            r = sql_call(k_is_null, {a}, p);
            if (is_not) r = negate(r, p);
        } else {
            if (neg) syntax_error();
            return a;
        }
        // The result becomes the left side of the next round, so "a LIKE b = c" compares the
        // outcome of LIKE with c.
        a = neg ? negate(r, p) : r;
    }
}

NodePtr Parser::additive() {
    NodePtr a = multiplicative();
    while (is_punct("+") || is_punct("-")) {
        int p = cur().pos;
        Op op = is_punct("+") ? Op::Add : Op::Sub;
        next();
        a = binary(op, a, multiplicative(), p);
    }
    return a;
}

NodePtr Parser::multiplicative() {
    NodePtr a = power();
    while (is_punct("*") || is_punct("/") || is_punct("%")) {
        int p = cur().pos;
        Op op = is_punct("*") ? Op::Mul : is_punct("/") ? Op::Div : Op::Mod;
        next();
        a = binary(op, a, power(), p);
    }
    return a;
}

NodePtr Parser::power() {
    NodePtr a = unary();
    // Powers group to the left: 2^3^2 is (2^3)^2, or 64, not 2^9.
    while (is_punct("^") || is_punct("**")) {
        int p = cur().pos;
        next();
        a = binary(Op::Pow, a, unary(), p);
    }
    return a;
}

NodePtr Parser::unary() {
    // A sign binds tighter than a power, since power() takes its operands from here: -2^2 is
    // (-2)^2, or 4. Signs can be stacked, each adding one Unary node.
    if (is_punct("-") || is_punct("+")) {
        int p = cur().pos;
        Op op = is_punct("-") ? Op::Neg : Op::Plus;
        next();
        Depth d(depth_);
        NodePtr n = make(NodeKind::Unary, p);
        n->op = op;
        n->args = {unary()};
        return n;
    }
    return primary();
}

std::vector<NodePtr> Parser::arguments() {
    std::vector<NodePtr> args;
    // Called after the opening bracket, and consumes the closing one. An empty pair gives no
    // arguments, but a comma must be followed by another expression.
    if (punct(")")) return args;
    do {
        args.push_back(expr());
    } while (punct(","));
    need(")");
    return args;
}

NodePtr Parser::primary() {
    const Tok& t = cur();
    int p = t.pos;
    switch (t.kind) {
        case T::Number:
        case T::String:
        case T::Date:
        case T::Logical: {
            NodePtr n = make(NodeKind::Literal, p);
            n->value = t.value;
            next();
            return n;
        }
        case T::Null: {
            next();
            // A NULL literal is a Literal node whose value is left as make() created it.
            return make(NodeKind::Literal, p);
        }
        case T::Param: {
            // ?name, ?m.name: a variable; ?alias.field: a field of an open alias
            QStringList parts = t.text.split(u'.');
            next();
            NodePtr n;
            // One part, or two with "m" in front, is a variable; two other parts are alias and
            // field; three or more are an error.
            if (parts.size() == 1) {
                n = make(NodeKind::Variable, p);
                n->name = parts[0];
            } else if (parts.size() == 2 && parts[0].compare(u"m", Qt::CaseInsensitive) == 0) {
                n = make(NodeKind::Variable, p);
                n->name = parts[1];
            } else if (parts.size() == 2) {
                n = make(NodeKind::Field, p);
                n->alias = parts[0];
                n->name = parts[1];
                n->value = core::Value::logical(true);  // bound from the alias's current record
            } else {
                syntax_error();
            }
            return n;
        }
        case T::Punct:
            if (t.text == u"(") {
                next();
                NodePtr n = expr();
                // Brackets leave no node of their own; the grouping survives in the shape of the
                // tree.
                need(")");
                return n;
            }
            syntax_error();
        case T::Name: return name_expr();
        default: syntax_error();
    }
}

NodePtr Parser::name_expr() {
    int p = cur().pos;
    QString first = cur().text;
    QString up = cur().upper;
    next();
    if (is_punct("(")) {
        next();
        static const char* aggs[] = {"COUNT", "SUM", "AVG", "MIN", "MAX"};
        for (const char* a : aggs) {
            if (up != QLatin1String(a)) continue;
            // MIN and MAX of two or more values are the library's functions.
            bool distinct = kw("DISTINCT");
            // COUNT(*) is recognised before arguments() is tried, as a lone "*" is no expression.
            // Its node has no arguments, which sets it apart from COUNT(x).
            if (up == u"COUNT" && is_punct("*") && is_punct(")", 1)) {
                next();
                next();
                NodePtr n = sql_call(k_aggregate, {}, p);
                n->path = QStringList{QStringLiteral("COUNT")};
                n->value = core::Value::logical(false);
                return n;
            }
            std::vector<NodePtr> args = arguments();
            // One argument makes it an aggregate: MAX(a) is one, while MAX(a, b) becomes an
            // ordinary call below. DISTINCT forces the aggregate form, so more than one value
            // after it is an error. The node keeps the function's name in path and the DISTINCT
            // flag in value.
            if (args.size() == 1 || distinct) {
                if (args.size() != 1) syntax_error();
                NodePtr n = sql_call(k_aggregate, std::move(args), p);
                n->path = QStringList{up};
                n->value = core::Value::logical(distinct);
                return n;
            }
            NodePtr n = make(NodeKind::Call, p);
            n->name = first;
            n->builtin = find_builtin(first);
            n->args = std::move(args);
            return n;
        }
        NodePtr n = make(NodeKind::Call, p);
        n->name = first;
        n->builtin = find_builtin(first);
        n->args = arguments();
        // A name find_builtin() does not know is passed on without a count check. A negative
        // max_args means there is no upper limit.
        if (n->builtin) {
            int c = static_cast<int>(n->args.size());
            if (c < n->builtin->min_args || (n->builtin->max_args >= 0 && c > n->builtin->max_args))
                throw core::Error(core::err::function_args,
                                  QStringLiteral("Неверное число аргументов функции %1.").arg(first));
        }
        return n;
    }
    if (is_punct("->")) {
        next();
        NodePtr n = make(NodeKind::Field, p);
        n->alias = first;
        n->name = name();
        return n;
    }
    // A dot before "*" is left unread, so the name stands alone here.
    if (!is_punct(".") || is_punct("*", 1)) {
        NodePtr n = make(NodeKind::Name, p);
        n->name = first;
        return n;
    }
    QStringList path{first};
    // The dot is consumed only when a name follows it.
    while (is_punct(".") && peek().kind == T::Name) {
        next();
        path.push_back(cur().text);
        next();
    }
    // This test has to come before the two-part field case, or m.total would be read as field
    // total of alias m.
    if (path.size() == 2 && path[0].compare(u"m", Qt::CaseInsensitive) == 0) {
        NodePtr n = make(NodeKind::Variable, p);
        n->name = path[1];
        return n;
    }
    // A dotted name with brackets is a member call, whatever its number of parts; without brackets
    // two parts mean alias and field, and longer paths are a Member.
    if (is_punct("(")) {
        next();
        NodePtr n = make(NodeKind::Member, p);
        n->path = path;
        n->member_call = true;
        n->args = arguments();
        return n;
    }
    if (path.size() == 2) {
        NodePtr n = make(NodeKind::Field, p);
        n->alias = path[0];
        n->name = path[1];
        n->path = path;
        return n;
    }
    NodePtr n = make(NodeKind::Member, p);
    n->path = path;
    return n;
}

}  // namespace tables::sql::grammar
