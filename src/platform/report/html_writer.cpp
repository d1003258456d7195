// HTML: one block per page, every object absolutely placed in it at the
// preview's scale (a page unit is a tenth of a pixel at 96 to the inch). The
// page is in Windows-1251; pictures go into the folder "<name>_IMAGES" beside
// it, which is written under a part name and put in place with the page.
#include "report/output_support.h"

#include "core/codepage.h"
#include "core/file_replace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <cerrno>
#include <unistd.h>

namespace report {

namespace {

// Ten page units make a pixel: 1234 becomes "123.4px", with a decimal point in any locale, as CSS
// needs.
QString px(double units) { return QString::number(units / 10.0, 'f', 1) + QLatin1String("px"); }

// An invalid colour means none was set and gives way to the fallback; the result is "#rrggbb"
// without transparency.
QString colour(const QColor& c, const QColor& fallback) { return (c.isValid() ? c : fallback).name(QColor::HexRgb); }

// Turns one object into one HTML element. image_src is used only for images, and an image without
// a source gives an empty string.
QString object_html(const RenderedObject& o, const QString& image_src) {
    QString style =
        QStringLiteral("left:%1;top:%2;width:%3;height:%4;").arg(px(o.left), px(o.top), px(o.width), px(o.height));
    // A pen is at least one pixel wide so that thin lines still show: 0 gives 1px, 24 units give
    // 2px.
    const QString pen_px = QString::number(qMax(1, qRound(o.pen_size / 10.0))) + QLatin1String("px");
    switch (o.kind) {
        case ObjectKind::line:
            // A line is drawn as one border of an element with no height or no width. The style is
            // replaced rather than extended, because the object's own thickness would otherwise
            // add to the pen's.
            if (o.horizontal)
                style = QStringLiteral("left:%1;top:%2;width:%3;height:0;border-top:%4 solid %5;")
                            .arg(px(o.left), px(o.top), px(o.width), pen_px, colour(o.pen, Qt::black));
            else
                style = QStringLiteral("left:%1;top:%2;width:0;height:%3;border-left:%4 solid %5;")
                            .arg(px(o.left), px(o.top), px(o.height), pen_px, colour(o.pen, Qt::black));
            return QStringLiteral("<div style=\"%1\"></div>\n").arg(style);
        case ObjectKind::box:
            // border-box counts the border within the width and height, so a box 1000 units wide
            // stays 100px across whatever its pen.
            style += QStringLiteral("box-sizing:border-box;border:%1 solid %2;").arg(pen_px, colour(o.pen, Qt::black));
            if (o.fill.isValid()) style += QStringLiteral("background:%1;").arg(colour(o.fill, Qt::white));
            return QStringLiteral("<div style=\"%1\"></div>\n").arg(style);
        case ObjectKind::image:
            if (image_src.isEmpty()) return {};
            return QStringLiteral("<img style=\"%1\" src=\"%2\" alt=\"\">\n")
                .arg(style, output::markup_escape(image_src));
        case ObjectKind::text: {
            QString face = o.font_face;
            // The name goes between single quotes inside a style attribute; a quote or semicolon
            // in it could break the declaration, so these are dropped.
            face.remove(u'\'').remove(u'"').remove(u';');
            style +=
                QStringLiteral("font-family:'%1';font-size:%2pt;").arg(output::markup_escape(face)).arg(o.font_size);
            if (o.font_style & font_bold) style += QLatin1String("font-weight:bold;");
            if (o.font_style & font_italic) style += QLatin1String("font-style:italic;");
            // Both decorations must share one property, since a second text-decoration would
            // override the first.
            if (o.font_style & (font_underline | font_strikeout))
                style += QStringLiteral("text-decoration:%1%2;")
                             .arg(o.font_style & font_underline ? QStringLiteral("underline ") : QString(),
                                  o.font_style & font_strikeout ? QStringLiteral("line-through") : QString());
            if (o.align == Align::right) style += QLatin1String("text-align:right;");
            if (o.align == Align::centre) style += QLatin1String("text-align:center;");
            if (o.pen.isValid()) style += QStringLiteral("color:%1;").arg(o.pen.name(QColor::HexRgb));
            if (o.fill.isValid()) style += QStringLiteral("background:%1;").arg(o.fill.name(QColor::HexRgb));
            // Escaping comes before the <br> tags are added, or they would show as text.
            QString text = output::markup_escape(o.contents);
            // Windows line ends are reduced first so that no carriage return is left over:
            // "a\r\nb" becomes "a<br>b".
            text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\n', QLatin1String("<br>"));
            return QStringLiteral("<div style=\"%1\">%2</div>\n").arg(style, text);
        }
    }
    return {};
}

// A picture, on the disk before the folder takes its name.
bool save_png(const QImage& image, const QString& file, QString* error) {
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly) || !image.save(&f, "PNG") || !f.flush())
        return output::fail(error, output::cannot_write(file, output::write_failure(f)));
    // flush hands the data to the system and fsync asks for it to reach the disk. EINVAL and EROFS
    // are let through, as they mean that the file cannot be synced, not that the data was lost.
    if (::fsync(f.handle()) != 0 && errno != EINVAL && errno != EROFS)
        return output::fail(error, output::cannot_write(file, output::write_failure(file, {}, errno)));
    return true;
}

}  // namespace

