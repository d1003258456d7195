#pragma once
// core::Value to and from what Qt SQL hands the ODBC driver. Text goes to the
// driver as Unicode (the driver binds it as wide characters), so the
// Windows-1251 texts of the local tables, already decoded into QString, reach
// the server without another conversion.

#include "core/value.h"

#include <QMetaType>
#include <QVariant>

namespace server {

// Null keeps its type (a null number binds as a null double, a null date as a
// null date), so the server sees the column's type. Empty dates bind as null.
// Throws core::Error for arrays and objects, which have no server form.
QVariant to_variant(const core::Value& v);

// A value read from the server; `type` and `length` are the column's. Text
// columns longer than 254 characters (or of unknown length) come back as memo values.
core::Value from_variant(const QVariant& v, QMetaType type, int length = -1);

}  // namespace server
