#pragma once
// Object handlers of the report listener: a report object whose style names
// a handler class (node rptctrl) is sized and drawn by an object of that
// class. The classes are a fixed built-in set; a name not in it gives no
// handler. The one class is rtfhandler: the object's expression gives RTF
// text, laid out inside the object's area and running over as many pages as
// it needs.

#include "report/definition.h"
#include "report/frx_style.h"
#include "report/listener.h"

#include <QFont>
#include <QString>
#include <memory>

namespace reports {

// Draws text in the font given, wrapped at words (or anywhere) to the cell's
// width, line breaks kept, clipped to the cell: how the rich-text handlers
// draw the text they laid out.
report::ObjectDrawing wrapped_text_drawing(const QString& text, const QString& face, double size, int style);

class ObjectHandler {
public:
    virtual ~ObjectHandler() = default;
    // True when the handler sized the object (answer filled).
    virtual bool handleobjectsize(report::ReportRun& run, const report::SizeRequest& request,
                                  report::SizeAnswer& answer) = 0;
    // True when the engine must not draw the object itself.
    virtual bool handlerender(report::ReportRun& run, const report::RenderedObject& object) = 0;
    // What draws the object instead of the engine.
    virtual report::ObjectDrawing drawing(const report::RenderedObject&) { return {}; }
};

// A handler of the built-in class named (lower case); null for any other name.
std::unique_ptr<ObjectHandler> make_object_handler(const QString& class_name, const report::FrxRecord& record,
                                                   const report::HandlerNode& node);

// The plain text of an RTF document (a text that is not RTF stays as it is):
// paragraphs and line breaks as "\n", tabs, Windows-1251 escapes and Unicode
// escapes decoded; font, colour and style tables, pictures and destinations
// left out.
QString rtf_plain_text(const QString& rtf);

// The result of laying out a text in a rectangle (twips, 1/1440 inch).
struct FormatRange {
    int next_char = 0;  // first character not drawn (the text's length when all of it fits)
    double bottom = 0;  // twips: bottom of the last line drawn
};

// Lays out text from character from inside rect (twips) with QTextLayout:
// whole lines while they fit, at least one line.
FormatRange formatRange(const QString& text, int from, const QRectF& rect_twips, const QFont& font_twips);

// Report units (1/960 inch) to twips: × 1440 ÷ 960.
inline double units_to_twips(double units) { return units * 1440.0 / 960.0; }
inline double twips_to_units(double twips) { return twips * 960.0 / 1440.0; }

// Sizes a text object from the request's offset (from the start on a first
// attempt): the answer holds the part that fits; when not all of it fits the
// answer is taller than the room, so the rest goes onto the next page from
// the offset returned. Returns the first character not laid out.
int fit_text_answer(const QString& text, const report::SizeRequest& rq, const QFont& font_twips,
                    report::SizeAnswer& answer);

}  // namespace reports
