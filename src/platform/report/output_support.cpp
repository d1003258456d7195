/*
 * Gives the file writers their common ground: grouping a page's texts into lines, recognising
 * numbers, escaping markup, and getting a finished file onto the disk under its real name. A
 * writer constructs an Unfinished, opens its part file with open_to_write, writes, and ends with
 * finish_file, which flushes, closes and calls place. place checks the part file, syncs it, puts a
 * companion folder in position and renames the file last. Until that rename succeeds, the
 * destructor discards the part file and folder. Failures come back as false, with a reason in the
 * caller's error string.
 */
#include "report/output_support.h"

#include "core/codepage.h"
#include "core/error.h"
#include "core/file_replace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStorageInfo>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace report::output {

// Sorts by top, cuts the sequence into lines, then sorts each line by left; the stable sorts keep
// page order among equals. The cells point into page.objects, so the page must outlive the result
// and stay unchanged.
std::vector<TextLine> text_lines(const RenderedPage& page) {
    std::vector<const RenderedObject*> texts;
    for (const RenderedObject& o : page.objects)
        if (o.kind == ObjectKind::text && !o.contents.trimmed().isEmpty()) texts.push_back(&o);
    std::stable_sort(texts.begin(), texts.end(),
                     [](const RenderedObject* a, const RenderedObject* b) { return a->top < b->top; });
    constexpr double same_line = page_units_per_inch / 20;
    std::vector<TextLine> lines;
    for (const RenderedObject* o : texts) {
        // Compared with the first text of the line, not the previous one, so small steps do not
        // add up: with tops at 0, 0.6 and 1.2 times same_line, the third starts a new line.
        if (lines.empty() || o->top - lines.back().top >= same_line) lines.push_back({o->top, {}});
        lines.back().cells.push_back(o);
    }
    for (TextLine& l : lines)
        std::stable_sort(l.cells.begin(), l.cells.end(),
                         [](const RenderedObject* a, const RenderedObject* b) { return a->left < b->left; });
    return lines;
}

bool number_text(const QString& text, double* value) {
    // Takes "0,5" and "-12"; refuses "007", "1." and "1 234".
    static const QRegularExpression re(QStringLiteral("^-?(0|[1-9][0-9]*)([.,][0-9]+)?$"));
    const QString t = text.trimmed();
    // The length limit keeps long digit strings as text; a double holds only about 15 to 17
    // significant digits.
    if (t.size() > 17 || !re.match(t).hasMatch()) return false;
    bool ok = false;
    const double v = QString(t).replace(u',', u'.').toDouble(&ok);
    if (ok && value) *value = v;
    return ok;
}

bool fail(QString* error, const QString& reason) {
    if (error) *error = reason;
    return false;
}

QString cannot_write(const QString& path, const QString& why) {
    return QStringLiteral("Не удалось создать файл %1: %2").arg(QDir::toNativeSeparators(path), why);
}

QString stopped_text() { return QStringLiteral("Запись файла прервана."); }

