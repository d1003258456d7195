#pragma once
// The prepared texts that the text-tools menu inserts: the eight command
// templates around the edited table's alias, and the phrases of audit
// working papers. A line break in them is one CR, the edit box's own.

#include <QString>
#include <QStringList>

namespace editor {

// Template 1..8 for the alias; "" for another number. The non-SQL lines use
// the interpreter's own statements (tables/interpreter.h): SELECT <alias>,
// SET RELATION, CURSORSETPROP('Buffering', 5, ...) and TABLEUPDATE(.T.).
QString command_template(int bar, const QString& alias);

// Phrase 1..23; "" for another number, and for 21..23 when short_list (the
// standalone record editor's menu ends at 20).
QString audit_phrase(int bar, bool short_list = false);

// The eleven lines of the audit-procedure block, as phrase 14 writes them.
QStringList audit_procedure_lines();

}  // namespace editor
