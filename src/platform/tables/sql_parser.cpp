// Lexer and recursive-descent parser of the SQL dialect. Expressions follow
// the precedence of the expression language, with LIKE, IN, BETWEEN and IS
// NULL among the comparisons.

#include "tables/sql_parser.h"

#include "core/error.h"
#include "tables/functions.h"

#include <charconv>
#include <string>

namespace tables::sql {

namespace {

enum class T : unsigned char { End, Name, Number, String, Date, Logical, Null, Param, Punct };

struct Tok {
    T kind = T::End;
    int pos = 0;
    QString text;  // Name: as written; Punct: the symbol; Param: the name after ?
    QString upper;  // Name in capitals
    core::Value value;
};

[[noreturn]] void syntax_error() { throw core::Error(core::err::syntax, QStringLiteral("Синтаксическая ошибка.")); }

bool name_start(QChar c) { return c == u'_' || c.isLetter(); }
bool name_char(QChar c) { return c == u'_' || c.isLetterOrNumber(); }
bool digit(QChar c) { return c >= u'0' && c <= u'9'; }

// .T. .F. .Y. .N. .NULL. .AND. .OR. .NOT. at i (which holds the point)
bool dotted_word(const QString& s, qsizetype i) {
    qsizetype j = i + 1;
    while (j < s.size() && s[j].isLetter() && j - i <= 5) ++j;
    if (j >= s.size() || s[j] != u'.') return false;
    static const QStringList words{"T", "F", "Y", "N", "NULL", "AND", "OR", "NOT"};
    return words.contains(s.mid(i + 1, j - i - 1).toUpper());
}

std::vector<Tok> lex(const QString& s) {
    std::vector<Tok> out;
    qsizetype i = 0;
    const qsizetype n = s.size();
    auto at = [&](qsizetype k) { return k < n ? s[k] : QChar(); };
    while (true) {
        while (i < n && (s[i] == u' ' || s[i] == u'\t' || s[i] == u'\r' || s[i] == u'\n')) ++i;
        // ';' continues the statement on the next line.
        if (i < n && s[i] == u';') {
            qsizetype j = i + 1;
            while (j < n && (s[j] == u' ' || s[j] == u'\t')) ++j;
            if (j >= n || s[j] == u'\r' || s[j] == u'\n') {
                i = j;
                continue;
            }
        }
        Tok t;
        t.pos = static_cast<int>(i);
        if (i >= n) {
            out.push_back(t);
            return out;
        }
        const QChar c = s[i];
        const bool after_name =
            !out.empty() && out.back().kind == T::Name && out.back().pos + out.back().text.size() == i;
        if (digit(c) || (c == u'.' && digit(at(i + 1)))) {
            qsizetype b = i;
            while (digit(at(i))) ++i;
            int decimals = 0;
            if (at(i) == u'.' && digit(at(i + 1))) {
                ++i;
                while (digit(at(i))) ++i, ++decimals;
            }
            if ((at(i) == u'e' || at(i) == u'E') &&
                (digit(at(i + 1)) || ((at(i + 1) == u'+' || at(i + 1) == u'-') && digit(at(i + 2))))) {
                i += 2;
                while (digit(at(i))) ++i;
                decimals = -1;
            }
            std::string digits = s.mid(b, i - b).toStdString();
            double v = 0;
            auto r = std::from_chars(digits.data(), digits.data() + digits.size(), v);
            if (r.ec != std::errc()) syntax_error();
            t.kind = T::Number;
            t.value = core::Value::number(v, -1, decimals > 18 ? 18 : decimals);
        } else if (name_start(c)) {
            qsizetype b = i;
            while (i < n && name_char(s[i])) ++i;
            t.kind = T::Name;
            t.text = s.mid(b, i - b);
            t.upper = t.text.toUpper();
        } else if (c == u'\'' || c == u'"' || (c == u'[' && !after_name)) {
            QChar close = c == u'[' ? u']' : c;
            qsizetype j = s.indexOf(close, i + 1);
            if (j < 0) syntax_error();
            t.kind = T::String;
            t.value = core::Value::text(s.mid(i + 1, j - i - 1));
            i = j + 1;
        } else if (c == u'{') {
            qsizetype j = s.indexOf(u'}', i + 1);
            if (j < 0) syntax_error();
            // The expression parser reads date literals.
            Expr e = Expr::parse(s.mid(i, j - i + 1));
            if (e.root().kind != NodeKind::Literal) syntax_error();
            t.kind = T::Date;
            t.value = e.root().value;
            i = j + 1;
        } else if (c == u'.' && at(i + 1).isLetter() && !after_name && dotted_word(s, i)) {
            qsizetype j = i + 1;
            while (j < n && s[j].isLetter()) ++j;
            QString w = s.mid(i + 1, j - i - 1).toUpper();
            i = j + 1;
            if (w == u"T" || w == u"Y")
                t.kind = T::Logical, t.value = core::Value::logical(true);
            else if (w == u"F" || w == u"N")
                t.kind = T::Logical, t.value = core::Value::logical(false);
            else if (w == u"NULL")
                t.kind = T::Null;
            else
                t.kind = T::Name, t.text = w, t.upper = w;
        } else if (c == u'?') {
            ++i;
            qsizetype b = i;
            while (i < n && (name_char(s[i]) || s[i] == u'.')) ++i;
            if (i == b) syntax_error();
            t.kind = T::Param;
            t.text = s.mid(b, i - b);
        } else {
            static const char16_t* two[] = {u"==", u"<>", u"!=", u"<=", u">=", u"->", u"**"};
            t.kind = T::Punct;
            for (const char16_t* p : two) {
                if (c == p[0] && at(i + 1) == p[1]) {
                    t.text = QString::fromUtf16(p, 2);
                    break;
                }
            }
            if (t.text.isEmpty()) {
                if (QStringLiteral("(),.*+-/^%=#<>$!;]").contains(c))
                    t.text = QString(c);
                else
                    syntax_error();
            }
            i += t.text.size();
        }
        out.push_back(std::move(t));
    }
}

// Keywords may be cut to four letters.
bool kw_match(const QString& upper, const char* word) {
    const qsizetype wl = static_cast<qsizetype>(strlen(word));
    if (upper.size() == wl) return upper == QLatin1String(word);
    if (upper.size() < 4 || upper.size() > wl) return false;
    return QLatin1String(word).startsWith(upper);
}

const char* const k_clause_words[] = {
    "FROM",     "WHERE",     "GROUP",    "HAVING", "ORDER", "INTO", "UNION", "JOIN",   "LEFT",    "RIGHT",  "FULL",
    "INNER",    "OUTER",     "ON",       "AS",     "ASC",   "DESC", "SET",   "VALUES", "BY",      "SELECT", "TOP",
    "DISTINCT", "READWRITE", "NOFILTER", "AND",    "OR",    "NOT",  "LIKE",  "IN",     "BETWEEN", "IS"};

class Parser {
public:
    Parser(const QString& text, Statement& st) : text_(text), toks_(lex(text)), st_(st) {}