// For "/out/a.b.html" the folder is "/out/a.b_IMAGES": only the last extension is dropped.
QString html_images_folder(const QString& html_path) {
    const QFileInfo fi(html_path);
    return fi.absolutePath() + u'/' + fi.completeBaseName() + QLatin1String("_IMAGES");
}

// Builds and writes one page at a time, saving a page's pictures before the HTML that names them.
// It returns false at the first failure or when progress asks to stop.
bool write_html(PageSource& pages, const QString& path, const OutputProgress& progress, QString* error) {
    if (!output::can_create(path, error)) return false;
    const QString images = html_images_folder(path);
    const QString images_name = QFileInfo(images).fileName();
    output::Unfinished unfinished(path);
    core::remove_stale_siblings(images);
    QFile f;
    if (!output::open_to_write(f, unfinished, error)) return false;
    // Text is converted to the code page that the meta tag below declares; the two must change
    // together.
    auto put = [&](const QString& s) { return f.write(core::to_cp1251(s)) >= 0; };
    put(QStringLiteral(
            "<!DOCTYPE html>\n<html>\n<head>\n"
            "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">\n"
            "<title>%1</title>\n"
            "<style>\nbody{background:#808080;margin:0;padding:10px 0}\n"
            ".page{position:relative;background:#ffffff;margin:0 auto 10px auto;overflow:hidden}\n"
            ".page div,.page img{position:absolute;margin:0;padding:0;overflow:hidden;white-space:pre-wrap}\n"
            "</style>\n</head>\n<body>\n")
            .arg(output::markup_escape(QFileInfo(path).completeBaseName())));
    const int total = pages.page_count();
    for (int n = 1; n <= total; ++n) {
        const RenderedPage page = pages.page(n);
        QString html = QStringLiteral("<div class=\"page\" id=\"page%1\" style=\"width:%2;height:%3\">\n")
                           .arg(n)
                           .arg(px(page.width), px(page.height));
        // Numbering starts again on each page, so the page number in the file name keeps names
        // apart: page1_1.png, page2_1.png.
        int picture = 0;
        for (const RenderedObject& o : page.objects) {
            QString src;
            const PlacedPicture pic = placed_picture(o);
            if (!pic.image.isNull()) {
                // Written into the folder's part; the page names the folder as it will be.
                if (!unfinished.make_folder(images, error)) return false;
                const QString name = QStringLiteral("page%1_%2.png").arg(n).arg(++picture);
                if (!save_png(pic.image, unfinished.folder_path() + u'/' + name, error)) {
                    // The message would name the temporary folder; it is changed to the final one,
                    // which the user can recognise. A caller may pass no error string.
                    if (error)
                        error->replace(QDir::toNativeSeparators(unfinished.folder_path()),
                                       QDir::toNativeSeparators(images));
                    return false;
                }
                // The link is relative, so the page and its folder can be moved together.
                // Percent-encoding keeps it in ASCII, so a Cyrillic folder name does not depend on
                // the page's code page.
                src = QString::fromLatin1(QUrl::toPercentEncoding(images_name) + '/' + name.toLatin1());
            }
            if (o.kind == ObjectKind::image) {
                // An image object with no picture to show leaves no element on the page.
                if (src.isEmpty()) continue;
                // The picture where it shows, at the size it shows (its stretch rule applied).
                RenderedObject placed = o;
                placed.left = pic.rect.left(), placed.top = pic.rect.top();
                placed.width = pic.rect.width(), placed.height = pic.rect.height();
                html += object_html(placed, src);
                continue;
            }
            html += object_html(o, src);
        }
        html += QLatin1String("</div>\n");
        if (!put(html)) return output::fail(error, output::cannot_write(path, output::write_failure(f)));
        // Asked after the page is written, so n counts finished pages, and a stop after the last
        // page still ends in failure.
        if (!output::go_on(progress, n, total)) return output::fail(error, output::stopped_text());
    }
    // Reached only when every page was written without a stop; a source with no pages still gets a
    // complete, empty document.
    return output::finish_file(f, true, core::to_cp1251(QStringLiteral("</body>\n</html>\n")), path, "</html>",
                               unfinished, error);
}

}  // namespace report
