/*
 * Mapping runs in two stages: map_locked rewrites a text by the drive map and the default folder
 * without touching the disk, then resolve_linux looks up on disk each component whose exact name
 * is missing. The file operations take the resolved result, while the text functions only cut
 * strings and share name_start as their one cutting point. The drive map, default folder and
 * search path are process-wide and sit behind one mutex, which is released before any disk lookup
 * starts.
 */
#include "core/paths.h"

#include "core/error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QDateTime>
#include <QUrl>

#include <cstdio>
#include <memory>
#include <mutex>

namespace core {

namespace {

// Locked around changes to the three values below. It is not recursive: code that holds it may
// call map_locked and current_default, which take no lock, but to_linux_path, folder_path or
// default_folder would deadlock.
std::mutex g_mutex;
std::vector<DriveMapping> g_drives;  // prefixes normalised: "/" separators, no closing one
QString g_default;  // Linux folder ending with "/"; empty until first asked
// Folder texts as they were given. find_file resolves them at each search, so a later change of
// the drive map or default folder applies to them too.
QStringList g_search;

bool is_sep(QChar c) { return c == u'/' || c == u'\\'; }

// Start of the file name: after the last separator or a drive colon.
qsizetype name_start(const QString& p) {
    // Scans from the end, so the colon counts only when no separator follows it: "C:report.dbf"
    // gives 2, "C:\a\b.dbf" gives 5.
    for (qsizetype i = p.size() - 1; i >= 0; --i) {
        if (is_sep(p[i])) return i + 1;
    }
    if (p.size() >= 2 && p[1] == u':' && p[0].isLetter()) return 2;
    return 0;
}

// Trims before it takes off one outer pair, so blanks inside the quotes stay. The size test keeps
// a lone quote character from serving as both ends.
QString strip_quotes(const QString& text) {
    QString t = text.trimmed();
    if (t.size() >= 2 && t.front() == u'"' && t.back() == u'"') t = t.mid(1, t.size() - 2);
    return t;
}

Error invalid_path(const QString& text) {
    return Error(err::invalid_path, QStringLiteral("Неверный путь или имя файла: %1").arg(text));
}

// The match must end at a component border: "C:/Audit" matches "C:/Audit/x" but not "C:/Auditor".
// Reading path[prefix.size()] is in range because a path that starts with the prefix and differs
// in length is longer.
bool prefix_matches(const QString& path, const QString& prefix) {
    if (prefix.isEmpty() || !path.startsWith(prefix, Qt::CaseInsensitive)) return false;
    return path.size() == prefix.size() || path[prefix.size()] == u'/';
}

// The caller holds g_mutex. The working directory is read once, on first use; later calls return
// the stored folder.
QString current_default() {
    if (g_default.isEmpty()) g_default = add_bs(QDir::currentPath());
    return g_default;
}

// The caller holds g_mutex. With "C:" mapped to "/data/c", "C:\Audit\Work\" becomes
// "C:/Audit/Work/", then "/data/c//Audit/Work/", which cleanPath turns into "/data/c/Audit/Work";
// the closing separator noted at the start is then put back.
QString map_locked(const QString& text) {
    QString t = strip_quotes(text);
    t.replace(u'\\', u'/');
    const bool closing = !t.isEmpty() && t.back() == u'/';
    const bool unc = t.startsWith(QLatin1String("//"));
    const bool drive = t.size() >= 2 && t[1] == u':' && t[0].isLetter() && t[0].unicode() < 128;
    QString out;
    if (unc || drive) {
        // prefix_matches wants a "/" after the prefix, so without this insertion the prefix "C:"
        // would not match "C:x".
        if (drive && (t.size() == 2 || t[2] != u'/')) t.insert(2, u'/');  // "C:x" is "C:/x"
        const DriveMapping* best = nullptr;
        for (const auto& m : g_drives) {
            // The longest prefix wins: with both "C:" and "C:/Audit" mapped, "C:/Audit/x" goes
            // through the second. Of two equally long matches the earlier entry stays.
            if (prefix_matches(t, m.prefix) && (!best || m.prefix.size() > best->prefix.size())) best = &m;
        }
        if (!best) throw invalid_path(text.trimmed());
        out = best->target + u'/' + t.mid(best->prefix.size());
    } else if (t.startsWith(u'/')) {
        out = t;
    } else {
        // The default folder ends with "/", so plain joining is enough. An empty text gives the
        // default folder itself, without its closing separator after cleanPath.
        out = current_default() + t;
    }
    out = QDir::cleanPath(out);
    // cleanPath drops a closing separator except on the root, hence the second test.
    if (closing && !out.endsWith(u'/')) out += u'/';
    return out;
}

// The entry of dir whose name equals name regardless of case, or "".
QString find_entry(const QString& dir, const QString& name) {
    QDir d(dir);
    const QStringList entries =
        d.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    // Entries come sorted by name, so when several differ only in case the first in that order is
    // taken.
    for (const QString& e : entries) {
        if (e.compare(name, Qt::CaseInsensitive) == 0) return e;
    }
    return {};
}

// An exact path returns at once, so case is ignored only when the exact name is missing. Otherwise
// it walks down from the root: for "/data/Work/A.DBF" with only "work/a.dbf" on disk, each missing
// part is replaced by the entry find_entry returns.
QString resolve_linux(const QString& linux_path) {
    if (QFileInfo::exists(linux_path)) return linux_path;
    const bool closing = linux_path.endsWith(u'/') && linux_path.size() > 1;
    const QStringList parts = linux_path.split(u'/', Qt::SkipEmptyParts);
    QString cur = QStringLiteral("/");
    bool found = true;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        QString next = cur + parts[i];
        if (found && !QFileInfo::exists(next)) {
            QString e = find_entry(cur, parts[i]);
            // Below a component that exists in no case nothing can be found, so the remaining
            // parts are appended as given with no more disk lookups. This lets the path of a file
            // yet to be created pass through.
            if (e.isEmpty())
                found = false;
            else
                next = cur + e;
        }
        cur = next;
        if (i + 1 < parts.size()) cur += u'/';
    }
    if (closing) cur += u'/';
    return cur;
}

Error access_error(const QString& what, const QString& path) {
    return Error(err::access_denied, QStringLiteral("%1: доступ к файлу запрещен: %2").arg(what, path));
}

}  // namespace

