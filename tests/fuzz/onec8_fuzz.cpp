// Arbitrary bytes as the export of the 1С 8 conversions. The first byte picks
// the answer (bit 0), the variant (bits 1 and 2), "Memo" (bit 3), no table
// (bit 4) and the kept text file (bit 5).
#include "analysis_harness.h"
#include "import/onec8.h"

#include <QCheckBox>
#include <QRadioButton>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool trash = [] {
        // Trashed text files stay in the run's own folder.
        qputenv("XDG_DATA_HOME", analysis_fuzz::world().dir.path().toLocal8Bit());
        return true;
    }();
    (void)trash;
    textimport::Importexp* w = analysis_fuzz::world().w;
    const unsigned pick = size ? data[0] : 0u;
    (pick & 8u ? w->lmemo : w->lStr)->setChecked(true);
    w->Check2->setChecked(!(pick & 16u));
    w->Check1->setChecked(pick & 32u);
    void (*const variants[])(textimport::Importexp&) = {textimport::order18, textimport::order19, textimport::order20};
    analysis_fuzz::run(variants[((pick >> 1) & 3u) % 3], data, size, false);
    for (ui::Form* f : ui::forms().find_by_class(QStringLiteral("texteditor"))) f->Release();
    return 0;
}
