/*
 * Every lock call goes through set_lock, which fills a struct flock and hands it to fcntl; the
 * callers differ in lock type, length and whether they wait. The waiting calls turn a failure into
 * core::Error, the try calls into false, and the unlock calls ignore the result.
 */
#include "tables/file_lock.h"

#include "core/error.h"

#include <QString>
#include <cerrno>
#include <cstring>
#include <fcntl.h>

namespace tables {

static int set_lock(int fd, qint64 offset, short type, bool wait, qint64 len = 1) {
    struct flock fl;
    // Open-file-description locks require l_pid to be 0, or fcntl fails with EINVAL; the zeroing
    // sees to that.
    std::memset(&fl, 0, sizeof fl);
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = offset;
    fl.l_len = len;
    int rc;
    do {
        rc = fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl);
    } while (rc != 0 && errno == EINTR);
    return rc;
}

void lock_byte(int fd, qint64 offset, const QString& path) {
    if (set_lock(fd, offset, F_WRLCK, true) != 0)
        throw core::Error(core::err::file_in_use, QStringLiteral("Не удалось заблокировать файл %1: %2")
                                                      .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
}

bool try_read_lock_byte(int fd, qint64 offset) { return set_lock(fd, offset, F_RDLCK, false) == 0; }

void unlock_byte(int fd, qint64 offset) { set_lock(fd, offset, F_UNLCK, false); }

void lock_bytes(int fd, qint64 offset, qint64 n, const QString& path) {
    if (set_lock(fd, offset, F_WRLCK, true, n) != 0)
        throw core::Error(core::err::file_in_use, QStringLiteral("Не удалось заблокировать файл %1: %2")
                                                      .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
}

void unlock_bytes(int fd, qint64 offset, qint64 n) { set_lock(fd, offset, F_UNLCK, false, n); }

bool try_lock_bytes(int fd, qint64 offset, qint64 n) { return set_lock(fd, offset, F_WRLCK, false, n) == 0; }

}  // namespace tables
