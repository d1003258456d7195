/*
 * Turns RTF into plain text, measures how much of it fits an object's area and draws the measured
 * part. RtfHandler ties these steps together: sizing evaluates the expression, strips the RTF and
 * asks fit_text_answer() for the part starting at the request's offset, and drawing later paints
 * the contents stored for that part. Measuring works in twips and the answers go back in report
 * units. Since the text is evaluated again for each part, offsets stay valid while the row gives
 * the same value.
 */
#include "report/listeners/rtf_handler.h"

#include "core/codepage.h"
#include "core/error.h"
#include "report/report_expression.h"
#include "report/report_run.h"
#include "report/text_measure.h"
#include "tables/session.h"

#include <QPainter>
#include <QTextLayout>
#include <QTextOption>

namespace reports {

report::ObjectDrawing wrapped_text_drawing(const QString& text, const QString& face, double size, int style) {
    // Captures by value, so the drawing can be kept and run after the handler that made it is
    // gone.
    return [text, face, size, style](QPainter& p, const QRectF& r, double scale) {
        // The scale goes into the font size, so the text grows with the cell rectangle, which is
        // used below as given.
        const QFont f = report::report_font(face, size, style, report::page_units_per_inch * scale);
        QTextLayout layout(text, f, p.device());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        double y = 0;
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) break;
            line.setLineWidth(r.width());
            // QTextLayout doesn't end a line at a newline character, so the line is cut by hand.
            // In "ab\ncd" the newline is at 2 and the first line gets 3 columns, itself included;
            // the next line starts at 3.
            const int nl = static_cast<int>(text.indexOf(u'\n', line.textStart()));
            if (nl >= 0 && nl < line.textStart() + line.textLength()) line.setNumColumns(nl - line.textStart() + 1);
            line.setPosition(QPointF(0, y));
            y += line.height();
        }
        layout.endLayout();
        // Save and restore keep the clip and the pen from reaching whatever is painted next.
        p.save();
        p.setClipRect(r);
        p.setPen(Qt::black);
        layout.draw(&p, r.topLeft());
        p.restore();
    };
}

// One pass over the characters, with a group depth instead of recursion. For example {\rtf1 a\par
// b} gives "a", a line break and "b".
QString rtf_plain_text(const QString& rtf) {
    if (!rtf.trimmed().startsWith(QLatin1String("{\\rtf"))) return rtf;
    QString out;
    // Groups whose text is not part of the document.
    static const QStringList skipped = {
        QStringLiteral("fonttbl"), QStringLiteral("colortbl"),  QStringLiteral("stylesheet"),
        QStringLiteral("info"),    QStringLiteral("pict"),      QStringLiteral("header"),
        QStringLiteral("footer"),  QStringLiteral("listtable"), QStringLiteral("listoverridetable")};
    int depth = 0;
    int skip_below = -1;  // skipping while depth >= this
    int uc_skip = 0;  // characters after \uN that stand for it
    QByteArray bytes;  // \'hh escapes gathered, decoded together
    // Must run before anything else is appended to out, otherwise gathered bytes would land behind
    // later text.
    auto flush = [&] {
        if (!bytes.isEmpty()) out += core::from_cp1251(bytes);
        bytes.clear();
    };
    const qsizetype n = rtf.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = rtf[i];
        // Taken before the character is handled, so a closing brace is still judged at the depth
        // of the group it closes.
        const bool skipping = skip_below >= 0 && depth >= skip_below;
        if (c == u'{') {
            flush();
            ++depth;
            continue;
        }
        if (c == u'}') {
            flush();
            // Ends skipping at the brace of the group that began it. A font table opened at depth
            // 2 sets skip_below to 2; the brace of a font inside it closes depth 3 and changes
            // nothing, the one at depth 2 resets it to -1.
            if (skip_below >= 0 && depth <= skip_below) skip_below = -1;
            --depth;
            continue;
        }
        if (c == u'\\' && i + 1 < n) {
            const QChar d = rtf[i + 1];
            // The escape is four characters long, so i moves by 3 and the loop adds the last. \'e0
            // gives byte 224, the Cyrillic small a of Windows-1251.
            if (d == u'\'' && i + 3 < n) {
                bool ok = false;
                const int v = rtf.mid(i + 2, 2).toInt(&ok, 16);
                i += 3;
                if (skipping) continue;
                if (uc_skip > 0) {
                    --uc_skip;
                    continue;
                }
                if (ok) bytes.append(static_cast<char>(v));
                continue;
            }
            if (!d.isLetter()) {
                ++i;
                if (d == u'*') {
                    // \* marks a destination a reader may ignore, so its whole group is left out.
                    // An outer skip already under way is kept, as a deeper start would end it too
                    // early.
                    if (skip_below < 0) skip_below = depth;
                    continue;
                }
                if (skipping) continue;
                flush();
                // Escaped backslashes and braces are text, a hard space becomes a normal one, and
                // other symbols add nothing.
                if (d == u'\\' || d == u'{' || d == u'}')
                    out += d;
                else if (d == u'~')
                    out += u' ';
                continue;
            }
            qsizetype j = i + 1;
            while (j < n && rtf[j].isLetter()) ++j;
            const QString word = rtf.mid(i + 1, j - i - 1);
            qsizetype k = j;
            if (k < n && (rtf[k] == u'-' || rtf[k].isDigit())) {
                ++k;
                while (k < n && rtf[k].isDigit()) ++k;
            }
            const QString arg = rtf.mid(j, k - j);
            if (k < n && rtf[k] == u' ') ++k;  // the delimiting blank belongs to the word
            // The loop's own increment then lands on the first character after the word.
            i = k - 1;
            if (skipped.contains(word)) {
                if (skip_below < 0) skip_below = depth;
                continue;
            }
            if (skipping) continue;
            flush();
            if (word == QLatin1String("par") || word == QLatin1String("line"))
                out += u'\n';
            else if (word == QLatin1String("tab"))
                out += u'\t';
            else if (word == QLatin1String("u")) {
                int code = arg.toInt();
                if (code < 0) code += 65536;
                out += QChar(code);
                uc_skip = 1;
            }
            continue;
        }
        // Raw line ends in the source only wrap the file; breaks in the text come from \par and
        // \line.
        if (skipping || c == u'\r' || c == u'\n') continue;
        if (uc_skip > 0) {
            --uc_skip;
            continue;
        }
        flush();
        out += c;
    }
    // Escapes at the very end have no later character to flush them. The trailing breaks are then
    // cut, so a final \par adds no blank line to the height.
    flush();
    while (out.endsWith(u'\n')) out.chop(1);
    return out;
}

