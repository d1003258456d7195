/*
 * Makes Revers and NumToStr callable from table expressions, both under one description:
 * deterministic, result type 'C', one to three arguments.
 */
#include "shell/program_functions.h"

#include "shell/utils.h"
#include "tables/program_functions.h"

namespace shell {

namespace {
// Arguments left out become a default Value, so the wrappers below can read three whatever number
// was passed.
core::Value arg(const std::vector<core::Value>& a, size_t i) { return i < a.size() ? a[i] : core::Value(); }
}  // namespace

void register_program_functions() {
    tables::ProgramFunctionInfo info;
    info.deterministic = true;
    info.result_type = 'C';
    info.min_args = 1;
    info.max_args = 3;
    tables::register_function(
        QStringLiteral("Revers"),
        [](const std::vector<core::Value>& a) { return core::Value::text(Revers(arg(a, 0), arg(a, 1), arg(a, 2))); },
        info);
    tables::register_function(
        QStringLiteral("NumToStr"),
        [](const std::vector<core::Value>& a) { return core::Value::text(NumToStr(arg(a, 0), arg(a, 1), arg(a, 2))); },
        info);
}

}  // namespace shell
