/*
 * Turns a statement's text into a token list in one go, then walks that list once to fill a
 * caller's Statement. The parsing methods share one position, k_: the helpers that test leave it
 * alone, those that accept a token move it on, and the `need` forms throw where the token is
 * missing. The list ends in an End token that the position cannot pass, so looking ahead needs no
 * bounds checks. Tokens remember their place in the text, which lets table names be cut from the
 * text itself.
 */
#pragma once
// The SQL dialect's tokens and its recursive-descent parser, shared by the
// lexer (sql_lexer.cpp), the expressions (sql_parser_expr.cpp) and the
// statements (sql_parser.cpp). Internal to the table engine.

#include "tables/sql_ast.h"

#include "core/error.h"
#include "core/value.h"
#include "tables/functions.h"

#include <QString>

#include <memory>
#include <vector>

namespace tables::sql::grammar {

enum class T : unsigned char { End, Name, Number, String, Date, Logical, Null, Param, Punct };

// A fresh token is already an End token; lex relies on this when it reaches the end of the text.
struct Tok {
    T kind = T::End;
    int pos = 0;
    QString text;  // Name: as written; Punct: the symbol; Param: the name after ?
    QString upper;  // Name in capitals
    // Set for Number, String, Date and Logical; a Null token is told by its kind alone.
    core::Value value;
};

[[noreturn]] inline void syntax_error() {
    throw core::Error(core::err::syntax, QStringLiteral("Синтаксическая ошибка."));
}

// The result is never empty: its last token is End. Throws the syntax error itself, so a bad
// character fails before any parsing starts.
std::vector<Tok> lex(const QString& s);

// Keywords may be cut to four letters.
bool kw_match(const QString& upper, const char* word);

// The size is written out because is_clause_word loops over the array here, where its definition
// is not visible; a word added there needs this number raised.
extern const char* const k_clause_words[32];

class Parser {
public:
    // Keeps a reference to st, which must outlive the parser.
    Parser(const QString& text, Statement& st) : text_(text), toks_(lex(text)), st_(st) {}

    void statement() {
        // kw() has consumed the first word when a branch is entered, so select(), update() and the
        // others start at the token after it.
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
        // Text left over after a complete statement is an error, not ignored.
        if (cur().kind != T::End) syntax_error();
    }

private:
    const Tok& cur() const { return toks_[k_]; }
    // Clamped to the last token: looking two ahead from the token before End gives End, which
    // matches no keyword or symbol.
    const Tok& peek(int d = 1) const { return toks_[std::min(k_ + d, toks_.size() - 1)]; }
    void next() {
        if (k_ + 1 < toks_.size()) ++k_;
    }
    bool is_kw(const char* w, int d = 0) const {
        // Only Name tokens count, so a quoted 'FROM' is never a keyword, while .AND. is, as the
        // lexer makes it a Name.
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
        // Compares the whole symbol: "<" does not match the token "<=".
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
        // Compares full spellings, unlike is_kw, which also takes shortened ones.
        for (const char* w : k_clause_words)
            if (cur().upper == QLatin1String(w)) return true;
        return false;
    }
    QString name() {
        // Takes keywords too; a caller that must not swallow one has to test is_clause_word()
        // first.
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
        // The path is measured in the text, not in tokens. In "dir/my.dbf, b" it runs from 0 to
        // 10; the tokens dir, /, my, . and dbf start before 10 and are skipped, which leaves the
        // comma current.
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
        // Looks the name up in the function library here, which sql_call does not do.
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
        // Set whatever the operator is, arithmetic included.
        n->compare = CompareMode::Sql;
        n->args = {std::move(a), std::move(b)};
        return n;
    }

    // Limits nesting, since deep recursion would otherwise exhaust the stack. The 201st guard
    // alive on one counter throws; the destructor gives the level back, also when an exception
    // unwinds.
    struct Depth {
        explicit Depth(int& d) : d_(d) {
            if (++d_ > 200) throw core::Error(err::too_complex, QStringLiteral("Выражение слишком сложное."));
        }
        ~Depth() { --d_; }
        int& d_;
    };

public:
    NodePtr expr();

private:
    bool is_kw_exact(const char* w, int d = 0) const;

    NodePtr and_expr();

    NodePtr not_expr();

    NodePtr comparison();

    NodePtr additive();

    NodePtr multiplicative();

    NodePtr power();

    NodePtr unary();

    std::vector<NodePtr> arguments();

    NodePtr primary();

    NodePtr name_expr();

    // ---- SELECT ---------------------------------------------------------

    std::shared_ptr<Select> select();

    void into(Into& in);

    void from_list(std::vector<TableRef>& out);

    void table_ref(TableRef& r);

    std::vector<OrderItem> order_list(bool directions);

    // ---- data changes -----------------------------------------------------

    void update();

    void insert();

    void del();

    FieldSpec column();

    void create();

    void alter();

    // Must stay the very text that was lexed: table_name() cuts it at token positions.
    QString text_;
    std::vector<Tok> toks_;
    size_t k_ = 0;
    Statement& st_;
    int depth_ = 0;
};

}  // namespace tables::sql::grammar
