#pragma once
// Fonts of report objects and the measure of a text that grows downward:
// the text wrapped at the object's width in the substitute font, at the
// page's own resolution (page units as pixels), so the same text breaks the
// same way on every device.

#include <QFont>
#include <QString>

namespace report {

// The object's font with pixel size for `units_per_inch` device units an inch
// (page_units_per_inch for layout). Faces go through the platform's substitutes.
QFont report_font(const QString& face, double points, int style_bits, double units_per_inch);

struct TextPart {
    double height = 0;  // page units the part takes
    int end = 0;  // first character after the part
    bool done = true;  // the part reaches the end of the text
};

// The part of `text` from character `from` that fits in max_height (page
// units) at the given width; at least one line, so a text always advances.
// max_height < 0: no limit.
TextPart measure_text(const QString& text, int from, const QFont& font, double width, double max_height);

}  // namespace report
