// Static typing of expression trees: TYPE() and validity tests.

#include "core/error.h"
#include "core/vars.h"
#include "tables/expr.h"
#include "tables/expr_eval.h"
#include "tables/field_def.h"
#include "tables/functions.h"
#include "tables/program_functions.h"

namespace tables {

namespace {

// Type classes: c text, n number, d date, t date-time, l logical, b binary,
// x null (fits anything), ? known only at run time, a array, o object.
char cls(char t) {
    // A letter that is no field type matches no case and falls through to the second switch.
    switch (FieldType(t)) {
        case FieldType::Character:
        case FieldType::Memo: return 'c';
        case FieldType::Numeric:
        case FieldType::Float:
        case FieldType::Double:
        case FieldType::Integer:
        case FieldType::Currency: return 'n';
        case FieldType::Date: return 'd';
        case FieldType::DateTime: return 't';
        case FieldType::Logical: return 'l';
        case FieldType::General:
        case FieldType::Blob:
        case FieldType::Varbinary:
        case FieldType::Varchar: return 'b';
    }
    // The letters of values that no field stores.
    switch (t) {
        case 'X':
        case 'U': return 'x';
        case 'A': return 'a';
        case 'O': return 'o';
        default: return '?';
    }
}

// An untyped null is renamed from U to X, because type_of_tree() answers U for an expression it
// cannot type. A null that has a type keeps its letter.
char letter_of(const core::Value& v) {
    if (v.is_null()) return v.type_letter() == 'U' ? 'X' : v.type_letter();
    return v.type_letter();
}

// The type of a result that may come from either side. A null yields to the other side, and
// differing letters of one class widen: Integer with Currency gives N, Memo with Character gives
// C. Unrelated classes give ?, leaving the answer to evaluation.
char common(char a, char b) {
    if (a == b) return a;
    if (cls(a) == 'x') return b;
    if (cls(b) == 'x') return a;
    if (cls(a) == '?' || cls(b) == '?') return '?';
    if (cls(a) == cls(b)) return cls(a) == 'c' ? 'C' : (cls(a) == 'n' ? 'N' : a);
    return '?';
}

// Here want is a lowercase code from a function's argument list, and t is a type letter. Nulls and
// unknown types pass, since only the run can refuse them, and a d argument takes date-times too.
bool fits(char want, char t) {
    char c = cls(t);
    if (want == '*' || c == 'x' || c == '?') return true;
    switch (want) {
        case 'c': return c == 'c';
        case 'n': return c == 'n';
        case 'd': return c == 'd' || c == 't';
        case 'l': return c == 'l';
        default: return true;
    }
}

// Works out the type letter of a tree mostly without evaluating it. Mismatches throw, and ? means
// the tree alone does not tell; type_of_tree() then decides whether evaluating is allowed. Without
// a current table it uses the one selected in the context.
class Typer {
public:
    Typer(EvalContext* ctx, RecordSource* current)
        : ctx_(ctx), current_(current ? current : (ctx ? ctx->selected() : nullptr)) {}

    bool unsafe = false;  // evaluating it could act (window members, unknown program functions)

    char type(const Node& n) {
        switch (n.kind) {
            case NodeKind::Literal: return letter_of(n.value);
            case NodeKind::Field: return field(n);
            case NodeKind::Variable: return letter_of(core::vars().get(n.name));
            case NodeKind::Name: {
                // A field of the current table hides a variable of the same name.
                if (current_) {
                    int i = current_->field_index(n.name);
                    if (i >= 0) return current_->field_type(i);
                }
                return letter_of(core::vars().get(n.name));
            }
            case NodeKind::Element: return element(n);
            case NodeKind::Call: return call(n);
            case NodeKind::Member:
                // Typed for the side effects alone: errors inside the arguments surface, and
                // unsafe gets set. A plain member read is unknown but not unsafe, so it may still
                // be evaluated later.
                for (auto& a : n.args) type(*a);
                if (n.member_call) unsafe = true;
                return '?';
            case NodeKind::Unary: return unary(n);
            case NodeKind::Binary: return binary(n);
        }
        return '?';
    }

private:
    char field(const Node& n) {
        RecordSource* src = nullptr;
        if (n.alias.isEmpty()) {
            src = current_;
            if (!src) throw_unknown(n.name);
        } else {
            src = ctx_ ? ctx_->by_alias(n.alias) : nullptr;
            if (!src) {
                // With the dotted form, a name that is no open alias may be a member read,
                // provided a resolver is installed. The arrow form has an empty path and always
                // needs the alias.
                if (!n.path.isEmpty() && member_resolver()) return '?';
                throw core::Error(core::err::alias_not_found, QStringLiteral("Alias '%1' is not found.").arg(n.alias));
            }
        }
        int i = src->field_index(n.name);
        if (i < 0) throw_unknown(n.name);
        return src->field_type(i);
    }

