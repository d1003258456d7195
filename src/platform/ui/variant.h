#pragma once
// core::Value to QVariant and back, for properties reached by name.

#include "core/value.h"

#include <QVariant>

namespace ui {

QVariant to_variant(const core::Value& v);
core::Value from_variant(const QVariant& v);

}  // namespace ui