// ---- folder forms

QString quote_folder(const QString& folder) { return u'"' + add_bs(unquote_folder(folder)) + u'"'; }

QString unquote_folder(const QString& text) { return strip_quotes(text); }

bool is_quoted_folder(const QString& text) {
    QString t = text.trimmed();
    return t.size() >= 2 && t.front() == u'"' && t.back() == u'"';
}

// ---- text functions

QString just_path(const QString& path) {
    qsizetype s = name_start(path);
    QString p = path.left(s);
    if (p.size() > 1 && is_sep(p.back())) p.chop(1);  // "C:\" gives "C:", "/" stays
    return p;
}

QString just_fname(const QString& path) { return path.mid(name_start(path)); }

// Takes the last point of the file name alone, so a point in a folder name does not count: "a.b/c"
// has no extension and "x.tar.gz" has "gz".
QString just_ext(const QString& path) {
    QString n = just_fname(path);
    qsizetype dot = n.lastIndexOf(u'.');
    return dot < 0 ? QString() : n.mid(dot + 1);
}

QString just_stem(const QString& path) {
    QString n = just_fname(path);
    qsizetype dot = n.lastIndexOf(u'.');
    return dot < 0 ? n : n.left(dot);
}

QString force_ext(const QString& path, const QString& ext) {
    QString e = ext.trimmed();
    if (e.startsWith(u'.')) e = e.mid(1);
    // The folder part is kept with its own separators, and only the last extension goes:
    // "C:\W\a.b.dbf" with "fpt" gives "C:\W\a.b.fpt".
    QString base = path.left(name_start(path)) + just_stem(path);
    return e.isEmpty() ? base : base + u'.' + e;
}

// Follows the style of the text: "C:" and "C:\Audit" get "\", while "work" and any text that
// already holds a "/" get "/".
QString add_bs(const QString& path) {
    if (path.isEmpty() || is_sep(path.back())) return path;
    const bool windows = path.contains(u'\\') || (path.size() == 2 && path[1] == u':');
    return path + (windows && !path.contains(u'/') ? u'\\' : u'/');
}

