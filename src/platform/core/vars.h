#pragma once
// The variable store: public variables for the run, private scopes that
// vanish with their owner. Names are case-insensitive.

#include "core/value.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace core {

class PrivateScope;

class Vars {
public:
    bool exists(const QString& name) const;
    // The value, or throws Error(var_not_found).
    Value get(const QString& name) const;
    // The value or the fallback when the name is not declared.
    Value get_or(const QString& name, const Value& fallback) const;
    QString text(const QString& name) const;  // character value or ""

    // Assignment: the newest declaration of the name takes the value; an
    // undeclared name is created in the newest private scope, or as a public
    // when no private scope is open.
    void set(const QString& name, const Value& v);
    void declare_public(const QString& name, const Value& v = Value::logical(false));
    void release(const QString& name);  // the newest declaration goes away

    // An array variable, created (or redimensioned keeping its elements).
    std::shared_ptr<ValueArray> dimension(const QString& name, int rows, int cols = 0);

    // Every visible name with its value, newest scope first (for the memory dump).
    std::vector<std::pair<QString, Value>> visible() const;

    // Called when a variable holding an object is reassigned or released,
    // with the old value: linked windows close with their variable.
    using ReleaseHook = std::function<void(const QString& name, const Value& old)>;
    void set_release_hook(ReleaseHook h) { hook_ = std::move(h); }

    void clear_for_tests();

private:
    friend class PrivateScope;
    static QString key(const QString& name);
    Value* find(const QString& key);
    const Value* find(const QString& key) const;
    void notify(const QString& name, const Value& old);

    QHash<QString, Value> publics_;
    std::vector<QHash<QString, Value>*> scopes_;
    ReleaseHook hook_;
};

Vars& vars();

// Variables declared here hide outer ones of the same name until the scope ends.
class PrivateScope {
public:
    PrivateScope();
    ~PrivateScope();
    PrivateScope(const PrivateScope&) = delete;
    PrivateScope& operator=(const PrivateScope&) = delete;
    void declare(const QString& name, const Value& v = Value::logical(false));

private:
    QHash<QString, Value> vars_;
};

}  // namespace core
