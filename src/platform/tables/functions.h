#pragma once
// The function library of the expression language.

#include "core/value.h"

#include <QString>

namespace tables {

class Evaluator;
struct Node;

enum class Fn : unsigned char {
    Other,
    Alltrim,
    Ltrim,
    Rtrim,
    Upper,
    Lower,
    Like,
    Iif,
    Type,
    Evaluate,
    Nvl,
    Evl,
    Min,
    Max
};

struct Builtin {
    const char* name;
    signed char min_args;
    signed char max_args;  // -1: any number
    bool pure;  // constant arguments give a constant (no tables, clock or settings)
    const char* arg_types;  // per argument: c text, n number, d date or date-time, l logical,
        // * anything; the last letter repeats for further arguments
    char result;  // type letter; '1' the first argument's type; '?' decided by kind
    core::Value (*fn)(Evaluator&, const Node&);
    Fn kind = Fn::Other;
};

// A library function by its name or an abbreviation of at least four letters.
const Builtin* find_builtin(const QString& name);

}  // namespace tables