    void statement() {
        if (kw("SELECT")) {
            st_.kind = Statement::Kind::Select;
            st_.select = select();
        } else if (kw("UPDATE")) {
            update();
        } else if (kw("INSERT")) {
            insert();
        } else if (kw("DELETE")) {
            del();
        } else if (kw("CREATE")) {
            create();
        } else if (kw("ALTER")) {
            alter();
        } else {
            syntax_error();
        }
        if (cur().kind != T::End) syntax_error();
    }

private:
    const Tok& cur() const { return toks_[k_]; }
    const Tok& peek(int d = 1) const { return toks_[std::min(k_ + d, toks_.size() - 1)]; }
    void next() {
        if (k_ + 1 < toks_.size()) ++k_;
    }
    bool is_kw(const char* w, int d = 0) const {
        const Tok& t = peek(d);
        return t.kind == T::Name && kw_match(t.upper, w);
    }
    bool kw(const char* w) {
        if (!is_kw(w)) return false;
        next();
        return true;
    }
    void need_kw(const char* w) {
        if (!kw(w)) syntax_error();
    }
    bool is_punct(const char* p, int d = 0) const {
        const Tok& t = peek(d);
        return t.kind == T::Punct && t.text == QLatin1String(p);
    }
    bool punct(const char* p) {
        if (!is_punct(p)) return false;
        next();
        return true;
    }
    void need(const char* p) {
        if (!punct(p)) syntax_error();
    }
    bool is_clause_word() const {
        if (cur().kind != T::Name) return false;
        for (const char* w : k_clause_words)
            if (cur().upper == QLatin1String(w)) return true;
        return false;
    }
    QString name() {
        if (cur().kind != T::Name) syntax_error();
        QString s = cur().text;
        next();
        return s;
    }
    // A table name: an alias or a file path (letters, digits, \ / : . - _).
    QString table_name() {
        if (cur().kind == T::String) {
            QString s = cur().value.as_string();
            next();
            return s;
        }
        // An alias, or a file path written as it is: up to a blank, ',' ')' or ';'.
        if (cur().kind != T::Name && !(cur().kind == T::Punct && (cur().text == u"/" || cur().text == u".")))
            syntax_error();
        qsizetype b = cur().pos, e = b;
        while (e < text_.size() && !text_[e].isSpace() && text_[e] != u',' && text_[e] != u')' && text_[e] != u';' &&
               text_[e] != u'(')
            ++e;
        while (cur().kind != T::End && cur().pos < e) next();
        return text_.mid(b, e - b);
    }

