/*
 * Copies files and folders into one target folder in two passes. The first turns entries into
 * pairs of source and target and gathers the targets that already exist, so that one question
 * about replacing can come before anything is written. The second copies entry by entry, each
 * within its own error step, and counts the outcomes. New paths are recorded as they are made;
 * when core::Abandon arrives, they are removed and the exception goes on to the caller.
 */
#include "filetools/file_copy.h"

#include "core/error.h"
#include "core/paths.h"
#include "filetools/file_attach.h"
#include "ui/progress_pacer.h"
#include "ui/prompts.h"
#include "ui/wait_scope.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace filetools {

namespace {

bool ends_with_separator(const QString& s) { return s.endsWith(u'\\') || s.endsWith(u'/'); }

QString name_after_separator(const QString& s) {
    const qsizetype cut = std::max(s.lastIndexOf(u'\\'), s.lastIndexOf(u'/'));
    return s.mid(cut + 1);
}

fs::path fs_path(const QString& s) { return fs::path(s.toStdString()); }
QString q_path(const fs::path& p) { return QString::fromStdString(p.string()); }

// The files of a folder copy that would replace existing ones.
void existing_targets(const fs::path& from, const fs::path& to, QSet<QString>& out) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(from, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (it->is_directory(ec)) continue;
        // Built by the same expression as in the copy loop, which looks its targets up in this set
        // as text. Example: with from /a and to /t/a, the file /a/s/x.txt gives /t/a/s/x.txt.
        const fs::path target = to / fs::relative(it->path(), from, ec);
        if (fs::exists(target, ec)) out.insert(q_path(target));
    }
}

// Whether path lies in folder or is folder itself (links resolved): a folder
// copied there would copy its own copy again, level after level.
bool inside(const fs::path& path, const fs::path& folder) {
    std::error_code ec;
    // weakly_canonical resolves the part that exists and keeps the rest, so a target folder not
    // made yet can still be compared.
    const fs::path f = fs::weakly_canonical(folder, ec);
    if (ec) return false;
    const fs::path p = fs::weakly_canonical(path, ec);
    if (ec) return false;
    auto fi = f.begin(), pi = p.begin();
    // Compares name by name, not as text: /a/bc is not inside /a/b, while /a/b/c is. A closing
    // separator gives the folder's path an empty last name, and the loop stops there.
    for (; fi != f.end() && !fi->empty(); ++fi, ++pi)
        if (pi == p.end() || *pi != *fi) return false;
    return true;
}

struct Entry {
    QString source;  // this system's path (a folder without its closing separator)
    QString target;
    bool folder = false;
};

}  // namespace

QString copy_target(const QString& target_folder, const QString& entry) {
    // Example: with the target "/t", the entry "/a/b/" gives "/t/b/" and "/a/x.txt" gives
    // "/t/x.txt". Only the closing separator tells a folder from a file here; the disk is not
    // asked.
    const QString folder = core::add_bs(target_folder.trimmed());
    if (ends_with_separator(entry)) {
        // A folder goes into the target under its own name.
        QString e = entry;
        while (ends_with_separator(e)) e.chop(1);
        return folder + name_after_separator(e) + u'/';
    }
    return folder + name_after_separator(entry);
}

