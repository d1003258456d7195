// Arbitrary bytes as the export of the flat import to a local table, run as
// the import window runs it. The first byte answers the back-quote question
// (bit 0) and picks text or memo cells (bit 7); the rest is the file.
#include "analysis_harness.h"

#include <QCheckBox>
#include <QRadioButton>

namespace {

void run_flat(textimport::Importexp& w) {
    const unsigned rules = analysis_fuzz::world().answers->bits;
    w.Check2->setChecked(true);   // into a table
    w.Check1->setChecked(false);  // no text copy: it would open the outside editor
    if (rules & 0x80u) w.lmemo->setChecked(true);
    else w.lStr->setChecked(true);
    w.order6();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    analysis_fuzz::run(run_flat, data, size, false);
    return 0;
}
