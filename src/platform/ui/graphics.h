#pragma once
// The program's pictures by the logical names the design uses ("upload.ico",
// "online.ico"): our own artwork in the program's resources, names matched
// regardless of letter case.

#include <QIcon>
#include <QString>

namespace ui {

// An empty icon when there is none; save, close and refresh fall back to the
// style's pictures.
QIcon graphic(const QString& name);
QString graphic_path(const QString& name);  // the resource path or ""

}  // namespace ui
