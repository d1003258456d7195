// Arbitrary bytes as the export of the local accounting register import; the
// first byte answers the search-text question. The browse window closes the
// table it was handed, so nothing of a run may stay open.
#include "analysis_harness.h"
#include "import/order9.h"

#include <QDateEdit>

namespace {

void run_register(textimport::Importexp& w) {
    w.TXTDate1->setDate(QDate(2000, 1, 1));
    w.TXTDate2->setDate(QDate(2030, 12, 31));
    try {
        textimport::order9(w);
    } catch (...) {
        for (ui::Form* f : ui::forms().find_by_class(QStringLiteral("brow41"))) f->Release();
        throw;
    }
    for (ui::Form* f : ui::forms().find_by_class(QStringLiteral("brow41"))) f->Release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    analysis_fuzz::run(run_register, data, size, true);
    return 0;
}