    NodePtr make(NodeKind k, int pos) {
        auto n = std::make_shared<Node>();
        n->kind = k;
        n->pos = pos;
        return n;
    }
    NodePtr sql_call(const char16_t* nm, std::vector<NodePtr> args, int pos) {
        NodePtr n = make(NodeKind::Call, pos);
        n->name = QString::fromUtf16(nm);
        n->args = std::move(args);
        return n;
    }
    NodePtr builtin_call(const char* nm, std::vector<NodePtr> args, int pos) {
        NodePtr n = make(NodeKind::Call, pos);
        n->name = QLatin1String(nm);
        n->builtin = find_builtin(n->name);
        n->args = std::move(args);
        return n;
    }
    NodePtr negate(NodePtr a, int pos) {
        NodePtr n = make(NodeKind::Unary, pos);
        n->op = Op::Not;
        n->args = {std::move(a)};
        return n;
    }
    NodePtr binary(Op op, NodePtr a, NodePtr b, int pos) {
        NodePtr n = make(NodeKind::Binary, pos);
        n->op = op;
        n->compare = CompareMode::Sql;
        n->args = {std::move(a), std::move(b)};
        return n;
    }

    struct Depth {
        explicit Depth(int& d) : d_(d) {
            if (++d_ > 200) throw core::Error(err::too_complex, QStringLiteral("Выражение слишком сложное."));
        }
        ~Depth() { --d_; }
        int& d_;
    };

public:
    NodePtr expr() {
        Depth d(depth_);
        NodePtr a = and_expr();
        while (is_kw_exact("OR")) {
            int p = cur().pos;
            next();
            a = binary(Op::Or, a, and_expr(), p);
        }
        return a;
    }

private:
    bool is_kw_exact(const char* w, int d = 0) const {
        const Tok& t = peek(d);
        return t.kind == T::Name && t.upper == QLatin1String(w);
    }

    NodePtr and_expr() {
        NodePtr a = not_expr();
        while (is_kw_exact("AND")) {
            int p = cur().pos;
            next();
            a = binary(Op::And, a, not_expr(), p);
        }
        return a;
    }

    NodePtr not_expr() {
        if (is_kw_exact("NOT") || (is_punct("!") && !is_punct("=", 1))) {
            int p = cur().pos;
            next();
            Depth d(depth_);
            return negate(not_expr(), p);
        }
        return comparison();
    }

