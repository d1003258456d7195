#pragma once
// Cells of a text export line, on the Windows-1251 bytes as read: the
// separators (TAB and the back-quote) are ASCII, so nothing is decoded.

#include "core/text_load_progress.h"
#include <QByteArray>
#include <QByteArrayView>
#include <vector>

namespace textimport {

constexpr char tab = '\t';
constexpr char back_quote = '`';

// Blanks off both ends (TABs stay, as ALLTRIM leaves them).
using core::trim_blanks;

// The structure probe's count: the line without surrounding blanks, split at
// the separator; empty cells count except a last one, and an empty line
// counts 0. With the TAB separator back-quotes are taken out first.
int probe_cell_count(QByteArrayView line, char separator);

// What the flat import takes off the start of a line before splitting: one
// TAB in the TAB mode; one blank, TAB, CR or LF in the back-quote mode.
QByteArrayView strip_leading(QByteArrayView line, char separator);

// k separators give k + 1 cells; the cells keep their blanks.
void split_cells(QByteArrayView line, char separator, std::vector<QByteArrayView>& out);

}  // namespace textimport
