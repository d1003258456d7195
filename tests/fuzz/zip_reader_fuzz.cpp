// Arbitrary bytes as a zip archive. Every member reads the same whole as in
// pieces from its stream, and the reader never unpacks more than its bound
// (and one block) however the headers lie.
#include "core/zip_archive.h"
#include "scratch_folder.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString path = scratch_folder("zip_reader_fuzz") + QStringLiteral("/in.zip");
    put_file(path, reinterpret_cast<const char*>(data), size);
    const core::ZipReader whole(path), pieces(path);
    if (!whole.is_open()) return 0;
    for (const QString& name : whole.names()) {
        QByteArray all;
        const bool read = whole.read(name, all, Qt::CaseSensitive);
        QByteArray streamed;
        bool ended = false;
        if (const std::unique_ptr<QIODevice> dev = pieces.open_member(name, Qt::CaseSensitive)) {
            char buf[777];
            qint64 got = 0;
            while ((got = dev->read(buf, sizeof buf)) > 0) streamed.append(buf, qsizetype(got));
            ended = dev->atEnd();
        }
        // Names may repeat: the first of them is read both ways.
        if (read && (!ended || streamed != all)) std::abort();
        if (!read && !all.isEmpty()) std::abort();
    }
    constexpr qint64 block = 64 * 1024;
    if (whole.unpacked() > whole.unpack_limit() + block || pieces.unpacked() > pieces.unpack_limit() + block)
        std::abort();
    return 0;
}
