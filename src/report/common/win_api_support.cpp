/*
 * Packs numbers into little-endian byte strings and reads them back, saturating numbers that are
 * out of range and giving 0 for strings that are too short.
 */
#include "report/common/win_api_support.h"

#include <QtEndian>
#include <cmath>
#include <limits>

namespace reports {

QByteArray WinApiSupport::Num2Long(double number) {
    const double t = std::trunc(number);
    qint32 v = 0;
    // The limits are tested before the cast because converting an out-of-range double to qint32 is
    // undefined: 3e9 becomes 2147483647, while NaN fails all three tests and leaves 0.
    if (t >= std::numeric_limits<qint32>::max())
        v = std::numeric_limits<qint32>::max();
    else if (t <= std::numeric_limits<qint32>::min())
        v = std::numeric_limits<qint32>::min();
    else if (!std::isnan(t))
        v = qint32(t);
    QByteArray b(4, '\0');
    qToLittleEndian<qint32>(v, b.data());
    return b;
}

qint32 WinApiSupport::Long2Num(const QByteArray& bytes) {
    return bytes.size() < 4 ? 0 : qFromLittleEndian<qint32>(bytes.constData());
}

quint16 WinApiSupport::Short2Num(const QByteArray& bytes) {
    return bytes.size() < 2 ? 0 : qFromLittleEndian<quint16>(bytes.constData());
}

}  // namespace reports
