#pragma once
// The import variants by their method names ("order1" ... "order20") and the
// window's other actions ("materiality"). Each family of variants registers
// its own; the import button's dispatch runs what is registered and says
// plainly when a variant is missing.

#include <QString>
#include <functional>

namespace textimport {

class Importexp;

using Variant = std::function<void(Importexp&)>;

void register_variant(const QString& method, Variant fn);
// Null when no variant of that name is registered.
const Variant* find_variant(const QString& method);

// Registers every family once (the window calls it when it is created).
void register_import_variants();

// The families, one file each.
void register_server_flat_variants();   // order7 and the shared server steps
void register_line_start_variants();    // order1 .. order5, order8
void register_register_variants();      // order9, order10, materiality
void register_analysis_variants();      // order11, order12, order13
void register_journal_variants();       // order15, order16
void register_onec8_variants();         // order18, order19, order20

}  // namespace textimport
