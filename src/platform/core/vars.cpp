/*
 * Keeps named values in two layers: the public table, and a stack of pointers to tables owned by
 * live PrivateScope objects. Lookups fold the name with key() and search the stack from newest to
 * oldest before the publics, so inner declarations win. set(), declare_public() and release() hand
 * a displaced value to notify() once the store is up to date. All of it works on the single
 * instance from vars(), without locking, and a PrivateScope adds and removes itself there.
 */
#include "core/vars.h"

#include "core/codepage.h"
#include "core/error.h"

#include <algorithm>

namespace core {

Vars& vars() {
    static Vars v;
    return v;
}

// Trims, drops one leading "m." and folds the case, so " M.Total" and "total" share one key. The
// size test leaves a bare "m." as it is.
QString Vars::key(const QString& name) {
    QString n = name.trimmed();
    if (n.size() > 2 && (n[0] == u'm' || n[0] == u'M') && n[1] == u'.') n = n.mid(2);
    return lower(n);
}

Value* Vars::find(const QString& k) {
    for (auto it = scopes_.rbegin(); it != scopes_.rend(); ++it) {
        auto f = (*it)->find(k);
        if (f != (*it)->end()) return &f.value();
    }
    auto f = publics_.find(k);
    return f == publics_.end() ? nullptr : &f.value();
}

const Value* Vars::find(const QString& k) const { return const_cast<Vars*>(this)->find(k); }

bool Vars::exists(const QString& name) const { return find(key(name)) != nullptr; }

Value Vars::get(const QString& name) const {
    if (const Value* v = find(key(name))) return *v;
    throw Error(err::var_not_found, QStringLiteral("Переменная '%1' не найдена.").arg(name.trimmed().toUpper()));
}

Value Vars::get_or(const QString& name, const Value& fallback) const {
    if (const Value* v = find(key(name))) return *v;
    return fallback;
}

QString Vars::text(const QString& name) const {
    if (const Value* v = find(key(name))) return v->as_string();
    return {};
}

void Vars::notify(const QString& name, const Value& old) {
    if (hook_ && old.kind() == Value::Kind::Object) hook_(name, old);
}

void Vars::set(const QString& name, const Value& v) {
    QString k = key(name);
    if (Value* cur = find(k)) {
        // Copied before the assignment, because cur points into the table and notify() needs the
        // value being replaced.
        Value old = *cur;
        *cur = v;
        notify(name, old);
        return;
    }
    if (!scopes_.empty())
        scopes_.back()->insert(k, v);
    else
        publics_.insert(k, v);
}

void Vars::declare_public(const QString& name, const Value& v) {
    QString k = key(name);
    auto it = publics_.find(k);
    if (it != publics_.end()) {
        Value old = it.value();
        it.value() = v;
        notify(name, old);
    } else {
        publics_.insert(k, v);
    }
}

void Vars::release(const QString& name) {
    QString k = key(name);
    for (auto it = scopes_.rbegin(); it != scopes_.rend(); ++it) {
        auto f = (*it)->find(k);
        if (f != (*it)->end()) {
            // The copy outlives erase(), which destroys the stored value; the hook then runs with
            // this declaration already gone.
            Value old = f.value();
            (*it)->erase(f);
            notify(name, old);
            return;
        }
    }
    auto f = publics_.find(k);
    if (f != publics_.end()) {
        Value old = f.value();
        publics_.erase(f);
        notify(name, old);
    }
}

std::shared_ptr<ValueArray> Vars::dimension(const QString& name, int rows, int cols) {
    QString k = key(name);
    if (Value* cur = find(k)) {
        // An existing array is resized in place, so holders of the same pointer see the new shape;
        // any other value is replaced through set().
        if (auto a = cur->as_array()) {
            a->resize(rows, cols);
            return a;
        }
    }
    auto a = std::make_shared<ValueArray>(rows, cols);
    set(name, Value::array(a));
    return a;
}

std::vector<std::pair<QString, Value>> Vars::visible() const {
    std::vector<std::pair<QString, Value>> out;
    QSet<QString> seen;
    auto add = [&](const QHash<QString, Value>& h) {
        QStringList names = h.keys();
        std::sort(names.begin(), names.end());
        for (const auto& n : names)
            if (!seen.contains(n)) {
                seen.insert(n);
                out.emplace_back(n, h.value(n));
            }
    };
    for (auto it = scopes_.rbegin(); it != scopes_.rend(); ++it) add(**it);
    add(publics_);
    return out;
}

void Vars::clear_for_tests() { publics_.clear(); }

PrivateScope::PrivateScope() { vars().scopes_.push_back(&vars_); }

PrivateScope::~PrivateScope() {
    auto& s = vars().scopes_;
    // Removal is by address, so scopes need not end in reverse order. It comes before the notify()
    // calls, so a hook that looks up names no longer finds this scope's variables.
    s.erase(std::remove(s.begin(), s.end(), &vars_), s.end());
    for (auto it = vars_.begin(); it != vars_.end(); ++it) vars().notify(it.key(), it.value());
}

void PrivateScope::declare(const QString& name, const Value& v) { vars_.insert(Vars::key(name), v); }

}  // namespace core
