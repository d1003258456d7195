#include "ui/graphics.h"

#include <QApplication>
#include <QDir>
#include <QStyle>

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
    if (!p.isEmpty()) return QIcon(p);
    // Buttons that carry no caption of their own must not stay blank: the
    // style's picture stands in for these when the program has none.
    static const struct {
        const char* base;
        QStyle::StandardPixmap pixmap;
    } stand_ins[] = {
        {"save", QStyle::SP_DialogSaveButton},
        {"close", QStyle::SP_DialogCloseButton},
        {"refresh", QStyle::SP_BrowserReload},
        {"help", QStyle::SP_DialogHelpButton},
    };
    const QString base = name.section(u'/', -1).section(u'\\', -1).section(u'.', 0, 0);
    for (const auto& s : stand_ins) {
        if (base.compare(QLatin1String(s.base), Qt::CaseInsensitive) == 0 && qApp)
            return QApplication::style()->standardIcon(s.pixmap);
    }
    return QIcon();
}

}  // namespace ui
