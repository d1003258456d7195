/*
 * Keeps one process-wide table of program functions, keyed by upper-cased name, beside the single
 * member resolver. Registering over a name and removing it both move the old entry to a retired
 * list and raise a generation number, so a caller can hold a raw pointer from a lookup and compare
 * generations to learn when to look up again.
 */
#include "tables/program_functions.h"

#include <QHash>
#include <memory>

namespace tables {

namespace {

struct Registry {
    QHash<QString, std::shared_ptr<RegisteredFunction>> by_name;
    // Replaced entries are kept so that cached pointers never dangle.
    std::vector<std::shared_ptr<RegisteredFunction>> retired;
    // Starts at 1, so a cache whose stored generation begins at 0 counts as stale on its first
    // check.
    quint64 generation = 1;
    MemberResolver resolver;
};

Registry& registry() {
    static Registry r;
    return r;
}

}  // namespace

void register_function(const QString& name, ProgramFunction fn, const ProgramFunctionInfo& info) {
    auto& r = registry();
    QString key = name.toUpper();
    auto it = r.by_name.find(key);
    if (it != r.by_name.end()) r.retired.push_back(it.value());
    r.by_name.insert(key, std::make_shared<RegisteredFunction>(RegisteredFunction{name, std::move(fn), info}));
    ++r.generation;
}

void unregister_function(const QString& name) {
    auto& r = registry();
    auto it = r.by_name.find(name.toUpper());
    // An unknown name leaves the generation alone, so cached lookups stay good.
    if (it == r.by_name.end()) return;
    r.retired.push_back(it.value());
    r.by_name.erase(it);
    ++r.generation;
}

const RegisteredFunction* find_function(const QString& name) {
    auto& r = registry();
    auto it = r.by_name.constFind(name.toUpper());
    return it == r.by_name.cend() ? nullptr : it.value().get();
}

quint64 function_generation() { return registry().generation; }

void set_member_resolver(MemberResolver r) { registry().resolver = std::move(r); }

const MemberResolver& member_resolver() { return registry().resolver; }

}  // namespace tables