CopyResult copy_entries(const QStringList& entries, const QString& target_folder) {
    CopyResult result;
    ui::WaitScope wait_scope;
    // Failures are reported and may be gone past; the setting in force
    // before the copy is back when it ends.
    core::ErrorScope reporting(core::ErrorMode::Reporting);
    core::EscInterrupts esc;

    std::vector<Entry> work;
    QSet<QString> existing;
    for (const QString& raw : entries) {
        Entry e;
        if (!core::step(QStringLiteral("cmdBrow.Click"), 2, raw, [&] {
                e.source = local_path(raw);
                const QFileInfo info(e.source);
                e.folder = info.isDir();
                if (e.folder) {
                    e.source = QDir::cleanPath(info.absoluteFilePath());
                    // cleanPath took the closing separator off, so it is put back: copy_target
                    // needs it to see a folder.
                    e.target = local_path(copy_target(target_folder, e.source + u'/'));
                } else {
                    e.target = local_path(copy_target(target_folder, raw));
                }
            }))
            continue;
        if (e.folder) {
            QString to = e.target;
            while (to.endsWith(u'/')) to.chop(1);
            existing_targets(fs_path(e.source), fs_path(to), existing);
        } else if (QFileInfo(e.source).isFile() && QFileInfo::exists(e.target)) {
            existing.insert(e.target);
        }
        work.push_back(e);
    }

    bool replace = true;
    // existing is a set, so two entries aimed at one file count once in the question. With nothing
    // to replace, no question is asked and replace stays true.
    if (!existing.isEmpty())
        replace = ui::prompts().ask_yes_no(
            QStringLiteral("В каталоге назначения уже есть файлы с теми же именами: %1.\rЗаменить их?")
                .arg(existing.size()),
            QStringLiteral("сообщение"));

    ui::ProgressPacer pacer;
    QSet<QString> written;  // targets this copy made: a later entry of the same name replaces them
    // What a stopped copy takes back: the files and folders that were not there before it.
    std::vector<fs::path> made_files, made_folders;
    // Makes dst with its missing parents and, once that succeeded, records the ones that were
    // missing. The walk goes upwards and the result is stored reversed, parents first: for /t/a/b
    // where only /t exists, missing holds /t/a/b, /t/a and made_folders gets /t/a, /t/a/b.
    auto make_folders = [&](const fs::path& dst) {
        std::error_code ec;
        std::vector<fs::path> missing;
        for (fs::path p = dst; !p.empty() && !fs::exists(p, ec); p = p.parent_path()) {
            missing.push_back(p);
            // A root is its own parent; without this the walk could go on forever.
            if (p == p.parent_path()) break;
        }
        fs::create_directories(dst, ec);
        if (ec) throw core::Error(core::err::access_denied, QString::fromStdString(ec.message()));
        made_folders.insert(made_folders.end(), missing.rbegin(), missing.rend());
    };
    auto copy_one = [&](const fs::path& from, const fs::path& to) {
        std::error_code ec;
        // Has to be asked before the copy, because afterwards the file exists in either case. Only
        // new files go into made_files, so a stopped copy does not delete one that was there
        // before.
        const bool was = fs::exists(to, ec);
        fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
        if (ec)
            throw core::Error(core::err::access_denied,
                              QStringLiteral("%1: %2").arg(q_path(to), QString::fromStdString(ec.message())));
        if (!was) made_files.push_back(to);
        written.insert(q_path(to));
    };
    try {
        for (size_t i = 0; i < work.size(); ++i) {
            const Entry& e = work[i];
            pacer.step([&] {
                ui::prompts().wait(QStringLiteral("ждите, копирую %1\rосталось %2")
                                       .arg(e.source)
                                       .arg(qlonglong(work.size() - i - 1), 10));
            });
            if (!e.folder && !QFileInfo(e.source).isFile()) {
                ++result.skipped;
                continue;
            }
            // Leaving the step's body early looks like success to the counting below; this flag
            // keeps a file left alone from counting as copied.
            bool kept = false;
            const bool ok =
                core::step(QStringLiteral("cmdBrow.Click"), 4, e.source + QStringLiteral(" -> ") + e.target, [&] {
                    if (e.folder) {
                        QString to = e.target;
                        while (to.endsWith(u'/')) to.chop(1);
                        const fs::path src = fs_path(e.source), dst = fs_path(to);
                        // Checked before the folder is made, since the walk over src could
                        // otherwise meet the new copy within it.
                        if (inside(dst, src))
                            throw core::Error(
                                core::err::access_denied,
                                QStringLiteral("каталог нельзя скопировать в него самого: %1 -> %2").arg(e.source, to));
                        make_folders(dst);
                        for (auto it = fs::recursive_directory_iterator(src); it != fs::recursive_directory_iterator();
                             ++it) {
                            const fs::path target = dst / fs::relative(it->path(), src);
                            // Tested before is_directory(), which follows links: a link to a
                            // folder would otherwise leave an empty folder in the target.
                            if (it->is_symlink()) continue;  // links are not followed out of the tree
                            if (it->is_directory()) {
                                make_folders(target);
                                continue;
                            }
                            pacer.step([&] {
                                ui::prompts().wait(QStringLiteral("ждите, копирую %1\rосталось %2")
                                                       .arg(q_path(it->path()))
                                                       .arg(qlonglong(work.size() - i - 1), 10));
                            });
                            const QString t = q_path(target);
                            if (!replace && existing.contains(t) && !written.contains(t)) {
                                // Counts the single file; the folder around it still counts as
                                // copied when its step succeeds. A folder with one kept file thus
                                // gives kept 1 and copied 1.
                                ++result.kept;
                                continue;
                            }
                            copy_one(it->path(), target);
                        }
                    } else {
                        if (!replace && existing.contains(e.target) && !written.contains(e.target)) {
                            kept = true;
                            return;
                        }
                        copy_one(fs_path(e.source), fs_path(e.target));
                    }
                });
            if (kept)
                ++result.kept;
            else if (ok)
                ++result.copied;
            else
                ++result.failed;
        }
    } catch (const core::Abandon&) {
        std::error_code ec;
        // Files go first, then folders with the deepest first, because fs::remove takes a folder
        // only when it is empty. The error code lets the loop go on after a failed removal.
        for (const fs::path& f : made_files) fs::remove(f, ec);
        for (auto it = made_folders.rbegin(); it != made_folders.rend(); ++it) fs::remove(*it, ec);  // empty ones only
        throw;
    }
    // Thanks for a complete copy only: after failures the closing line says how many.
    if (result.failed > 0)
        ui::prompts().wait(
            QStringLiteral("не скопировано: %1 (скопировано: %2)\rнажмите любую клавишу для продолжения работы")
                .arg(result.failed)
                .arg(result.copied),
            3);
    else
        ui::prompts().wait(QStringLiteral("спасибо, все скопировано\rнажмите любую клавишу для продолжения работы"), 3);
    return result;
}

}  // namespace filetools
