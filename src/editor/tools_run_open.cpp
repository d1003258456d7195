// Opening the selected file or web address, and the outside programs.

#include "editor/edit_box.h"
#include "editor/outside_programs.h"
#include "editor/text_tools.h"
#include "editor/tools_run_context.h"

#include "core/error.h"
#include "core/paths.h"
#include "core/program_settings.h"
#include "ui/form.h"
#include "ui/prompts.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

namespace editor {

namespace {

// A function static exists from its first use, whatever the order in which other statics are set
// up. It is empty until set_program_starter() fills it, and start_program() then uses QProcess.
ProgramStarter& starter() {
    static ProgramStarter s;
    return s;
}
UrlOpener& opener() {
    static UrlOpener o;
    return o;
}

// Files that run a program when the desktop opens them.
bool runs_a_program(const QFileInfo& fi) {
    static const QStringList kinds = {"desktop", "exe", "com", "bat", "cmd", "msi", "sh",      "bash",
                                      "ps1",     "vbs", "js",  "jar", "run", "bin", "appimage"};
    // Folders usually carry the execute permission too, so without this test opening one would ask
    // the question meant for programs.
    if (!fi.isFile()) return false;
    // The permission finds programs of any name; the suffix finds those without it, and in any
    // case of letters: SETUP.EXE gives "exe".
    return fi.isExecutable() || kinds.contains(fi.suffix().toLower());
}

OpenTarget file_target(const QString& path) {
    OpenTarget t;
    const QFileInfo fi(path);
    // The empty url left here tells open_selected() that there is nothing to open.
    if (!fi.exists()) return t;
    t.url = QUrl::fromLocalFile(fi.absoluteFilePath());
    t.program = runs_a_program(fi);
    return t;
}

}  // namespace

void set_program_starter(ProgramStarter s) { starter() = std::move(s); }

bool start_program(const QString& program, const QStringList& args) {
    if (starter()) return starter()(program, args);
    return QProcess::startDetached(program, args);
}

void set_url_opener(UrlOpener o) { opener() = std::move(o); }

bool open_url(const QUrl& url) {
    if (opener()) return opener()(url);
    return QDesktopServices::openUrl(url);
}

bool open_in_text_editor(const QString& file) {
    // The setting may hold arguments: "edit -n" gives the program edit and the list -n, file. The
    // file is added after the split, so blanks in its name do not divide it.
    QStringList words = QProcess::splitCommand(core::program_settings().editor.trimmed());
    if (words.isEmpty()) words << QStringLiteral("xdg-open");
    const QString program = words.takeFirst();
    return start_program(program, words << file);
}

OpenTarget open_target(const QString& text, const QString& folder) {
    const QString s = text.trimmed();
    if (s.isEmpty()) return {};
    // A drive or UNC path is a file, whatever its colon suggests.
    static const QRegularExpression windows_path(QStringLiteral("^([A-Za-z]:[\\\\/]|\\\\\\\\)"));
    static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*):"));
    // For C:\acts\1.txt the scheme pattern would match too, with "C" as the scheme, and the path
    // would be refused as an unknown one.
    if (!windows_path.match(s).hasMatch()) {
        const auto m = scheme.match(s);
        if (m.hasMatch()) {
            const QString sc = m.captured(1).toLower();
            const QUrl url(s);
            // A file address goes through file_target() like a typed path, so it gets the same
            // tests for existence and for programs.
            if (sc == u"file") return url.isValid() ? file_target(url.toLocalFile()) : OpenTarget{};
            if (sc == u"http" || sc == u"https" || sc == u"ftp" || sc == u"mailto")
                return url.isValid() ? OpenTarget{url, false} : OpenTarget{};
            return {};  // other schemes may start any program the desktop ties to them
        }
        // Without a scheme QUrl would take such a text for a relative path, hence the prefix.
        if (s.startsWith(QStringLiteral("www."), Qt::CaseInsensitive)) {
            const QUrl url(QStringLiteral("http://") + s);
            return url.isValid() ? OpenTarget{url, false} : OpenTarget{};
        }
    }
    QString path;
    try {
        // With the folder /work/, acts/1.txt becomes /work/acts/1.txt. Absolute and drive paths go
        // to resolve_path() as they are, and so does a relative one when no folder is known.
        const bool relative = !windows_path.match(s).hasMatch() && !QDir::isAbsolutePath(s);
        path = core::resolve_path(relative && !folder.isEmpty() ? QDir(folder).filePath(s) : s);
    } catch (const core::Error&) {
        return {};  // a drive the drive map does not know
    }
    return file_target(path);
}

void open_selected(ToolHost& h) {
    const QString text = h.box->selected_text();
    const OpenTarget t = open_target(text, tools::folder_member(h.window, QStringLiteral("tmpworkdir")));
    // An empty url covers a blank selection, a refused scheme, an unknown drive and a file that
    // does not exist; the command then ends without a message.
    if (t.url.isEmpty()) return;
    // A program runs only when the auditor says so; "Нет" is the default.
    if (t.program && ui::prompts().box(QStringLiteral("Файл %1 запускает программу. Открыть его?")
                                           .arg(QDir::toNativeSeparators(t.url.toLocalFile())),
                                       QStringLiteral("Открыть файл"), ui::Icon::Exclamation, ui::Buttons::YesNo,
                                       2) != ui::Answer::Yes)
        return;
    open_url(t.url);
}

}  // namespace editor
