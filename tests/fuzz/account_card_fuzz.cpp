// Arbitrary bytes as the export of the account card import.
#include "analysis_harness.h"
#include "import/account_card.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    analysis_fuzz::run(textimport::order12, data, size, false);
    return 0;
}
