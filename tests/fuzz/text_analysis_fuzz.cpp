// Arbitrary bytes as the export of the text analysis import.
#include "analysis_harness.h"
#include "import/text_analysis.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    analysis_fuzz::run(textimport::order11, data, size, true);
    return 0;
}