namespace {

QString cause_of(int e) {
    switch (e) {
        case ENOSPC:
        case EDQUOT: return QStringLiteral("на диске нет места");
        case EFBIG: return QStringLiteral("файл больше допустимого размера");
        default: return QString::fromLocal8Bit(std::strerror(e));
    }
}

// A disk with less than this free counts as full when a writer fails.
constexpr qint64 nearly_full = 256 * 1024;

bool disk_full(const QString& path) {
    // Asks about the folder, so it works even when the file itself is not there.
    const QStorageInfo disk(QFileInfo(path).absolutePath());
    return disk.isValid() && disk.bytesAvailable() >= 0 && disk.bytesAvailable() < nearly_full;
}

// written_whole of file, its faults said under the name shown.
bool whole(const QString& file, const QString& shown, const QByteArray& tail, bool allow_empty, QString* error) {
    QFile f(file);
    if (!f.exists()) return fail(error, cannot_write(shown, QStringLiteral("файла нет после записи")));
    // Accepted before the end mark is looked for, since an empty file cannot hold one.
    if (allow_empty && f.size() == 0) return true;
    if (f.size() == 0 || !f.open(QIODevice::ReadOnly))
        return fail(error, cannot_write(shown, write_failure(file, QStringLiteral("файл пуст или не читается"))));
    if (!tail.isEmpty()) {
        // The mark may stand anywhere in the last 1024 bytes, so a line break after it does no
        // harm. A shorter file is searched whole.
        const qint64 n = std::min<qint64>(f.size(), 1024);
        f.seek(f.size() - n);
        if (!f.read(n).contains(tail))
            return fail(error, cannot_write(shown, write_failure(file, QStringLiteral("файл записан не до конца"))));
    }
    return true;
}

bool exists_entry(const QString& path) {
    struct stat st;
    // lstat does not follow links, so a dangling symbolic link still counts as something occupying
    // the name.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// Answers 0 or the errno, so callers can tell a flag the file system does not support from a real
// failure.
int rename_entry(const QString& from, const QString& to, unsigned flags = 0) {
    return ::renameat2(AT_FDCWD, QFile::encodeName(from).constData(), AT_FDCWD, QFile::encodeName(to).constData(),
                       flags) == 0
               ? 0
               : errno;
}

void sync_path(const QString& path, int flags) {
    // Best effort: a path that cannot be opened is passed over, and the result of fsync is not
    // reported.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | flags);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

// The part name keeps the destination's suffix, ".mht" for report.mht. destination_ is declared
// before scratch_ and so is initialised first; the parameter has been moved from by then.
Unfinished::Unfinished(QString destination)
    : destination_(std::move(destination)),
      scratch_(core::temporary_sibling(destination_, QFileInfo(destination_).suffix().isEmpty()
                                                         ? QString()
                                                         : u'.' + QFileInfo(destination_).suffix())) {
    core::remove_stale_siblings(destination_);
}

Unfinished::~Unfinished() {
    if (placed_) return;
    QFile::remove(scratch_);
    if (!folder_scratch_.isEmpty()) core::remove_file_or_folder(folder_scratch_);
}

bool Unfinished::make_folder(const QString& folder, QString* error) {
    // One folder per file: a second call succeeds without looking at its argument.
    if (!folder_scratch_.isEmpty()) return true;
    const QFileInfo fi(folder);
    if (fi.exists() && !fi.isDir())
        return fail(error, cannot_write(folder, QStringLiteral("на этом месте файл, а не папка")));
    const QString scratch = core::temporary_sibling(folder);
    if (!QDir().mkdir(scratch)) return fail(error, cannot_write(folder, QStringLiteral("папка не создана")));
    // Set only once the folder exists, because a non-empty folder_scratch_ is what makes place and
    // the destructor deal with it.
    folder_ = folder;
    folder_scratch_ = scratch;
    return true;
}

// The folder goes in place first: over an earlier one by an exchange of the
// two (the earlier one then sits under the part name), or, where the file
// system cannot exchange, with the earlier one moved aside first.
bool Unfinished::place_folder(QString* error) {
    sync_path(folder_scratch_, O_DIRECTORY);
    int e = 0;
    if (!exists_entry(folder_)) {
        e = rename_entry(folder_scratch_, folder_);
    } else if ((e = rename_entry(folder_scratch_, folder_, RENAME_EXCHANGE)) == 0) {
        folder_exchanged_ = true;
    } else if (e == EINVAL || e == ENOSYS || e == EOPNOTSUPP) {
        const QString aside = core::temporary_sibling(folder_);
        if ((e = rename_entry(folder_, aside)) == 0) {
            // The name is vacant between the two renames. If the second fails, the earlier folder
            // is moved back, and e still holds the reason of that failure.
            if ((e = rename_entry(folder_scratch_, folder_)) == 0)
                folder_aside_ = aside;
            else
                rename_entry(aside, folder_);
        }
    }
    if (e != 0) return fail(error, cannot_write(folder_, cause_of(e)));
    return true;
}

// The file could not follow its folder: the earlier folder back in place,
// the new one under its part name again (and removed with it).
void Unfinished::unplace_folder() {
    if (folder_exchanged_) {
        // Exchanging a second time undoes the first, and folder_scratch_ names the new folder
        // again for the destructor to remove.
        rename_entry(folder_scratch_, folder_, RENAME_EXCHANGE);
        folder_exchanged_ = false;
        return;
    }
    // The new folder has to leave the name before the earlier one can return to it. With no
    // earlier folder this first step is all.
    rename_entry(folder_, folder_scratch_);
    if (!folder_aside_.isEmpty()) rename_entry(folder_aside_, folder_);
    folder_aside_.clear();
}

bool Unfinished::place(const QByteArray& end_mark, QString* error, bool allow_empty) {
    if (!whole(scratch_, destination_, end_mark, allow_empty, error)) return false;
    // On the disk before it takes the name, so a power cut cannot leave an
    // empty or partial file under it.
    const int fd = ::open(QFile::encodeName(scratch_).constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        // errno is saved at once, as close may overwrite it.
        const int synced = ::fsync(fd) == 0 ? 0 : errno;
        ::close(fd);
        // EINVAL and EROFS mean that the file cannot be synced at all, which does not stop the
        // placing; a full disk or an I/O error does.
        if (synced != 0 && synced != EINVAL && synced != EROFS)
            return fail(error, cannot_write(destination_, cause_of(synced)));
    }
    if (!folder_scratch_.isEmpty() && !place_folder(error)) return false;
    try {
        // Throws on failure, so the folder already moved has to be taken back in the handler.
        core::rename_over(scratch_, destination_);
    } catch (const core::Error& e) {
        if (!folder_scratch_.isEmpty()) unplace_folder();
        return fail(error, cannot_write(destination_, e.message()));
    }
    // From here on the destructor removes nothing, so the replaced folder is deleted explicitly
    // below.
    placed_ = true;
    // The earlier folder, now replaced.
    if (folder_exchanged_) core::remove_file_or_folder(folder_scratch_);
    if (!folder_aside_.isEmpty()) core::remove_file_or_folder(folder_aside_);
    return true;
}

bool can_create(const QString& path, QString* error) {
    if (path.trimmed().isEmpty()) return fail(error, QStringLiteral("Не задано имя файла."));
    const QFileInfo fi(path);
    if (!fi.absoluteDir().exists()) return fail(error, cannot_write(path, QStringLiteral("нет такой папки")));
    if (fi.isDir()) return fail(error, cannot_write(path, QStringLiteral("это папка")));
    QFile f(path);
    // Noted before opening, which creates the file: only a file made by this probe is removed
    // again. Append mode leaves the contents of an existing one untouched.
    const bool existed = f.exists();
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append)) return fail(error, cannot_write(path, f.errorString()));
    f.close();
    if (!existed) f.remove();
    return true;
}

bool open_to_write(QFile& f, const Unfinished& file, QString* error) {
    f.setFileName(file.path());
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return fail(error, cannot_write(file.destination(), f.errorString()));
    return true;
}

QString write_failure(QFile& f) {
    // Qt keeps no cause for a short write (a disk that fills up mid-block):
    // one more byte into the file, which goes anyway, brings the system's.
    if (f.isOpen() && f.handle() >= 0) {
        errno = 0;
        // A successful write proves nothing about the cause, so the free space and Qt's own text
        // are tried next. Call this only for a file that is being given up.
        if (::write(f.handle(), "", 1) < 0 && errno != 0) return cause_of(errno);
    }
    return write_failure(f.fileName(), f.errorString());
}

QString write_failure(const QString& path, const QString& fallback, int system_error) {
    // From the surest cause to the vaguest: the system's code, then a nearly full disk, then the
    // caller's words.
    if (system_error == ENOSPC || system_error == EDQUOT || system_error == EFBIG) return cause_of(system_error);
    if (disk_full(path)) return cause_of(ENOSPC);
    return fallback.isEmpty() ? QStringLiteral("ошибка записи") : fallback;
}

bool written_whole(const QString& path, const QByteArray& tail, QString* error) {
    return whole(path, path, tail, false, error);
}

bool finish_file(QFile& f, bool ok, const QByteArray& last, const QString& path, const QByteArray& end_mark,
                 Unfinished& unfinished, QString* error) {
    // The flush belongs to the test, because buffered data may fail to reach the disk only there.
    ok = ok && (last.isEmpty() || f.write(last) == last.size()) && f.flush();
    // Asked while f is still open, as write_failure needs its handle.
    if (!ok) return fail(error, cannot_write(path, write_failure(f)));
    // Closed before place, which reopens the file by name and renames it.
    f.close();
    return unfinished.place(end_mark, error);
}

QString markup_escape(const QString& text) {
    QString out;
    out.reserve(text.size() + 16);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A surrogate pair is one character and needs one reference: U+1F600 gives &#128512;. The
        // second half is then skipped.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            out += QStringLiteral("&#%1;").arg(QChar::surrogateToUcs4(c, text[i + 1]));
            ++i;
            continue;
        }
        switch (c.unicode()) {
            case u'&': out += QLatin1String("&amp;"); break;
            case u'<': out += QLatin1String("&lt;"); break;
            case u'>': out += QLatin1String("&gt;"); break;
            case u'"': out += QLatin1String("&quot;"); break;
            default:
                // The euro sign is in Windows-1251 and stays; é is not and becomes &#233;.
                if (c.unicode() >= 0x80 && core::cp1251_byte(c) < 0)
                    out += QStringLiteral("&#%1;").arg(c.unicode());
                else if (c.unicode() < 0x20 && c != u'\n' && c != u'\t')
                    out += u' ';
                else
                    out += c;
        }
    }
    return out;
}

}  // namespace report::output
