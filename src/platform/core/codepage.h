#pragma once
// Windows-1251 at every file, table, clipboard and server boundary.

#include <QByteArray>
#include <QByteArrayView>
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

// True when the bytes (the start of a file) read as UTF-8 text rather than
// Windows-1251: a UTF-8 byte-order mark, or valid UTF-8 throughout that holds
// Cyrillic letters. A sequence cut by the end of the bytes does not count
// against them. Windows-1251 Russian text is practically never valid UTF-8.
bool looks_like_utf8(QByteArrayView bytes);

}  // namespace core
