#pragma once
// Parameter markers in statement text: "?name", "?alias.field", "?m.var",
// ":name" and a bare "?". They become positional "?" for the driver; the
// names are kept in order so each slot is bound from the current row.
// Markers inside '...', "..." and [...] or in comments are text.

#include <QString>
#include <QStringList>

namespace server {

struct StatementText {
    QString positional;  // the text for the driver
    QStringList names;  // one per "?" in positional order; empty for a bare "?"
};

StatementText parse_markers(const QString& text);

}  // namespace server
