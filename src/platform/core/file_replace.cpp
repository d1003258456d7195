#include "core/file_replace.h"

#include "core/error.h"
#include "core/paths.h"
#include "core/unique_name.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace core {

namespace {

QString sys_error(int e) { return QString::fromLocal8Bit(std::strerror(e)); }

Error write_error(const QString& path, int e) {
    return Error(err::access_denied, QStringLiteral("Ошибка записи в файл '%1': %2").arg(path, sys_error(e)));
}

// Every byte or an errno; a short write is retried, so a full disk shows as ENOSPC.
int write_all(int fd, const char* p, qint64 n) {
    while (n > 0) {
        const ssize_t r = ::write(fd, p, size_t(n));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return errno;
        if (r == 0) return EIO;
        p += r;
        n -= r;
    }
    return 0;
}

// fsync of the folder, so the rename itself survives a power cut.
void sync_folder(const QString& path) {
    const int d = ::open(QFileInfo(path).absolutePath().toLocal8Bit().constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d < 0) return;
    ::fsync(d);
    ::close(d);
}

}  // namespace

QString temporary_sibling(const QString& path, const QString& suffix) {
    const QFileInfo fi(path);
    return fi.path() + QStringLiteral("/.") + fi.fileName() + u'.' + unique_name() + QStringLiteral(".new") + suffix;
}

bool is_temporary_sibling(const QString& file_name) {
    static const QRegularExpression re(QStringLiteral("^\\..+\\._[0-9A-Z]{9}\\.new(\\.[^.]+)?$"));
    return re.match(file_name).hasMatch();
}

void replace_file(const QString& name, const QByteArray& bytes, bool owner_only) {
    const QString path = resolve_path(name);
    const QString tmp = temporary_sibling(path);
    const QByteArray native = tmp.toLocal8Bit();
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, owner_only ? 0600 : 0666);
    if (fd < 0) throw write_error(path, errno);
    // The umask may narrow 0600 further; owner_only asks for exactly the owner's two rights.
    if (owner_only) ::fchmod(fd, 0600);
    int e = write_all(fd, bytes.constData(), bytes.size());
    if (e == 0 && ::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) e = errno;
    if (::close(fd) != 0 && e == 0) e = errno;
    if (e == 0 && ::rename(native.constData(), path.toLocal8Bit().constData()) != 0) e = errno;
    if (e != 0) {
        ::unlink(native.constData());
        throw write_error(path, e);
    }
    sync_folder(path);
}

bool rename_new(const QString& from, const QString& to) {
    const QByteArray f = from.toLocal8Bit(), t = to.toLocal8Bit();
    auto refused = [&](int e) {
        return Error(err::access_denied,
                     QStringLiteral("Файл '%1' не переименован в '%2': %3").arg(from, to, sys_error(e)));
    };
    if (::renameat2(AT_FDCWD, f.constData(), AT_FDCWD, t.constData(), RENAME_NOREPLACE) != 0) {
        const int e = errno;
        if (e == EEXIST) return false;
        if (e != EINVAL && e != ENOSYS) throw refused(e);
        // A file system without the no-replace rename: a hard link refuses an
        // existing name too, and the temporary name goes after it.
        if (::link(f.constData(), t.constData()) != 0) {
            const int l = errno;
            if (l == EEXIST) return false;
            throw refused(l);
        }
        ::unlink(f.constData());
    }
    sync_folder(to);
    return true;
}

void rename_over(const QString& from, const QString& to) {
    if (::rename(from.toLocal8Bit().constData(), to.toLocal8Bit().constData()) != 0) {
        const int e = errno;
        throw Error(err::access_denied,
                    QStringLiteral("Файл '%1' не переименован в '%2': %3").arg(from, to, sys_error(e)));
    }
    sync_folder(to);
}

}  // namespace core
