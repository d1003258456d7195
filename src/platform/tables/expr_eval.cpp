/*
 * Evaluates a parsed expression tree against the current record by walking it recursively.
 * Expr::eval and Expr::test build a short-lived Evaluator; its eval() dispatches on the node kind,
 * and operands come back as Values that logic(), compare() and arith() combine. Lookups that
 * repeat for each record (field positions, program functions, converted search words) are kept in
 * the mutable cache of the node, so they outlive the Evaluator. Beside this runs a second path,
 * text(), which describes a character operand as a TextRef, a trimmed range with a pending case
 * change, so that searches can work on stored bytes without building strings.
 */
#include "tables/expr_eval.h"

#include "core/codepage.h"
#include "core/conv.h"
#include "core/error.h"
#include "core/vars.h"
#include "tables/functions.h"
#include "tables/program_functions.h"

#include <cmath>
#include <limits>
#include <cstring>

namespace tables {

using core::Value;
using K = Value::Kind;

namespace {

// Lives until the program ends, so an Evaluator made without a context can keep a pointer to it.
const SessionSettings& default_settings() {
    static const SessionSettings s;
    return s;
}

// Counts the DepthGuards alive on this thread; each thread has its own limit.
thread_local int g_depth = 0;
constexpr qsizetype k_max_text = 16 * 1024 * 1024;  // the platform's longest text

bool is_date_kind(const Value& v) { return v.kind() == K::Date || v.kind() == K::DateTime; }

// A negative result means that the number of decimals is not known; arith() then passes -1 on
// instead of working out a count.
int decimals_of(const Value& v) {
    if (v.kind() == K::Integer) return 0;
    if (v.kind() == K::Currency) return 4;
    return v.decimals();
}

// Gate for computed floating-point results: infinity and NaN become an error here instead of
// travelling on as values. The comparison with 0.0 also holds for negative zero, which is thereby
// replaced by plain zero.
Value num(double d, int decimals = -1) {
    if (!std::isfinite(d)) throw core::Error(core::err::function_args, QStringLiteral("Numeric overflow."));
    return Value::number(d == 0.0 ? 0.0 : d, -1, decimals);
}

QString fold_text(QStringView v, TextRef::Fold f) {
    if (f == TextRef::Fold::Upper) return core::upper(v);
    if (f == TextRef::Fold::Lower) return core::lower(v);
    return v.toString();
}

[[noreturn]] void not_found(const QString& what) {
    throw core::Error(core::err::var_not_found, QStringLiteral("Variable '%1' is not found.").arg(what.toUpper()));
}

}  // namespace

// Drops the fraction and limits the range before the cast, since casting a double that does not
// fit an int is undefined. 2.9 gives 2, -2.9 gives -2, 1e12 gives 2000000000, and NaN, the one
// value unequal to itself, gives 0.
int clamped_int(double d) {
    if (!(d == d)) return 0;
    if (d > 2e9) return 2000000000;
    if (d < -2e9) return -2000000000;
    return static_cast<int>(std::trunc(d));
}

void throw_mismatch() {
    throw core::Error(core::err::type_mismatch, QStringLiteral("Operator/operand type mismatch."));
}

void throw_args(const QString& function) {
    throw core::Error(core::err::function_args, QStringLiteral("Function argument value, type, or count is invalid."),
                      function.toUpper());
}

// Lets 64 levels nest and throws at the 65th. The count is taken back before the throw because a
// destructor does not run for an object whose constructor threw; without that, every refusal would
// leave the thread one level short.
DepthGuard::DepthGuard() {
    if (++g_depth > 64) {
        --g_depth;
        throw core::Error(err::too_complex, QStringLiteral("Expression is too complex."));
    }
}
DepthGuard::~DepthGuard() { --g_depth; }

namespace {
// Windows-1251 bytes to characters, as they are and case-folded, in one pass.
struct DecodeTables {
    // Each table is indexed by the byte value, so decoding and changing case together cost one
    // lookup a character.
    char16_t plain[256], up[256], low[256];
    DecodeTables() {
        for (int b = 0; b < 256; ++b) {
            QChar c = core::cp1251_char(static_cast<unsigned char>(b));
            plain[b] = c.unicode();
            up[b] = core::upper_char(c).unicode();
            low[b] = core::lower_char(c).unicode();
        }
    }
};
// Built at the first call and shared from then on; initialization of a local static is
// thread-safe.
const DecodeTables& decode_tables() {
    static const DecodeTables t;
    return t;
}
}  // namespace

// Turns the description into a real string, applying the pending case change. Bytes are decoded
// through the table that matches the fold; otherwise the text comes from the view.
QString TextRef::materialize() const {
    if (is_bytes) {
        const DecodeTables& t = decode_tables();
        const char16_t* table = fold == Fold::Upper ? t.up : fold == Fold::Lower ? t.low : t.plain;
        // Left uninitialized because the loop below writes every position; one byte becomes
        // exactly one UTF-16 unit, so the sizes agree.
        QString out(bytes.size(), Qt::Uninitialized);
        char16_t* o = reinterpret_cast<char16_t*>(out.data());
        for (qsizetype i = 0; i < bytes.size(); ++i) o[i] = table[static_cast<unsigned char>(bytes[i])];
        return out;
    }
    // Equal sizes mean that nothing was trimmed off, as the view is a range of hold. With no fold
    // pending either, the held string can be returned itself, which shares its data instead of
    // copying characters.
    if (fold == Fold::None && view.size() == hold.as_string().size() && hold.kind() == K::Character)
        return hold.as_string();
    return fold_text(view, fold);
}

// Only Session and Sql depend on the settings: Session gives Padded with EXACT on and Prefix with
// it off, Sql gives Padded with ANSI on and Shorter with it off. The other modes are fixed when
// the node is made.
TextCompare text_compare_kind(CompareMode mode, const SessionSettings& s) {
    switch (mode) {
        case CompareMode::Session: return s.exact ? TextCompare::Padded : TextCompare::Prefix;
        case CompareMode::Sql: return s.ansi ? TextCompare::Padded : TextCompare::Shorter;
        case CompareMode::Exact: return TextCompare::Exact;
        case CompareMode::Prefix: return TextCompare::Prefix;
        case CompareMode::Shorter: return TextCompare::Shorter;
        case CompareMode::Padded: return TextCompare::Padded;
    }
    return TextCompare::Prefix;
}

// Without an explicit source the selected table of the context becomes current, and without a
// context there may be none, so current_ has to be tested before use. settings_ always points
// somewhere. The context is borrowed and must outlive the Evaluator.
Evaluator::Evaluator(EvalContext* ctx, RecordSource* current)
    : ctx_(ctx),
      current_(current ? current : (ctx ? ctx->selected() : nullptr)),
      settings_(ctx ? &ctx->settings() : &default_settings()) {}

// A Field node that carries a path may turn out to be a member read, so it goes to qualified();
// one without a path can only be a field.
Value Evaluator::eval(const Node& n) {
    switch (n.kind) {
        case NodeKind::Literal: return n.value;
        case NodeKind::Field: return n.path.isEmpty() ? field(n) : qualified(n);
        case NodeKind::Variable: return core::vars().get(n.name);
        case NodeKind::Name: return name(n);
        case NodeKind::Element: return element(n);
        case NodeKind::Call: return call(n);
        case NodeKind::Member: return member(n);
        case NodeKind::Unary: return unary(n);
        case NodeKind::Binary: return binary(n);
    }
    return {};
}

// AND and OR go straight to logic(), which has checked the kinds of the operands it read and
// returns a logical or a null of type L, so the kind test below is needed only for other nodes.
bool Evaluator::test(const Node& n) {
    if (n.kind == NodeKind::Binary && (n.op == Op::And || n.op == Op::Or)) {
        Value v = logic(n);
        return v.as_bool();
    }
    Value v = eval(n);
    if (v.is_null()) return false;
    if (v.kind() != K::Logical) throw_mismatch();
    return v.as_bool();
}

// Finds the position of the field in src and remembers it in the node, so that a scan over many
// records looks the name up once. The entry holds only for the same source with the same layout
// stamp. Returns a negative number when there is no such field.
int Evaluator::field_index(const Node& n, RecordSource* src) {
    auto& c = n.cache;
    quint64 stamp = src->layout_stamp();
    // A closed cursor's place may be taken by another at the same address, so
    // the cached position is checked against the field's name as well.
    if (c.source == src && c.index >= 0 && c.stamp == stamp && c.index < src->field_count() &&
        src->field_name(c.index).compare(n.name, Qt::CaseInsensitive) == 0)
        return c.index;
    // A miss is stored as -2, which fails the index >= 0 test above, so an unknown name is looked
    // up again at each evaluation and is found once the source has it.
    int i = src->field_index(n.name);
    c.source = src;
    c.stamp = stamp;
    c.index = i >= 0 ? i : -2;
    return i;
}

// Strict field read: a missing alias and a missing field are errors, and there is no fallback to
// variables or objects, unlike name() and qualified().
Value Evaluator::field(const Node& n) {
    RecordSource* src = n.alias.isEmpty() ? current_ : (ctx_ ? ctx_->by_alias(n.alias) : nullptr);
    if (!src) {
        if (n.alias.isEmpty()) not_found(n.name);
        throw core::Error(core::err::alias_not_found,
                          QStringLiteral("Alias '%1' is not found.").arg(n.alias.toUpper()));
    }
    int i = field_index(n, src);
    if (i < 0) not_found(n.alias.isEmpty() ? n.name : n.alias + u'.' + n.name);
    return src->field_value(i);
}

// The source whose stored bytes a field node names: the current record for a
// bare name, the open alias for ALIAS.FIELD (as the grid writes its
// conditions). Null for anything else; eval() then reads it as before.
RecordSource* Evaluator::field_source(const Node& n) {
    if (n.kind == NodeKind::Name) return current_;
    if (n.kind != NodeKind::Field) return nullptr;
    if (n.alias.isEmpty()) return n.path.isEmpty() ? current_ : nullptr;
    if (n.path.size() > 2 || !ctx_) return nullptr;
    return ctx_->by_alias(n.alias);
}

// An open alias wins over an object of the same name. Once the alias is found the choice is final:
// a field it lacks is an error and is not tried as a member. Only when no alias matches does the
// member resolver get the path.
Value Evaluator::qualified(const Node& n) {
    if (ctx_) {
        if (RecordSource* src = ctx_->by_alias(n.alias)) {
            int i = field_index(n, src);
            if (i < 0) not_found(n.alias + u'.' + n.name);
            return src->field_value(i);
        }
    }
    if (member_resolver()) return member(n);
    throw core::Error(core::err::alias_not_found, QStringLiteral("Alias '%1' is not found.").arg(n.alias.toUpper()));
}

// A field of the current table hides a variable of the same name; the variable is read only when
// there is no current table or it has no such field.
Value Evaluator::name(const Node& n) {
    if (current_) {
        int i = field_index(n, current_);
        if (i >= 0) return current_->field_value(i);
    }
    return core::vars().get(n.name);
}

// Reads one array element. Subscripts are evaluated left to right and lose their fraction, so
// a[2.9] reads a[2]; the range check is left to the array, whose out_of_range is turned into an
// error of the engine.
Value Evaluator::element(const Node& n) {
    Value a = core::vars().get(n.name);
    auto arr = a.as_array();
    if (!arr) {
        // name(i) on a name that holds no array: a function after all.
        if (n.alias.isEmpty())
            throw core::Error(core::err::function_args, QStringLiteral("'%1' is not an array.").arg(n.name));
        throw_mismatch();
    }
    Value i = eval(*n.args[0]);
    if (!i.is_numeric()) throw_mismatch();
    try {
        // A single subscript of a two-dimensional array counts elements.
        if (n.args.size() == 1) return arr->at(clamped_int(i.as_double()));
        Value j = eval(*n.args[1]);
        if (!j.is_numeric()) throw_mismatch();
        return arr->at(clamped_int(i.as_double()), clamped_int(j.as_double()));
    } catch (const std::out_of_range&) {
        throw core::Error(core::err::function_args, QStringLiteral("Array dimensions are invalid."));
    }
}

// Library functions come first and receive the node itself, not values, so each decides which
// arguments to evaluate and how. Program functions get all their arguments evaluated, left to
// right, after the count has been checked.
Value Evaluator::call(const Node& n) {
    if (n.builtin) return n.builtin->fn(*this, n);
    // An array variable written with parentheses comes first, then the
    // program's functions.
    if (n.args.size() <= 2 && !n.args.empty()) {
        Value v = core::vars().get_or(n.name, Value());
        if (v.kind() == K::Array) return element(n);
    }
    // The registry lookup is kept until the generation changes. A failed lookup is kept too, as
    // null, so a function registered later is seen only because registering it moves the
    // generation; the stored pointer relies on the same rule.
    auto& c = n.cache;
    if (c.generation != function_generation()) {
        c.function = find_function(n.name);
        c.generation = function_generation();
    }
    auto* f = static_cast<const RegisteredFunction*>(c.function);
    if (!f)
        throw core::Error(core::err::unknown_function,
                          QStringLiteral("File '%1.prg' does not exist.").arg(n.name.toLower()));
    int count = static_cast<int>(n.args.size());
    if (count < f->info.min_args || (f->info.max_args >= 0 && count > f->info.max_args)) throw_args(n.name);
    std::vector<Value> args;
    args.reserve(n.args.size());
    for (auto& a : n.args) args.push_back(eval(*a));
    return f->fn(args);
}

// The resolver is given null for a plain read and a list, perhaps an empty one, for a call. That
// is how it can tell obj.name from obj.name().
Value Evaluator::member(const Node& n) {
    const auto& r = member_resolver();
    if (!r)
        throw core::Error(core::err::var_not_found,
                          QStringLiteral("Object '%1' is not found.").arg(n.path.value(0).toUpper()));
    if (!n.member_call) return r(n.path, nullptr);
    std::vector<Value> args;
    args.reserve(n.args.size());
    for (auto& a : n.args) args.push_back(eval(*a));
    return r(n.path, &args);
}

// NOT of null is a null of type L, while a sign before null returns the operand unchanged.
// Negation keeps the kind of the number: integers stay integers, currency is negated in its whole
// units, and the rest keep their decimals.
Value Evaluator::unary(const Node& n) {
    if (n.op == Op::Not) {
        Value v = eval(*n.args[0]);
        if (v.is_null()) return Value::null('L');
        if (v.kind() != K::Logical) throw_mismatch();
        return Value::logical(!v.as_bool());
    }
    Value v = eval(*n.args[0]);
    if (v.is_null()) return v;
    if (!v.is_numeric()) throw_mismatch();
    if (n.op == Op::Plus) return v;
    switch (v.kind()) {
        case K::Integer:
            // The smallest 64-bit integer has no positive counterpart and negating it would
            // overflow, so this one value goes on as a floating-point number.
            if (v.as_int() == std::numeric_limits<qint64>::min()) return num(-v.as_double(), 0);
            return Value::integer(-v.as_int());
        case K::Currency: return Value::currency_units(-v.currency_units());
        default: return num(-v.as_double(), v.decimals());
    }
}

// Three-valued logic with short circuit. is_and is also the value that does not decide: AND is
// settled by a false, OR by a true. So .F. AND x is false without evaluating x, null AND .F. is
// false, and null AND .T. stays null.
Value Evaluator::logic(const Node& n) {
    // Left to right, as written; a null is "unknown".
    Value a = eval(*n.args[0]);
    if (!a.is_null() && a.kind() != K::Logical) throw_mismatch();
    bool is_and = n.op == Op::And;
    if (!a.is_null() && a.as_bool() != is_and) return Value::logical(!is_and);
    Value b = eval(*n.args[1]);
    if (!b.is_null() && b.kind() != K::Logical) throw_mismatch();
    if (!b.is_null() && b.as_bool() != is_and) return Value::logical(!is_and);
    if (a.is_null() || b.is_null()) return Value::null('L');
    return Value::logical(is_and);
}

// Reduces each pair of kinds to a sign in c (below zero, zero, above zero) and lets the operator
// read it at the end. A null on either side gives null, not false. Kinds that do not belong
// together are a type mismatch.
Value Evaluator::compare(Op op, const Value& a, const Value& b, CompareMode mode) {
    if (a.is_null() || b.is_null()) return Value::null('L');
    int c = 0;
    bool eq_only = false;
    if (a.kind() == K::Character && b.kind() == K::Character) {
        // == on texts is plain equality of characters: neither the compare mode nor the collation
        // has a say, and trailing blanks count.
        if (op == Op::ExactEq) return Value::logical(a.as_string() == b.as_string());
        c = text_compare(a.as_string(), b.as_string(), text_compare_kind(mode, *settings_), settings_->collation);
    } else if (a.is_numeric() && b.is_numeric()) {
        // Two currencies or two integers are compared as whole numbers, since a double cannot hold
        // every 64-bit value exactly. Mixed kinds have to go through double.
        if (a.kind() == K::Currency && b.kind() == K::Currency) {
            c = a.currency_units() < b.currency_units() ? -1 : a.currency_units() > b.currency_units();
        } else if (a.kind() == K::Integer && b.kind() == K::Integer) {
            c = a.as_int() < b.as_int() ? -1 : a.as_int() > b.as_int();
        } else {
            double x = a.as_double(), y = b.as_double();
            c = x < y ? -1 : x > y;
        }
    } else if (is_date_kind(a) && is_date_kind(b)) {
        qint64 x, y;
        if (a.kind() == K::Date && b.kind() == K::Date) {
            x = a.julian_day();
            y = b.julian_day();
        } else {
            // When just one side has a time, both are taken as milliseconds so that the scales
            // agree.
            x = a.datetime_ms();
            y = b.datetime_ms();
        }
        c = x < y ? -1 : x > y;
    } else if (a.kind() == K::Logical && b.kind() == K::Logical) {
        c = int(a.as_bool()) - int(b.as_bool());
    } else if (a.kind() == K::Binary && b.kind() == K::Binary) {
        // Binary values have no order here: c only says equal or not, and eq_only makes < > <= >=
        // a type mismatch below.
        eq_only = true;
        c = a.as_bytes() == b.as_bytes() ? 0 : 1;
    } else {
        throw_mismatch();
    }
    switch (op) {
        case Op::Eq:
        case Op::ExactEq: return Value::logical(c == 0);
        case Op::Ne: return Value::logical(c != 0);
        default: break;
    }
    if (eq_only) throw_mismatch();
    switch (op) {
        case Op::Lt: return Value::logical(c < 0);
        case Op::Gt: return Value::logical(c > 0);
        case Op::Le: return Value::logical(c <= 0);
        case Op::Ge: return Value::logical(c >= 0);
        default: throw_mismatch();
    }
}

namespace {

// Arithmetic on two evaluated operands. The order of the tests matters: nulls, then texts, then
// dates, and only then numbers, so that the numeric part can count on two numeric, non-null
// operands.
Value arith(Op op, const Value& a, const Value& b) {
    if (a.is_null() || b.is_null()) {
        // The null result takes the type of the other operand: null + 5 is a null of the number's
        // type. If that type is unknown (U), N is used.
        char t = a.is_null() ? b.type_letter() : a.type_letter();
        return Value::null(t == 'U' ? 'N' : t);
    }
    // Texts.
    if (a.kind() == K::Character && b.kind() == K::Character) {
        if (a.as_string().size() + b.as_string().size() > k_max_text)
            throw core::Error(core::err::function_args, QStringLiteral("String is too long to fit."));
        if (op == Op::Add) return Value::text(a.as_string() + b.as_string());
        if (op == Op::Sub) {
            const QString& s = a.as_string();
            // Minus on texts moves the trailing blanks of the left one to the end, so the total
            // length is that of both: "ab  " - "c" finds e = 2 and gives "abc" followed by two
            // blanks.
            qsizetype e = s.size();
            while (e > 0 && s[e - 1] == u' ') --e;
            return Value::text(s.left(e) + b.as_string() + QString(s.size() - e, u' '));
        }
        throw_mismatch();
    }
    // Dates and date-times.
    if (is_date_kind(a) || is_date_kind(b)) {
        // number + date is turned round so that the code below meets the date on the left only.
        // number - date is not, and ends as a mismatch.
        if (op == Op::Add && is_date_kind(b) && a.is_numeric()) return arith(op, b, a);
        if (!is_date_kind(a)) throw_mismatch();
        if (b.is_numeric() && (op == Op::Add || op == Op::Sub)) {
            // An empty date stays empty whatever is added to it.
            if (a.is_empty_date()) return a;
            // The number counts days for a date and seconds for a date-time. Its size is checked
            // before the casts to qint64, which would be undefined for a value out of range;
            // written as a negated <, the check refuses NaN as well.
            double d = op == Op::Add ? b.as_double() : -b.as_double();
            // About ten thousand years either way.
            if (!(std::fabs(d) < (a.kind() == K::Date ? 4e6 : 4e6 * 86400.0)))
                throw core::Error(core::err::function_args, QStringLiteral("Date is out of range."));
            if (a.kind() == K::Date) {
                // Part of a day is dropped: a date + 1.9 moves one day.
                qint64 jd = a.julian_day() + static_cast<qint64>(std::trunc(d));
                if (jd <= 0) throw core::Error(core::err::function_args, QStringLiteral("Date is out of range."));
                return Value::date_jd(jd);
            }
            // Rounded to the nearest millisecond: adding 1.5 moves 1500 ms.
            qint64 ms = a.datetime_ms() + static_cast<qint64>(std::llround(d * 1000.0));
            if (ms <= 0) throw core::Error(core::err::function_args, QStringLiteral("Date is out of range."));
            return Value::datetime_ms(ms);
        }
        // Two dates differ by days, two date-times by seconds with a fraction, and an empty one on
        // either side makes the difference 0. A date and a date-time do not mix and fall through
        // to the mismatch.
        if (op == Op::Sub && is_date_kind(b)) {
            if (a.kind() == K::Date && b.kind() == K::Date) {
                if (a.is_empty_date() || b.is_empty_date()) return Value::number(0, -1, 0);
                return Value::number(static_cast<double>(a.julian_day() - b.julian_day()), -1, 0);
            }
            if (a.kind() == K::DateTime && b.kind() == K::DateTime) {
                if (a.is_empty_date() || b.is_empty_date()) return Value::number(0, -1, 0);
                return Value::number(static_cast<double>(a.datetime_ms() - b.datetime_ms()) / 1000.0, -1, 0);
            }
        }
        throw_mismatch();
    }
    if (!a.is_numeric() || !b.is_numeric()) throw_mismatch();
    // The decimals of the result follow from the operands only when both are known. Sums and
    // remainders take the larger count, products the sum of both up to 18: 1.25 * 0.5 has 2 + 1 =
    // 3.
    int da = decimals_of(a), db = decimals_of(b);
    bool both_known = da >= 0 && db >= 0;
    double x = a.as_double(), y = b.as_double();
    bool cur = a.kind() == K::Currency || b.kind() == K::Currency;
    switch (op) {
        case Op::Add:
        case Op::Sub:
            // Integers are added exactly in 64 bits first; if that overflows, the sum is made from
            // the doubles below.
            if (a.kind() == K::Integer && b.kind() == K::Integer) {
                qint64 r;
                bool ovf = op == Op::Add ? __builtin_add_overflow(a.as_int(), b.as_int(), &r)
                                         : __builtin_sub_overflow(a.as_int(), b.as_int(), &r);
                if (!ovf) return Value::number(static_cast<double>(r), -1, 0);
            }
            if (cur) return Value::currency(op == Op::Add ? x + y : x - y);
            return num(op == Op::Add ? x + y : x - y, both_known ? std::max(da, db) : -1);
        case Op::Mul:
            if (cur) return Value::currency(x * y);
            return num(x * y, both_known ? std::min(da + db, 18) : -1);
        case Op::Div:
            if (y == 0) throw core::Error(err::division_by_zero, QStringLiteral("Division by zero."));
            // Currency divided by a plain number is currency, but currency divided by currency is
            // a ratio and so a plain number, as is a number divided by currency.
            if (cur && b.kind() != K::Currency) return Value::currency(x / y);
            return num(x / y);
        case Op::Mod: {
            if (y == 0) throw core::Error(err::division_by_zero, QStringLiteral("Division by zero."));
            double r = std::fmod(x, y);
            // fmod takes the sign of the dividend, so the divisor is added when the signs differ:
            // -7 % 3 gives -1, then 2; 7 % -3 gives 1, then -2.
            if (r != 0 && ((r < 0) != (y < 0))) r += y;  // the sign of the divisor
            return num(r, both_known ? std::max(da, db) : -1);
        }
        case Op::Pow: {
            double r = std::pow(x, y);
            // A negative base with a fractional exponent, such as (-8) ^ 0.5, gives NaN. An
            // infinite result is caught by num().
            if (std::isnan(r)) throw core::Error(core::err::function_args, QStringLiteral("Numeric overflow."));
            return num(r);
        }
        default: throw_mismatch();
    }
}

}  // namespace

// AND and OR leave before their operands are evaluated, because logic() may skip the right one.
// Comparisons and arithmetic evaluate both, left first.
Value Evaluator::binary(const Node& n) {
    switch (n.op) {
        case Op::And:
        case Op::Or: return logic(n);
        case Op::Eq:
        case Op::ExactEq:
        case Op::Ne:
        case Op::Lt:
        case Op::Gt:
        case Op::Le:
        case Op::Ge: {
            Value a = eval(*n.args[0]);
            Value b = eval(*n.args[1]);
            return compare(n.op, a, b, n.compare);
        }
        case Op::Contains: {
            // 'word' $ field: the word's bytes searched in the field's stored bytes.
            const Node& l = *n.args[0];
            const Node& r = *n.args[1];
            RecordSource* src = nullptr;
            // The shortcuts take only a literal, non-empty word: it cannot change between records,
            // so its converted bytes can be kept in this node. An empty word goes to the general
            // path, where it is never found.
            if (l.kind == NodeKind::Literal && l.value.kind() == K::Character && !l.value.as_string().isEmpty() &&
                (src = field_source(r))) {
                int i = field_index(r, src);
                QByteArrayView bytes;
                if (i >= 0 && src->field_type(i) == 'C' && src->field_bytes(i, bytes)) {
                    if (!n.cache.aux) {
                        bool ok = false;
                        auto needle = std::make_shared<QByteArray>(core::to_cp1251(l.value.as_string(), &ok));
                        if (!ok) needle->clear();  // a character the code page lacks: never found
                        n.cache.aux = needle;
                    }
                    auto* needle = static_cast<const QByteArray*>(n.cache.aux.get());
                    return Value::logical(!needle->isEmpty() && memmem(bytes.data(), size_t(bytes.size()),
                                                                       needle->constData(), size_t(needle->size())));
                }
            }
            // 'word' $ UPPER(field) and the like: the field's bytes with the case change pending.
            if (l.kind == NodeKind::Literal && l.value.kind() == K::Character && !l.value.as_string().isEmpty() &&
                r.kind == NodeKind::Call && r.builtin &&
                (r.builtin->kind == Fn::Upper || r.builtin->kind == Fn::Lower || r.builtin->kind == Fn::Alltrim ||
                 r.builtin->kind == Fn::Ltrim || r.builtin->kind == Fn::Rtrim)) {
                // text() trims and notes the case change without copying the field, and
                // bytes_contain() applies the fold while it searches. If the source does not lend
                // bytes, the text is built and searched as characters.
                TextRef t;
                text(r, t);
                if (t.null) return Value::null('L');
                if (t.is_bytes) {
                    // This may be the entry the branch above has made. Both convert the same
                    // literal in the same way, so either can use it.
                    if (!n.cache.aux) {
                        bool ok = false;
                        auto needle = std::make_shared<QByteArray>(core::to_cp1251(l.value.as_string(), &ok));
                        if (!ok) needle->clear();
                        n.cache.aux = needle;
                    }
                    auto* needle = static_cast<const QByteArray*>(n.cache.aux.get());
                    return Value::logical(!needle->isEmpty() && bytes_contain(t.bytes, *needle, t.fold));
                }
                return Value::logical(t.materialize().contains(l.value.as_string()));
            }
            Value a = eval(*n.args[0]);
            Value b = eval(*n.args[1]);
            if (a.is_null() || b.is_null()) return Value::null('L');
            if (a.kind() != K::Character || b.kind() != K::Character) throw_mismatch();
            if (a.as_string().isEmpty()) return Value::logical(false);
            return Value::logical(b.as_string().contains(a.as_string()));
        }
        default: break;
    }
    Value a = eval(*n.args[0]);
    Value b = eval(*n.args[1]);
    return arith(n.op, a, b);
}

// Describes a character operand in out without building a string where it can. Calls nest inwards
// first: UPPER(ALLTRIM(f)) takes the stored bytes of f, narrows the range, then notes the fold.
// The result is either a range of bytes borrowed from the source or a view into out.hold, so it
// must be used while the record and out are still in place. A null sets out.null; a value that is
// not text throws.
bool Evaluator::text(const Node& n, TextRef& out) {
    if (n.kind == NodeKind::Call && n.builtin) {
        switch (n.builtin->kind) {
            case Fn::Alltrim:
            case Fn::Ltrim:
            case Fn::Rtrim: {
                text(*n.args[0], out);
                if (out.null) return true;
                bool left = n.builtin->kind != Fn::Rtrim, right = n.builtin->kind != Fn::Ltrim;
                if (out.is_bytes) {
                    QByteArrayView v = out.bytes;
                    qsizetype b = 0, e = v.size();
                    if (left)
                        while (b < e && v[b] == ' ') ++b;
                    if (right) {
                        // Fields are mostly blank padding: eight blanks at a time.
                        constexpr quint64 blanks = 0x2020202020202020ULL;
                        quint64 w;
                        while (e - b >= 8 && (std::memcpy(&w, v.data() + e - 8, 8), w == blanks)) e -= 8;
                        while (e > b && v[e - 1] == ' ') --e;
                    }
                    out.bytes = v.sliced(b, e - b);
                    return true;
                }
                QStringView v = out.view;
                qsizetype b = 0, e = v.size();
                if (left)
                    while (b < e && v[b] == u' ') ++b;
                // Four UTF-16 units fill the same 8 bytes; memcpy reads them at any alignment. The
                // second loop takes off the blanks, three at most, that did not fill a group.
                if (right) {
                    constexpr quint64 blanks = 0x0020002000200020ULL;  // four blanks
                    quint64 w;
                    while (e - b >= 4 && (std::memcpy(&w, v.data() + e - 4, 8), w == blanks)) e -= 4;
                    while (e > b && v[e - 1] == u' ') --e;
                }
                out.view = v.mid(b, e - b);
                return true;
            }
            case Fn::Upper:
            case Fn::Lower: {
                text(*n.args[0], out);
                if (out.null) return true;
                auto f = n.builtin->kind == Fn::Upper ? TextRef::Fold::Upper : TextRef::Fold::Lower;
                // Only one fold can be pending. For UPPER(LOWER(x)) the inner change is carried
                // out first and its text held, then the outer one is noted. The view must be set
                // after hold, since it points into it, and fold replaced last, since materialize()
                // still needs the old one.
                if (out.fold != TextRef::Fold::None && out.fold != f) {
                    out.hold = Value::text(out.materialize());
                    out.view = out.hold.as_string();
                    out.is_bytes = false;
                }
                out.fold = f;
                return true;
            }
            default: break;
        }
    }
    // A character field: its stored bytes when the source lends them.
    if (RecordSource* src = field_source(n)) {
        int i = field_index(n, src);
        // The source may decline to lend its bytes; then the value is read through eval() below
        // like that of any other node.
        if (i >= 0 && src->field_type(i) == 'C' && src->field_bytes(i, out.bytes)) {
            out.hold = Value();
            out.is_bytes = true;
            out.fold = TextRef::Fold::None;
            out.null = false;
            return true;
        }
    }
    out.is_bytes = false;
    out.hold = eval(n);
    out.fold = TextRef::Fold::None;
    if (out.hold.is_null()) {
        out.null = true;
        out.view = {};
        return true;
    }
    if (out.hold.kind() != K::Character) throw_args(n.name);
    out.null = false;
    out.view = out.hold.as_string();
    return true;
}

// Finds the table that argument i of a function names. No argument, or a number that truncates to
// 0, means the current one. The result can be null for a work area, or when there is no current
// table, and callers have to test for it; an alias that is not open throws instead.
RecordSource* Evaluator::table_arg(const Node& call, size_t i) {
    if (i >= call.args.size()) return current_;
    Value v = eval(*call.args[i]);
    if (v.is_numeric()) {
        int area = clamped_int(v.as_double());
        if (area == 0) return current_;
        return ctx_ ? ctx_->by_area(area) : nullptr;
    }
    if (v.kind() != K::Character) throw_args(call.name);
    QString alias = core::alltrim(v.as_string());
    RecordSource* src = ctx_ ? ctx_->by_alias(alias) : nullptr;
    if (!src)
        throw core::Error(core::err::alias_not_found, QStringLiteral("Alias '%1' is not found.").arg(alias.toUpper()));
    return src;
}

// ---- Expr ----

Value Expr::eval(EvalContext* ctx, RecordSource* current) const {
    // An Expr made by its default constructor has no tree; evaluating it is a syntax error, not a
    // crash.
    if (!root_) throw core::Error(core::err::syntax, QStringLiteral("Syntax error."));
    Evaluator e(ctx, current);
    return e.eval(*root_);
}

bool Expr::test(EvalContext* ctx, RecordSource* current) const {
    if (!root_) throw core::Error(core::err::syntax, QStringLiteral("Syntax error."));
    Evaluator e(ctx, current);
    return e.test(*root_);
}

// The guard is held through both parsing and evaluation, so an evaluate() that starts while this
// one runs counts as one level deeper, and endless nesting ends in an error before the stack runs
// out.
Value evaluate(const QString& text, EvalContext* ctx, RecordSource* current) {
    DepthGuard g;
    return Expr::parse(text).eval(ctx, current);
}

}  // namespace tables
