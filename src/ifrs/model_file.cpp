/*
 * Draws unique names until an exclusive create succeeds, then writes the encoded text.
 */
#include "ifrs/model_file.h"

#include "core/codepage.h"
#include "core/error.h"
#include "core/paths.h"
#include "core/unique_name.h"

#include <QFile>

namespace ifrs {

QString write_model_file(const QString& folder, const QString& text) {
    const QByteArray bytes = core::to_cp1251(text + QStringLiteral("\r\n"));
    const QString dir = core::folder_path(folder);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString path = dir + core::unique_name() + QStringLiteral(".txt");
        QFile f(path);
        // NewOnly checks and creates in one step. If the file exists, the name was taken and
        // another is drawn; otherwise a new name would not help.
        if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (f.exists()) continue;
            throw core::Error(102, QStringLiteral("Не удается создать файл %1: %2").arg(path, f.errorString()));
        }
        // The flush brings out errors of buffered data before the path is handed back.
        if (f.write(bytes) != bytes.size() || !f.flush())
            throw core::Error(1105, QStringLiteral("Ошибка записи в файл %1: %2").arg(path, f.errorString()));
        return path;
    }
    throw core::Error(102, QStringLiteral("Не удается создать файл в папке %1").arg(dir));
}

}  // namespace ifrs