bool has_ext(const QString& path, const QString& ext) {
    QString e = ext.trimmed();
    if (e.startsWith(u'.')) e = e.mid(1);
    return just_ext(path).compare(e, Qt::CaseInsensitive) == 0;
}

// Compares mapped texts and does not ask the disk.
bool same_file(const QString& a, const QString& b, const QString& default_ext) {
    auto norm = [&](const QString& s) {
        QString p;
        try {
            p = to_linux_path(s);
        } catch (const Error&) {
            // A path on an unmapped drive is compared as text with its separators unified, so the
            // question gets an answer instead of an error.
            p = strip_quotes(s).replace(u'\\', u'/');
        }
        if (!default_ext.isEmpty() && just_ext(p).isEmpty()) p = force_ext(p, default_ext);
        return p;
    };
    return norm(a).compare(norm(b), Qt::CaseInsensitive) == 0;
}

// ---- drive map

void set_drive_map(std::vector<DriveMapping> map) {
    // Brings the prefixes to the form map_locked compares with: "C:\" becomes "C:" and
    // "\\server\share\" becomes "//server/share". A root target becomes empty, since map_locked
    // adds the "/" itself.
    for (auto& m : map) {
        m.prefix = m.prefix.trimmed().replace(u'\\', u'/');
        while (m.prefix.endsWith(u'/') && m.prefix.size() > 2) m.prefix.chop(1);
        m.target = QDir::cleanPath(m.target.trimmed());
        if (m.target == u'/') m.target.clear();
    }
    std::lock_guard lock(g_mutex);
    g_drives = std::move(map);
}

const std::vector<DriveMapping>& drive_map() { return g_drives; }

// ---- mapping

QString to_linux_path(const QString& text) {
    std::lock_guard lock(g_mutex);
    return map_locked(text);
}

QString resolve_path(const QString& text) { return resolve_linux(to_linux_path(text)); }

QString folder_path(const QString& text) {
    // An empty text is caught here because to_linux_path would return the default folder without
    // its closing "/".
    QString t = unquote_folder(text);
    if (t.isEmpty()) return default_folder();
    return add_bs(resolve_path(add_bs(t)));
}

// ---- default folder and search path

QString default_folder() {
    std::lock_guard lock(g_mutex);
    return current_default();
}

void set_default_folder(const QString& folder) {
    // Runs before the lock because folder_path takes g_mutex itself. A relative folder resolves
    // against the present default, which stays in force when the check below throws.
    QString p = folder_path(folder);
    if (!QFileInfo(p).isDir()) throw invalid_path(unquote_folder(folder));
    std::lock_guard lock(g_mutex);
    g_default = p;
}

QStringList search_path() {
    std::lock_guard lock(g_mutex);
    return g_search;
}

void set_search_path(const QStringList& folders) {
    std::lock_guard lock(g_mutex);
    g_search = folders;
}

void add_search_path(const QString& folder) {
    std::lock_guard lock(g_mutex);
    g_search.append(folder);
}

QString find_file(const QString& name) {
    QString p = resolve_path(name);
    if (QFileInfo(p).isFile()) return p;
    const QString t = strip_quotes(name);
    // Only a bare name goes along the search path; one with a folder or a drive has had its single
    // chance above.
    if (t.isEmpty() || name_start(t) != 0) return {};
    // search_path returns a copy, so the disk is searched without holding the mutex.
    for (const QString& f : search_path()) {
        QString candidate;
        try {
            candidate = resolve_path(add_bs(unquote_folder(f)) + t);
        } catch (const Error&) {
            continue;  // an unmapped entry of the path finds nothing
        }
        if (QFileInfo(candidate).isFile()) return candidate;
    }
    return {};
}

// ---- files and folders

bool file_exists(const QString& name) { return QFileInfo(resolve_path(name)).isFile(); }

bool folder_exists(const QString& name) { return QFileInfo(resolve_path(name)).isDir(); }

bool delete_file(const QString& name) {
    QString p = resolve_path(name);
    QFileInfo fi(p);
    // exists() follows links and is false for one whose target is gone; the second test lets such
    // a link be deleted too.
    if (!fi.exists() && !fi.isSymLink()) return false;
    if (!QFile::remove(p)) throw access_error(QStringLiteral("Удаление"), p);
    return true;
}

