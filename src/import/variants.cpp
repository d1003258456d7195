#include "import/variants.h"

#include <QHash>

namespace textimport {

namespace {
QHash<QString, Variant>& table() {
    static QHash<QString, Variant> t;
    return t;
}
}  // namespace

void register_variant(const QString& method, Variant fn) { table().insert(method.toLower(), std::move(fn)); }

const Variant* find_variant(const QString& method) {
    auto it = table().constFind(method.toLower());
    return it == table().constEnd() ? nullptr : &it.value();
}

void register_import_variants() {
    static bool done = false;
    if (done) return;
    done = true;
    register_server_flat_variants();
    register_line_start_variants();
    register_register_variants();
    register_analysis_variants();
    register_journal_variants();
    register_onec8_variants();
}

}  // namespace textimport
