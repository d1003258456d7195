// Arbitrary text as the STYLE memo of a report definition record: the
// handler node, the unescaping and the designer's dynamic entries read it
// without failing, and the class name comes back in lower case.
#include "core/codepage.h"
#include "report/frx_style.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) return 0;
    const QString style = core::from_cp1251(reinterpret_cast<const char*>(data), qsizetype(size));
    const report::HandlerNode node = report::handler_node(style);
    if (node.class_name != node.class_name.toLower()) std::abort();
    const QString plain = report::unescape_style_text(style);
    if (plain.size() > style.size()) std::abort();  // every escape is longer than what it stands for
    for (int n = 1; n <= 3; ++n) {
        const report::DynamicEntry e = report::dynamic_entry(style, n);
        if (e.kind != e.kind.toUpper()) std::abort();
    }
    return 0;
}
