#pragma once
// The header pictures of the smart grid by the names the design gives them
// ("graphics\sortup.bmp", "graphics\filtr.bmp", ...): our own small
// drawings, made once. Unknown names give an empty icon.

#include <QIcon>
#include <QString>

namespace grid {

inline const QString pic_sortup = QStringLiteral("graphics\\sortup.bmp");
inline const QString pic_sortdown = QStringLiteral("graphics\\sortdown.bmp");
inline const QString pic_sortupfiltr = QStringLiteral("graphics\\sortupfiltr.bmp");
inline const QString pic_sortdownfiltr = QStringLiteral("graphics\\sortdownfiltr.bmp");
inline const QString pic_filtr = QStringLiteral("graphics\\filtr.bmp");

QIcon header_picture(const QString& name);

}  // namespace grid
