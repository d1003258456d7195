#pragma once
// The fixed texts of the IFRS windows (reference texts, model statements,
// templates): one resource file a text under src/ifrs/texts, UTF-8, lines
// ended by LF in the file. Callers get the text as the windows hand it on:
// lines joined by CR LF, no line end after the last line.

#include <QString>
#include <QStringList>

namespace ifrs {

// The lines of text `name` (the file name without ".txt"); empty when there
// is no such text.
QStringList text_lines(const QString& name);

// The lines of text `name` joined by CR LF.
QString text_resource(const QString& name);

// Whether the program carries text `name`.
bool has_text(const QString& name);

}  // namespace ifrs
