/*
 * Joins text files by appending them to a chosen target. merge_files settles the target's name and
 * which list of sources applies, refuses an empty list or another type mask with a message, and
 * hands the resolved paths to append_files. That function writes one source per error step: a
 * source whose writing fails is cut off again, and a stopped run returns the target to its earlier
 * length. The closing message and the editor follow only when something was appended.
 */
#include "filetools/file_merge.h"

#include "core/error.h"
#include "core/paths.h"
#include "core/unique_name.h"
#include "filetools/file_attach.h"
#include "ui/forms.h"
#include "ui/progress_pacer.h"
#include "ui/prompts.h"
#include "ui/wait_scope.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace filetools {

namespace {

const QString title = QStringLiteral("сообщение");

QString remaining_text(qsizetype left) {
    return QStringLiteral("осталось обработать файлов -") + QStringLiteral("%1").arg(qlonglong(left), 10);
}

// A relative name is taken in the page's folder.
QString in_folder(const QString& folder, const QString& name) {
    QString n = name.trimmed();
    // Quotes come off first, because the test for an absolute path looks at the first two
    // characters: "D:\a.txt" is absolute by its colon, while "a.txt" goes under the folder.
    if (n.size() >= 2 && n.startsWith(u'"') && n.endsWith(u'"')) n = n.mid(1, n.size() - 2);
    const bool absolute = n.startsWith(u'/') || n.startsWith(u'\\') || (n.size() >= 2 && n[1] == u':');
    if (absolute || folder.trimmed().isEmpty()) return local_path(n);
    return local_path(core::folder_path(folder.trimmed()) + n);
}

}  // namespace

int append_files(const QStringList& sources, const QString& target) {
    int appended = 0;
    // Asked before open(), which creates a missing file; a stopped merge removes the target only
    // if it was not there.
    const bool existed = QFileInfo::exists(target);
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Append))
        throw core::Error(core::err::access_denied, QStringLiteral("Нельзя записать файл %1").arg(target));
    // A stopped merge leaves the target as it was: cut back to its old end.
    const qint64 start = out.size();
    try {
        ui::ProgressPacer pacer;
        for (qsizetype i = 0; i < sources.size(); ++i) {
            pacer.step([&] { ui::prompts().wait(remaining_text(sources.size() - i - 1)); });
            core::step(QStringLiteral("Command1.Click"), 4, sources[i], [&] {
                QFile in(local_path(sources[i]));
                if (!in.open(QIODevice::ReadOnly))
                    throw core::Error(core::err::file_not_found, QStringLiteral("Файл %1 не читается").arg(sources[i]));
                const QByteArray bytes = in.readAll();
                const qint64 mark = out.size();
                // flush() brings out buffered write errors before the file is counted. A source of
                // 10 bytes adds 12 with its CR LF, and the next source starts on a new line.
                if (out.write(bytes) != bytes.size() || out.write("\r\n", 2) != 2 || !out.flush()) {
                    out.resize(mark);  // no file is merged in part
                    throw core::Error(core::err::access_denied, QStringLiteral("Нельзя записать файл %1").arg(target));
                }
                ++appended;
            });
        }
    } catch (const core::Abandon&) {
        out.resize(start);
        out.close();
        if (!existed) out.remove();
        throw;
    }
    out.close();
    return appended;
}

MergeResult merge_files(MergeRequest request, bool open_editor) {
    MergeResult result;
    if (request.target.trimmed().isEmpty()) return result;
    ui::WaitScope wait_scope;
    core::EscInterrupts esc;

    QString target = in_folder(request.folder, request.target.trimmed());
    if (QFileInfo(target).fileName().contains(QLatin1String("Untitled")))
        target = QDir(QFileInfo(target).absolutePath()).filePath(core::unique_name() + QStringLiteral(".txt"));
    result.target = target;

    // With two or more marked, only the marked ones are merged.
    if (request.marked.size() > 1) {
        // request is a copy, so the caller learns of the cleared box through the result. Example:
        // with the box on, 3 marked files merge just those 3, but 1 marked file merges all of
        // found.
        request.sub_folders = false;
        result.clear_sub_folders = true;
    }
    const QStringList& sources = request.sub_folders ? request.found : request.marked;
    if (sources.isEmpty()) {
        ui::prompts().box(QStringLiteral("выберите файл для объединения"), title, ui::Icon::Stop);
        return result;
    }
    if (request.type_mask.trimmed().compare(QLatin1String("*.txt"), Qt::CaseInsensitive) != 0) {
        ui::prompts().box(QStringLiteral("объединение только для текстовых файлов"), title, ui::Icon::Stop);
        return result;
    }
    QStringList local;
    for (const QString& s : sources) local << in_folder(request.folder, s);
    try {
        // When the target cannot be opened, this assignment does not happen and appended stays 0,
        // so no closing message follows.
        result.appended = append_files(local, target);
    } catch (const core::Error& e) {
        core::handle(e);
    }
    ui::prompts().wait_clear();
    if (result.appended > 0) {
        ui::prompts().box(QStringLiteral("объединение произведено"), title, ui::Icon::Exclamation);
        if (open_editor) ui::forms().open(QStringLiteral("texteditor"), {core::Value::text(target)});
    }
    return result;
}

}  // namespace filetools