    [[noreturn]] static void throw_unknown(const QString& name) {
        throw core::Error(core::err::var_not_found, QStringLiteral("Variable '%1' is not found.").arg(name));
    }

    char element(const Node& n) {
        for (auto& a : n.args)
            if (!fits('n', type(*a))) throw_mismatch();
        // Elements of an array can differ in type, so the element itself has to be read. That
        // evaluates the subscripts too, which is why anything unsafe found so far in the tree
        // stops it.
        if (unsafe) return '?';
        Evaluator e(ctx_, current_);
        return letter_of(e.eval(n));
    }

    char call(const Node& n) {
        const Builtin* b = n.builtin;
        if (!b) {
            // An array variable wins over a registered function of the same name, so a(1) reads
            // the array if a holds one.
            if (!n.args.empty() && n.args.size() <= 2 &&
                core::vars().get_or(n.name, {}).kind() == core::Value::Kind::Array)
                return element(n);
            const RegisteredFunction* f = find_function(n.name);
            if (!f)
                throw core::Error(core::err::unknown_function,
                                  QStringLiteral("File '%1.prg' does not exist.").arg(n.name));
            // The parser checks counts for built-ins only, so registered functions are checked
            // here. The function is not run; its declared result type is the answer.
            int count = static_cast<int>(n.args.size());
            if (count < f->info.min_args || (f->info.max_args >= 0 && count > f->info.max_args)) throw_args(n.name);
            for (auto& a : n.args) type(*a);
            if (!f->info.deterministic) unsafe = true;
            return f->info.result_type;
        }
        std::vector<char> t;
        t.reserve(n.args.size());
        for (auto& a : n.args) t.push_back(type(*a));
        size_t types_len = strlen(b->arg_types);
        for (size_t i = 0; i < t.size(); ++i) {
            // The last code repeats for further arguments: codes cn with four arguments are read
            // as c, n, n, n. An empty string accepts anything.
            char want = types_len ? b->arg_types[std::min(i, types_len - 1)] : '*';
            if (!fits(want, t[i])) throw_args(n.name);
        }
        switch (b->kind) {
            case Fn::Iif: return common(t[1], t[2]);
            case Fn::Nvl:
            case Fn::Evl: return common(t[0], t[1]);
            case Fn::Min:
            case Fn::Max: {
                char r = t[0];
                for (size_t i = 1; i < t.size(); ++i) {
                    // Known classes must agree, except that dates and date-times may mix. Such a
                    // mix has no common letter, so the result becomes ? and evaluation settles it.
                    if (cls(r) != '?' && cls(t[i]) != '?' && cls(r) != 'x' && cls(t[i]) != 'x' && cls(r) != cls(t[i]) &&
                        !(cls(r) == 'd' && cls(t[i]) == 't') && !(cls(r) == 't' && cls(t[i]) == 'd'))
                        throw_args(n.name);
                    r = common(r, t[i]);
                }
                return r;
            }
            case Fn::Evaluate: {
                const Node& a = *n.args[0];
                // A literal text is parsed and typed in place, by this same Typer, so unsafe calls
                // inside it are noticed. Since the parser folds constants first, joined literals
                // such as "a" + "b" qualify too. The guard bounds texts that evaluate further
                // texts.
                if (a.kind == NodeKind::Literal && a.value.kind() == core::Value::Kind::Character) {
                    DepthGuard g;
                    Expr inner = Expr::parse(a.value.as_string());
                    return type(inner.root());
                }
                return '?';
            }
            default: break;
        }
        // The code 1 means the result has the type of the first argument, with F reported as N.
        if (b->result == '1') return t.empty() ? '?' : (cls(t[0]) == 'n' ? (t[0] == 'F' ? 'N' : t[0]) : t[0]);
        return b->result;
    }

    char unary(const Node& n) {
        char a = type(*n.args[0]);
        if (n.op == Op::Not) {
            if (!fits('l', a)) throw_mismatch();
            return 'L';
        }
        if (!fits('n', a)) throw_mismatch();
        // A sign keeps the number type, such as Integer or Currency, but F and B become N, as do
        // nulls and unknown types.
        return cls(a) == 'n' && a != 'F' && a != 'B' ? a : 'N';
    }

