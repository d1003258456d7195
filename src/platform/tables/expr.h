#pragma once
// Expressions of the table engine: parsed once into a typed tree, evaluated
// against the current record through an EvalContext. The tree is public so
// that other translators (SQL) can walk it.

#include "core/error.h"
#include "core/value.h"
#include "tables/collation.h"
#include "tables/record_source.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace tables {

namespace err {
using core::err::division_by_zero;
using core::err::too_complex;
}  // namespace err

enum class NodeKind : unsigned char {
    Literal,  // value
    Field,  // alias (empty: the current table) and name; alias.field may fall back to a member read
    Variable,  // m.name
    Name,  // a bare name: a field of the current table, else a variable
    Element,  // array element: name, args are the subscripts (alias "m" for m.name[...])
    Call,  // function: name, args; builtin set when it is one of the library's
    Member,  // path into an object or window; args when member_call
    Unary,  // op Neg, Plus, Not; args[0]
    Binary,  // op, args[0] and args[1]
};

enum class Op : unsigned char {
    None,
    Neg,
    Plus,
    Not,
    Add,
    Sub,
    Mul,
    Div,
    Pow,
    Mod,
    Eq,
    ExactEq,
    Ne,
    Lt,
    Gt,
    Le,
    Ge,
    Contains,
    And,
    Or,
};

// = == <> < > <= >=
inline bool is_comparison(Op op) { return op >= Op::Eq && op <= Op::Ge; }

// How = and <> (and the ordering operators) treat texts. Session and Sql are
// decided at evaluation from the session's EXACT and ANSI settings.
enum class CompareMode : unsigned char { Session, Sql, Exact, Prefix, Shorter, Padded };

struct Builtin;

struct Node {
    NodeKind kind = NodeKind::Literal;
    Op op = Op::None;
    CompareMode compare = CompareMode::Session;
    bool member_call = false;
    int pos = 0;  // offset in the source text
    QString name;  // field, variable, function or array name, as written
    QString alias;  // Field: the alias; Element: "m" when written m.name[...]
    QStringList path;  // Member: the segments
    core::Value value;  // Literal
    std::vector<std::shared_ptr<Node>> args;
    const Builtin* builtin = nullptr;  // Call of a library function

    // Evaluation caches (the tree is evaluated from one thread).
    struct Cache {
        const void* source = nullptr;
        quint64 stamp = 0;
        int index = -1;  // field position; -2: the name is a variable
        quint64 generation = 0;  // program function registry
        const void* function = nullptr;
        std::shared_ptr<void> aux;  // compiled pattern, parsed EVALUATE text
        QString aux_key;
    };
    mutable Cache cache;
};
using NodePtr = std::shared_ptr<Node>;

struct ParseOptions {
    bool sql = false;  // = and <> on texts follow ANSI instead of EXACT
};

class Expr {
public:
    Expr() = default;
    // Throws core::Error (syntax) when the text does not parse.
    static Expr parse(const QString& text, const ParseOptions& options = {});
    static Expr from_tree(NodePtr root, QString text = {});

    bool valid() const { return root_ != nullptr; }
    const QString& text() const { return text_; }
    const Node& root() const { return *root_; }
    NodePtr root_ptr() const { return root_; }

    // Bare names resolve against current (the selected table when null).
    // ctx may be null: no tables, default settings. Throws core::Error.
    core::Value eval(EvalContext* ctx, RecordSource* current = nullptr) const;
    // As a condition: null counts as false; a value that is not logical is a type mismatch.
    bool test(EvalContext* ctx, RecordSource* current = nullptr) const;
    // The type letter without evaluating (U when the expression does not type-check).
    char type(EvalContext* ctx, RecordSource* current = nullptr) const;
    // False when it calls something that may not stand in an index key
    // (a program function registered as not deterministic, a window member).
    bool deterministic() const;

private:
    NodePtr root_;
    QString text_;
};

// TYPE(text): the type letter of an expression, "U" when it does not parse,
// names an unknown field or variable or does not type-check.
QString type_of(const QString& text, EvalContext* ctx, RecordSource* current = nullptr);
// EVALUATE(text) in the given context.
core::Value evaluate(const QString& text, EvalContext* ctx, RecordSource* current = nullptr);

// Text comparison as an operator of the tree decides it.
TextCompare text_compare_kind(CompareMode mode, const SessionSettings& s);

}  // namespace tables
