#include "ui/graphics.h"

#include <QDir>

namespace ui {

QString graphic_path(const QString& name) {
    QString base = name;
    base.replace(u'\\', u'/');
    base = base.section(u'/', -1);
    QDir dir(QStringLiteral(":/graphics"));
    for (const QString& e : dir.entryList(QDir::Files)) {
        if (e.compare(base, Qt::CaseInsensitive) == 0) return dir.filePath(e);
    }
    return {};
}

QIcon graphic(const QString& name) {
    QString p = graphic_path(name);
    return p.isEmpty() ? QIcon() : QIcon(p);
}

}  // namespace ui
