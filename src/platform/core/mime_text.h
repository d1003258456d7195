#pragma once
// Text forms of mail and web archives.

#include <QByteArray>

namespace core {

// Base64 in lines of 76 characters, each ended by CR LF, as MIME bodies carry it.
inline QByteArray base64_lines(const QByteArray& bytes) {
    const QByteArray b = bytes.toBase64();
    QByteArray out;
    out.reserve(b.size() + b.size() / 76 * 2 + 2);
    for (qsizetype i = 0; i < b.size(); i += 76) out += b.mid(i, 76) + "\r\n";
    return out;
}

}  // namespace core
