/*
 * Copies a text stretch by stretch with stars in place of each password, and tells whether one
 * occurs.
 */
#include "core/secrets.h"

namespace core {

QString mask_passwords(const QString& text) {
    static const QString key = QStringLiteral("pwd=");
    QString out;
    qsizetype from = 0;
    for (;;) {
        qsizetype at = text.indexOf(key, from, Qt::CaseInsensitive);
        if (at < 0) break;
        qsizetype value = at + key.size();
        qsizetype end = text.indexOf(u';', value);
        out += QStringView(text).mid(from, value - from);
        out += QStringLiteral("***");
        if (end < 0) return out;
        // The ";" itself is copied with the next stretch: "PWD=ab;x" gives "PWD=***;x".
        from = end;
    }
    out += QStringView(text).mid(from);
    return out;
}

bool holds_password(const QString& text) { return text.contains(QStringLiteral("pwd="), Qt::CaseInsensitive); }

}  // namespace core
