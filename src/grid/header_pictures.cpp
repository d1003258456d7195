/*
 * Draws sort arrows and a filter funnel as small icons and keeps each icon after its first
 * request. header_picture lowercases the name, admits only the known ones and consults its cache;
 * on a miss, draw chooses the shapes from the beginning and the end of the name, so a combined
 * name gets both.
 */
#include "grid/header_pictures.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace grid {

namespace {

constexpr int side = 12;

void arrow(QPainter& p, bool up, const QColor& c) {
    QPainterPath path;
    if (up) {
        path.moveTo(side / 2.0, 1);
        path.lineTo(side - 1, side - 2);
        path.lineTo(1, side - 2);
    } else {
        path.moveTo(1, 2);
        path.lineTo(side - 1, 2);
        path.lineTo(side / 2.0, side - 1);
    }
    path.closeSubpath();
    p.fillPath(path, c);
}

// The stem is a quarter of the width, 2.5 for a rectangle 10 wide, and its left side stops a sixth
// of the height early, which slants the tip.
void funnel(QPainter& p, const QRectF& r, const QColor& c) {
    QPainterPath path;
    path.moveTo(r.left(), r.top());
    path.lineTo(r.right(), r.top());
    path.lineTo(r.center().x() + r.width() / 8, r.center().y());
    path.lineTo(r.center().x() + r.width() / 8, r.bottom());
    path.lineTo(r.center().x() - r.width() / 8, r.bottom() - r.height() / 6);
    path.lineTo(r.center().x() - r.width() / 8, r.center().y());
    path.closeSubpath();
    p.fillPath(path, c);
}

QIcon draw(const QString& key) {
    QPixmap pm(side, side);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor blue(0, 0, 255), dark(60, 60, 60);
    const bool filtered = key.endsWith(QLatin1String("filtr.bmp"));
    if (key.startsWith(QLatin1String("graphics\\sortup")))
        arrow(p, true, blue);
    else if (key.startsWith(QLatin1String("graphics\\sortdown")))
        arrow(p, false, blue);
    if (filtered) {
        // Alone, the funnel takes 10 by 10 from point 1,1; with an arrow it shrinks to 6 by 6 from
        // point 6,5 and is painted over it.
        const bool alone = key == pic_filtr;
        funnel(p, alone ? QRectF(1, 1, side - 2, side - 2) : QRectF(side / 2.0, side / 2.0 - 1, side / 2.0, side / 2.0),
               dark);
    }
    // Painting ends before the icon takes the pixmap, which must not be copied while a painter is
    // active on it.
    p.end();
    return QIcon(pm);
}

}  // namespace

QIcon header_picture(const QString& name) {
    static QHash<QString, QIcon> made;
    const QString key = name.toLower();
    // Checked before the cache, so unknown names add no entries.
    if (key != pic_sortup && key != pic_sortdown && key != pic_sortupfiltr && key != pic_sortdownfiltr &&
        key != pic_filtr)
        return {};
    auto it = made.find(key);
    if (it == made.end()) it = made.insert(key, draw(key));
    return *it;
}

}  // namespace grid
