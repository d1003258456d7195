#pragma once
// Byte-range locks on open file descriptions: they exclude other processes
// and other descriptors of this process alike. Locked bytes lie far past any
// data, so readers are never blocked.

#include <QString>
#include <QtGlobal>

namespace tables {

constexpr qint64 lock_base = qint64(1) << 62;

// Waits for the byte at offset. Throws core::Error when the system refuses.
void lock_byte(int fd, qint64 offset, const QString& path);
void unlock_byte(int fd, qint64 offset);
// A shared lock on one byte, taken at once or not at all (a file open for
// reading only can take it). False while a writer holds the byte.
bool try_read_lock_byte(int fd, qint64 offset);
// The same for n bytes from offset, in one call.
void lock_bytes(int fd, qint64 offset, qint64 n, const QString& path);
void unlock_bytes(int fd, qint64 offset, qint64 n);
// A lock on n bytes from offset taken at once or not at all: false while
// another holder has any of them.
bool try_lock_bytes(int fd, qint64 offset, qint64 n);

}  // namespace tables
