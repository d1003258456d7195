#pragma once
// Application-wide key bindings: a bound key runs its action in every window
// of the program, before the window or its focused control sees the key.

#include <QKeySequence>
#include <functional>

namespace ui {

// Binds one key combination (an earlier binding of it is replaced).
void bind_key(const QKeySequence& key, std::function<void()> action);
void unbind_key(const QKeySequence& key);  // "any earlier binding is removed"
bool key_bound(const QKeySequence& key);

}  // namespace ui
