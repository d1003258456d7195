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

// A temporary name beside path, in its folder, that this process writes
// before the file (or folder) is whole: "." + file name + ".pid<process>-
// <machine>." + unique name + ".new" + suffix (suffix as ".dbf", or empty).
// The process and the machine (its host and process name space) in the name
// let a later write tell what a killed writer left from what is still being
// written.
QString temporary_sibling(const QString& path, const QString& suffix = {});
// The same for another process of this machine (tests name a dead one).
QString temporary_sibling_of(qint64 pid, const QString& path, const QString& suffix = {});
// True for a file name temporary_sibling makes (a crash may leave one).
bool is_temporary_sibling(const QString& file_name);
// Removes the temporary siblings of path, files or folders, that a writer
// left when it died: only those of a process of this machine that no longer
// runs (another instance may be writing the rest). How many went.
int remove_stale_siblings(const QString& path);
// Removes a file, a link or a whole folder (never what a link points at);
// true when nothing is left under path.
bool remove_file_or_folder(const QString& path);

// Renames from to to only when to does not exist yet: false, with from left
// as it is, when it does. Error for any other failure.
bool rename_new(const QString& from, const QString& to);
// Renames from over to. Error on failure.
void rename_over(const QString& from, const QString& to);

}  // namespace core
