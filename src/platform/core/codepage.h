#pragma once
// Windows-1251 at every file, table, clipboard and server boundary.

#include <QByteArray>
#include <QString>
#include <QStringView>

namespace core {

// Bytes in Windows-1251 to text. Every byte has a character.
QString from_cp1251(const char* data, qsizetype size);
inline QString from_cp1251(const QByteArray& b) { return from_cp1251(b.constData(), b.size()); }
QChar cp1251_char(unsigned char byte);

// Text to Windows-1251. A character outside the code page becomes '?';
// with ok given, *ok turns false when that happened (the strict mode).
QByteArray to_cp1251(QStringView s, bool* ok = nullptr);
// The byte of one character, or -1 when the code page has none.
int cp1251_byte(QChar c);

// Letter case over ASCII and every Cyrillic letter of the code page.
QChar upper_char(QChar c);
QChar lower_char(QChar c);
QString upper(QStringView s);
QString lower(QStringView s);
bool is_letter_cp(QChar c);  // Latin or a letter of the code page

}  // namespace core
