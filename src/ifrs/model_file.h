#pragma once
// A model file: a fixed text written into the working folder under a fresh
// unique name with ".txt", for the tab-text import to read.

#include <QString>

namespace ifrs {

// Writes `text` followed by CR LF, in Windows-1251, into a new file of
// `folder` (either folder form) and answers its full name. The file is
// created only when no file of that name exists; on a collision another
// name is drawn, so no file is ever overwritten. core::Error when it
// cannot be written.
QString write_model_file(const QString& folder, const QString& text);

}  // namespace ifrs
