#pragma once
// The evaluator of expression trees (used by Expr and the function library).

#include "tables/expr.h"

#include <QByteArrayView>
#include <QStringView>

namespace tables {

// A text result that may still be a slice of a held value, with a pending
// case fold, so that trims and case changes inside LIKE cost nothing.
struct TextRef {
    enum class Fold : unsigned char { None, Upper, Lower };
    core::Value hold;
    QStringView view;
    QByteArrayView bytes;  // Windows-1251 bytes of a field, when is_bytes
    bool is_bytes = false;
    Fold fold = Fold::None;
    bool null = false;
    QString materialize() const;
};

// Whether Windows-1251 bytes, read with the given case change, hold word
// (bytes as they are compared, case-sensitive).
bool bytes_contain(QByteArrayView bytes, QByteArrayView word, TextRef::Fold fold);

// Letter case on Windows-1251 bytes, as upper_char/lower_char on their
// characters: `up` and `low` keep a byte whose case change has no byte;
// `ok` says the upper case of a byte other than NUL is a byte too.
struct ByteFolds {
    unsigned char up[256], low[256];
    bool ok[256];
    ByteFolds();
};
const ByteFolds& byte_folds();

class Evaluator {
public:
    Evaluator(EvalContext* ctx, RecordSource* current);

    core::Value eval(const Node& n);
    core::Value arg(const Node& call, size_t i) { return eval(*call.args[i]); }
    // A logical condition: null is false; anything not logical is a type mismatch.
    bool test(const Node& n);
    // A text (or null) result; throws function_args for other types.
    bool text(const Node& n, TextRef& out);

    EvalContext* ctx() const { return ctx_; }
    RecordSource* current() const { return current_; }
    const SessionSettings& settings() const { return *settings_; }
    // The table an optional alias or work-area argument names (current when absent).
    RecordSource* table_arg(const Node& call, size_t i);

    core::Value compare(Op op, const core::Value& a, const core::Value& b, CompareMode mode);

private:
    core::Value field(const Node& n);
    core::Value name(const Node& n);
    core::Value qualified(const Node& n);
    core::Value element(const Node& n);
    core::Value call(const Node& n);
    core::Value member(const Node& n);
    core::Value unary(const Node& n);
    core::Value binary(const Node& n);
    core::Value logic(const Node& n);
    int field_index(const Node& n, RecordSource* src);
    RecordSource* field_source(const Node& n);

    EvalContext* ctx_;
    RecordSource* current_;
    const SessionSettings* settings_;
};

// A number as an int, clamped to +-2e9 (NaN gives 0), for counts and subscripts.
int clamped_int(double d);

[[noreturn]] void throw_mismatch();
[[noreturn]] void throw_args(const QString& function);

// Nesting guard for EVALUATE and TYPE inside expressions.
class DepthGuard {
public:
    DepthGuard();
    ~DepthGuard();
};

}  // namespace tables