FormatRange formatRange(const QString& text, int from, const QRectF& rect_twips, const QFont& font_twips) {
    FormatRange fr;
    fr.bottom = rect_twips.top();
    const report::TextPart part =
        report::measure_text(text, from, font_twips, rect_twips.width(), qMax(0.0, rect_twips.height()));
    fr.next_char = part.end;
    fr.bottom = rect_twips.top() + part.height;
    return fr;
}

// If 600 of 1000 characters fit, the first answer holds those 600 with next_offset 600; the
// reattempt starts there, reaches 1000 and gets its real height.
int fit_text_answer(const QString& text, const report::SizeRequest& rq, const QFont& font_twips,
                    report::SizeAnswer& answer) {
    const int from = rq.reattempt ? rq.offset : 0;
    const QRectF rc(units_to_twips(rq.left), units_to_twips(rq.top), units_to_twips(rq.width),
                    units_to_twips(rq.max_height));
    const FormatRange fr = formatRange(text, from, rc, font_twips);
    answer.contents = text.mid(from, fr.next_char - from);
    if (fr.next_char < text.size()) {
        // Not all of it fits: taller than the room, so the rest goes onto the next page.
        answer.height = rq.max_height + 1;
        answer.continues = true;
        answer.next_offset = fr.next_char;
    } else {
        // The bottom is measured from the page, so the top is taken off again. With top 960 units
        // (1440 twips) and 720 twips of text, the bottom is 2160 twips, or 1440 units, and the
        // height 480.
        answer.height = twips_to_units(fr.bottom) - rq.top;
    }
    return fr.next_char;
}

namespace {

// Uses the record's font for whatever the expression gives, RTF or not.
class RtfHandler : public ObjectHandler {
public:
    RtfHandler(const report::FrxRecord& record, const report::HandlerNode& node)
        : expr_(node.expr.isEmpty() ? record.expr : node.expr),
          face_(record.fontface),
          size_(record.fontsize),
          style_(record.fontstyle) {}

    bool handleobjectsize(report::ReportRun& run, const report::SizeRequest& rq, report::SizeAnswer& answer) override {
        // The text of the current row; asked again for each part, from where the last one ended.
        tables::Session& s = run.options().session ? *run.options().session : tables::current_session();
        tables::RecordSource* current = run.options().alias.isEmpty()
                                            ? s.selected()
                                            : static_cast<tables::RecordSource*>(s.cursor(run.options().alias));
        QString text;
        try {
            // Stripped before measuring, so the offset kept between parts counts plain characters.
            text = rtf_plain_text(expr_.printed(&s, current, {run.current_page(), run.known_page_total()}));
        } catch (const core::Error&) {
            // An expression that fails is sized as empty text instead of stopping the report.
            text.clear();
        }
        nCharLen = static_cast<int>(text.size());
        nCharPos = fit_text_answer(text, rq, font_twips(), answer);
        return true;
    }

    bool handlerender(report::ReportRun&, const report::RenderedObject&) override { return true; }

    report::ObjectDrawing drawing(const report::RenderedObject& o) override {
        // Holds the part stored for this page, not the whole text of the row.
        const QString text = o.contents;
        const QString face = face_;
        const double size = size_;
        const int style = style_;
        return wrapped_text_drawing(text, face, size, style);
    }

    int nCharPos = 0, nCharLen = 0;

private:
    QFont font_twips() const { return report::report_font(face_, size_, style_, 1440.0); }

    report::ReportExpression expr_;
    QString face_;
    double size_;
    int style_;
};

}  // namespace

std::unique_ptr<ObjectHandler> make_object_handler(const QString& class_name, const report::FrxRecord& record,
                                                   const report::HandlerNode& node) {
    if (class_name == QLatin1String("rtfhandler")) return std::make_unique<RtfHandler>(record, node);
    return nullptr;
}

}  // namespace reports
