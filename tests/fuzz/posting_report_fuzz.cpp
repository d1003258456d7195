// Arbitrary bytes as the export of the posting report import.
#include "analysis_harness.h"
#include "import/posting_report.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    analysis_fuzz::run(textimport::order13, data, size, false);
    return 0;
}
