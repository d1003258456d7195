// The report's pages as an RTF document: the paper and orientation of the
// report, one paragraph per text line with a tab stop at each text's left
// edge, the space before a line as on the page, and a page break between
// pages. Rules, boxes and pictures are left out.
#include "report/output_support.h"

#include <QFile>
#include <cmath>

namespace report {

namespace {

int twips(double units) { return int(std::lround(units * 1440.0 / page_units_per_inch)); }

QByteArray line_rtf(const output::TextLine& line, double space_before) {
    QByteArray tabs, text;
    bool bold_line = true;
    int font_size = 0;
    for (const RenderedObject* o : line.cells) {
        bold_line = bold_line && (o->font_style & font_bold);
        font_size = std::max(font_size, int(std::lround(o->font_size * 2)));
    }
    bool first = true;
    for (const RenderedObject* o : line.cells) {
        const int at = twips(o->left);
        if (at > 0) {
            tabs += "\\tx" + QByteArray::number(at);
            text += "\\tab ";
        } else if (!first) {
            text += "\\tab ";
        }
        first = false;
        QString t = o->contents;
        t.replace(QLatin1String("\r\n"), QLatin1String(" ")).replace(u'\n', u' ').replace(u'\r', u' ');
        text += rtf_escape(t.trimmed());
    }
    QByteArray p = "\\pard\\plain\\f0\\fs" + QByteArray::number(font_size > 0 ? font_size : 20);
    if (bold_line) p += "\\b";
    p += "\\sb" + QByteArray::number(std::max(0, twips(space_before))) + tabs + ' ' + text + "\\par\r\n";
    return p;
}

}  // namespace

bool write_rtf(PageSource& pages, const QString& path, const OutputProgress& progress, QString* error) {
    if (!output::can_create(path, error)) return false;
    output::Unfinished unfinished(path);
    QFile f;
    if (!output::open_to_write(f, unfinished, error)) return false;
    const QSizeF size = pages.page_size();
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
        for (const output::TextLine& line : output::text_lines(page)) {
            body += line_rtf(line, line.top - bottom);
            double h = 0;
            for (const RenderedObject* o : line.cells) h = std::max(h, o->font_size * page_units_per_inch / 72.0);
            bottom = line.top + h;
        }
        ok = f.write(body) >= 0;
        if (ok && !output::go_on(progress, n, total)) return output::fail(error, output::stopped_text());
    }
    return output::finish_file(f, ok, "}\r\n", path, "}", unfinished, error);
}

}  // namespace report
