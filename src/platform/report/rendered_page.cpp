/*
 * Draws a laid-out page onto a painter, makes a picture of it, and searches its texts. Objects are
 * held in page units; paint_page() scales them to the target rectangle, so the same code serves
 * whatever device and zoom the caller's painter has. Pictures are first fitted to their frames in
 * page units by placed_picture() and scaled afterwards. page_image() is paint_page() on a fresh
 * image, and find_page() fetches pages one by one and tests each with page_holds().
 */
#include "report/rendered_page.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLineF>
#include <QPainter>
#include <QPen>
#include <algorithm>
#include <cmath>

#include "report/text_measure.h"

#include <vector>

namespace report {

// The image's natural size in page units, from its own resolution. With 960 units to the inch, 192
// pixels at 96 dots per inch give 1920 units. An image that states no resolution is taken as 96
// dots per inch; a null image gives an invalid size.
QSizeF picture_size(const QImage& image) {
    if (image.isNull()) return {};
    auto dpi = [](int dots_per_metre) { return dots_per_metre > 0 ? dots_per_metre * 0.0254 : 96.0; };
    return {image.width() * page_units_per_inch / dpi(image.dotsPerMeterX()),
            image.height() * page_units_per_inch / dpi(image.dotsPerMeterY())};
}

// The result's rectangle is in page units. Its image stays null when there is nothing to draw,
// which paint_page() tests before it paints.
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
            // The smaller ratio makes both sides fit. A 1920 by 1920 picture in a 960 by 480 frame
            // gets k = min(0.5, 0.25) = 0.25 and is drawn 480 by 480 at the frame's top left, not
            // centred. A small picture is enlarged the same way.
            const double k = std::min(o.width / own.width(), o.height / own.height());
            out.image = o.image;
            out.rect = QRectF(frame.topLeft(), own * k);
            break;
        }
        case PictureStretch::clip: {
            // The part of the image inside the frame, in image pixels.
            const double px_per_unit = o.image.width() / own.width();
            // For an image 192 pixels and 1920 units wide, a frame of 960 units keeps 960 * 0.1 =
            // 96 pixels. A frame wider than the image keeps all 192.
            const int w = std::min(o.image.width(), int(std::lround(o.width * px_per_unit)));
            const int h = std::min(o.image.height(), int(std::lround(o.height * o.image.height() / own.height())));
            // A frame narrower or lower than half an image pixel rounds to nothing, and the image
            // stays null.
            if (w <= 0 || h <= 0) return out;
            out.image = w == o.image.width() && h == o.image.height() ? o.image : o.image.copy(0, 0, w, h);
            // The size is worked back from the whole pixels kept, not taken from the frame, so the
            // picture keeps its natural scale: 96 of 192 pixels give 960 of 1920 units. A frame
            // larger than the picture is not filled.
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
    // Fonts at the device's own size: page units scaled to device pixels;
    // each made once for the page with its metrics (a page has a few).
    const double units_per_inch = page_units_per_inch * sy;
    struct Made {
        QString face;
        double size;
        int style;
        QFont font;
        QFontMetricsF metrics;
    };
    std::vector<Made> fonts;
    // The reference points into the vector, and a later call may move its elements, so it must not
    // be kept beyond the object being drawn.
    auto font_for = [&](const RenderedObject& o) -> const Made& {
        for (const Made& m : fonts)
            if (m.size == o.font_size && m.style == o.font_style && m.face == o.font_face) return m;
        QFont f = report_font(o.font_face, o.font_size, o.font_style, units_per_inch);
        fonts.push_back({o.font_face, o.font_size, o.font_style, f, QFontMetricsF(f, painter.device())});
        return fonts.back();
    };
    // Rules and box outlines of one pen are drawn together, as one path (a
    // page of cells has hundreds); anything that covers or is drawn in order
    // (a fill, a picture, a listener's drawing) draws the waiting ones first.
    QPen stroke_pen;
    std::vector<QRectF> outlines;
    std::vector<QLineF> rules;
    auto draw_strokes = [&] {
        if (outlines.empty() && rules.empty()) return;
        painter.setPen(stroke_pen);
        painter.setBrush(Qt::NoBrush);
        if (!outlines.empty()) painter.drawRects(outlines.data(), int(outlines.size()));
        if (!rules.empty()) painter.drawLines(rules.data(), int(rules.size()));
        outlines.clear();
        rules.clear();
    };
    // Must be called before a shape is queued: it draws the waiting shapes with the old pen and
    // then switches. A shape queued first would get the wrong pen.
    auto stroke_with = [&](const QPen& p) {
        if (p == stroke_pen) return;
        draw_strokes();
        stroke_pen = p;
    };
    for (const RenderedObject& o : page.objects) {
        const QRectF r = rect(o);
        if (o.suppressed) {
            // The object itself is not drawn, but its drawing hook runs at its place in the order,
            // so earlier strokes must already be on the page. The save and restore keep the hook's
            // painter changes from the objects after it.
            draw_strokes();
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
                // At least one pixel wide, so thin rules stay visible at low zoom: 5 units at a
                // scale of 0.1 would be 0.5 and become 1.
                stroke_with(QPen(pen, qMax(1.0, o.pen_size * sx)));
                if (o.horizontal)
                    rules.emplace_back(QPointF(r.left(), r.top()), QPointF(r.right(), r.top()));
                else
                    rules.emplace_back(QPointF(r.left(), r.top()), QPointF(r.left(), r.bottom()));
                break;
            }
            case ObjectKind::box:
                if (o.fill.isValid()) {
                    // Strokes of earlier objects go first so that this fill covers them; the box's
                    // own outline is queued afterwards and lies on top.
                    draw_strokes();
                    painter.fillRect(r, o.fill);
                }
                stroke_with(QPen(pen, qMax(1.0, o.pen_size * sx)));
                outlines.push_back(r);
                break;
            case ObjectKind::image: {
                draw_strokes();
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
                if (o.fill.isValid()) {
                    draw_strokes();
                    painter.fillRect(r, o.fill);
                }
                if (o.contents.isEmpty()) break;
                // Changing the painter's pen does not disturb waiting strokes, since
                // draw_strokes() sets its own. A text without a fill leaves them waiting, so they
                // are drawn after it.
                painter.setPen(pen);
                const Made& made = font_for(o);
                painter.setFont(made.font);
                // One line that fits its cell (most cells): drawn at its place,
                // without the wrapping layout and the clip.
                if (!o.contents.contains(u'\n') && made.metrics.height() <= r.height() + 0.5) {
                    const double advance = made.metrics.horizontalAdvance(o.contents);
                    if (advance <= r.width()) {
                        // In a cell from 100 to 200 with a text 40 wide, x is 160 for right, 130
                        // for centre and 100 for left.
                        const double x = o.align == Align::right    ? r.right() - advance
                                         : o.align == Align::centre ? r.left() + (r.width() - advance) / 2
                                                                    : r.left();
                        // Drawing at a point places the baseline there, so the ascent is added to
                        // bring the line's top to the cell's top.
                        painter.drawText(QPointF(x, r.top() + made.metrics.ascent()), o.contents);
                        break;
                    }
                }
                int flags = Qt::TextWordWrap | Qt::AlignTop;
                flags |= o.align == Align::right    ? Qt::AlignRight
                         : o.align == Align::centre ? Qt::AlignHCenter
                                                    : Qt::AlignLeft;
                // A text never runs out of its cell.
                painter.save();
                // Intersecting keeps a clip the caller has set, such as the part in view.
                painter.setClipRect(r, Qt::IntersectClip);
                painter.drawText(r, flags, o.contents);
                painter.restore();
                break;
            }
        }
    }
    // Shapes queued since the last flush are still waiting here and would otherwise be lost.
    draw_strokes();
    painter.restore();
}

