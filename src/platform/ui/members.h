#pragma once
// Members of windows and objects by name: `name.member`, `name.child.member`
// and `name.method(args)` as expressions and code that refers to a window by
// the text of its name use them. Letters case is ignored everywhere.

#include "core/value.h"

#include <QObject>
#include <QStringList>
#include <vector>

namespace ui {

// A property (Qt or dynamic) of the object; Error(member_not_found) when missing.
core::Value get_member(const QObject* o, const QString& name);
void set_member(QObject* o, const QString& name, const core::Value& v);
// An invokable method of the object, its arguments converted to its parameter types.
core::Value call_member(QObject* o, const QString& name, const std::vector<core::Value>& args);

// The object a path names: a variable holding an object or an open window's
// name, then child controls or object-valued properties. Error when missing.
QObject* resolve_object(const QStringList& path);
// The value of path (its last segment a property), or the result of calling it.
core::Value resolve_member(const QStringList& path, const std::vector<core::Value>* args);

// Lets the table engine's expressions reach windows this way.
void install_member_resolver();

}  // namespace ui