    char binary(const Node& n) {
        char a = type(*n.args[0]);
        char b = type(*n.args[1]);
        char ca = cls(a), cb = cls(b);
        // With a null or unknown side, a comparison cannot be refused on differing classes. Arrays
        // and objects are still refused below, whatever stands opposite.
        bool loose = ca == 'x' || cb == 'x' || ca == '?' || cb == '?';
        switch (n.op) {
            case Op::And:
            case Op::Or:
                if (!fits('l', a) || !fits('l', b)) throw_mismatch();
                return 'L';
            case Op::Contains:
                if (!fits('c', a) || !fits('c', b)) throw_mismatch();
                return 'L';
            case Op::Eq:
            case Op::ExactEq:
            case Op::Ne:
            case Op::Lt:
            case Op::Gt:
            case Op::Le:
            case Op::Ge: {
                bool dates = (ca == 'd' || ca == 't') && (cb == 'd' || cb == 't');
                if (!loose && ca != cb && !dates) throw_mismatch();
                // Binary values can be tested for equality but have no order.
                if (ca == 'b' && cb == 'b' && n.op != Op::Eq && n.op != Op::ExactEq && n.op != Op::Ne) throw_mismatch();
                if (ca == 'a' || ca == 'o' || cb == 'a' || cb == 'o') throw_mismatch();
                return 'L';
            }
            default: break;
        }
        if (ca == '?' || cb == '?') return '?';
        if (ca == 'x' && cb == 'x') return 'N';
        // A null operand takes the type of the other side; two nulls give N.
        if (ca == 'x') return b;
        if (cb == 'x') return a;
        if (ca == 'c' && cb == 'c' && (n.op == Op::Add || n.op == Op::Sub)) return 'C';
        if (ca == 'd' || ca == 't' || cb == 'd' || cb == 't') {
            // Number + date is turned into date + number, so one test covers both orders.
            // Subtraction is not swapped, so number - date is a mismatch, as is date + date.
            if (n.op == Op::Add && cb != 'n' && ca == 'n') std::swap(ca, cb), std::swap(a, b);
            if ((n.op == Op::Add || n.op == Op::Sub) && (ca == 'd' || ca == 't') && cb == 'n')
                return ca == 'd' ? 'D' : 'T';
            if (n.op == Op::Sub && ca == cb) return 'N';
            throw_mismatch();
        }
        if (ca == 'n' && cb == 'n') {
            // Currency survives adding, subtracting and multiplying. In division it survives only
            // as the dividend: Y / N is Y, but Y / Y is a plain ratio, N.
            bool cur = a == 'Y' || b == 'Y';
            if (cur && (n.op == Op::Add || n.op == Op::Sub || n.op == Op::Mul)) return 'Y';
            if (cur && n.op == Op::Div && a == 'Y' && b != 'Y') return 'Y';
            return 'N';
        }
        throw_mismatch();
    }

    EvalContext* ctx_;
    RecordSource* current_;
};

// One doubtful node anywhere makes the whole tree non-deterministic. Member access always counts
// as such; a name that is not registered does not, and its arguments are still searched.
bool deterministic_node(const Node& n) {
    if (n.kind == NodeKind::Member) return false;
    if (n.kind == NodeKind::Call && !n.builtin) {
        const RegisteredFunction* f = find_function(n.name);
        if (f && !f->info.deterministic) return false;
    }
    for (auto& a : n.args)
        if (!deterministic_node(*a)) return false;
    return true;
}

char type_of_tree(const Node& root, EvalContext* ctx, RecordSource* current) {
    try {
        Typer t(ctx, current);
        char r = t.type(root);
        if (r == '?') {
            // An unknown type normally calls for evaluating the tree, but not when that could act,
            // so U is returned instead. A tree whose type is already known is not evaluated again,
            // even if it holds unsafe calls.
            if (t.unsafe) return 'U';
            Evaluator e(ctx, current);
            r = letter_of(e.eval(root));
        }
        if (r == 'F') r = 'N';
        return r;
    } catch (const core::Error&) {
        return 'U';
    } catch (const std::exception&) {
        return 'U';
    }
}

}  // namespace

char Expr::type(EvalContext* ctx, RecordSource* current) const {
    if (!root_) return 'U';
    return type_of_tree(*root_, ctx, current);
}

// An empty Expr counts as not deterministic, just as its type is U.
bool Expr::deterministic() const { return root_ && deterministic_node(*root_); }

QString type_of(const QString& text, EvalContext* ctx, RecordSource* current) {
    try {
        // Guard and parser both run inside the try, so text that cannot be parsed gives U instead
        // of an exception.
        DepthGuard g;
        Expr e = Expr::parse(text);
        return QString(QChar(e.type(ctx, current)));
    } catch (const core::Error&) {
        return QStringLiteral("U");
    }
}

}  // namespace tables
