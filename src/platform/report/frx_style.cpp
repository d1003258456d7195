/*
 * Reads the STYLE text in two independent ways. handler_node parses it as XML, while dynamic_entry
 * searches the raw characters and so also works on text that does not parse. Its values are still
 * escaped, and unescape_style_text turns them into plain text.
 */
#include "report/frx_style.h"

#include <QXmlStreamReader>

namespace report {

HandlerNode handler_node(const QString& style) {
    HandlerNode h;
    if (style.trimmed().isEmpty()) return h;
    // The whole text must parse: a style that is not XML names no handler.
    QXmlStreamReader xml(style);
    int depth = 0;
    HandlerNode found;
    bool have = false;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            // Depth 2 is a direct child of the document element; deeper nodes are passed over and
            // the first match wins.
            if (depth == 2 && !have && xml.name().compare(QLatin1String("rptctrl"), Qt::CaseInsensitive) == 0) {
                const auto attrs = xml.attributes();
                found.class_name = attrs.value(QLatin1String("class")).toString().trimmed().toLower();
                found.expr = attrs.value(QLatin1String("expr")).toString();
                have = true;
            }
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    // Checked after the loop, so an error behind the node still discards it.
    if (xml.hasError() || !have) return h;
    return found;
}

QString unescape_style_text(QString text) {
    // Going first, this undoes double escapes too: "&amp;lt;" becomes "&lt;" and then "<".
    text.replace(QLatin1String("&amp;"), QLatin1String("&"));
    text.replace(QLatin1String("&nbsp;"), QLatin1String(" "));
    text.replace(QLatin1String("&lt;"), QLatin1String("<"));
    text.replace(QLatin1String("&gt;"), QLatin1String(">"));
    text.replace(QLatin1String("&quot;"), QLatin1String("\""));
    return text;
}

namespace {

// The value after the n-th occurrence of `key` (which ends in the opening
// quote), up to the next double quote; empty when there is none.
QString nth_value(const QString& text, const QString& key, int n) {
    // Starting at -1 makes the first search begin at 0; n counts from 1.
    qsizetype at = -1;
    for (int i = 0; i < n; ++i) {
        at = text.indexOf(key, at + 1, Qt::CaseInsensitive);
        if (at < 0) return {};
    }
    const qsizetype from = at + key.size();
    const qsizetype end = text.indexOf(u'"', from);
    // Without a closing quote the rest of the text is the value.
    return end < 0 ? text.mid(from) : text.mid(from, end - from);
}

}  // namespace

DynamicEntry dynamic_entry(const QString& style, int n) {
    DynamicEntry e;
    const QString name_key = QStringLiteral("name=\"") + QString::fromUtf16(dynamics_prefix);
    // An entry named "DYN_Rotate" gives the kind "ROTATE".
    e.kind = nth_value(style, name_key, n).toUpper();
    if (e.kind.isEmpty()) return e;
    e.execute = nth_value(style, QStringLiteral(" execute=\""), n);
    e.execwhen = nth_value(style, QStringLiteral("execwhen=\""), n);
    e.script = nth_value(style, QStringLiteral(" script=\""), n);
    return e;
}

}  // namespace report
