#include "core/file_replace.h"

#include "core/error.h"
#include "core/paths.h"
#include "core/unique_name.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSysInfo>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits>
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

// The machine in a temporary name: its host and its process name space, so
// a process of another workstation (a shared folder) or of a container is
// never taken for a dead one of this machine.
const QString& machine_tag() {
    static const QString tag = [] {
        QByteArray id = QSysInfo::machineHostName().toUtf8() + '\n';
        char ns[64] = {};
        const ssize_t n = ::readlink("/proc/self/ns/pid", ns, sizeof ns - 1);
        if (n > 0) id += QByteArray(ns, int(n));
        const QByteArray h = QCryptographicHash::hash(id, QCryptographicHash::Sha1);
        quint64 v = 0;
        for (int i = 0; i < 8; ++i) v = v << 8 | quint8(h[i]);
        QString t;
        for (int i = 0; i < 8; ++i, v /= 36) t += QLatin1Char("0123456789abcdefghijklmnopqrstuvwxyz"[v % 36]);
        return t;
    }();
    return tag;
}

// A process that may still run: any but one the system says is gone.
bool may_run(qint64 pid) {
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max() || pid == ::getpid()) return true;
    return ::kill(pid_t(pid), 0) == 0 || errno != ESRCH;
}

}  // namespace

QString temporary_sibling_of(qint64 pid, const QString& path, const QString& suffix) {
    const QFileInfo fi(path);
    return fi.path() + QStringLiteral("/.") + fi.fileName() + QStringLiteral(".pid%1-").arg(pid) + machine_tag() +
           u'.' + unique_name() + QStringLiteral(".new") + suffix;
}

QString temporary_sibling(const QString& path, const QString& suffix) {
    return temporary_sibling_of(::getpid(), path, suffix);
}

bool remove_file_or_folder(const QString& path) {
    const QFileInfo fi(path);
    if (fi.isDir() && !fi.isSymLink())
        QDir(path).removeRecursively();
    else
        QFile::remove(path);
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) != 0;
}

int remove_stale_siblings(const QString& path) {
    const QFileInfo fi(path);
    if (fi.fileName().isEmpty()) return 0;
    const QRegularExpression re(QStringLiteral("^\\.") + QRegularExpression::escape(fi.fileName()) +
                                QStringLiteral("\\.pid([0-9]{1,10})-") + machine_tag() +
                                QStringLiteral("\\._[0-9A-Z]{9}\\.new(\\.[^./]*)?$"));
    const QString lead = u'.' + fi.fileName() + QStringLiteral(".pid");
    int removed = 0;
    QDirIterator it(fi.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        const QString name = it.fileName();
        if (!name.startsWith(lead)) continue;
        const QRegularExpressionMatch m = re.match(name);
        if (!m.hasMatch() || may_run(m.captured(1).toLongLong())) continue;
        if (remove_file_or_folder(it.filePath())) ++removed;
    }
    return removed;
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
