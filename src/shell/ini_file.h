#pragma once
// Settings files in the Windows profile syntax: "[section]" and "key=value"
// lines in Windows-1251 with CR LF; sections and keys compared without regard
// to letter case.

#include <QString>

namespace shell {

// The file when none is named: auditdesk.ini in the default folder.
QString default_ini_file();

void SaveToINIFile(const QString& key, const QString& section, const QString& value, const QString& file = {});
// At most 100 characters, cut at the first NUL, blanks removed; "" when missing.
QString ReadFromINIFile(const QString& key, const QString& section, const QString& file = {});

}  // namespace shell
