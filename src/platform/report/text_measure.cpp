/*
 * Builds pixel-sized fonts from a report object's attributes and finds how much of a text fits a
 * given height. A text is continued by calling measure_text again with the returned end as the new
 * start. Font size, width and height must share one unit, or the line breaks come out differently.
 */
#include "report/text_measure.h"

#include "report/rendered_page.h"
#include "ui/fonts.h"

#include <QTextLayout>
#include <QTextOption>

namespace report {

QFont report_font(const QString& face, double points, int style_bits, double units_per_inch) {
    ui::install_font_substitutes();
    QFont f(face.isEmpty() ? QStringLiteral("Courier New") : face);
    // 12 points at 300 units an inch give 12 * 300 / 72 = 50 pixels. The floor of 1 is there
    // because Qt accepts only sizes above zero.
    f.setPixelSize(qMax(1, qRound(points * units_per_inch / 72.0)));
    f.setBold(style_bits & font_bold);
    f.setItalic(style_bits & font_italic);
    f.setUnderline(style_bits & font_underline);
    f.setStrikeOut(style_bits & font_strikeout);
    if (style_bits & font_condensed) f.setStretch(QFont::Condensed);
    if (style_bits & font_extended) f.setStretch(QFont::Expanded);
    return f;
}

TextPart measure_text(const QString& text, int from, const QFont& font, double width, double max_height) {
    TextPart part;
    const QString rest = text.mid(from);
    part.end = static_cast<int>(text.size());
    if (rest.isEmpty()) return part;
    QTextLayout layout(rest, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.setCacheEnabled(false);
    layout.beginLayout();
    double y = 0;
    int lines = 0;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(qMax(1.0, width));
        // Line breaks inside the text start new lines.
        const int nl = static_cast<int>(rest.indexOf(u'\n', line.textStart()));
        // The layout does not break at "\n" by itself. In "ab\ncd" nl is 2, so the line takes
        // three columns and the next starts at "cd".
        if (nl >= 0 && nl < line.textStart() + line.textLength()) line.setNumColumns(nl - line.textStart() + 1);
        const double h = line.height();
        if (max_height >= 0 && lines > 0 && y + h > max_height) {
            part.end = from + line.textStart();
            part.done = false;
            break;
        }
        y += h;
        ++lines;
    }
    layout.endLayout();
    part.height = y;
    return part;
}

}  // namespace report
