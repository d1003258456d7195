#pragma once
// The audit file's tree nodes: keys, status pictures and edit colours, the
// same in the main window's panes and in the tree window.

#include <QColor>
#include <QString>
#include <QStringList>
#include <vector>

namespace tables {
class Cursor;
}

namespace filetools {

inline const QString root_key = QStringLiteral("0_");
inline const QString root_text = QStringLiteral("Содержание");

// A record's node key: its cod in decimal and "_".
QString node_key(qint64 cod);
// The cod a key names; 0 for the root and for a key that names none.
qint64 cod_of_key(const QString& key);
// The picture key for a record's status letter (trimmed); "" when the letter has none.
QString status_image(const QString& priz);
// White for a record nobody edits (zakl 0), pink while it is being edited.
QColor edit_colour(double zakl);

// The patterns of a search text: in a word search of a text with blanks,
// each piece between blanks (two blanks in a row give an empty piece, which
// matches everything); else the whole trimmed text. Upper-cased.
QStringList search_patterns(const QString& text, bool exact);
// The text holds one of the patterns, letter case ignored.
bool matches_any(const QString& text, const QStringList& upper_patterns);

// A t_trud record as the trees use it; a field the table lacks reads empty.
struct TrudRecord {
    qint64 recno = 0;
    qint64 cod = 0;
    qint64 parent = 0;
    QString name, primech, title2, tabl_str, priz;
    double zakl = 0;
    bool folder = false;
};
// Every record that is not deleted, with the session's buffered changes, in
// the cursor's order. The record pointer is back where it was afterwards.
// With texts off the searched texts (primech, title2) are not read.
std::vector<TrudRecord> read_trud(tables::Cursor& c, bool texts = true);

}  // namespace filetools
