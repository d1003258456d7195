#pragma once
// WinApiSupport: numbers packed into byte strings and back, in the machine's
// byte order (little-endian), as calls of system functions pass them. The
// conversions that read raw memory addresses have no place here.

#include <QByteArray>

namespace reports {

struct WinApiSupport {
    // The number as a 4-byte signed 32-bit integer (truncated toward zero).
    static QByteArray Num2Long(double number);
    // The 32-bit signed integer held by the first 4 bytes (0 when shorter).
    static qint32 Long2Num(const QByteArray& bytes);
    // The unsigned 16-bit number held by the first 2 bytes (0 when shorter).
    static quint16 Short2Num(const QByteArray& bytes);
};

}  // namespace reports
