#pragma once
// Procedures of the program that expressions call by name (sort keys, the
// progress call inside query conditions), and the hook through which
// `name.member(...)` reaches an open window.

#include "core/value.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace tables {

using ProgramFunction = std::function<core::Value(const std::vector<core::Value>&)>;

struct ProgramFunctionInfo {
    bool deterministic = true;  // may stand in an index key
    char result_type = '?';  // type letter TYPE() answers without calling it; '?' unknown
    int min_args = 0;
    int max_args = -1;  // -1: any number
};

// Names are case-insensitive; registering a name again replaces it.
void register_function(const QString& name, ProgramFunction fn, const ProgramFunctionInfo& info = {});
void unregister_function(const QString& name);

struct RegisteredFunction {
    QString name;
    ProgramFunction fn;
    ProgramFunctionInfo info;
};
// Null when no function of that name is registered. The pointer stays valid
// until the name is registered again or removed.
const RegisteredFunction* find_function(const QString& name);
// Changes whenever a registration changes (lets callers cache lookups).
quint64 function_generation();

// path: the segments of `a.b.c`; args: null for a property read, the
// arguments for a method call. Throws core::Error when a window or member is
// missing. The window library installs it.
using MemberResolver = std::function<core::Value(const QStringList& path, const std::vector<core::Value>* args)>;
void set_member_resolver(MemberResolver r);
const MemberResolver& member_resolver();

}  // namespace tables
