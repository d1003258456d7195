#pragma once
// Printing a selected fragment: a small document of two bold headings and
// the fragment in Arial 12, printed through the toolkit's print dialog
// (which also offers printing to a PDF file). The text goes straight into the
// document: nothing passes through the clipboard.

#include <QString>
#include <functional>
#include <memory>

class QPrinter;
class QTextDocument;

namespace editor {

// The document: "Рабочий документ" and "Выделенный фрагмент" in bold, then
// the fragment, one paragraph per line, each part closed by an empty
// paragraph. A fragment that begins with "{\rtf1" is read as the rich text
// it encodes (paragraphs, bold, \'hh in Windows-1251, \uN).
std::unique_ptr<QTextDocument> print_document(const QString& fragment);

// A row of the print's report table as rich text: a text that begins with
// "{\rtf1" as it is, any other as one Arial 12 paragraph per line (bold when
// asked, characters of Windows-1251 as \'hh, others as \uN); either way with
// one empty paragraph more at the end.
QString row_rtf(const QString& text, bool bold);
// Text with the rich-text specials escaped and line breaks as \par.
QString rtf_text(const QString& text);

// With the program's previewer (a class PreviewHelper is registered), the
// print goes there: plan2 (Name, cod, m_memo, nar, primech, nstr, primo,
// bold, pic) with the two headings and the fragment, over the layout
// rtfSample5 (table editors) or rtfSample (result editors). Without one the
// document below is printed directly.

// Chooses and sets up the printer; false when the user cancelled. The
// default shows the print dialog; tests put a PDF file in its place.
using PrinterChooser = std::function<bool(QPrinter& printer)>;
void set_printer_chooser(PrinterChooser c);  // {} brings the dialog back

}  // namespace editor
