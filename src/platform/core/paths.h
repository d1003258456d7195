#pragma once
// Folders and paths.
//
// Folders travel between windows as text in two forms: the plain form is a
// path that ends with a separator ("C:\Audit\Work\" or "/home/a/work/"), the
// quoted form is the plain form between double quotes. Quoted texts are never
// evaluated: the quotes are stripped.
//
// Every file operation turns such a text into a Linux path through one
// mapping: "\" and "/" both separate, a drive "X:" or a UNC "\\server\share"
// prefix goes through the drive map of the program settings (a prefix without
// an entry is error 202), relative names resolve against the default folder
// (the process never changes its working directory), and each component is
// found regardless of letter case when the exact name does not exist.

#include "core/error.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace core {

// ---- folder forms
QString quote_folder(const QString& folder);  // "\"" + plain form + "\"", quotes not doubled
QString unquote_folder(const QString& text);  // trimmed, outer double quotes taken off
bool is_quoted_folder(const QString& text);

// ---- text functions (no disk access; "\" and "/" both count as separators)
QString just_path(const QString& path);  // folder part without its closing separator
QString just_fname(const QString& path);  // file name with extension
QString just_stem(const QString& path);  // file name without extension
QString just_ext(const QString& path);  // extension without the point
QString force_ext(const QString& path, const QString& ext);  // ext with or without point; "" removes
QString add_bs(const QString& path);  // closing separator added when missing ("" stays "")
bool has_ext(const QString& path, const QString& ext);  // letter case ignored
// The same file after mapping, letter case ignored; a name without extension
// takes default_ext (".dbf" for tables) before the comparison.
bool same_file(const QString& a, const QString& b, const QString& default_ext = {});

// ---- drive map
struct DriveMapping {
    QString prefix;  // "X:", "\\server\share" or a longer Windows folder
    QString target;  // Linux folder
};
void set_drive_map(std::vector<DriveMapping> map);
const std::vector<DriveMapping>& drive_map();

// ---- mapping to Linux paths
// Separators, drive map, default folder, "." and ".."; no disk access.
// A closing separator is kept. Throws Error(202) for an unmapped drive.
QString to_linux_path(const QString& text);
// to_linux_path, then each component found regardless of case when the exact
// name does not exist. Components that exist in no case stay as given.
QString resolve_path(const QString& text);
// Either folder form to the resolved Linux folder, ending with "/".
// An empty text is the default folder.
QString folder_path(const QString& text);

// ---- default folder and search path
QString default_folder();  // Linux path ending with "/"
void set_default_folder(const QString& folder);  // either form; Error(202) when it does not exist
QStringList search_path();  // folder texts as given
void set_search_path(const QStringList& folders);
void add_search_path(const QString& folder);  // after the earlier entries
// A name found in the default folder (or, for a bare name, along the search
// path). Returns the resolved path, or "" when there is none.
QString find_file(const QString& name);

// ---- files and folders (names through resolve_path)
bool file_exists(const QString& name);
bool folder_exists(const QString& name);
// Returns false when there was no such file; Error(1705) when it cannot go.
bool delete_file(const QString& name);
// The table file and its memo file (.dbf and .fpt, any case). True when the table existed.
bool erase_table(const QString& name);
// Creates the folder and missing parents. An existing folder is Error(1961).
void make_folder(const QString& name);
// Copies, replacing the target. Error(1) when the source is missing.
void copy_file(const QString& from, const QString& to);
// Moves a file to the desktop's trash; where there is none, deletes it (noted
// on stderr). False when there was no such file.
bool delete_to_trash(const QString& name);

// The process's private temporary folder (mode 0700), created on first use
// and removed when the process ends. Ends with "/". (temp_folders.h)
QString temp_folder();

}  // namespace core
