#pragma once

// Little-endian words and whole-range positional reads and writes, shared by
// the table file and its memo file. A short read is the caller's "damaged";
// a failed write keeps errno for the caller's message.

#include "core/error.h"

#include <QString>
#include <QtGlobal>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace tables::file_io {

inline quint32 le32(const unsigned char* p) {
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}

inline void put_le32(unsigned char* p, quint32 v) {
    p[0] = uchar(v);
    p[1] = uchar(v >> 8);
    p[2] = uchar(v >> 16);
    p[3] = uchar(v >> 24);
}

inline QString sys_error() { return QString::fromLocal8Bit(std::strerror(errno)); }

// False when the file ends before n bytes or the read fails.
inline bool read_all(int fd, void* buf, qint64 n, qint64 off) {
    auto* p = static_cast<char*>(buf);
    while (n > 0) {
        const ssize_t r = ::pread(fd, p, size_t(n), off);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        p += r;
        n -= r;
        off += r;
    }
    return true;
}

// False when the write fails; errno says why.
inline bool write_all(int fd, const void* buf, qint64 n, qint64 off) {
    auto* p = static_cast<const char*>(buf);
    while (n > 0) {
        const ssize_t r = ::pwrite(fd, p, size_t(n), off);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) {
            if (r == 0) errno = EIO;
            return false;
        }
        p += r;
        n -= r;
        off += r;
    }
    return true;
}

// Throws "Ошибка записи в <noun> <path>: <reason>" when the write fails.
inline void write_or_throw(int fd, const void* buf, qint64 n, qint64 off, const char* noun, const QString& path) {
    if (!write_all(fd, buf, n, off))
        throw core::Error(core::err::internal,
                          QStringLiteral("Ошибка записи в %1 %2: %3").arg(QString::fromUtf8(noun), path, sys_error()));
}

// The file's size now; 0 when it cannot be asked.
inline qint64 file_size(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0) return 0;
    return st.st_size;
}

}  // namespace tables::file_io
