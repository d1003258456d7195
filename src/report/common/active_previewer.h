#pragma once
// The active previewer (the global _gopreview) reached by its members' names,
// for the preview's extension and the outputs that report through it.

#include "core/value.h"

#include <QString>
#include <vector>

class QObject;

namespace reports::previewer {

// The previewer published as _gopreview; null when there is none.
QObject* helper();
// A member of it; the empty value when there is no previewer or no such member.
core::Value get(const QString& name);
void set(const QString& name, const core::Value& v);
// A method of it; false when there is none or it failed.
bool call(const QString& name, const std::vector<core::Value>& args = {}, core::Value* result = nullptr);
// A text of its language table; the key itself when it has none.
QString loc(const QString& key);

}  // namespace reports::previewer
