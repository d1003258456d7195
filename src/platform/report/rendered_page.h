#pragma once
// A laid-out page as a list of drawn objects, and the source of such pages.
// Everything that shows or writes a report — the preview, printing, PDF,
// images, the text outputs and the listener's output cursor — reads pages
// through PageSource, so a page is laid out when it is asked for and no
// reader needs the whole report in memory.

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <functional>
#include <vector>

class QPainter;

namespace report {

// Positions on a laid-out page are in 1/960 inch (the listener's units);
// the definition table holds 1/10000 inch.
constexpr double page_units_per_inch = 960.0;
constexpr double frx_units_per_inch = 10000.0;
inline double frx_to_page(double frx) { return frx * page_units_per_inch / frx_units_per_inch; }

enum class ObjectKind { text, line, box, image };

// Font style bits as the definition's FONTSTYLE holds them.
enum FontStyleBit {
    font_bold = 1,
    font_italic = 2,
    font_underline = 4,
    font_outline = 8,
    font_shadow = 16,
    font_condensed = 32,
    font_extended = 64,
    font_strikeout = 128,
};

enum class Align { left = 0, right = 1, centre = 2 };

// How a picture fills its frame: at its own size from the top left corner,
// cut at the frame (clip); scaled to the frame keeping its shape, from the
// top left corner (keep_shape); scaled to the frame's width and height (fill).
enum class PictureStretch { clip = 0, keep_shape = 1, fill = 2 };

// Draws an object in place of the engine: painter, the object's rectangle in
// device coordinates, and device pixels per page unit.
using ObjectDrawing = std::function<void(QPainter&, const QRectF&, double scale)>;

struct RenderedObject {
    ObjectKind kind = ObjectKind::text;
    int frxrecno = 0;  // definition record the object comes from (1-based)
    int dbfrecno = 0;  // report table record it was drawn for; 0 outside detail bands
    int frxindex = 0;  // object's position among the definition's drawable records (1-based)
    int band = -1;  // OBJCODE of the band it belongs to (0 title, 1 page header, 4 detail, 7 page footer, 8 summary)
    double left = 0, top = 0, width = 0, height = 0;  // page units
    int conttype = 0;  // 0 whole; otherwise a continued part of a growing object
    int dynamics = 0, rotate = 0;
    QString contents;  // evaluated text as printed (text objects)
    // How it is drawn.
    QString font_face = QStringLiteral("Courier New");
    double font_size = 10;  // points
    int font_style = 0;  // FontStyleBit mask
    Align align = Align::left;
    QColor pen;  // invalid: black
    QColor fill;  // invalid: none
    int pen_size = 1;
    bool horizontal = true;  // lines: horizontal or vertical
    QImage image;  // kind image
    PictureStretch stretch = PictureStretch::clip;  // kind image
    int part_offset = 0;  // a continued part: where it begins in the whole (characters of the text)
    bool suppressed = false;  // the listener took over its drawing (draw, or nothing when empty)
    ObjectDrawing draw;
};

struct RenderedPage {
    int page = 0;  // 1-based
    double width = 0, height = 0;  // page units
    std::vector<RenderedObject> objects;  // in render order
};

class PageSource {
public:
    virtual ~PageSource() = default;
    // Number of pages; lays out as much as it needs to know it.
    virtual int page_count() = 0;
    // Size of every page in page units (the definition's paper and orientation).
    virtual QSizeF page_size() const = 0;
    // Page n (1-based, 1 ≤ n ≤ page_count()).
    virtual RenderedPage page(int n) = 0;
    // The first page from `from` on, going forwards or backwards to the end,
    // whose texts hold `text` (in any letter case); 0 when none does, -1 when
    // progress (pages looked at) said stop. This one lays each page out; a
    // source that can tell from its data without laying pages out does so.
    virtual int find_page(const QString& text, int from, bool forwards, const std::function<bool(int)>& progress);
};

// A picture as it stands on the page: the part of the image that shows and
// the rectangle (page units) it fills. Empty when nothing of it shows.
struct PlacedPicture {
    QImage image;
    QRectF rect;
};
// An image's own size in page units: its pixels at its resolution (96 dots
// to the inch when it names none).
QSizeF picture_size(const QImage& image);
PlacedPicture placed_picture(const RenderedObject& object);
// Whether a laid-out page holds the text in one of its objects' own texts.
bool page_holds(const RenderedPage& page, const QString& text);

// Draws the page scaled into target (device coordinates of painter). Fonts
// go through the platform's substitutes, so "Arial" and "Courier New" keep
// their metrics.
void paint_page(const RenderedPage& page, QPainter& painter, const QRectF& target);

// The page drawn into an image of the given width (height by the page's shape).
QImage page_image(const RenderedPage& page, int width_px);

}  // namespace report
