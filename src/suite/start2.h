#pragma once
// The suite's start-up program: sets NameApp, MMmovable, taskbar and a12,
// and makes current the folder that holds the settings file MMConst. On a
// first start it creates that folder (the working folder), the program folder
// inside it and a settings file whose values point at them.

#include <QString>

namespace suite {

class Taskbar;

struct Start2Options {
    QString workdir;  // "" : the default working folder under the user's data folder
};

// $XDG_DATA_HOME/auditdesk/ (ends with "/").
QString default_workdir();
// The program folder inside a working folder (ends with "/").
QString program_folder_of(const QString& workdir);

// Creates the working folder, the program folder with its subfolders and
// MMConst when they are missing. Returns the working folder (ending with "/").
QString prepare_workdir(const QString& workdir);

// False when no usable settings file was found and the user declined the
// folders offered instead: the program then ends.
bool start2(const Start2Options& options = {});

// The task bar object start2 published; without one, the object the public
// variable taskbar holds (null when neither).
Taskbar* taskbar();

}  // namespace suite
