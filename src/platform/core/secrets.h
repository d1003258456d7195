#pragma once
// Passwords never reach a log, a message or a file the program writes.

#include <QString>

namespace core {

// Every "pwd=...;" (letter case ignored; up to the next ";" or the end)
// with its value replaced by "***".
QString mask_passwords(const QString& text);
bool holds_password(const QString& text);  // "pwd=" occurs

}  // namespace core
