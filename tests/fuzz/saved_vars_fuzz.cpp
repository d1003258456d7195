// Arbitrary bytes as a saved-variables file (the settings file MMConst). What
// reads must write again and read back to the same text, and the MMConst
// reader takes it from a file without failing other than by a reported error.
#include "core/error.h"
#include "core/saved_vars.h"
#include "core/textfile.h"

#include <QDir>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 8192) return 0;
    static QTemporaryDir dir;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        const core::SavedVars vars = core::parse_saved_vars(bytes, QStringLiteral("MMConst"));
        const QByteArray once = core::format_saved_vars(vars);
        const QByteArray twice = core::format_saved_vars(core::parse_saved_vars(once, QStringLiteral("again")));
        if (once != twice) {
            std::fprintf(stderr, "written values read back otherwise:\n%s\n---\n%s\n", once.constData(),
                         twice.constData());
            std::abort();
        }
    } catch (const core::Error&) {}
    const QString path = dir.path() + QStringLiteral("/MMConst");
    core::write_file_bytes(path, bytes);
    try {
        const core::MMConst m = core::read_mmconst(path);
        // Written and read again, the settings stay as they were read.
        core::write_mmconst(path, m);
        const core::MMConst back = core::read_mmconst(path);
        if (back.connection.password != m.connection.password || back.connection.login != m.connection.login ||
            back.connection.server != m.connection.server || back.connection.database != m.connection.database) {
            std::abort();
        }
    } catch (const core::Error&) {}
    return 0;
}
