// Arbitrary bytes as a Windows-1251 SQL statement: the parser either gives a
// statement or a syntax error, and never reads past the text or loops.
#include "core/codepage.h"
#include "core/error.h"
#include "tables/sql_parser.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    const QString text = core::from_cp1251(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    tables::sql::starts_statement(text);
    try {
        tables::sql::parse(text);
    } catch (const core::Error&) {}
    return 0;
}
