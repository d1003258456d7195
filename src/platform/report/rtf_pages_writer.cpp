// The report's pages as an RTF document: the paper and orientation of the
// report, one paragraph per text line with a tab stop at each text's left
// edge, the space before a line as on the page, and a page break between
// pages. Rules, boxes and pictures are drawing shapes anchored to the page
// at their place on it, behind the text.
#include "report/output_support.h"

#include <QBuffer>
#include <QFile>
#include <cmath>

namespace report {

namespace {

// Each edge goes through here on its own, rounded to the nearest twip, so shapes that share an
// edge in page units still share it in the document.
int twips(double units) { return int(std::lround(units * 1440.0 / page_units_per_inch)); }

QByteArray num(long long v) { return QByteArray::number(v); }

// A shape property.
QByteArray sp(const char* name, const QByteArray& value) {
    // The value goes in as it stands, which lets a whole group be a value, as the picture data for
    // pib is.
    return QByteArray("{\\sp{\\sn ") + name + "}{\\sv " + value + "}}";
}

// An RTF colour value: red + green·256 + blue·65536.
QByteArray rtf_colour(const QColor& c) {
    // An invalid colour is written as black. Pure red gives 255, pure blue 16711680.
    const QColor k = c.isValid() ? c : QColor(Qt::black);
    return num(k.red() + k.green() * 256 + k.blue() * 65536);
}

QByteArray shape(const QRectF& r, int z, const QByteArray& properties) {
    return "{\\shp{\\*\\shpinst\\shpleft" + num(twips(r.left())) + "\\shptop" + num(twips(r.top())) + "\\shpright" +
           num(twips(r.right())) + "\\shpbottom" + num(twips(r.bottom())) +
           "\\shpfhdr0\\shpbxpage\\shpbxignore\\shpbypage\\shpbyignore\\shpwr3\\shpwrk0\\shpfblwtxt1\\shpz" + num(z) +
           properties + "}}";
}

// The rules, boxes and pictures of a page as shapes placed on the page.
QByteArray page_shapes(const RenderedPage& page) {
    QByteArray out;
    // Only shapes that are written take a number, so a later object lies over an earlier one, as
    // in the page's own order.
    int z = 0;
    for (const RenderedObject& o : page.objects) {
        if (o.suppressed) continue;
        const QByteArray pen =
            sp("lineColor", rtf_colour(o.pen)) +
            sp("lineWidth", num(std::lround(std::max(1, o.pen_size) * 914400.0 / page_units_per_inch)));
        switch (o.kind) {
            case ObjectKind::line: {
                // The rectangle has no thickness: the size across the line is dropped, and
                // lineWidth alone makes it visible.
                const QRectF r = o.horizontal ? QRectF(o.left, o.top, o.width, 0) : QRectF(o.left, o.top, 0, o.height);
                out += shape(r, z++, sp("shapeType", "20") + pen);
                break;
            }
            case ObjectKind::box: {
                QByteArray props = sp("shapeType", "1") + pen;
                // No fill has to be said outright, because a shape without fFilled counts as
                // filled and would hide what lies under it.
                props +=
                    o.fill.isValid() ? sp("fFilled", "1") + sp("fillColor", rtf_colour(o.fill)) : sp("fFilled", "0");
                out += shape(QRectF(o.left, o.top, o.width, o.height), z++, props);
                break;
            }
            case ObjectKind::image: {
                const PlacedPicture pic = placed_picture(o);
                // This break leaves the switch, not the loop: the picture is left out and the
                // page's other objects still follow.
                if (pic.image.isNull()) break;
                QByteArray png;
                QBuffer buffer(&png);
                buffer.open(QIODevice::WriteOnly);
                if (!pic.image.save(&buffer, "PNG")) break;
                // picw and pich are the image's pixels, the goal sizes its place on the page in
                // twips. The PNG bytes go in as hex, two characters each.
                const QByteArray blip = "{\\pict\\pngblip\\picw" + num(pic.image.width()) + "\\pich" +
                                        num(pic.image.height()) + "\\picwgoal" + num(twips(pic.rect.width())) +
                                        "\\pichgoal" + num(twips(pic.rect.height())) + "\r\n" + png.toHex() + "}";
                out += shape(pic.rect, z++, sp("shapeType", "75") + sp("fLine", "0") + sp("pib", blip));
                break;
            }
            case ObjectKind::text: break;
        }
    }
    return out;
}

QByteArray line_rtf(const output::TextLine& line, double space_before, const QByteArray& shapes = {}) {
    QByteArray tabs, text;
    // One cell that is not bold makes the whole line plain. Sizes are in half-points, so 10 pt
    // gives 20, and the largest cell sets the line's size.
    bool bold_line = true;
    int font_size = 0;
    for (const RenderedObject* o : line.cells) {
        bold_line = bold_line && (o->font_style & font_bold);
        font_size = std::max(font_size, int(std::lround(o->font_size * 2)));
    }
    bool first = true;
    for (const RenderedObject* o : line.cells) {
        const int at = twips(o->left);
        // Cells at 1440 and 4320 twips give two stops and a tab before each text. A first cell at
        // the left edge needs neither; a later one there still gets a tab, to keep it apart from
        // the text before it.
        if (at > 0) {
            tabs += "\\tx" + QByteArray::number(at);
            text += "\\tab ";
        } else if (!first) {
            text += "\\tab ";
        }
        first = false;
        QString t = o->contents;
        // rtf_escape would turn a line break into \par and split the line's paragraph. The pair is
        // replaced first, so it leaves one space, not two.
        t.replace(QLatin1String("\r\n"), QLatin1String(" ")).replace(u'\n', u' ').replace(u'\r', u' ');
        text += rtf_escape(t.trimmed());
    }
    // \pard and \plain drop the previous paragraph's tab stops and character formatting, which
    // would otherwise carry over.
    QByteArray p = "\\pard\\plain\\f0\\fs" + QByteArray::number(font_size > 0 ? font_size : 20);
    if (bold_line) p += "\\b";
    // A line starting above the previous one's bottom gets no space, not a negative one. The blank
    // after the tab stops ends the last control word, so digits in the text cannot join its
    // number.
    p += "\\sb" + QByteArray::number(std::max(0, twips(space_before))) + tabs + ' ' + shapes + text + "\\par\r\n";
    return p;
}

}  // namespace

bool write_rtf(PageSource& pages, const QString& path, const OutputProgress& progress, QString* error) {
    if (!output::can_create(path, error)) return false;
    output::Unfinished unfinished(path);
    QFile f;
    if (!output::open_to_write(f, unfinished, error)) return false;
    const QSizeF size = pages.page_size();
    // With zero margins, tab stops and line spacing count from the paper's edge, as page
    // coordinates do.
    QByteArray head =
        "{\\rtf1\\ansi\\ansicpg1251\\deff0\\deflang1049"
        "{\\fonttbl{\\f0\\fswiss\\fcharset204 Arial;}}\\uc1"
        "\\paperw" +
        QByteArray::number(twips(size.width())) + "\\paperh" + QByteArray::number(twips(size.height())) +
        (size.width() > size.height() ? "\\landscape" : "") + "\\margl0\\margr0\\margt0\\margb0\r\n";
    bool ok = f.write(head) >= 0;
    const int total = pages.page_count();
    for (int n = 1; ok && n <= total; ++n) {
        const RenderedPage page = pages.page(n);
        QByteArray body;
        if (n > 1) body += "\\page\r\n";
        double bottom = 0;
        // The page's shapes ride in its first paragraph (an empty one on a page without text).
        QByteArray shapes = page_shapes(page);
        const std::vector<output::TextLine> lines = output::text_lines(page);
        // The carrier paragraph is set in 1 pt type to take up almost no height.
        if (lines.empty() && !shapes.isEmpty()) body += "\\pard\\plain\\f0\\fs2 " + shapes + "\\par\r\n";
        for (const output::TextLine& line : lines) {
            body += line_rtf(line, line.top - bottom, shapes);
            // Cleared after the first line, or every paragraph would repeat the page's shapes.
            shapes.clear();
            double h = 0;
            // A line's height is its largest font size, not its objects' height: with a top of 100
            // and a height of 16, a next line at 130 gets 14 units before it.
            for (const RenderedObject* o : line.cells) h = std::max(h, o->font_size * page_units_per_inch / 72.0);
            bottom = line.top + h;
        }
        ok = f.write(body) >= 0;
        // Stopping returns before finish_file, so the closing brace is not written; a failed write
        // instead ends the loop and reaches finish_file with ok false.
        if (ok && !output::go_on(progress, n, total)) return output::fail(error, output::stopped_text());
    }
    return output::finish_file(f, ok, "}\r\n", path, "}", unfinished, error);
}

}  // namespace report
