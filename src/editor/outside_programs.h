#pragma once
// Starting outside programs and opening files and web addresses: always with
// an argument vector or through the desktop opener, never through a shell.
// Tests replace the starter and the opener to see what would be started.

#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

namespace editor {

// Starts the program detached; false when it could not be started.
using ProgramStarter = std::function<bool(const QString& program, const QStringList& args)>;
void set_program_starter(ProgramStarter s);  // {} brings the real one back
bool start_program(const QString& program, const QStringList& args);

// Hands the address to the desktop opener; false when it refused.
using UrlOpener = std::function<bool(const QUrl& url)>;
void set_url_opener(UrlOpener o);  // {} brings the real one back
bool open_url(const QUrl& url);

// The outside text editor of the program settings (its program and
// arguments, default xdg-open) started with the file as its last argument.
bool open_in_text_editor(const QString& file);

// What a selected text names: a web address, or a file (Windows forms go
// through the drive map; a relative name is taken in `folder`).
struct OpenTarget {
    QUrl url;  // empty when the text names nothing that can be opened
    bool program = false;  // an executable or .desktop file: asked before it opens
};
OpenTarget open_target(const QString& text, const QString& folder);

}  // namespace editor
