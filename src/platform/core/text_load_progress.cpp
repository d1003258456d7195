/*
 * Trims the blanks around raw line bytes and builds the two progress messages of a text load from
 * byte counts.
 */
#include "core/text_load_progress.h"

#include "core/conv.h"

#include <cmath>

namespace core {

QByteArrayView trim_blanks(QByteArrayView line) {
    // A line of blanks alone moves b up to e, so the slice is empty; tabs stay.
    qsizetype b = 0, e = line.size();
    while (b < e && line[b] == ' ') ++b;
    while (e > b && line[e - 1] == ' ') --e;
    return line.sliced(b, e - b);
}

QString text_scan_progress(qint64 done, qint64 total) {
    // An empty file shows 0.00% instead of dividing by zero; 1 byte of 3 shows 33.33%.
    const double pct = total > 0 ? round_half_away(double(done) / double(total) * 100.0, 2) : 0.0;
    return QStringLiteral("первый этап (анализ структуры записей)") + u'\r' + QStringLiteral("обработано байт ") +
           QString::number(pct, 'f', 2) + u'%';
}

QString text_read_progress(qint64 done, qint64 total) {
    const double pct = total > 0 ? std::round(double(done) / double(total) * 100.0) : 0.0;
    return QStringLiteral("Обработано записей") + u'\r' + QStringLiteral("начало файла") + str(double(done), 10) +
           QStringLiteral(" конец файла ") + str(double(total), 10) + u'\r' + QString::number(qint64(pct)) + u'%' +
           u'\r' + QString::number(total - done);
}

}  // namespace core
