/*
 * Maps file types to their local and server import functions through one static table. variants_of
 * searches it by type, find_variant and replace_variant by method name through slot(). The
 * returned pointers lead into that table, so a later replacement shows through pointers obtained
 * earlier.
 */
#include "import/variants.h"

#include "import/account_card.h"
#include "import/line_start_local.h"
#include "import/line_start_server.h"
#include "import/onec8.h"
#include "import/order10.h"
#include "import/order15.h"
#include "import/order16.h"
#include "import/order7.h"
#include "import/order9.h"
#include "import/posting_report.h"
#include "import/text_analysis.h"

namespace textimport {

namespace {

using FT = FileType;

// Built on the first call; rows are not added or removed afterwards, so pointers into the vector
// stay valid.
std::vector<VariantPair>& table() {
    static std::vector<VariantPair> t = {
        {FT::digit_start, "order1", order1, "order2", order2, false},
        {FT::letter_start, "order3", order3, "order4", order4, false},
        {FT::date_start, "order5", order5, "order8", order8, false},
        {FT::flat, "order6", [](Importexp& w) { w.order6(); }, "order7", order7, false},
        {FT::accounts_register, "order9", order9, "order10", order10, false},
        {FT::posting_report, "order13", order13, nullptr, {}, true},
        {FT::account_card, "order12", order12, nullptr, {}, true},
        {FT::text_analysis, "order11", order11, nullptr, {}, false},
        {FT::journal, "order15", order15, "order16", order16, true},
        {FT::onec8, "order18", order18, nullptr, {}, true},
        {FT::onec8_second, "order19", order19, nullptr, {}, true},
        {FT::onec8_third, "order20", order20, nullptr, {}, true},
    };
    return t;
}

// Matching ignores case: "ORDER7" gives the server function of the flat row. A null server_name is
// skipped before comparing.
Variant* slot(const QString& method) {
    for (VariantPair& p : table()) {
        if (method.compare(QLatin1String(p.local_name), Qt::CaseInsensitive) == 0) return &p.local;
        if (p.server_name && method.compare(QLatin1String(p.server_name), Qt::CaseInsensitive) == 0) return &p.server;
    }
    return nullptr;
}

}  // namespace

const VariantPair* variants_of(FileType type) {
    for (const VariantPair& p : table())
        if (p.type == type) return &p;
    return nullptr;
}

const Variant* find_variant(const QString& method) {
    // A name whose function is empty gives null too, since calling an empty std::function throws.
    const Variant* v = slot(method);
    return v && *v ? v : nullptr;
}

void replace_variant(const QString& method, Variant fn) {
    // An unknown name changes nothing and is not reported.
    if (Variant* v = slot(method)) *v = std::move(fn);
}

}  // namespace textimport
