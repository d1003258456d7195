#pragma once
// The program's temporary folders. Each running program has one of its own
// (core::temp_folder, paths.h), made inside the user's temporary root
// "<system temp folder>/auditdesk-<uid>/" and named "<pid>-XXXXXX". The root
// is used only when it is a real folder (not a link) owned by the user with
// no rights for anyone else; otherwise the program's folder is made directly
// in the system temporary folder, and nothing is ever cleaned there.
//
// A program holds a shared lock on its folder for as long as it runs, which
// the system drops when the program ends in any way (a kill too). A folder
// is stale when nobody holds its lock and its process no longer runs.

#include <QString>

namespace core {

// The root, ending with "/"; "" when it cannot be used safely.
QString temp_root();

// Removes the stale folders in the root: those of programs that were killed
// or crashed. Never follows a link, never leaves the root's file system,
// never touches a folder of a running program. Answers how many it removed.
int remove_stale_temp_folders();

}  // namespace core
