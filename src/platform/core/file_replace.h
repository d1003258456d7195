#pragma once
// Files that appear whole or not at all. The bytes go to a temporary file in
// the same folder, so that a rename moves it into place, and only a file
// whose every byte was written and synced gets the real name. A write that
// fails (a full disk, a quota, an I/O error) leaves the old file, or no file,
// and no temporary file behind.

#include <QByteArray>
#include <QString>

namespace core {

// Replaces the file with bytes. owner_only: readable by its owner alone
// (0600) from the first byte on. Error(access_denied) naming the file and
// the cause.
void replace_file(const QString& name, const QByteArray& bytes, bool owner_only = false);

// A temporary name beside path, in its folder: "." + file name + "." +
// unique name + ".new" + suffix (suffix as ".dbf", or empty).
QString temporary_sibling(const QString& path, const QString& suffix = {});
// True for a file name temporary_sibling makes (a crash may leave one).
bool is_temporary_sibling(const QString& file_name);

// Renames from to to only when to does not exist yet: false, with from left
// as it is, when it does. Error for any other failure.
bool rename_new(const QString& from, const QString& to);
// Renames from over to. Error on failure.
void rename_over(const QString& from, const QString& to);

}  // namespace core