    NodePtr comparison() {
        NodePtr a = additive();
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
                    auto sub = select();
                    need(")");
                    r = sql_call(k_in_select, {a}, p);
                    r->value = core::Value::integer(static_cast<qint64>(st_.subqueries.size()));
                    st_.subqueries.push_back(sub);
                } else {
                    std::vector<NodePtr> args{a};
                    do {
                        args.push_back(expr());
                    } while (punct(","));
                    need(")");
                    r = sql_call(k_in_list, std::move(args), p);
                }
            } else if (is_kw_exact("BETWEEN")) {
                next();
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
                if (cur().kind != T::Null && !is_kw_exact("NULL")) syntax_error();
                next();
                r = sql_call(k_is_null, {a}, p);
                if (is_not) r = negate(r, p);
            } else {
                if (neg) syntax_error();
                return a;
            }
            a = neg ? negate(r, p) : r;
        }
    }

    NodePtr additive() {
        NodePtr a = multiplicative();
        while (is_punct("+") || is_punct("-")) {
            int p = cur().pos;
            Op op = is_punct("+") ? Op::Add : Op::Sub;
            next();
            a = binary(op, a, multiplicative(), p);
        }
        return a;
    }

    NodePtr multiplicative() {
        NodePtr a = power();
        while (is_punct("*") || is_punct("/") || is_punct("%")) {
            int p = cur().pos;
            Op op = is_punct("*") ? Op::Mul : is_punct("/") ? Op::Div : Op::Mod;
            next();
            a = binary(op, a, power(), p);
        }
        return a;
    }

    NodePtr power() {
        NodePtr a = unary();
        while (is_punct("^") || is_punct("**")) {
            int p = cur().pos;
            next();
            a = binary(Op::Pow, a, unary(), p);
        }
        return a;
    }

    NodePtr unary() {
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

    std::vector<NodePtr> arguments() {
        std::vector<NodePtr> args;
        if (punct(")")) return args;
        do {
            args.push_back(expr());
        } while (punct(","));
        need(")");
        return args;
    }

    NodePtr primary() {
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
                return make(NodeKind::Literal, p);
            }
            case T::Param: {
                // ?name, ?m.name: a variable; ?alias.field: a field of an open alias
                QStringList parts = t.text.split(u'.');
                next();
                NodePtr n;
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
                    need(")");
                    return n;
                }
                syntax_error();
            case T::Name: return name_expr();
            default: syntax_error();
        }
    }

    NodePtr name_expr() {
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
                if (up == u"COUNT" && is_punct("*") && is_punct(")", 1)) {
                    next();
                    next();
                    NodePtr n = sql_call(k_aggregate, {}, p);
                    n->path = QStringList{QStringLiteral("COUNT")};
                    n->value = core::Value::logical(false);
                    return n;
                }
                std::vector<NodePtr> args = arguments();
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
        if (!is_punct(".") || is_punct("*", 1)) {
            NodePtr n = make(NodeKind::Name, p);
            n->name = first;
            return n;
        }
        QStringList path{first};
        while (is_punct(".") && peek().kind == T::Name) {
            next();
            path.push_back(cur().text);
            next();
        }
        if (path.size() == 2 && path[0].compare(u"m", Qt::CaseInsensitive) == 0) {
            NodePtr n = make(NodeKind::Variable, p);
            n->name = path[1];
            return n;
        }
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

    // ---- SELECT ---------------------------------------------------------

    std::shared_ptr<Select> select() {
        auto s = std::make_shared<Select>();
        if (kw("DISTINCT"))
            s->distinct = true;
        else
            kw("ALL");
        if (kw("TOP")) {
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
                item.star = cur().text;
                next();
                next();
                next();
            } else {
                item.expr = expr();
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
                need_kw("SELECT");
                u.select = select();
                // ORDER BY and INTO of the last part belong to the whole.
                auto nested = std::move(u.select->unions);
                u.select->unions.clear();
                if (!u.select->order.empty()) s->order = std::move(u.select->order), u.select->order.clear();
                if (u.select->into.kind != Into::Kind::None) s->into = u.select->into, u.select->into = {};
                s->unions.push_back(u);
                for (auto& more : nested) s->unions.push_back(more);
            } else if (kw("NOFILTER") || kw("READWRITE")) {
                if (toks_[k_ - 1].upper.startsWith(u"READ")) s->into.readwrite = true;
            } else {
                break;
            }
        }
        return s;
    }

    void into(Into& in) {
        if (kw("CURSOR"))
            in.kind = Into::Kind::Cursor;
        else if (kw("TABLE") || kw("DBF"))
            in.kind = Into::Kind::Table;
        else if (kw("ARRAY"))
            in.kind = Into::Kind::Array;
        else
            syntax_error();
        int p = cur().pos;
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

    void from_list(std::vector<TableRef>& out) {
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
                r.join = is_kw("LEFT") ? JoinKind::Left : is_kw("RIGHT") ? JoinKind::Right : JoinKind::Full;
                next();
                kw("OUTER");
                need_kw("JOIN");
            } else {
                return;
            }
            table_ref(r);
            if (r.join != JoinKind::Comma) {
                need_kw("ON");
                r.on = expr();
            }
            out.push_back(std::move(r));
        }
    }

    void table_ref(TableRef& r) {
        r.name = table_name();
        if (kw("AS"))
            r.local = name();
        else if (cur().kind == T::Name && !is_clause_word() && !is_kw("WHERE") && !is_kw("INTO"))
            r.local = name();
    }

    std::vector<OrderItem> order_list(bool directions) {
        std::vector<OrderItem> out;
        do {
            OrderItem o;
            if (cur().kind == T::Number && (peek().kind == T::End || is_punct(",", 1) || peek().kind == T::Name)) {
                o.position = static_cast<int>(cur().value.as_double());
                next();
            } else {
                o.expr = expr();
            }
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

    // ---- data changes -----------------------------------------------------

    void update() {
        st_.kind = Statement::Kind::Update;
        st_.target = table_name();
        need_kw("SET");
        do {
            Assignment a;
            a.field = name();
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

    void insert() {
        st_.kind = Statement::Kind::Insert;
        need_kw("INTO");
        st_.target = table_name();
        if (punct("(")) {
            do st_.fields.push_back(name());
            while (punct(","));
            need(")");
        }
        if (kw("VALUES")) {
            need("(");
            st_.values = arguments();
        } else if (kw("SELECT")) {
            st_.select = select();
        } else {
            syntax_error();
        }
    }

    void del() {
        st_.kind = Statement::Kind::Delete;
        if (!kw("FROM")) {
            // DELETE alias FROM ...: the target names one of the tables
            st_.target = table_name();
            if (kw("FROM")) from_list(st_.from);
        } else {
            st_.target = table_name();
            if (kw("FROM")) from_list(st_.from);
        }
        if (kw("WHERE")) st_.where = expr();
    }

    FieldSpec column() {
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
        if (f.width == 0) f.width = default_width(f.type);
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

    void create() {
        st_.kind = Statement::Kind::Create;
        if (kw("CURSOR"))
            st_.cursor = true;
        else if (!kw("TABLE") && !kw("DBF"))
            syntax_error();
        st_.target = table_name();
        if (kw("FREE")) {}
        need("(");
        do st_.columns.push_back(column());
        while (punct(","));
        need(")");
    }

    void alter() {
        st_.kind = Statement::Kind::Alter;
        need_kw("TABLE");
        st_.target = table_name();
        do {
            ColumnChange c;
            if (kw("ADD")) {
                kw("COLUMN");
                c.kind = ColumnChange::Kind::Add;
                c.field = column();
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
            st_.changes.push_back(std::move(c));
        } while (is_kw("ADD") || is_kw("DROP") || is_kw("ALTER") || punct(","));
    }

    QString text_;
    std::vector<Tok> toks_;
    size_t k_ = 0;
    Statement& st_;
    int depth_ = 0;
};

}  // namespace

Statement parse(const QString& text) {
    Statement st;
    st.text = text;
    try {
        Parser p(text, st);
        p.statement();
    } catch (core::Error& e) {
        e.set_context({}, 0, text);
        throw;
    }
    return st;
}

bool starts_statement(const QString& text) {
    try {
        auto toks = lex(text.left(40) + QLatin1Char(' '));
        if (toks.empty() || toks[0].kind != T::Name) return false;
        for (const char* w : {"SELECT", "UPDATE", "INSERT", "DELETE", "CREATE", "ALTER"})
            if (kw_match(toks[0].upper, w)) return true;
    } catch (const core::Error&) {}
    return false;
}

}  // namespace tables::sql
