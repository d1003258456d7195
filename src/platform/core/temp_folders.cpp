#include "core/temp_folders.h"

#include "core/error.h"
#include "core/paths.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace core {

namespace {

// An open folder; closed with the object.
struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
};

// The root is safe when it is our own folder, not a link, closed to others.
bool safe_folder(int fd) {
    struct stat st;
    return fd >= 0 && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
           (st.st_mode & 077) == 0;
}

QString root_path() { return QDir::tempPath() + QStringLiteral("/auditdesk-%1/").arg(::getuid()); }

// Opens the root itself, never what a link of that name points to (a path
// that ends with "/" would follow it).
int open_root(const QString& root) {
    QString p = root;
    while (p.size() > 1 && p.endsWith(u'/')) p.chop(1);
    return ::open(QFile::encodeName(p).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// The names in an open folder.
QList<QByteArray> names_in(int fd) {
    QList<QByteArray> out;
    const int listing = ::dup(fd);
    if (listing < 0) return out;
    DIR* d = ::fdopendir(listing);
    if (!d) {
        ::close(listing);
        return out;
    }
    while (dirent* e = ::readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) out.append(QByteArray(e->d_name));
    ::closedir(d);
    return out;
}

int open_folder_at(int at, const char* name) {
    return ::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Empties the open folder fd, staying on device dev; links are removed as
// links, never followed. False when something stayed.
bool empty_folder(int fd, dev_t dev) {
    bool all = true;
    for (const QByteArray& name : names_in(fd)) {
        const char* n = name.constData();
        struct stat st;
        if (::fstatat(fd, n, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            all = false;
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            if (st.st_dev != dev) {  // a mount inside: not ours to empty
                all = false;
                continue;
            }
            Fd sub(open_folder_at(fd, n));
            if (sub.fd < 0 || !empty_folder(sub.fd, dev) || ::unlinkat(fd, n, AT_REMOVEDIR) != 0) all = false;
        } else if (::unlinkat(fd, n, 0) != 0) {
            all = false;
        }
    }
    return all;
}

bool process_runs(pid_t pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM); }

}  // namespace

QString temp_root() {
    const QString root = root_path();
    const QByteArray native = QFile::encodeName(root);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) return QString();
    Fd fd(open_root(root));
    struct stat st;
    // Our own folder that a wide umask opened to others is closed again.
    if (fd.fd >= 0 && ::fstat(fd.fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077))
        ::fchmod(fd.fd, 0700);
    return safe_folder(fd.fd) ? root : QString();
}

QString temp_folder() {
    // Destroyed with the other statics at exit, which removes the folder.
    static std::unique_ptr<QTemporaryDir> dir = [] {
        const QString root = temp_root();
        auto d = std::make_unique<QTemporaryDir>(root.isEmpty() ? QDir::tempPath() + QStringLiteral("/auditdesk-XXXXXX")
                                                                : root + QStringLiteral("%1-XXXXXX").arg(::getpid()));
        if (!d->isValid()) {
            throw Error(err::access_denied,
                        QStringLiteral("Не удалось создать временный каталог: %1").arg(d->errorString()));
        }
        QFile::setPermissions(d->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Held until the process ends: the folder is in use.
        const int lock = ::open(QFile::encodeName(d->path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (lock >= 0) ::flock(lock, LOCK_SH);
        return d;
    }();
    return dir->path() + u'/';
}

int remove_stale_temp_folders() {
    const QString root = temp_root();
    if (root.isEmpty()) return 0;
    Fd root_fd(open_root(root));
    struct stat root_st;
    if (!safe_folder(root_fd.fd) || ::fstat(root_fd.fd, &root_st) != 0) return 0;
    static const QRegularExpression name_re(QStringLiteral("^([0-9]+)-[A-Za-z0-9]{6}$"));
    int removed = 0;
    for (const QByteArray& native : names_in(root_fd.fd)) {
        const QRegularExpressionMatch m = name_re.match(QString::fromLatin1(native));
        if (!m.hasMatch()) continue;
        const pid_t pid = pid_t(m.captured(1).toLongLong());
        if (pid == ::getpid() || process_runs(pid)) continue;
        // Not followed when it is a link: the open fails.
        Fd fd(open_folder_at(root_fd.fd, native.constData()));
        struct stat st;
        if (fd.fd < 0 || ::fstat(fd.fd, &st) != 0 || st.st_uid != ::getuid() || st.st_dev != root_st.st_dev) continue;
        // Held by a program we cannot see (another pid namespace): in use.
        if (::flock(fd.fd, LOCK_EX | LOCK_NB) != 0) continue;
        if (empty_folder(fd.fd, st.st_dev) && ::unlinkat(root_fd.fd, native.constData(), AT_REMOVEDIR) == 0) ++removed;
    }
    return removed;
}

}  // namespace core
