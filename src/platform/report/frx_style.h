#pragma once
// The STYLE memo of a definition record: XML that may name a handler class
// for the object (node rptctrl) and carry the designer's dynamic entries
// (a rotation, contents replaced under a condition).

#include <QString>

namespace report {

struct HandlerNode {
    QString class_name;  // lower case; empty: no handler node
    QString expr;  // replaces the object's own expression when not empty
};

// The handler node of a style; empty class when the style is empty, does
// not parse or has no rptctrl child under its document element.
HandlerNode handler_node(const QString& style);

// The XML escapes undone in the designer's order: "&amp;" first, then
// "&nbsp;", "&lt;", "&gt;", "&quot;".
QString unescape_style_text(QString text);

// One dynamic entry, found by counting each attribute's occurrences on its
// own over the whole style text (" execute" and " script" with the blank
// before them, "execwhen" without), so an entry lacking an attribute shifts
// that attribute's count for the entries after it.
struct DynamicEntry {
    QString kind;  // upper case, after the designer's prefix; empty: no such entry
    QString execute, execwhen, script;  // raw (still escaped)
};

// Entry n (1-based) of the style.
DynamicEntry dynamic_entry(const QString& style, int n);

// The prefix the designer puts before the kind in an entry's name.
inline constexpr char16_t dynamics_prefix[] = u"DYN_";

}  // namespace report
