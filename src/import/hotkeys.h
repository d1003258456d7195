#pragma once
// The hot keys that the import window binds for the whole run besides the
// shell's own programs: F1 help and the F9 window and work-area notice.

#include <QString>
#include <functional>

namespace textimport {

// F1: opens the help address of the program settings (or the program's own
// help page) without waiting.
void conthelp();
// How an address is opened; tests replace it. Answers whether it opened.
using UrlOpener = std::function<bool(const QString& address)>;
void set_url_opener(UrlOpener opener);

// F9: "Окно: ", the frontmost window's name, "   Область: ", the selected
// work area in three characters, a blank and the current table's file.
QString f9_text();

}  // namespace textimport
