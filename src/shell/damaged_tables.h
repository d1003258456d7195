#pragma once
// Tables that opened only in part (DbfFile::damaged()): the line that names
// the file and its damage, and the one message the user gets when such a
// table opens.

#include <QString>

namespace tables {
class DbfFile;
}

namespace shell {

// "<file> повреждена: <damage>", the file in the system's own form.
QString damage_line(const tables::DbfFile& f);
// The message for one table that opened read-only because it is damaged.
void tell_damaged(const tables::DbfFile& f);
// tell_damaged becomes the engine's notice for every table that opens damaged.
void install_damage_notice();

}  // namespace shell
