#pragma once
// The import variants of every file type, local and server, in one table
// that the import button's dispatch reads. The variants keep their method
// names ("order1" ... "order20"): the messages and the error log name them.

#include "import/importexp.h"

#include <QString>
#include <functional>

namespace textimport {

using Variant = std::function<void(Importexp&)>;

struct VariantPair {
    FileType type;
    const char* local_name;
    Variant local;
    const char* server_name;  // nullptr: the file type has no server variant
    Variant server;
    bool close_before;  // the window's file is closed before the variant runs
};

// The row of a file type; null for a number the window does not offer.
const VariantPair* variants_of(FileType type);

// The variant of that method name; null when there is none.
const Variant* find_variant(const QString& method);
// Stands in another function for a variant of the table (tests use it).
void replace_variant(const QString& method, Variant fn);

}  // namespace textimport
