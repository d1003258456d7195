// Arbitrary bytes as the program's own settings file: it reads or is a
// reported error, and what it reads saves and reads back the same.
#include "core/error.h"
#include "core/program_settings.h"
#include "core/textfile.h"

#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// Drives are compared by position, so the same drives in another order count as a difference; the
// size test first keeps b.drives[i] in range.
bool same(const core::ProgramSettings& a, const core::ProgramSettings& b) {
    if (a.editor != b.editor || a.help_address != b.help_address || a.drives.size() != b.drives.size()) return false;
    for (size_t i = 0; i < a.drives.size(); ++i)
        if (a.drives[i].prefix != b.drives[i].prefix || a.drives[i].target != b.drives[i].target) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 8192) return 0;
    // Static, so all runs in one process share the folder and its two file names.
    static QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/settings.conf");
    const QString again = dir.path() + QStringLiteral("/again.conf");
    core::write_file_bytes(path, QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    core::ProgramSettings s;
    try {
        s = core::load_program_settings(path);
    } catch (const core::Error&) {
        // Only core::Error counts as a refusal; another exception type would escape and fail the
        // run.
        return 0;
    }
    // Outside the try: once the input has loaded, an error while saving or reloading it is a
    // failure too.
    core::save_program_settings(s, again);
    const core::ProgramSettings back = core::load_program_settings(again);
    if (!same(s, back)) {
        std::fprintf(stderr, "saved settings read back otherwise\n");
        std::abort();
    }
    return 0;
}
