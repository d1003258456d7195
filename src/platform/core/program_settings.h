#pragma once
// The program's own settings, in one file in the user's config folder
// ($XDG_CONFIG_HOME/auditdesk/settings.conf, see docs/settings.md):
//
//   # comments start with '#' or ';'
//   [drives]
//   C: = /home/auditor/c
//   \\server\share = /mnt/share
//   [programs]
//   editor = xdg-open
//   help = /usr/share/doc/auditdesk/index.html
//
// The file is Windows-1251, like every text file of the program. Unknown keys are passed over;
// a line that is neither a section, a "key = value" nor a comment is an error
// naming the file and the line.

#include "core/paths.h"

#include <QString>
#include <vector>

namespace core {

struct ProgramSettings {
    std::vector<DriveMapping> drives;  // Windows prefixes to Linux folders
    QString editor = QStringLiteral("xdg-open");  // the outside text editor, given the file
    QString help_address;  // the page F1 opens; "" for help/index.html if present
};

QString program_settings_path();
// The settings of the file; a missing file gives the defaults.
ProgramSettings load_program_settings(const QString& path = {});
void save_program_settings(const ProgramSettings& settings, const QString& path = {});

// Makes them the settings in force (and the drive map of core::to_linux_path).
void install_program_settings(const ProgramSettings& settings);
const ProgramSettings& program_settings();

}  // namespace core
