#pragma once
// The start program: prepares the frame, runs the suite's start-up, opens the
// import window and runs the program's one event loop.

#include <QString>

namespace ui {
class Frame;
}

namespace shell {

struct StartOptions {
    QString workdir;  // "" : the suite's default working folder
};

// The program-wide installations: error handler, Esc watcher, fonts, the
// shell's windows and program functions. Done once; panestart calls it.
void install_shell();
// The shell's own windows (the data-session window, the message boxes).
void register_shell_forms();

// The program's own settings file (docs/settings.md) read and put in force:
// the drive map, the outside text editor, the help page. A damaged file is
// named in a message and the defaults hold. False when it was damaged.
bool read_program_settings();

// The settings file read, then steps 1 to 9. False when the start-up found no settings to open with.
bool panestart_prepare(ui::Frame* frame, const StartOptions& options = {});
// panestart_prepare, then the event loop. Returns the program's exit code.
int panestart(ui::Frame* frame, const StartOptions& options = {});

// Ends the event loop and so the program (the import window's Destroy).
void end_program();

// F8: the data-session window with the open tables of every session.
void show_data_session();

}  // namespace shell
