#include "report/rendered_page.h"

#include <QFont>
#include <QPainter>
#include <QPen>
#include <algorithm>
#include <cmath>

#include "report/text_measure.h"

namespace report {

QSizeF picture_size(const QImage& image) {
    if (image.isNull()) return {};
    auto dpi = [](int dots_per_metre) { return dots_per_metre > 0 ? dots_per_metre * 0.0254 : 96.0; };
    return {image.width() * page_units_per_inch / dpi(image.dotsPerMeterX()),
            image.height() * page_units_per_inch / dpi(image.dotsPerMeterY())};
}

PlacedPicture placed_picture(const RenderedObject& o) {
    PlacedPicture out;
    if (o.kind != ObjectKind::image || o.image.isNull() || o.width <= 0 || o.height <= 0) return out;
    const QRectF frame(o.left, o.top, o.width, o.height);
    const QSizeF own = picture_size(o.image);
    switch (o.stretch) {
        case PictureStretch::fill:
            out.image = o.image;
            out.rect = frame;
            break;
        case PictureStretch::keep_shape: {
            const double k = std::min(o.width / own.width(), o.height / own.height());
            out.image = o.image;
            out.rect = QRectF(frame.topLeft(), own * k);
            break;
        }
        case PictureStretch::clip: {
            // The part of the image inside the frame, in image pixels.
            const double px_per_unit = o.image.width() / own.width();
            const int w = std::min(o.image.width(), int(std::lround(o.width * px_per_unit)));
            const int h = std::min(o.image.height(), int(std::lround(o.height * o.image.height() / own.height())));
            if (w <= 0 || h <= 0) return out;
            out.image = w == o.image.width() && h == o.image.height() ? o.image : o.image.copy(0, 0, w, h);
            out.rect =
                QRectF(frame.topLeft(), QSizeF(own.width() * w / o.image.width(), own.height() * h / o.image.height()));
            break;
        }
    }
    return out;
}

void paint_page(const RenderedPage& page, QPainter& painter, const QRectF& target) {
    if (page.width <= 0 || page.height <= 0) return;
    const double sx = target.width() / page.width;
    const double sy = target.height() / page.height;
    auto rect = [&](const RenderedObject& o) {
        return QRectF(target.left() + o.left * sx, target.top() + o.top * sy, o.width * sx, o.height * sy);
    };
    painter.save();
    painter.fillRect(target, Qt::white);
    // Fonts at the device's own size: page units scaled to device pixels.
    const double units_per_inch = page_units_per_inch * sy;
    for (const RenderedObject& o : page.objects) {
        const QRectF r = rect(o);
        if (o.suppressed) {
            if (o.draw) {
                painter.save();
                o.draw(painter, r, sy);
                painter.restore();
            }
            continue;
        }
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
            case ObjectKind::image: {
                const PlacedPicture pic = placed_picture(o);
                if (pic.image.isNull()) break;
                const QRectF to(target.left() + pic.rect.left() * sx, target.top() + pic.rect.top() * sy,
                                pic.rect.width() * sx, pic.rect.height() * sy);
                painter.save();
                painter.setRenderHint(QPainter::SmoothPixmapTransform);
                painter.drawImage(to, pic.image);
                painter.restore();
                break;
            }
            case ObjectKind::text: {
                if (o.fill.isValid()) painter.fillRect(r, o.fill);
                if (o.contents.isEmpty()) break;
                painter.setPen(pen);
                painter.setFont(report_font(o.font_face, o.font_size, o.font_style, units_per_inch));
                int flags = Qt::TextWordWrap | Qt::AlignTop;
                flags |= o.align == Align::right    ? Qt::AlignRight
                         : o.align == Align::centre ? Qt::AlignHCenter
                                                    : Qt::AlignLeft;
                // A text never runs out of its cell.
                painter.save();
                painter.setClipRect(r, Qt::IntersectClip);
                painter.drawText(r, flags, o.contents);
                painter.restore();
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
