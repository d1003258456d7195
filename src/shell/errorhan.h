#pragma once
// The reporting error handler: logs each error to ERROR.HST in the program
// folder, shows it and asks whether to go on. "No" abandons the running
// action (core::Abandon) and the event loop takes over with every window open.

#include "core/error.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace shell {

// The program folder: path_prog when it is set, else the default folder. Ends with "/".
QString program_folder();
// tmpsubst, the default folder and the search path back to the program folder.
void reset_to_program_folder();

// The error text, every line ended by CR. Passwords are masked.
QString error_text(const core::Error& e);
// One ERROR.HST entry in Windows-1251: CR, the date line, CR, the text, CR LF.
QByteArray error_log_entry(const QString& text, const QDateTime& at);

void ErrorHan(const core::Error& e);

// ErrorHan becomes the reporter; the plain error box the default one.
void install_error_handler();

}  // namespace shell