QImage page_image(const RenderedPage& page, int width_px) {
    if (page.width <= 0 || page.height <= 0 || width_px <= 0) return {};
    // The height follows the page's shape: 768 pixels for a page of 7680 by 10560 units give 1056.
    // It is at least 1, so a very flat page still yields a picture.
    const int h = qMax(1, qRound(width_px * page.height / page.width));
    QImage img(width_px, h, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    paint_page(page, p, QRectF(0, 0, width_px, h));
    return img;
}

// Each text object is searched alone, in any letter case, so a phrase split over two objects is
// not found.
bool page_holds(const RenderedPage& page, const QString& text) {
    for (const RenderedObject& o : page.objects)
        if (o.kind == ObjectKind::text && o.contents.contains(text, Qt::CaseInsensitive)) return true;
    return false;
}

// Returns the page found, 0 when the search runs off either end, or -1 when progress stops it. The
// page from is itself searched, so finding the next match means starting one page further; there
// is no wrapping round.
int PageSource::find_page(const QString& text, int from, bool forwards, const std::function<bool(int)>& progress) {
    const int total = page_count();
    int looked = 0;
    for (int n = from; n >= 1 && n <= total; n += forwards ? 1 : -1) {
        // Progress gets the number of pages looked at, not the page number: going back from page
        // 5, it gets 1 for page 5 and 2 for page 4. It is asked before the page is fetched, so
        // stopping spares that work.
        if (progress && !progress(++looked)) return -1;
        if (page_holds(page(n), text)) return n;
    }
    return 0;
}

}  // namespace report