bool erase_table(const QString& name) {
    // A name without extension means the .dbf, so "clients" removes clients.dbf and clients.fpt. A
    // missing memo file is no error, and the result tells only about the table. If the table
    // cannot be deleted, the throw leaves the memo file in place.
    bool table = delete_file(force_ext(name, just_ext(name).isEmpty() ? QStringLiteral("dbf") : just_ext(name)));
    delete_file(force_ext(name, QStringLiteral("fpt")));
    return table;
}

void make_folder(const QString& name) {
    QString p = resolve_path(name);
    // mkpath succeeds on an existing folder, so existence is tested first. A plain file of that
    // name raises the same error.
    if (QFileInfo(p).exists()) {
        throw Error(err::dir_exists, QStringLiteral("Каталог уже существует: %1").arg(p));
    }
    if (!QDir().mkpath(p)) throw access_error(QStringLiteral("Создание каталога"), p);
}

void copy_file(const QString& from, const QString& to) {
    QString src = resolve_path(from);
    if (!QFileInfo(src).isFile()) {
        throw Error(err::file_not_found, QStringLiteral("Файл '%1' не существует.").arg(src));
    }
    QString dst = resolve_path(to);
    // A folder as target receives the copy under the source's file name.
    if (QFileInfo(dst).isDir()) dst = add_bs(dst) + just_fname(src);
    // Copying a file onto itself must end here, since the next step would remove the target and
    // with it the source. That removal is needed because QFile::copy does not overwrite.
    if (QFileInfo(dst).absoluteFilePath() == QFileInfo(src).absoluteFilePath()) return;
    if (QFileInfo::exists(dst) && !QFile::remove(dst)) throw access_error(QStringLiteral("Копирование"), dst);
    if (!QFile::copy(src, dst)) throw access_error(QStringLiteral("Копирование"), dst);
    // QFile::copy keeps the source's permissions; a copy must be writable by us.
    QFile::setPermissions(dst, QFile::permissions(dst) | QFile::WriteOwner | QFile::ReadOwner);
}

namespace {
// The freedesktop trash of the user: $XDG_DATA_HOME/Trash with its files and
// info folders. Only on the same device, where a rename moves the file; other
// devices fall back to deletion.
bool move_to_user_trash(const QString& path) {
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    if (data.isEmpty() || !QDir::isAbsolutePath(data)) data = QDir::homePath() + QStringLiteral("/.local/share");
    const QString trash = data + QStringLiteral("/Trash");
    if (!QDir().mkpath(trash + QStringLiteral("/files")) || !QDir().mkpath(trash + QStringLiteral("/info")))
        return false;
    const QFileInfo fi(path);
    const QString base = fi.fileName();
    QString name = base;
    // Looks for a name free in both folders, so that file and record can share it: a second
    // "a.dbf" becomes "a.dbf.1".
    for (int n = 1; QFileInfo::exists(trash + QStringLiteral("/files/") + name) ||
                    QFileInfo::exists(trash + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo"));
         ++n)
        name = base + QStringLiteral(".%1").arg(n);
    QFile info(trash + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo"));
    // NewOnly fails if the record appeared since the loop above, so another program's record is
    // not overwritten.
    if (!info.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return false;
    // The path is percent-encoded with "/" kept: "/home/a/x y.dbf" is stored as
    // "/home/a/x%20y.dbf".
    info.write("[Trash Info]\nPath=" + QUrl::toPercentEncoding(fi.absoluteFilePath(), "/") +
               "\nDeletionDate=" + QDateTime::currentDateTime().toString(Qt::ISODate).toUtf8() + "\n");
    info.close();
    // The record is written before the move, so a file in the trash has one from the start; a
    // failed move takes the record away again.
    if (QFile::rename(path, trash + QStringLiteral("/files/") + name)) return true;
    info.remove();
    return false;
}
}  // namespace

// Permanent deletion is the fallback whenever move_to_user_trash returns false, and it leaves its
// note on stderr only after it succeeded.
bool delete_to_trash(const QString& name) {
    QString p = resolve_path(name);
    if (!QFileInfo::exists(p)) return false;
    if (move_to_user_trash(p)) return true;
    if (!QFile::remove(p)) throw access_error(QStringLiteral("Удаление"), p);
    std::fprintf(stderr, "auditdesk: no trash here, deleted %s\n", qPrintable(p));
    return true;
}

}  // namespace core
