#pragma once
// What the loaders of text files share: a line without its outer blanks, and
// the two wait-message texts of a load (the scan of the file's structure and
// the read of its lines).

#include <QByteArrayView>
#include <QString>

namespace core {

// The line without its leading and trailing blanks (only the blank itself).
QByteArrayView trim_blanks(QByteArrayView line);

// "первый этап (анализ структуры записей)", then the share of the file's
// bytes scanned so far, with two decimals.
QString text_scan_progress(qint64 done, qint64 total);

// "Обработано записей", the bytes read and the file size in ten characters
// each, the share as a whole percentage and the bytes left.
QString text_read_progress(qint64 done, qint64 total);

}  // namespace core
