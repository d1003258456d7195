#pragma once
// This program's own version, set once in the build (the project's version).

#include <QString>

namespace core {

// "1.0.0"
QString program_version();
// The program's name and version, as error boxes show it: "auditdesk 1.0.0".
QString program_name_and_version();

}  // namespace core
