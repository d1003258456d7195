#include "report/rendered_page.h"

#include <QFont>
#include <QPainter>
#include <QPen>

namespace report {

namespace {

QFont object_font(const RenderedObject& o, double scale) {
    QFont f(o.font_face);
    // Point size to device pixels: page units are 1/960 inch, 72 points an inch.
    f.setPixelSize(qMax(1, qRound(o.font_size * page_units_per_inch / 72.0 * scale)));
    f.setBold(o.font_style & font_bold);
    f.setItalic(o.font_style & font_italic);
    f.setUnderline(o.font_style & font_underline);
    f.setStrikeOut(o.font_style & font_strikeout);
    if (o.font_style & font_condensed) f.setStretch(QFont::Condensed);
    if (o.font_style & font_extended) f.setStretch(QFont::Expanded);
    return f;
}

}  // namespace

void paint_page(const RenderedPage& page, QPainter& painter, const QRectF& target) {
    if (page.width <= 0 || page.height <= 0) return;
    const double sx = target.width() / page.width;
    const double sy = target.height() / page.height;
    auto rect = [&](const RenderedObject& o) {
        return QRectF(target.left() + o.left * sx, target.top() + o.top * sy, o.width * sx, o.height * sy);
    };
    painter.save();
    painter.fillRect(target, Qt::white);
    for (const RenderedObject& o : page.objects) {
        const QRectF r = rect(o);
        const QColor pen = o.pen.isValid() ? o.pen : QColor(Qt::black);
        switch (o.kind) {
        case ObjectKind::line: {
            painter.setPen(QPen(pen, qMax(1.0, o.pen_size * sx)));
            if (o.horizontal)
                painter.drawLine(QPointF(r.left(), r.top()), QPointF(r.right(), r.top()));
            else
                painter.drawLine(QPointF(r.left(), r.top()), QPointF(r.left(), r.bottom()));
            break;
        }
        case ObjectKind::box:
            if (o.fill.isValid()) painter.fillRect(r, o.fill);
            painter.setPen(QPen(pen, qMax(1.0, o.pen_size * sx)));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(r);
            break;
        case ObjectKind::image:
            if (!o.image.isNull()) painter.drawImage(r, o.image);
            break;
        case ObjectKind::text: {
            if (o.fill.isValid()) painter.fillRect(r, o.fill);
            painter.setPen(pen);
            painter.setFont(object_font(o, sy));
            int flags = Qt::TextWordWrap | Qt::AlignTop;
            flags |= o.align == Align::right ? Qt::AlignRight : o.align == Align::centre ? Qt::AlignHCenter : Qt::AlignLeft;
            painter.drawText(r, flags, o.contents);
            break;
        }
        }
    }
    painter.restore();
}

QImage page_image(const RenderedPage& page, int width_px) {
    if (page.width <= 0 || page.height <= 0 || width_px <= 0) return {};
    const int h = qMax(1, qRound(width_px * page.height / page.width));
    QImage img(width_px, h, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    paint_page(page, p, QRectF(0, 0, width_px, h));
    return img;
}

}  // namespace report
