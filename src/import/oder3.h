#pragma once
// Records that run over several lines, each opened by a line with a date and
// a time, made into one line per record with the export's first line as the
// template of the cells, then imported like the flat TAB mode.

#include <QByteArray>
#include <QList>

namespace textimport {

class Importexp;

// A line that opens a record: characters 2 to 21 hold points and colons four
// times in all (day.month.year hours:minutes:seconds).
bool is_template_start_line(const QByteArray& line);

// The records of an export as TAB-joined lines (without line ends).
QList<QByteArray> template_records(const QList<QByteArray>& lines);

// The window's method: no caller in the program, kept as part of its interface.
void oder3(Importexp& w);

}  // namespace textimport
